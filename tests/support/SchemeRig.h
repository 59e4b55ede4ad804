// A scheme on a bench, with the steps most scheme tests take: the power-up's scan with a set
// of bad blocks and the scheme's evaluation, and the device blocks of a logical block.
#pragma once

#include <array>

#include "support/SchemeBench.h"

namespace testsupport {

template <class S = BadBlockMgr>
struct SchemeRig {
    // The power-up's scan with these bad blocks and the scheme's evaluation; the host's
    // records start afresh.
    bool power_up(const BadBlocks& bad)
    {
        bench.host().clear_records();
        SchemeBench::report(*scheme, bad);
        return scheme->BadBlocksReadNotify();
    }
    std::array<u32, 4> at(u32 logical)
    {
        std::array<u32, 4> p{};
        scheme->BlockNumTranslate(logical, p.data());
        return p;
    }
    // Device block of `logical` in socket index s.
    u32 at(u32 logical, int s) { return at(logical)[static_cast<std::size_t>(s)]; }

    SchemeBench bench;
    SchemePtr<S> scheme;
};

} // namespace testsupport
