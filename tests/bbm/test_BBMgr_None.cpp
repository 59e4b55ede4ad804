// The identity scheme.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bbm/BBMgr_None.h"
#include "core/LM_Phapi.h"
#include "support/SchemeBench.h"

using sim::HostError;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

// Setting 1 moves the marker to offset 48 on the 8-bit device but is refused on the 16-bit one,
// although both have 2048-byte pages. No setting, 0 and 2 give offset 0.
TEST(BBMgr_None, MarkerOffsetSetting)
{
    struct Case {
        std::optional<u32> setting;
        u8 width;
        u32 main_words;
        std::optional<u32> offset; // none: error 553
    };
    const Case cases[] = {
        {std::nullopt, 8, 2048, 0},
        {1, 8, 2048, 48},
        {1, 16, 1024, std::nullopt}, // 2048-byte pages on a 16-bit bus
        {0, 8, 2048, 0},
        {2, 16, 1024, 0},
    };
    for (const Case& c : cases) {
        // A new bench for each case keeps one case's setting and event log out of the next.
        SchemeBench bench;
        if (c.setting)
            bench.settings().set_number("Bad Block Marker Offset", *c.setting);
        Geometry g;
        g.dev_width_bits = c.width;
        g.page_size = c.main_words;
        // Both widths come to 128 spare bytes: 128 words of one byte or 64 words of two.
        g.spare_words = c.width == 8 ? 128 : 64;
        if (c.offset) {
            auto scheme = bench.construct(0, g);
            EXPECT_EQ(scheme->GetBadBlockMarkOffset(), *c.offset);
            continue;
        }
        try {
            bench.construct(0, g);
            ADD_FAILURE();
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.file(), "..\\BBMgr_None");
            EXPECT_EQ(e.message(), "Invalid setting for \"BB Marker Offset\"");
        }
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0); // the failed object's storage went back
        EXPECT_EQ(bench.host().event_log(), "Bad blocking scheme = None");
    }
}

TEST(BBMgr_None, MapsBlockForBlockAndRejectsNoSocket)
{
    SchemeBench bench;
    Geometry g;
    g.img_blocks = 3000; // an image range larger than the device
    auto scheme = bench.construct(0, g);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 3000u);
    scheme->Initialize();

    BadBlocks bad;
    for (u32 b = 0; b < 50; ++b)
        bad[0].push_back(b); // block 0 bad and more than the maximum of 40
    bad[2] = {5};
    SchemeBench::report(*scheme, bad);
    // Block 5 was reported bad in two sockets, yet it must map to itself in all four. The zeros
    // the array starts with would show an entry left unwritten.
    u32 physical[4] = {};
    scheme->BlockNumTranslate(5, physical);
    for (u32 p : physical)
        EXPECT_EQ(p, 5u);

    bench.host().clear_records();
    scheme->PostBadBlockInfo();
    // A search from position 0 only that answers 0 means the event starts with this text. All 50
    // blocks are counted, but the list stops at 41.
    EXPECT_EQ(bench.host().events()[0].rfind("Skt4 bad blocks= <50> found(only 41 listed) 0, 1, 2,", 0), 0u);
    const std::size_t posted = bench.host().events().size();
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_TRUE(bench.host().failures().empty());
    EXPECT_EQ(bench.host().events().size(), posted); // no rejection message

    bench.dbg().clear();
    scheme.reset();
    // The log was cleared just before, so it holds only the destruction, derived class first and
    // base second.
    EXPECT_EQ(bench.dbg().text(), "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
}
