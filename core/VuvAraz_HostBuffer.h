// A buffer of host memory (MemAlloc / MemFree) owned by the NAND algorithm. It is kept when a
// later request fits into it and replaced by a larger one when it does not; the memory goes back
// to the host when the owner goes, also when an error unwinds it.
#pragma once

#include <cstddef>
#include <cstring>

#include "FlashProgAPI.h"
#include "platform/types.h"

template <class T>
class HostBuffer {
public:
    HostBuffer() = default;
    ~HostBuffer() { release(); }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    // Makes the buffer hold at least `count` elements, from `host`'s memory; new memory starts
    // cleared. False when the host has no memory for it (or none is given); the buffer is then
    // empty.
    bool reserve(FlashProgAPI* host, u32 count)
    {
        if (p_ && count <= count_)
            return true;
        release();
        const u64 bytes = u64{count == 0 ? 1u : count} * sizeof(T);
        if (!host || bytes > 0xFFFFFFFFu)
            return false;
        void* p = host->MemAlloc(static_cast<u32>(bytes));
        if (!p)
            return false;
        std::memset(p, 0, static_cast<std::size_t>(bytes));
        host_ = host;
        p_ = static_cast<T*>(p);
        count_ = count;
        return true;
    }
    void release()
    {
        if (p_)
            host_->MemFree(p_);
        p_ = nullptr;
        host_ = nullptr;
        count_ = 0;
    }
    void fill(T value)
    {
        for (u32 i = 0; i < count_; ++i)
            p_[i] = value;
    }

    T* get() const { return p_; }
    u32 size() const { return count_; } // elements
    T& operator[](std::size_t i) const { return p_[i]; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    FlashProgAPI* host_ = nullptr;
    T* p_ = nullptr;
    u32 count_ = 0;
};
