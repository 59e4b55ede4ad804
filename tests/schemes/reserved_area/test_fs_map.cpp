// "File System style" (id 11): replacements bottom-up from the reserve's start, the map of pairs
// behind the image's first 8 bytes of block 0 page 0, its byte orders, and the layout checks.
#include <gtest/gtest.h>

#include "schemes/reserved_area/reserve_bench.h"

using namespace reservetest;
using sim::FailRecord;
using testsupport::host_error;

namespace {
// The file name that the scheme's layout errors (code 553) carry, compared with e.file() in the
// last test.
constexpr const char* kFile = "..\\BBMgr_FS";

// `max_bad` is also the size of the reserve, which sits at the device's end: 24 of 2048 blocks
// puts its start at 2024.
Geometry Fs(u32 max_bad, u8 width = 8)
{
    Geometry g = LargePage(width);
    g.blk_bad_max = max_bad;
    return g;
}

// One scheme set up for a test. Members are built in declaration order, and `s` needs both `g` and
// `bench`, so keep that order; it also destroys the scheme before its bench.
struct FsMap {
    explicit FsMap(const Geometry& geometry, sim::Settings settings = {})
        : g(geometry), bench(std::move(settings)), s(bench.construct(11, g)), image(g)
    {
        s->Initialize();
        // Drops what Initialize logged, so a test sees only the events and failures that come
        // after it.
        bench.host().clear_records();
    }
    Page page0(int socket)
    {
        const Handed h = PageOf(*s, image, 0, 0);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        return Bytes(h.data[socket], g);
    }
    // The image's page 0 with `map` from byte 8 on and 0xFF after it.
    Page expected(const Page& map)
    {
        // Bytes 0 to 7 stay the image's own. The fill runs to the end of the page, spare bytes
        // included, so an empty map expects 0xFF from byte 8 on.
        Page p = image.page(0);
        std::fill(p.begin() + 8, p.end(), u8{0xFF});
        std::copy(map.begin(), map.end(), p.begin() + 8);
        return p;
    }

    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
    Block0 image;
};
} // namespace

TEST(FsMap, ReplacementsAndMapBytes)
{
    FsMap f(Fs(24));
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {5, 2030}, {5, 2024, 2025}, {}}}));
    EXPECT_EQ(f.page0(0), f.expected({}));
    // Each pair is bad block, then replacement, low byte first: 05 00 E8 07 is 5 -> 0x07E8 = 2024.
    // Block 2030 lies in the reserve, yet gets a pair too: EE 07 E9 07 is 2030 -> 2025.
    EXPECT_EQ(f.page0(1), f.expected({0x05, 0x00, 0xE8, 0x07, 0xEE, 0x07, 0xE9, 0x07}));
    EXPECT_EQ(PhysicalOf(*f.s, 5, 1), 2024u);
    EXPECT_EQ(PhysicalOf(*f.s, 2030, 1), 2025u);
    // 2024 and 2025 are bad on this socket, so the search for block 5 passes over them to 2026,
    // and they in turn take 2027 and 2028.
    EXPECT_EQ(PhysicalOf(*f.s, 5, 2), 2026u);
    EXPECT_EQ(PhysicalOf(*f.s, 2024, 2), 2027u);
    EXPECT_EQ(PhysicalOf(*f.s, 2025, 2), 2028u);
    EXPECT_EQ(PhysicalOf(*f.s, 7, 2), 7u);
    EXPECT_EQ(PhysicalOf(*f.s, 2030, 0), 2054u); // past the reserve: shifted by its size, unchecked
    EXPECT_EQ(f.s->NumBlocksProgGet(), 2024u);
    // Other pages are the image's, handed to all sockets at once; reads land in the image.
    const Handed other = PageOf(*f.s, f.image, 0, 1);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(other.data[3], f.image.page_p(1));
    u8* dest = nullptr;
    // The read path hands out the image's own page even for block 0 page 0, which programming
    // replaces per socket.
    f.s->PageDataGetRead(0, 0, dest, f.image.info());
    EXPECT_EQ(dest, f.image.page_p(0));
    EXPECT_TRUE(f.bench.host().failures().empty());
}

TEST(FsMap, SixteenBitByteOrderFollowsHostOption8)
{
    for (const u32 option : {0u, 1u}) {
        sim::Settings settings;
        settings.set_number("sim.host_option_8", option);
        FsMap f(Fs(24, 16), settings);
        ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{5}, {}, {}, {}}}));
        // The pair is 5 -> 2024 (0x07E8). Option 0 stores each 16-bit value high byte first,
        // option 1 low byte first as on the 8-bit device.
        const Page map = option == 0 ? Page{0x00, 0x05, 0x07, 0xE8} : Page{0x05, 0x00, 0xE8, 0x07};
        EXPECT_EQ(f.page0(0), f.expected(map)) << option;
    }
}

TEST(FsMap, Block0BadAndReserveUsedUp)
{
    FsMap f(Fs(2, 8));
    // The reserve is 2046 and 2047. On socket index 1, block 5 passes over the bad 2046 and takes
    // 2047, which leaves nothing for 2046 itself. Evaluate still returns false; the failures show
    // up in the host's records.
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{0}, {5, 2046}, {}, {}}}));
    const auto& events = f.bench.host().events();
    EXPECT_EQ(events.back(), "Reserved area for map table is used up on DUT3.");
    EXPECT_NE(std::find(events.begin(), events.end(), "Block 0 for map table is bad on DUT4."), events.end());
    const auto& fails = f.bench.host().failures();
    // Socket index 0 is DUT4 and index 1 is DUT3, while the record's mask has the bit of the
    // index: 0x1 and 0x2.
    EXPECT_NE(std::find(fails.begin(), fails.end(), FailRecord{AlgorithmTypes::READ, 0x1, 0, 0}), fails.end());
    EXPECT_EQ(fails.back(), (FailRecord{AlgorithmTypes::READ, 0x2, 0, 0}));
    // Block 5 took 2047 before the reserve ran out.
    EXPECT_EQ(PhysicalOf(*f.s, 5, 1), 2047u);
    EXPECT_EQ(f.page0(1), f.expected({0x05, 0x00, 0xFF, 0x07}));
}

TEST(FsMap, LayoutChecksAndSizeLimit)
{
    // 2112 bytes per page with its spare, 2024 blocks outside the reserve, 64 pages per block:
    // 273580032 bytes.
    const u32 limit = 2112u * 2024u * 64u;
    struct Case {
        const char* what;
        Geometry g;
        std::string size_text;
        u32 code;
        std::string message; // empty: passes
    };
    Geometry over = Fs(24);
    over.img_blocks = 2049;
    // The map needs 8 + 4 * blocks in the reserve: 526 gives 2112, exactly the page, and 527 gives
    // 2116.
    const Case cases[] = {
        {"image at the limit", Fs(24), std::to_string(limit), 0, ""},
        {"one byte more", Fs(24), std::to_string(limit + 1), 41,
         "User data image size exceeds maximum available size (273580033 bytes provided, 273580032 bytes max)"},
        {"image above the device", over, "0", 553, "Image blks exceed device blks"},
        {"reserve is the device", Fs(2048), "0", 553, "UBA start block is in RBA area."},
        {"reserve above the device", Fs(3000), "0", 553, "UBA start block is in RBA area."},
        {"map fills the page", Fs(526), "0", 0, ""},
        {"map past the page", Fs(527), "0", 553, "FS map exceeds page size."},
    };
    for (const Case& c : cases) {
        sim::Settings settings;
        settings.set_text("sim.image_size_text", c.size_text);
        SchemeBench bench(settings);
        auto s = bench.construct(11, c.g);
        if (c.message.empty()) {
            s->Initialize();
            continue;
        }
        const sim::HostError e = host_error([&] { s->Initialize(); });
        EXPECT_EQ(e.code(), c.code) << c.what;
        EXPECT_EQ(e.message(), c.message) << c.what;
        if (c.code == 553) {
            EXPECT_EQ(e.file(), kFile) << c.what;
        }
    }

    SchemeBench bench;
    auto s = bench.construct(11, Fs(24));
    s->Initialize();
    const std::vector<std::string> lines = {"No image page get.\n", "m_usRBAStartNo=2024, m_usRBABlkAmount=24",
                                            "m_usUBAStartNo=0", "Max user data size = 273580032 bytes"};
    const auto& events = bench.host().events();
    auto at = events.begin();
    for (const std::string& line : lines) {
        // The search resumes from the previous match, which enforces the order; once a line is
        // missing, `at` stays at the end and the later ones fail too.
        at = std::find(at, events.end(), line);
        EXPECT_NE(at, events.end()) << line; // in this order
    }
}
