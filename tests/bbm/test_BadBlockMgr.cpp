// The scheme base class: defaults of a scheme that overrides only the pure operations,
// construction, pool placement and destruction, Initialize and the recording of a scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "core/LM_Phapi.h"
#include "support/PureScheme.h"
#include "support/SchemeBench.h"

using sim::HostError;
using testsupport::Geometry;
using testsupport::PureScheme;
using testsupport::SchemeBench;

namespace {

// Overrides two operations whose defaults ask another one through the table, and PageDataGet.
class Overriding : public PureScheme {
public:
    using PureScheme::PureScheme;
    u32 NumWordsProgPerPageGet(u32, u32) override { return 77; }
    int ErrorBitsAllowedPerPage(int) override { return 5; }
    void PageDataGet(u32, u32, DATA_MODE_E& mode, u8* data[4], ImagePageInfo&) override
    {
        mode = DATA_MODE_PER_SOCKET;
        std::fill_n(data, 4, nullptr);
    }
};

// Raises the maximum before the base Initialize, as some schemes do.
class RaisesMaximum : public PureScheme {
public:
    using PureScheme::PureScheme;
    void Initialize() override
    {
        m_blk_bad_max = 60;
        BadBlockMgr::Initialize();
    }
};

} // namespace

TEST(BadBlockMgr, PureOnlySchemeBehavesAsTheDefaults)
{
    SchemeBench bench;
    auto scheme = bench.make<PureScheme>();
    // Before Initialize a page is the main area alone.
    EXPECT_EQ(scheme->NumWordsProgPerPageGet(0, 0), 2048u);
    scheme->Initialize();

    EXPECT_EQ(scheme->NumWordsProgPerPageGet(3, 7), 2048u + 128u);
    EXPECT_EQ(scheme->NumWordsReadPerPageGet(3, 7), 2048u + 128u);
    EXPECT_EQ(scheme->GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(scheme->ReportBackBadBlock(nullptr), 0);
    EXPECT_EQ(scheme->GetBlocksToMarkBad(nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(scheme->FillBadBlocksWithZeros(), 0);
    EXPECT_EQ(scheme->EraseBadBlockBeforeFillWithZeros(), 0);
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(scheme->GetNumBlocksPreProg(), 0);
    u32 block = 0;
    EXPECT_EQ(scheme->GetPreProgBlock(0, &block), 0xFFFFFFFFu);
    EXPECT_EQ(scheme->BBMDisturbBlankCheck(), 0);
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
    EXPECT_EQ(scheme->BB_InitialHandleBBMark(), 1);
    int page = -1;
    EXPECT_EQ(scheme->BB_MarkQueryPage(0, 0, page, nullptr, nullptr), 0);
    EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00);
    EXPECT_EQ(scheme->BB_MarkGetNumPages(0), 0);
    int tblock = -1;
    EXPECT_EQ(scheme->BB_TableQueryPage(0, tblock, page), 0);
    EXPECT_EQ(scheme->BB_TableAnalyzeResult(0, nullptr), 0);
    EXPECT_EQ(scheme->BB_TableGetNumPages(), 0);
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(nullptr));
    EXPECT_EQ(scheme->GetPIValue(nullptr, 0), 0);
    EXPECT_EQ(scheme->QueryExpOnChipECCState(0), 0);
    EXPECT_EQ(scheme->NeedBBMStyleErase(), 0);
    EXPECT_EQ(scheme->ErrorBitsAllowedPerPage(0), -1);
    EXPECT_EQ(scheme->ErrorBitsAllowedPerSector(0), -1);
    EXPECT_EQ(scheme->TotallyErrorBitsAllowedInBlock(0), -1);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);

    // One image page for all sockets.
    std::vector<u8> image(2176 * 2);
    ImagePageInfo info;
    info.beg_data_p = image.data();
    info.buf_last = image.data() + image.size() - 1;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    u8* data[4] = {};
    scheme->PageDataGet(0, 1, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    for (u8* d : data)
        EXPECT_EQ(d, image.data() + 2176);
}

TEST(BadBlockMgr, DefaultsThatAskAnotherOperationFollowItsOverride)
{
    SchemeBench bench;
    auto scheme = bench.make<Overriding>();
    scheme->Initialize();
    EXPECT_EQ(scheme->NumWordsReadPerPageGet(0, 0), 77u);
    EXPECT_EQ(scheme->ErrorBitsAllowedPerSector(9), 5);

    // PageDataGetRead takes the base class's page, not the override's.
    std::vector<u8> image(2176 * 3);
    ImagePageInfo info;
    info.beg_data_p = image.data();
    info.buf_last = image.data() + image.size() - 1;
    u8* dest = nullptr;
    scheme->PageDataGetRead(0, 2, dest, info);
    EXPECT_EQ(dest, image.data() + 2 * 2176);
}

TEST(BadBlockMgr, ConstructorDerivesByteSizesFromTheBusWidth)
{
    struct Case {
        u8 width;
        u32 main_words, spare_words;
        u32 word_size, main_bytes, spare_bytes, page_bytes;
    };
    const Case cases[] = {
        {8, 2048, 128, 1, 2048, 128, 2176},
        {16, 1024, 32, 2, 2048, 64, 2112},
    };
    SchemeBench bench;
    for (const Case& c : cases) {
        Geometry g;
        g.dev_width_bits = c.width;
        g.page_size = c.main_words;
        g.spare_words = c.spare_words;
        auto s = bench.make<PureScheme>(g);
        EXPECT_EQ(s->m_dev_word_size, c.word_size);
        EXPECT_EQ(s->m_mainarea_sz_bytes, c.main_bytes);
        EXPECT_EQ(s->m_spare_sz_bytes, c.spare_bytes);
        EXPECT_EQ(s->m_dev_page_sz_bytes, c.page_bytes);
        EXPECT_EQ(s->m_page_sz_bytes, c.page_bytes);
        EXPECT_EQ(s->m_page_words, c.main_words + c.spare_words);
        EXPECT_EQ(s->m_mainarea_words, c.main_words);
        EXPECT_EQ(s->m_dev_width_bits, c.width);
        EXPECT_EQ(s->m_prog_spare, 0u);
        EXPECT_FALSE(s->m_is_initialized);
        EXPECT_EQ(s->m_bad_blk_table_p[0], nullptr);
    }
}

TEST(BadBlockMgr, LivesInThePoolAndDeleteObjReturnsItAfterTheDestructors)
{
    SchemeBench bench;
    {
        auto outer = bench.make<PureScheme>();
        auto inner = bench.make<PureScheme>();
        inner->Initialize();
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 2);
        bench.dbg().clear();
        inner.reset();
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);
        EXPECT_EQ(bench.dbg().text(), "BadBlockMgr: dtor\n");
    }
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
}

TEST(BadBlockMgr, InitializeReadsTheRequiredGoodBlockAreaAndSizesTheLists)
{
    SchemeBench bench;
    bench.settings().set_number("Required good block area: Start block", 100);
    bench.settings().set_number("Required good block area: Number of blocks", 20);
    auto scheme = bench.make<PureScheme>();
    scheme->Initialize();
    EXPECT_EQ(scheme->m_needed_good_blk_start, 100u);
    EXPECT_EQ(scheme->m_needed_good_blk_size, 20u);
    EXPECT_EQ(scheme->m_prog_spare, 1u);
    EXPECT_TRUE(scheme->m_is_initialized);
    EXPECT_EQ(scheme->m_bad_blk_capacity, 41u);
    for (const auto* list : scheme->m_bad_blk_table_p) {
        ASSERT_NE(list, nullptr);
        for (u32 j = 0; j < 41; ++j)
            EXPECT_EQ(list[j].dwBadBlock | list[j].dwReplaceBlock, 0u);
    }
    EXPECT_NE(bench.dbg().text().find("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n"),
              std::string::npos);
    EXPECT_EQ(bench.host().event_log(), ""); // no "Spare area" setting, no note

    // A scheme that raises the maximum first gets lists of the new maximum + 1 entries.
    auto raised = bench.make<RaisesMaximum>();
    raised->Initialize();
    EXPECT_EQ(raised->m_bad_blk_capacity, 61u);
    for (u32 b = 1; b <= 70; ++b)
        raised->ReportBadBlock(0x1, b);
    EXPECT_EQ(raised->m_bad_blk_cnt[0], 61u);
    EXPECT_EQ(raised->m_bad_blk_table_p[0][60].dwBadBlock, 61u);
    EXPECT_EQ(raised->m_bad_blk_found[0], 70u);
}

TEST(BadBlockMgr, RequiredGoodBlockAreaMustLieInsideTheDevice)
{
    struct Case {
        u32 start, size;
        bool ok;
    };
    const Case cases[] = {
        {2000, 48, true},        // ends exactly at the device end
        {2000, 49, false},
        {0xFFFFFFFFu, 2, false}, // the 32-bit sum would wrap to 1
        {5000, 0, false},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        bench.settings().set_number("Required good block area: Start block", c.start);
        bench.settings().set_number("Required good block area: Number of blocks", c.size);
        auto scheme = bench.make<PureScheme>();
        if (c.ok) {
            EXPECT_NO_THROW(scheme->Initialize()) << c.start << "+" << c.size;
            continue;
        }
        try {
            scheme->Initialize();
            ADD_FAILURE() << c.start << "+" << c.size;
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.file(), "..\\BadBlockMgr");
            EXPECT_EQ(e.message(), "NeededGoodBlock area exceeds device size.");
        }
    }
}

TEST(BadBlockMgr, SpareAreaSettingIsNotedInTheEventLog)
{
    const char* words[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31", "unkonw option"};
    for (u32 v = 0; v <= 6; ++v) {
        SchemeBench bench;
        bench.settings().set_number("Spare area", v == 6 ? 9 : v);
        auto scheme = bench.make<PureScheme>();
        scheme->Initialize();
        EXPECT_EQ(bench.host().event_log(), std::string("Spare Area settings = ") + words[v]);
        EXPECT_NE(bench.dbg().text().find("Please note spare area will normally programmed even set as DISABLED "
                                          "unless BBM has other handling\n"),
                  std::string::npos);
    }
}

TEST(BadBlockMgr, RecordingBeforeInitializeIsAnError)
{
    SchemeBench bench;
    auto scheme = bench.make<PureScheme>();
    for (int op = 0; op < 2; ++op) {
        try {
            if (op == 0)
                scheme->ReportBadBlock(0x1, 5);
            else
                scheme->NewDevicesNotify();
            ADD_FAILURE() << op;
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), 32u);
            EXPECT_EQ(e.file(), "..\\BadBlockMgr");
            EXPECT_EQ(e.message(), "not intialized");
        }
    }
}

TEST(BadBlockMgr, ReportBadBlockFillsOneEntryBeyondTheMaximumThenOnlyCounts)
{
    SchemeBench bench;
    Geometry g;
    g.blk_bad_max = 2;
    auto scheme = bench.make<PureScheme>(g);
    scheme->Initialize();
    for (u32 b : {9u, 4u, 7u, 8u})
        EXPECT_EQ(scheme->ReportBadBlock(0x5, b), 0);
    for (int s : {0, 2}) {
        EXPECT_EQ(scheme->m_bad_blk_cnt[s], 3u);
        EXPECT_EQ(scheme->m_bad_blk_found[s], 4u);
        // In reported order, not sorted.
        EXPECT_EQ(scheme->m_bad_blk_table_p[s][0].dwBadBlock, 9u);
        EXPECT_EQ(scheme->m_bad_blk_table_p[s][1].dwBadBlock, 4u);
        EXPECT_EQ(scheme->m_bad_blk_table_p[s][2].dwBadBlock, 7u);
    }
    EXPECT_EQ(scheme->m_bad_blk_cnt[1], 0u);
    EXPECT_EQ(scheme->m_bad_blk_found[3], 0u);

    scheme->NewDevicesNotify();
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(scheme->m_bad_blk_cnt[s], 0u);
        EXPECT_EQ(scheme->m_bad_blk_found[s], 0u);
        EXPECT_EQ(scheme->m_bad_blk_table_p[s][0].dwBadBlock, 0u);
    }
}
