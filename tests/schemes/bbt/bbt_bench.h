// Helpers of the block-0 table scheme tests: a scheme of a registered id on a bench, one image
// block with its window, and the pages a scheme hands out for it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schemes/reserved_area/reserve_bench.h"
#include "support/HexBytes.h"

namespace bbttest {

using reservetest::Bytes;
using reservetest::Evaluate;
using reservetest::ExpectError;
using reservetest::Handed;
using reservetest::PageBytes;
using reservetest::PhysicalOf;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::Hex;
using testsupport::host_error;
using testsupport::SchemeBench;
using Page = std::vector<u8>;

// Logical block `block` of an image and its window.
using ImageBlock = reservetest::Block0;
using reservetest::PageOf;

// A registered scheme on its own bench, initialised.
struct Scheme {
    Scheme(u32 id, const Geometry& geometry, sim::Settings settings = {})
        : g(geometry), bench(std::move(settings)), s(bench.construct(id, g))
    {
        s->Initialize();
    }
    // Socket `socket`'s page of logical block `block` as the scheme hands it out per socket.
    Page socket_page(u32 block, u32 page, int socket)
    {
        ImageBlock image(g, block);
        const Handed h = PageOf(*s, image, block, page);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET) << "block " << block << " page " << page;
        return Bytes(h.data[static_cast<std::size_t>(socket)], g);
    }

    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};

// Initialize of scheme `id` on geometry g is refused with error 553 and `message`.
inline void ExpectInitRefused(u32 id, const Geometry& g, const char* file, const std::string& message,
                              sim::Settings settings = {})
{
    SchemeBench bench(std::move(settings));
    auto s = bench.construct(id, g);
    ExpectError(host_error([&] { s->Initialize(); }), 553, file, message, message);
}

// Settings under which the host's `n`-th MemAlloc (from 1) answers null.
inline sim::Settings MemAllocFailsAt(u32 n)
{
    sim::Settings s;
    s.set_number("sim.alloc_fail_at", n);
    return s;
}

// The debug lines of destroying scheme `id`, initialised with `settings`.
inline std::string DestructorText(u32 id, const Geometry& g, sim::Settings settings = {})
{
    SchemeBench bench(std::move(settings));
    auto s = bench.construct(id, g);
    s->Initialize();
    bench.dbg().clear();
    s.reset();
    return bench.dbg().text();
}

// A page of `bytes` bytes: `head`, then `fill` to the end.
inline Page Padded(const Page& head, std::size_t bytes, u8 fill = 0xFF)
{
    Page p(bytes, fill);
    std::copy(head.begin(), head.end(), p.begin());
    return p;
}

// The k-th block (from 0) at or after `first` not in `bad`.
inline u32 NthGood(const std::vector<u32>& bad, u32 first, u32 k)
{
    for (u32 b = first;; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end())
            continue;
        if (k-- == 0)
            return b;
    }
}

} // namespace bbttest
