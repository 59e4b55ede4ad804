// Job settings and a bench of the v2.1 partition schemes for tests: the partition count, the
// data offset and each partition's keys (numbered from 0).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/SimHost.h"
#include "sim/Settings.h"
#include "support/SchemeRig.h"

namespace v21test {

struct Part {
    u32 start, end, length;
};

inline constexpr u32 kNone = 0xFFFFFFFF;
inline constexpr u32 kDev = 2048; // blocks of this build's device
inline constexpr Part kUnusedPart{kNone, kNone, kNone};
// Words of one block of this build's device in the image: 64 pages of 2048 + 128 bytes.
inline constexpr u32 kBlockWords = 64 * (2048 + 128);

// A device block per socket index, and the same one in every socket.
using Socket4 = std::array<u32, 4>;
inline Socket4 all(u32 b) { return {b, b, b, b}; }

using Lines = std::vector<std::string>;
using Keys = std::vector<std::pair<std::string, u32>>;

// The failure report of socket index 0 (the host's socket 4).
inline const sim::FailRecord kFail4{AlgorithmTypes::READ, 1, 0, 1};

// "QMP Max Partitions" = the partitions' count, "QMP Data Offset" and the partitions' keys.
inline void set_partitions(sim::Settings& settings, const std::vector<Part>& parts, u32 offset = 0)
{
    settings.set_number("QMP Max Partitions", static_cast<u32>(parts.size()));
    settings.set_number("QMP Data Offset", offset);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string n = "QMP Partition " + std::to_string(i);
        settings.set_number(n + " Start", parts[i].start);
        settings.set_number(n + " End", parts[i].end);
        settings.set_number(n + " Length", parts[i].length);
    }
}

// A bench whose job has these partitions, with a scheme of `id` on it.
struct Rig : testsupport::SchemeRig<> {
    Rig(u32 id, const std::vector<Part>& parts, u32 offset = 0, const testsupport::Geometry& g = {},
        const Keys& extra = {})
    {
        set_partitions(bench.settings(), parts, offset);
        for (const auto& [key, value] : extra)
            bench.settings().set_number(key, value);
        scheme = bench.construct(id, g);
    }
    std::vector<std::string> events() { return bench.host().events(); }
};

} // namespace v21test
