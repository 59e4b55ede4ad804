// A bench for the GMPF-family schemes: the job's partitions and settings, a scheme of an id on
// them (initialised), the power-up's bad-block reports, and a one-block image window at any
// block of the device.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "schemes/controller_ecc/gmpf_core.h"
#include "schemes/partition/slot_jobs.h"
#include "support/BlockWindow.h"
#include "support/SchemeBench.h"

namespace gmpftest {

using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::Geometry;

struct GmpfRig {
    // The scheme of `id` with these partitions and numeric settings, constructed; Initialize
    // is the test's (init()).
    GmpfRig(u32 id, const std::vector<Slot>& slots, const std::vector<std::pair<std::string, u32>>& numbers = {},
            const Geometry& g = {}, sim::Settings settings = {})
        : g(g), bench(without_image(std::move(settings)))
    {
        slottest::set_slots(bench.settings(), slots);
        for (const auto& [key, value] : numbers)
            bench.settings().set_number(key, value);
        scheme = bench.construct(id, g);
        bench.host().clear_records(); // the registry's lines and the scheme key
    }

    GmpfRig& init()
    {
        scheme->Initialize();
        return *this;
    }
    gmpf::GmpfPartitionScheme& core() { return dynamic_cast<gmpf::GmpfPartitionScheme&>(*scheme); }

    // The power-up's reports and the scheme's evaluation; the host's records start afresh.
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
    const std::vector<std::string>& events() { return bench.host().events(); }
    bool posted(const std::string& line)
    {
        for (const std::string& e : events())
            if (e == line)
                return true;
        return false;
    }

    Geometry g;
    testsupport::SchemeBench bench;
    testsupport::SchemePtr<> scheme;

private:
    // The rig holds no image: the pages come from its windows. Unless the test says otherwise,
    // the host tells the scheme that the job neither programs nor verifies, so that a scheme
    // does not look for the image's own pages at Initialize.
    static sim::Settings without_image(sim::Settings settings)
    {
        if (!settings.number("sim.operation"))
            settings.set_number("sim.operation", 0);
        return settings;
    }
};

using testsupport::BlockWindow;

// What PageDataGet hands for one page.
struct PageData {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    std::array<u8*, 4> data{};
};

inline PageData page_data(BadBlockMgr& scheme, BlockWindow& window, u32 block, u32 page)
{
    PageData d;
    scheme.PageDataGet(block, page, d.mode, d.data.data(), window.info());
    return d;
}

// Page 0 of logical block `block` for each socket (empty where no data is handed), the mode
// as expected.
inline std::array<std::vector<u8>, 4> page0_per_socket(BadBlockMgr& scheme, const Geometry& g, u32 block,
                                                       BadBlockMgr::DATA_MODE_E want_mode)
{
    BlockWindow w(g, block);
    const PageData d = page_data(scheme, w, block, 0);
    EXPECT_EQ(d.mode, want_mode);
    std::array<std::vector<u8>, 4> out;
    for (std::size_t s = 0; s < 4; ++s)
        if (d.data[s])
            out[s].assign(d.data[s], d.data[s] + scheme.m_page_sz_bytes);
    return out;
}

} // namespace gmpftest

namespace gmpftest {

using Page = std::vector<u8>;

// Bytes from .. to - 1 of a page.
inline Page range_of(const Page& p, std::size_t from, std::size_t to) { return Page(p.begin() + from, p.begin() + to); }

// A table page as the Part's layout makes it, worked out here: 0xFF throughout, chunk 0's
// spare data, and the two bits of each listed block cleared. Parity bytes are left 0xFF. Table
// byte t lies at t + 16 (t div 512), or with `split` at t below 512 and t + 16 from there on.
inline Page model_table_page(u32 page_bytes, bool main, const std::vector<u32>& bad, bool split = false)
{
    Page p(page_bytes, 0xFF);
    const std::string sig = main ? "Bbt0" : "1tbB";
    std::copy(sig.begin(), sig.end(), p.begin() + 512);
    p[516] = 0x01;
    for (u32 b : bad) {
        const u32 t = b / 4;
        const u32 at = split ? (t < 512 ? t : t + 16) : t + 16 * (t / 512);
        p[at] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    }
    return p;
}

inline Page split_table_page(u32 page_bytes, bool main, const std::vector<u32>& bad)
{
    return model_table_page(page_bytes, main, bad, true);
}

} // namespace gmpftest

#include "tests/ecc/rs_reference.h"
#include "support/TableWords.h"

namespace gmpftest {

// The nine parity bytes of the i.MX35 NFC Reed-Solomon code for the 528-byte chunk at
// page[offset ..], worked out here by long division over GF(2^9) (x^9 + x^4 + 1): 462 data
// symbols of 9 bits from the inverted chunk bytes 0 .. 519 (byte 519 taken as 0xFF), least
// significant bit first; the remainder's registers r7 .. r0, 9 bits each least significant
// bit first, make a 72-bit stream whose bytes, inverted, are the parity.
inline std::array<u8, 9> model_parity(const Page& page, std::size_t offset)
{
    Page chunk(page.begin() + static_cast<std::ptrdiff_t>(offset),
               page.begin() + static_cast<std::ptrdiff_t>(offset + 528));
    chunk[519] = 0xFF;
    const rsref::Symbols data = rsref::symbols_of(chunk, 4158, 0xFF, 9, 462);
    const rsref::Symbols r = rsref::remainder(data, 8, 9, 0x211);
    std::array<u8, 9> out{};
    std::size_t bit = 0;
    for (int i = 7; i >= 0; --i)
        for (unsigned b = 0; b < 9; ++b, ++bit)
            if ((r[static_cast<std::size_t>(i)] >> b) & 1u)
                out[bit / 8] |= static_cast<u8>(1u << (bit % 8));
    for (u8& v : out)
        v = static_cast<u8>(~v);
    return out;
}

// model_table_page with the parity of each of its four chunks.
inline Page model_table_page_with_parity(u32 page_bytes, bool main, const std::vector<u32>& bad)
{
    Page p = model_table_page(page_bytes, main, bad);
    for (std::size_t c = 0; c < 4; ++c) {
        const std::array<u8, 9> parity = model_parity(p, 528 * c);
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<std::ptrdiff_t>(528 * c + 519));
    }
    return p;
}

} // namespace gmpftest

namespace gmpftest {

using ScanPages = std::array<std::map<int, Page>, 4>; // socket index -> table index -> page

// The power-up's table scan over pages the test gives: for each socket index the pages at index
// 0 .. 3 (block dev - 4 + index), erased where none is given; the calls in the algorithm's
// order, until BB_TableAnalyzeResult answers 0 or the scheme's table pages are read (index 4
// ends the pages a scheme can name). Answers BB_GetBadBlockInfo's answer and fills info.
// `reads` counts the pages analysed.
inline bool table_scan(BadBlockMgr& scheme, const Geometry& g, const ScanPages& pages, std::vector<u8>& info,
                       int* reads = nullptr)
{
    const u32 bytes = scheme.m_page_sz_bytes;
    EXPECT_EQ(scheme.BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(scheme.BB_InitialHandleBBMark(), 1);
    const int count = scheme.BB_TableGetNumPages();
    int analysed = 0;
    for (int index = 0; index < count; ++index) {
        int block = -1, page = -1;
        if (!scheme.BB_TableQueryPage(index, block, page)) {
            EXPECT_EQ(index, 4);
            EXPECT_EQ(scheme.BB_TableAnalyzeResult(index, nullptr), 0);
            break;
        }
        EXPECT_EQ(block, static_cast<int>(g.dev_blocks) - 4 + index);
        EXPECT_EQ(page, 0);
        std::array<std::vector<be16>, 4> words;
        std::array<be16*, 4> p{};
        for (std::size_t s = 0; s < 4; ++s) {
            const auto at = pages[s].find(index);
            words[s] = testsupport::ReadWords(at != pages[s].end() ? at->second : Page(bytes, 0xFF), g.dev_width_bits);
            p[s] = words[s].data();
        }
        ++analysed;
        if (!scheme.BB_TableAnalyzeResult(index, p.data()))
            break;
    }
    if (reads)
        *reads = analysed;
    info.assign(g.dev_blocks, 0xEE);
    return scheme.BB_GetBadBlockInfo(info.data());
}

} // namespace gmpftest
