// Samsung Windows CE style (id 16): the table block and the table's slots, its pages and their
// spare areas, the one-page shift of the image, the socket failures and the refused set-ups.
#include <gtest/gtest.h>

#include "schemes/ftl/flashfx_bench.h"
#include "support/HostErrors.h"
#include "tests/ecc/hamming_reference.h"

using namespace flashfxtest;
using sim::FailRecord;
using testsupport::host_error;
using testsupport::SchemePtr;
using testsupport::WithMaxBad;

namespace {
constexpr const char* kFile = "..\\BBMgr_SamMS";
constexpr u32 kTable = 2048 - 40 - 1; // the table block's logical number on the build's device
constexpr std::size_t kPage = 2048 + 128;

// 1024 blocks of 8 pages of 1024 + 32 words on a 16-bit bus: 2112-byte pages of 1024 slots.
const Geometry kWide{1024, 1024, 8, 20, 1024, 32, 16};

std::vector<u8> Pattern(std::size_t bytes, u32 seed)
{
    std::vector<u8> v(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<u8>(i * 13 + seed * 7 + (i >> 8));
    return v;
}

SchemePtr<> Initialized(SchemeBench& bench, const Geometry& g = {})
{
    SchemePtr<> scheme = bench.construct(16, g);
    scheme->Initialize();
    return scheme;
}

u16 Slot(const std::vector<u8>& page, std::size_t at) { return static_cast<u16>(page[2 * at] | page[2 * at + 1] << 8); }

// The spare area of a full table page: image page 0's, with the page's code at bytes 8 to 10.
std::vector<u8> CodedSpare(const std::vector<u8>& table_page, const std::vector<u8>& image_page0, std::size_t main)
{
    std::vector<u8> spare(image_page0.begin() + static_cast<std::ptrdiff_t>(main), image_page0.end());
    // The Hamming parities with the bytes of each 4-byte group numbered from its end.
    const std::array<u8, 3> code = hamref::packed512(std::span<const u8>(table_page.data(), 512), 3);
    std::copy(code.begin(), code.end(), spare.begin() + 8);
    return spare;
}

std::vector<u8> SpareOf(const std::vector<u8>& page, std::size_t main)
{
    return {page.begin() + static_cast<std::ptrdiff_t>(main), page.end()};
}
} // namespace

TEST(SamMs, TablesOnTheBuildsDevice)
{
    SchemeBench bench;
    const std::vector<u8> image = Pattern(2 * kPage, 1);
    bench.host().set_image(image);
    auto scheme = Initialized(bench);
    EXPECT_EQ(scheme->GetBadBlockMarkOffset(), 2u);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 2048u - 40);
    // Socket 0 none; 1: the top block bad and a user block; 2: a bad candidate; 3: none.
    ASSERT_FALSE(PowerUp(*scheme, {{{}, {5, 2047}, {10, 2046}, {}}}));
    EXPECT_TRUE(bench.host().failures().empty());

    EXPECT_EQ(Translate(*scheme, kTable), (std::array<u32, 4>{2047, 2046, 2047, 2047}));
    EXPECT_EQ(Translate(*scheme, 5), (std::array<u32, 4>{5, 2045, 5, 5}));
    EXPECT_EQ(Translate(*scheme, 10), (std::array<u32, 4>{10, 10, 2045, 10}));

    const std::vector<u8> page0(image.begin(), image.begin() + kPage);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(PageOf(*scheme, kTable, 0, s, kPage), page0) << s;

    struct Expect {
        int socket;
        u16 count;
        std::vector<std::pair<u32, u16>> slots; // block, slot value
    };
    const Expect cases[] = {
        {0, 0, {{0, 0xFFFF}, {5, 0xFFFF}, {2047, 0xFFFF}}},
        // 2047 counted at the top and again as a listed block: replaced like any other.
        {1, 3, {{5, 2045}, {6, 0xFFFF}, {2047, 2044}}},
        // 10's candidate 2046 is bad: it takes 2045, and the skipped candidate counts.
        {2, 3, {{10, 2045}, {2046, 2044}, {2047, 0xFFFF}}},
    };
    for (const Expect& e : cases) {
        std::vector<u8> pages[3];
        for (u32 k = 0; k < 3; ++k)
            pages[k] = PageOf(*scheme, kTable, k + 1, e.socket, kPage);
        EXPECT_EQ(Slot(pages[0], 0), e.count) << e.socket;
        for (const auto& [block, value] : e.slots) {
            const u32 s = block + 1;
            EXPECT_EQ(Slot(pages[s / 1024], s % 1024), value) << e.socket << " block " << block;
        }
        // Table pages 0 and 1 are full; page 2 holds the last slot and an erased spare area.
        EXPECT_EQ(SpareOf(pages[0], 2048), CodedSpare(pages[0], page0, 2048)) << e.socket;
        EXPECT_EQ(SpareOf(pages[1], 2048), CodedSpare(pages[1], page0, 2048)) << e.socket;
        EXPECT_EQ(std::vector<u8>(pages[2].begin() + 2, pages[2].end()), std::vector<u8>(kPage - 2, 0xFF));
    }
    EXPECT_EQ(PageOf(*scheme, kTable, 4, 0, kPage), std::vector<u8>(kPage, 0xFF));
}

TEST(SamMs, SixteenBitTableAndTheShiftedImage)
{
    const std::size_t page_bytes = 2112, block_bytes = 8 * page_bytes;
    SchemeBench bench;
    std::vector<u8> image = Pattern(3 * block_bytes, 2);
    bench.host().set_image(image);
    auto scheme = Initialized(bench, kWide);
    ASSERT_FALSE(PowerUp(*scheme, {{{7}, {}, {}, {}}}));
    const u32 table = 1024 - 20 - 1;
    const std::vector<u8> t0 = PageOf(*scheme, table, 1, 0, page_bytes);
    // Slot 0 the count, slot 8 block 7's replacement 1022, low byte first.
    EXPECT_EQ(std::vector<u8>(t0.begin(), t0.begin() + 2), (std::vector<u8>{0x01, 0x00}));
    EXPECT_EQ(std::vector<u8>(t0.begin() + 16, t0.begin() + 18), (std::vector<u8>{0xFE, 0x03}));
    const std::vector<u8> page0(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(page_bytes));
    EXPECT_EQ(SpareOf(t0, 2048), CodedSpare(t0, page0, 2048));
    // Table page 1 holds only slot 1024 (0xFFFF): not full, its spare area erased.
    EXPECT_EQ(PageOf(*scheme, table, 2, 0, page_bytes), std::vector<u8>(page_bytes, 0xFF));

    // A window over image blocks 0 and 1: device page p of block b carries image page 8b + p + 1.
    ImagePageInfo window;
    window.beg_data_p = image.data();
    window.buf_last = image.data() + 2 * block_bytes - 1;
    window.set_img_offset(0);
    window.start_sector = 0;
    window.num_sectors = 2;
    const auto handed = [&](u32 block, u32 page) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[4] = {};
        scheme->PageDataGet(block, page, mode, data, window);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        return std::vector<u8>(data[3], data[3] + page_bytes);
    };
    const auto image_page = [&](std::size_t n) {
        return std::vector<u8>(image.begin() + static_cast<std::ptrdiff_t>(n * page_bytes),
                               image.begin() + static_cast<std::ptrdiff_t>((n + 1) * page_bytes));
    };
    EXPECT_EQ(handed(0, 0), image_page(1));
    EXPECT_EQ(handed(0, 6), image_page(7));
    EXPECT_EQ(handed(0, 7), image_page(8)); // from the window
    EXPECT_EQ(handed(1, 7), image_page(16)); // the window's last page: read from the image

    // Behind the image's end the host delivers nothing: that page is erased.
    bench.host().set_image(std::vector<u8>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(2 * block_bytes)));
    EXPECT_EQ(handed(1, 7), std::vector<u8>(page_bytes, 0xFF));
}

TEST(SamMs, SocketFailures)
{
    {
        // As many bad blocks at the top as the maximum: the socket fails, its table erased.
        SchemeBench bench;
        auto scheme = Initialized(bench, WithMaxBad(4));
        EXPECT_FALSE(PowerUp(*scheme, {{{}, {}, {}, {2044, 2045, 2046, 2047}}}));
        EXPECT_TRUE(Posted(bench, "Number of bad blocks exceeds maximum on dut1"));
        EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
        EXPECT_EQ(PageOf(*scheme, 2048 - 4 - 1, 1, 3, kPage), std::vector<u8>(kPage, 0xFF));
    }
    {
        // Three bad blocks below the top count twice: over a maximum of 4.
        SchemeBench bench;
        auto scheme = Initialized(bench, WithMaxBad(4));
        EXPECT_FALSE(PowerUp(*scheme, {{{}, {2046, 2047}, {}, {}}}));
        EXPECT_TRUE(Posted(bench, "Number of bad blocks exceeds maximum on dut3"));
        EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
    }
}

TEST(SamMs, RefusedSetUps)
{
    {
        // A maximum of 0 would fail every socket at power-up, good devices too.
        SchemeBench bench;
        SchemePtr<> scheme = bench.construct(16, WithMaxBad(0));
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.file(), kFile);
        EXPECT_EQ(e.message(), "\"BB: max allowed\" = 0 leaves no block for the bad block table: it must be 1 or more");
    }
    {
        // Two pages a block leave one table page for 2049 slots.
        SchemeBench bench;
        SchemePtr<> scheme = bench.construct(16, Geometry{2048, 2048, 2, 40, 2048, 128, 8});
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.file(), kFile);
        EXPECT_EQ(e.message(), "Bad pBFFI");
    }
    {
        SchemeBench bench;
        SchemePtr<> scheme = bench.construct(16);
        bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 4);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 545u);
        EXPECT_EQ(e.message(), "No enough memory allocated\n");
    }
    SchemeBench bench;
    auto scheme = Initialized(bench);
    EXPECT_EQ(host_error([&] { Translate(*scheme, 2048); }).code(), 40u);
    bench.dbg().clear();
    scheme.reset();
    EXPECT_EQ(bench.dbg().text(), "BBMgr_SamMS: dtor\nBadBlockMgr: dtor\n");
}
