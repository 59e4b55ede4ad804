// A bench for bad-block scheme tests: a simulated programmer whose host is registered with the
// host-service layer (as after the module's start), scheme parameter records of a chosen
// geometry, schemes created in the aligned buffer pool, and bad blocks reported the way the
// power-up reports them.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "sim/Programmer.h"

namespace testsupport {

// Defaults are this build's device: 2048 blocks of 64 pages, 2048 + 128 bytes, 8-bit bus.
struct Geometry {
    u32 dev_blocks = 2048;
    u32 img_blocks = 2048;
    u32 pages_per_blk = 64;
    u32 blk_bad_max = 40;
    u32 page_size = 2048;
    u32 spare_words = 128;
    u8 dev_width_bits = 8;
};

// This build's geometry with another maximum of bad blocks per socket.
inline Geometry WithMaxBad(u32 blk_bad_max)
{
    Geometry g;
    g.blk_bad_max = blk_bad_max;
    return g;
}

struct SchemeDeleter {
    void operator()(BadBlockMgr* s) const
    {
        if (s)
            s->DeleteObj();
    }
};
template <class S = BadBlockMgr>
using SchemePtr = std::unique_ptr<S, SchemeDeleter>;

// Bad blocks per socket index.
using BadBlocks = std::array<std::vector<u32>, 4>;

class SchemeBench {
public:
    explicit SchemeBench(sim::Settings settings = {});
    ~SchemeBench();
    SchemeBench(const SchemeBench&) = delete;
    SchemeBench& operator=(const SchemeBench&) = delete;

    sim::SimHost& host() { return prog_.host(); }
    sim::Settings& settings() { return prog_.host().settings(); }
    debug::Capture& dbg() { return dbg_; }

    BadBlockMgr::BB_SCHEME_PARAMS params(const Geometry& g = {});

    // Scheme class S built by its factory convention from a record of geometry g.
    template <class S>
    SchemePtr<S> make(const Geometry& g = {})
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = params(g);
        return SchemePtr<S>(static_cast<S*>(bbm::ConstructScheme<S>(&p)));
    }
    // The scheme the registry constructs for "Bad block handling type" = id.
    SchemePtr<> construct(u32 id, const Geometry& g = {});

    // What the power-up does with a scan: NewDevicesNotify, then ReportBadBlock for each bad
    // block in ascending order with the mask of the sockets in which it is bad.
    static void report(BadBlockMgr& scheme, const BadBlocks& bad);

private:
    debug::Capture dbg_;
    sim::Programmer prog_;
};

} // namespace testsupport
