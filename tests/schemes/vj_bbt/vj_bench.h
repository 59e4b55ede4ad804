// A bench for the VJ table schemes: the job's partitions (with their "Attribute" keys) and
// settings, a scheme of an id on them, the power-up's reports, the table scan's calls, and the
// table pages worked out here from the layouts (the BCH-18 parity by the independent model).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/vj_bbt/vj_core.h"
#include "support/BlockWindow.h"
#include "support/HexBytes.h"
#include "support/SchemeBench.h"
#include "tests/ecc/bch_reference.h"
#include "support/TableWords.h"

namespace vjtest {

using Page = std::vector<u8>;
using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::Geometry;

// The partitions a test names, the other slots unused, every slot's "Attribute" 0.
inline void set_partitions(sim::Settings& settings, const std::vector<Slot>& used)
{
    slottest::set_slots(settings, used);
    for (u32 n = 1; n <= 16; ++n)
        settings.set_number("QMP Partition " + std::to_string(n) + " Attribute", 0);
}

struct VjRig {
    VjRig(u32 id, const std::vector<Slot>& slots, const std::vector<std::pair<std::string, u32>>& numbers = {},
          const Geometry& g = {})
        : g(g)
    {
        set_partitions(bench.settings(), slots);
        for (const auto& [key, value] : numbers)
            bench.settings().set_number(key, value);
        scheme = bench.construct(id, g);
        bench.host().clear_records();
    }
    vjbbt::VjTableScheme& vj() { return dynamic_cast<vjbbt::VjTableScheme&>(*scheme); }
    VjRig& init()
    {
        scheme->Initialize();
        return *this;
    }
    bool power_up(const BadBlocks& bad)
    {
        bench.host().clear_records();
        testsupport::SchemeBench::report(*scheme, bad);
        return scheme->BadBlocksReadNotify();
    }
    std::array<u32, 4> at(u32 logical)
    {
        std::array<u32, 4> p{};
        scheme->BlockNumTranslate(logical, p.data());
        return p;
    }
    bool posted(const std::string& line)
    {
        const auto& e = bench.host().events();
        return std::find(e.begin(), e.end(), line) != e.end();
    }
    Page image(int s, u32 i) { return Page(vj().PageImage(s, i).begin(), vj().PageImage(s, i).end()); }
    // The host's image: data (not all 0xFF) in `blocks`, 0xFF elsewhere, up to the last of them.
    void image_data(const std::vector<u32>& blocks)
    {
        const std::size_t page = std::size_t{g.page_size + g.spare_words} * (g.dev_width_bits / 8);
        const std::size_t block = page * g.pages_per_blk;
        std::vector<u8> bytes(block * (*std::max_element(blocks.begin(), blocks.end()) + 1), 0xFF);
        for (u32 b : blocks)
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(block * b), block, u8{0x5A});
        bench.host().set_image(std::move(bytes));
    }

    Geometry g;
    testsupport::SchemeBench bench;
    testsupport::SchemePtr<> scheme;
};

// The BCH-18 parity of 1024 bytes from the code's definition.
inline std::array<u8, 32> bch18_parity(const u8* data)
{
    static const bchref::Bits g = bchref::generator(14, 0x402B, 18);
    const bchref::Bits r = bchref::remainder(bchref::stream_of({data, 1024}, true), g);
    std::array<u8, 32> p{};
    for (unsigned s = 0; s < 252; ++s)
        if (r[251 - s])
            p[s / 8] = static_cast<u8>(p[s / 8] | (1u << (s % 8)));
    return p;
}

// A 2048-byte page image (page_bytes long) in the V2 layout: half 0, its parity, half 1, its
// parity, 0xFF from 2112.
inline Page v2_layout(const Page& image)
{
    Page out(image.size(), 0xFF);
    for (std::size_t c = 0; c < 2; ++c) {
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(1024 * c), 1024,
                    out.begin() + static_cast<std::ptrdiff_t>(1056 * c));
        const auto p = bch18_parity(image.data() + 1024 * c);
        std::copy(p.begin(), p.end(), out.begin() + static_cast<std::ptrdiff_t>(1056 * c + 1024));
    }
    return out;
}

// The two page images of one copy of a table, before any parity: header (length field `length`,
// `zeros` bytes of 0x00 from 0) and bitmap.
inline std::array<Page, 2> table_images(u32 page_bytes, u32 copy, u32 length, const std::vector<u32>& bad, u32 zeros)
{
    Page header(page_bytes, 0xFF), bitmap(page_bytes, 0xFF);
    std::fill_n(header.begin(), zeros, u8{0});
    const u8 fields[20] = {0x42,
                           0x42,
                           0x54,
                           0x00,
                           0,
                           0,
                           0,
                           0,
                           static_cast<u8>(copy),
                           0,
                           0,
                           0,
                           static_cast<u8>(length),
                           static_cast<u8>(length >> 8),
                           static_cast<u8>(length >> 16),
                           static_cast<u8>(length >> 24),
                           static_cast<u8>(bad.size()),
                           0,
                           0,
                           0};
    std::copy(std::begin(fields), std::end(fields), header.begin());
    for (u32 b : bad)
        bitmap[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    return {header, bitmap};
}

// The signature page of id 285 as its table gives it: main ("Bbt0") or mirror ("1tbB").
inline Page st_signature(bool main, u32 page_bytes = 2176)
{
    Page p(page_bytes, 0xFF);
    const std::string text = std::string(main ? "Bbt0" : "1tbB") + "\x01\xFF\xFF\xFF" + std::string(8, '\x10') +
                             "    STMicroelectronics U-Boot (stm24_0120)";
    std::copy(text.begin(), text.end(), p.begin());
    p[58] = 0x00;
    const Page a = testsupport::Hex(main ? "00 72 DB 19 57 C4 5A EA 2C 4A 2D 64 F0 28 FA B5 1E 24 90 B6 57 51 F8 DF "
                                           "42 90 1A BB 5D 55 AB 59"
                                         : "71 DF 01 22 B0 E5 80 95 65 7B 4A 5A A8 9D 02 53 DD 5A AF 70 C3 A5 35 3D "
                                           "76 12 17 07 28 04 CD 05");
    const Page b = testsupport::Hex("4E 58 0C 7D 69 8F 04 46 3C 7C C2 8E 2A 3E E1 BA EF 92 DD EC E5 65 8C C8 8E F1 "
                                    "65 C0 03 33 D9 30");
    std::copy(a.begin(), a.end(), p.begin() + 1024);
    std::copy(b.begin(), b.end(), p.begin() + 2080);
    return p;
}

using ScanPages = std::array<std::map<int, Page>, 4>; // socket index -> table index -> page

// The power-up's table scan in the algorithm's order over the pages given (erased where none is),
// stopping where BB_TableQueryPage or BB_TableAnalyzeResult answers 0; `where` gets the block and
// page of each index. Answers BB_GetBadBlockInfo's answer and fills info.
template <class Where>
bool table_scan(BadBlockMgr& scheme, const ScanPages& pages, std::vector<u8>& info, Where&& where)
{
    EXPECT_EQ(scheme.BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(scheme.BB_InitialHandleBBMark(), 1);
    for (int index = 0; index < scheme.BB_TableGetNumPages(); ++index) {
        int block = -1, page = -1;
        if (!scheme.BB_TableQueryPage(index, block, page))
            break;
        where(index, block, page);
        std::array<std::vector<be16>, 4> words;
        std::array<be16*, 4> p{};
        for (std::size_t k = 0; k < 4; ++k) {
            const auto at = pages[k].find(index);
            words[k] = testsupport::ReadWords(at != pages[k].end() ? at->second : Page(scheme.m_page_sz_bytes, 0xFF), 8, 0xFF);
            p[k] = words[k].data();
        }
        if (!scheme.BB_TableAnalyzeResult(index, p.data()))
            break;
    }
    info.assign(scheme.m_dev_blocks, 0xEE);
    return scheme.BB_GetBadBlockInfo(info.data());
}

} // namespace vjtest
