// One page buffer per socket index in the host's memory: the pages a scheme builds itself and
// hands the algorithm with DATA_MODE_PER_SOCKET.
#pragma once

#include <span>

#include "core/HostBuffer.h"

namespace bbm {

class SocketPages {
public:
    explicit SocketPages(FlashProgAPI* host) : m_pages{HostBuffer<u8>(host), HostBuffer<u8>(host),
                                                       HostBuffer<u8>(host), HostBuffer<u8>(host)} {}

    // Gives every socket that has none a page of `bytes` bytes, each `fill`; a page that exists
    // keeps its bytes. False when the host has no memory for one.
    bool Allocate(u32 bytes, u8 fill)
    {
        for (HostBuffer<u8>& p : m_pages)
            if (!p && !p.allocate(bytes, fill))
                return false;
        return true;
    }
    std::span<u8> page(int s) const { return m_pages[s].span(); }
    // data[s] = socket s's page.
    void Hand(u8* data[4]) const
    {
        for (int s = 0; s < 4; ++s)
            data[s] = m_pages[s].get();
    }
    void Release()
    {
        for (HostBuffer<u8>& p : m_pages)
            p.reset();
    }

private:
    HostBuffer<u8> m_pages[4];
};

} // namespace bbm
