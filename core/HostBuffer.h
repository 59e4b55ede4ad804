// An array in the host's memory (MemAlloc), owned by whoever asked for it and returned with
// MemFree when the owner lets it go, also when an error unwinds the owner. It knows its length,
// so nothing written through it can land outside what the host handed out.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>

#include "FlashProgAPI.h"
#include "platform/types.h"

template <class T>
class HostBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "host memory holds plain words and bytes");

public:
    HostBuffer() = default;
    explicit HostBuffer(FlashProgAPI* host) : m_host(host) {}
    ~HostBuffer() { reset(); }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    // Replaces the array by one of `count` elements, each `fill`, from the host given at
    // construction. False, and no array, when the host has no memory or the byte count does not
    // fit the host's 32-bit size.
    bool allocate(u32 count, T fill = T{})
    {
        reset();
        if (!take(m_host, count))
            return false;
        std::uninitialized_fill_n(m_data, count, fill);
        return true;
    }

    // Makes the array hold at least `count` elements from `host`'s memory. An array that is
    // large enough is kept with its contents; a new one starts cleared.
    bool reserve(FlashProgAPI* host, u32 count)
    {
        if (m_data && count <= m_count)
            return true;
        reset();
        if (!take(host, count))
            return false;
        std::uninitialized_fill_n(m_data, count, T{});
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

    void fill(T value) { std::fill_n(m_data, m_count, value); }

    T* get() const { return m_data; }
    u32 size() const { return m_count; } // elements
    std::span<T> span() const { return {m_data, m_count}; }
    T& operator[](std::size_t i) const { return m_data[i]; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    bool take(FlashProgAPI* host, u32 count)
    {
        const u64 bytes = u64{count == 0 ? 1u : count} * sizeof(T);
        if (!host || bytes > std::numeric_limits<u32>::max())
            return false;
        void* storage = host->MemAlloc(static_cast<u32>(bytes));
        if (!storage)
            return false;
        m_host = host;
        m_data = static_cast<T*>(storage);
        m_count = count;
        return true;
    }

    FlashProgAPI* m_host = nullptr;
    T* m_data = nullptr;
    u32 m_count = 0;
};
