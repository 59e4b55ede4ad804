// The KT4471 mixed scheme (id 287) on a bench: a partition table written as job settings, the
// scheme built on a 2048 + 64-byte geometry and initialised.
#pragma once

#include <string>
#include <vector>

#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_bench.h"

namespace kt4471test {

using namespace reservetest;

constexpr const char* kFile = "..\\BBMgr_Mixed_KT4471";

struct Part {
    u32 attribute;
    u32 start_blk;
    u32 start_page;
    u32 size_bytes;
};

// Bytes of `blocks` whole blocks of 64 pages of 2048 bytes.
constexpr u32 Blocks(u32 blocks) { return blocks * 64 * 2048; }

// Three bootloader copies in blocks 1-3, the RAW at 100, an RSC partition of 20 blocks at 200
// (end block 220) with its companion record, an ARM DSP partition at 300 and its companion of
// 5 blocks at 310 (end block 315).
inline std::vector<Part> StandardTable()
{
    return {
        {0x20000000, 1, 0, 3 * 2048}, {0x21000000, 2, 0, 4096},        {0x22000000, 3, 0, 2049},
        {0x30000000, 100, 0, 0},      {0x40ABCDEF, 200, 0, Blocks(20)}, {0x70000000, 150, 5, 777},
        {0xA0000000, 300, 0, 20480},  {0xB0000000, 310, 1, Blocks(5)},
    };
}

// The table as job settings: its attributes, 0xFFFFFFFF after them, 0 in the remaining keys
// (an attribute no class claims); the reserve; a checksum per ARM DSP partition.
inline sim::Settings TableSettings(const std::vector<Part>& parts, u32 reserve = 16, u32 dsp_count = 1)
{
    sim::Settings s;
    for (u32 n = 1; n <= 256; ++n) {
        const u32 attribute = n <= parts.size() ? parts[n - 1].attribute : n == parts.size() + 1 ? 0xFFFFFFFF : 0;
        s.set_number(strprintf("KT4471 Partition %u Attribute", n), attribute);
        if (n <= parts.size()) {
            s.set_number(strprintf("KT4471 Partition %u StartBlk", n), parts[n - 1].start_blk);
            s.set_number(strprintf("KT4471 Partition %u StartPage", n), parts[n - 1].start_page);
            s.set_number(strprintf("KT4471 Partition %u SizeByte", n), parts[n - 1].size_bytes);
        }
    }
    s.set_number("MON: Number of Reserved blocks", reserve);
    for (u32 j = 0; j < dsp_count; ++j)
        s.set_number(strprintf("ARMDSP Checksum %u ", j), 0xDEADBEEF + j);
    return s;
}

struct Kt4471 {
    explicit Kt4471(sim::Settings settings, const Geometry& g = LargePage())
        : bench(std::move(settings)), s(bench.construct(287, g))
    {
        s->Initialize();
    }
    explicit Kt4471(const std::vector<Part>& parts = StandardTable()) : Kt4471(TableSettings(parts)) {}
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};

} // namespace kt4471test
