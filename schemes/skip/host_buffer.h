// An array in the host's memory (MemAlloc), owned by the scheme that asked for it and returned
// with MemFree when the owner lets it go. It knows its length, so nothing written through it
// can land outside what the host handed out.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace skip {

template <class T>
class HostBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "host memory holds plain words and bytes");

public:
    explicit HostBuffer(FlashProgAPI* host) : m_host(host) {}
    ~HostBuffer() { reset(); }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    // Replaces the array by one of `count` elements, each `fill`. False, and no array, when the
    // host has no memory or the byte count does not fit the host's 32-bit size.
    bool allocate(u32 count, T fill = T{})
    {
        reset();
        if (u64{count} * sizeof(T) > std::numeric_limits<u32>::max())
            return false;
        void* storage = m_host->MemAlloc(static_cast<u32>(count * sizeof(T)));
        if (!storage)
            return false;
        m_data = static_cast<T*>(storage);
        m_count = count;
        std::uninitialized_fill_n(m_data, count, fill);
        return true;
    }

    // Returns the array to the host.
    void reset()
    {
        if (m_data)
            m_host->MemFree(m_data);
        m_data = nullptr;
        m_count = 0;
    }

    T* get() const { return m_data; }
    u32 size() const { return m_count; }
    explicit operator bool() const { return m_data != nullptr; }
    std::span<T> span() const { return {m_data, m_count}; }

private:
    FlashProgAPI* m_host;
    T* m_data = nullptr;
    u32 m_count = 0;
};

} // namespace skip
