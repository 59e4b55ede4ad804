// The KT4471 mixed scheme (id 287) on a bench: a partition table written as job settings, the
// scheme built on a 2048 + 64-byte geometry and initialised.
#pragma once

#include <array>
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

constexpr u32 kStartBootAddr = 0x80001000;

// Words 0 and 4 to 19 of the header by version; words 1 to 3 are the partition's.
inline const std::array<std::array<u32, 20>, 3> kHeaderWords = {{
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621, 0x00000759, 0x10912A0A, 0x00090005},
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621, 0x000007DF, 0x10912A0A, 0x00090005},
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x01080840, 0x00000200, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621, 0x00000759, 0x0A492189, 0x00070004},
}};

inline void PutLe(Page& p, std::size_t at, u32 v)
{
    for (u32 i = 0; i < 4; ++i)
        p.at(at + i) = static_cast<u8>(v >> (8 * i));
}

// Page 0 of a bootloader block: 128 little-endian words, then 0xFF.
inline Page HeaderPage(u32 version, u32 size_pages, u32 start_blk)
{
    Page p(2048 + 64, 0xFF);
    for (u32 w = 0; w < 128; ++w)
        PutLe(p, 4 * w, w < 20 ? kHeaderWords[version][w] : 0);
    PutLe(p, 4, kStartBootAddr);
    PutLe(p, 8, size_pages);
    PutLe(p, 12, start_blk);
    return p;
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
