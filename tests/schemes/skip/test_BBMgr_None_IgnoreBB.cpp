// The identity scheme that leaves each socket's bad blocks unwritten (id 273).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/skip/skip_checks.h"
#include "support/SchemeBench.h"

using skiptest::ImageWindow;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
constexpr const char* kFile = "..\\BBMgr_None_IgnoreBB";

Geometry Small(u32 dev_blocks = 16, u32 img_blocks = 16)
{
    Geometry g;
    g.dev_blocks = dev_blocks;
    g.img_blocks = img_blocks;
    g.blk_bad_max = 4;
    return g;
}

// The page data of one page: the mode and, per socket index, whether it gets the window's page.
struct PageData {
    BadBlockMgr::DATA_MODE_E mode;
    std::array<bool, 4> written;
};

PageData DataOf(BadBlockMgr& scheme, ImageWindow& window, u32 block, u32 page)
{
    PageData r{};
    u8* data[4] = {};
    scheme.PageDataGet(block, page, r.mode, data, window.info());
    for (std::size_t s = 0; s < 4; ++s) {
        if (data[s]) {
            EXPECT_EQ(data[s], window.page(block, page)) << "block " << block << " socket index " << s;
        }
        r.written[s] = data[s] != nullptr;
    }
    return r;
}
} // namespace

TEST(NoneIgnoreBB, BadBlocksAreLeftOutOfTheirSocketsOnly)
{
    SchemeBench bench;
    auto scheme = bench.construct(273, Small());
    scheme->Initialize();
    // Block 7 bad in socket index 3 only, block 0 in socket index 1, block 9 in every socket.
    SchemeBench::report(*scheme, BadBlocks{{{9}, {0, 9}, {9}, {7, 9}}});
    bench.host().clear_records();
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().events(), std::vector<std::string>{});
    EXPECT_EQ(bench.host().failures(), std::vector<sim::FailRecord>{});

    skiptest::ExpectTranslations(*scheme, {{0, {0, 0, 0, 0}}, {7, {7, 7, 7, 0}}, {8, {8, 8, 8, 8}}, {9, {0, 0, 0, 0}}},
                                 "id 273");
    ImageWindow window(*scheme, 16);
    const auto gang = BadBlockMgr::DATA_MODE_GANG;
    const auto per_socket = BadBlockMgr::DATA_MODE_PER_SOCKET;
    struct Case {
        u32 block;
        u32 page;
        PageData expected;
        std::string dbg;
    };
    const Case cases[] = {
        {7, 0, {per_socket, {true, true, true, false}}, "   Drop Block 7, Skt 1\n"},
        {7, 5, {per_socket, {true, true, true, false}}, ""},
        {9, 0, {per_socket, {false, false, false, false}},
         "   Drop Block 9, Skt 4\n   Drop Block 9, Skt 3\n   Drop Block 9, Skt 2\n   Drop Block 9, Skt 1\n"},
        // Block 0 is written in every socket, bad or not.
        {0, 0, {gang, {true, true, true, true}}, ""},
        {8, 0, {gang, {true, true, true, true}}, ""},
    };
    for (const Case& c : cases) {
        bench.dbg().clear();
        const PageData got = DataOf(*scheme, window, c.block, c.page);
        EXPECT_EQ(got.mode, c.expected.mode) << "block " << c.block;
        EXPECT_EQ(got.written, c.expected.written) << "block " << c.block;
        EXPECT_EQ(bench.dbg().text(), c.dbg) << "block " << c.block;
    }

    // The next power-up rebuilds the maps.
    SchemeBench::report(*scheme, BadBlocks{{{}, {}, {}, {8}}});
    scheme->BadBlocksReadNotify();
    skiptest::ExpectTranslations(*scheme, {{7, {7, 7, 7, 7}}, {8, {8, 8, 8, 0}}, {9, {9, 9, 9, 9}}},
                                 "after a new scan");
}

TEST(NoneIgnoreBB, UnlistedBadBlocksAreWrittenAndNoSocketFails)
{
    SchemeBench bench;
    auto scheme = bench.construct(273, Small());
    scheme->Initialize();
    // More bad blocks than allowed: the list holds the maximum + 1 of them.
    SchemeBench::report(*scheme, BadBlocks{{{1, 2, 3, 4, 5, 6}, {}, {}, {}}});
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    skiptest::ExpectTranslations(*scheme, {{5, {0, 5, 5, 5}}, {6, {6, 6, 6, 6}}}, "beyond the list");
    EXPECT_EQ(bench.host().failures(), std::vector<sim::FailRecord>{});
}

TEST(NoneIgnoreBB, ReadBeyondTheDeviceAndReadOfBadBlocks)
{
    sim::Settings settings;
    settings.set_number("sim.populated", 0x3); // socket indexes 2 and 3 are not in use
    SchemeBench bench(settings);
    auto scheme = bench.construct(273, Small(16, 24));
    scheme->Initialize();
    EXPECT_EQ(scheme->NumBlocksProgGet(), 16u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 24u);
    SchemeBench::report(*scheme, BadBlocks{{{}, {5}, {6}, {}}});
    scheme->BadBlocksReadNotify();

    // Blocks of a read beyond the device have no map entry: they keep their number.
    skiptest::ExpectTranslations(*scheme, {{16, {16, 16, 16, 16}}, {23, {23, 23, 23, 23}}}, "beyond the device");
    ImageWindow window(*scheme, 24);
    EXPECT_EQ(DataOf(*scheme, window, 20, 0).mode, BadBlockMgr::DATA_MODE_GANG);

    // A read does not fill a block's place with device block 0 where the block is bad in the
    // socket it reads from (the lowest socket index in use); the other sockets do not count.
    struct Case {
        int reader;
        u32 block;
        bool read;
    };
    const Case cases[] = {{0, 5, true}, {0, 6, true}, {0, 0, true}, {0, 20, true},
                          {1, 5, false}, {1, 6, true}, {1, 0, true}, {1, 7, true}, {1, 20, true}};
    for (const Case& c : cases) {
        // Socket index 0 is the host's socket 4.
        bench.host().SocketStateSet(c.reader == 0 ? SKT_STATE_ACTIVE : SKT_STATE_DISABLED, 4);
        u8* dest = nullptr;
        scheme->PageDataGetRead(c.block, 3, dest, window.info());
        EXPECT_EQ(dest, c.read ? window.page(c.block, 3) : nullptr) << "block " << c.block << ", reader " << c.reader;
    }
}

TEST(NoneIgnoreBB, MarkerOffsetAndMemory)
{
    {
        sim::Settings s;
        s.set_number("Bad Block Marker Offset", 1);
        SchemeBench bench(s);
        EXPECT_EQ(bench.construct(273)->GetBadBlockMarkOffset(), 48u);
        Geometry wide;
        wide.dev_width_bits = 16;
        wide.page_size = 1024;
        wide.spare_words = 64;
        skiptest::ExpectHostError(skiptest::HostErrorOf([&] { bench.construct(273, wide); }), 553, kFile,
                                  "Invalid setting for \"BB Marker Offset\"", "1024-word page");
    }
    {
        sim::Settings s;
        s.set_number("Bad Block Marker Offset", 2);
        SchemeBench bench(s);
        EXPECT_EQ(bench.construct(273)->GetBadBlockMarkOffset(), 0u);
    }
    // A map the host cannot supply is an error, and the maps it did supply go back.
    SchemeBench bench;
    auto scheme = bench.construct(273);
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 3);
    skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, kFile,
                              "Not Enough Available Memory.", "no host memory");
    scheme.reset();
    EXPECT_EQ(bench.host().live_allocations(), 0u);
}

TEST(NoneIgnoreBB, RegistrationAndDestructorTexts)
{
    skiptest::ExpectUnit({273, "None_IgnoreBB", kFile, "BBMgr_None: dtor\nBadBlockMgr: dtor\n"});
}
