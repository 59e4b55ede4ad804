// Job settings of the MBBS partition schemes for tests: the "ALG_MBBS: Partition %d ..." keys of
// the slots a test names (slot k from 0), and a bench with a scheme of an id on them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/Settings.h"
#include "support/SchemeRig.h"

namespace mbbstest {

struct MbbsSlot {
    u32 slot, start, length, size;
};

inline void set_mbbs_slots(sim::Settings& settings, const std::vector<MbbsSlot>& slots)
{
    for (const MbbsSlot& p : slots) {
        const std::string n = "ALG_MBBS: Partition " + std::to_string(p.slot);
        settings.set_number(n + " Start", p.start);
        settings.set_number(n + " Length", p.length);
        settings.set_number(n + " Size", p.size);
    }
}

// A bench with these slots (and further numeric settings) and a scheme of `id` constructed on
// it, not yet initialised.
struct MbbsRig : testsupport::SchemeRig<> {
    MbbsRig(u32 id, const std::vector<MbbsSlot>& slots, const std::vector<std::pair<std::string, u32>>& more = {},
            const testsupport::Geometry& g = {})
    {
        set_mbbs_slots(bench.settings(), slots);
        for (const auto& [key, value] : more)
            bench.settings().set_number(key, value);
        scheme = bench.construct(id, g);
    }
    std::vector<u32> map(int s, u32 first, u32 count)
    {
        std::vector<u32> m;
        for (u32 b = first; b < first + count; ++b)
            m.push_back(at(b, s));
        return m;
    }
};

} // namespace mbbstest
