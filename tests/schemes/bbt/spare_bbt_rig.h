// A bench for the partition schemes with a spare-area flash bad-block table (PRUV, NewQBV,
// JOVU): a scheme of an id on the job's partitions, its pages per socket, and the power-up's
// table scan over pages the test gives.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "support/TableWords.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

namespace sparebbt {

using gmpftest::GmpfRig;
using gmpftest::Page;
using testsupport::BadBlocks;
using testsupport::Geometry;

// Pages per socket index and table index (block dev - 1 - index); erased where none is given.
using ScanPages = std::array<std::map<int, Page>, 4>;

// The scan as the algorithm runs it: BB_InitialHandleBBMark, then for each index that
// BB_TableQueryPage names the page read from every socket into BB_TableAnalyzeResult, until it
// answers 0; then BB_GetBadBlockInfo. Answers its answer and fills info; `reads` counts the
// pages analysed.
inline bool table_scan(BadBlockMgr& scheme, const ScanPages& pages, std::vector<u8>& info, int* reads = nullptr)
{
    EXPECT_EQ(scheme.BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(scheme.BB_InitialHandleBBMark(), 1);
    const int n = scheme.BB_TableGetNumPages();
    int analysed = 0;
    for (int index = 0; index < n; ++index) {
        int block = -1, page = -1;
        if (!scheme.BB_TableQueryPage(index, block, page))
            break;
        EXPECT_EQ(block, static_cast<int>(scheme.m_dev_blocks) - 1 - index);
        EXPECT_EQ(page, 0);
        std::array<std::vector<be16>, 4> words;
        std::array<be16*, 4> p{};
        for (std::size_t s = 0; s < 4; ++s) {
            const auto at = pages[s].find(index);
            words[s] = testsupport::ReadWords(at != pages[s].end() ? at->second : Page(scheme.m_page_sz_bytes, 0xFF),
                                              static_cast<u8>(scheme.m_dev_width_bits));
            p[s] = words[s].data();
        }
        ++analysed;
        if (!scheme.BB_TableAnalyzeResult(index, p.data()))
            break;
    }
    if (reads)
        *reads = analysed;
    info.assign(scheme.m_dev_blocks, 0);
    return scheme.BB_GetBadBlockInfo(info.data());
}

// Page `page` of logical block `block` for each socket (empty where none is handed), with the
// mode handed.
inline std::array<Page, 4> pages_of(BadBlockMgr& scheme, const Geometry& g, u32 block, u32 page,
                                    BadBlockMgr::DATA_MODE_E* mode = nullptr)
{
    testsupport::BlockWindow w(g, block);
    const gmpftest::PageData d = gmpftest::page_data(scheme, w, block, page);
    if (mode)
        *mode = d.mode;
    std::array<Page, 4> out;
    for (std::size_t s = 0; s < 4; ++s) {
        u8* at = d.mode == BadBlockMgr::DATA_MODE_GANG ? d.data[0] : d.data[s];
        if (at)
            out[s].assign(at, at + scheme.m_page_sz_bytes);
    }
    return out;
}

} // namespace sparebbt
