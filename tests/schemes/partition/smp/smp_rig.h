// Job settings and a bench for the SMP partition schemes: partitions given in pages, a scheme
// of an id initialised on them, the power-up's scan and the maps.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/SchemeRig.h"

namespace smptest {

inline constexpr u32 kNone = 0xFFFFFFFF;
inline constexpr u32 kPages = 64; // pages per block of this build's device

// One partition in pages, as the job gives it; `good` is the GoodBlockNum key where given.
struct Part {
    u32 start, end, length;
    std::optional<u32> good = std::nullopt;
};

// A partition of whole blocks: Start and End blocks, Length in blocks.
inline Part blocks(u32 start, u32 end, u32 length) { return {start * kPages, end * kPages, length * kPages}; }

// "SMP Partition Number" and the keys of the given partitions.
inline void set_parts(sim::Settings& settings, const std::vector<Part>& parts)
{
    settings.set_number("SMP Partition Number", static_cast<u32>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string n = "SMP Partition " + std::to_string(i + 1);
        settings.set_number(n + " Start", parts[i].start);
        settings.set_number(n + " End", parts[i].end);
        settings.set_number(n + " Length", parts[i].length);
        if (parts[i].good)
            settings.set_number(n + " GoodBlockNum", *parts[i].good);
    }
}

// A bench whose job has these partitions, and a scheme of `id` on it.
struct SmpRig : testsupport::SchemeRig<> {
    SmpRig(u32 id, const std::vector<Part>& parts, const testsupport::Geometry& g = {})
    {
        set_parts(bench.settings(), parts);
        scheme = bench.construct(id, g);
    }
    void initialize() { scheme->Initialize(); }
};

// Deselections of list 1 from `top` down to `bottom`, or up from `bottom` to `top`.
inline void deselect_down(std::vector<sim::ListCall>& calls, u32 top, u32 bottom)
{
    for (u32 b = top + 1; b-- > bottom;)
        calls.push_back({1, b, false});
}
inline void deselect_up(std::vector<sim::ListCall>& calls, u32 bottom, u32 top)
{
    for (u32 b = bottom; b <= top; ++b)
        calls.push_back({1, b, false});
}

} // namespace smptest
