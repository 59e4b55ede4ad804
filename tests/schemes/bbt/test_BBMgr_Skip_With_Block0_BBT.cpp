// Skip With Block0 BBT (id 307): the sector parity, the translation from device block 5 on, the
// sockets with blocks 1 to 4 all bad, and block 0's table pages against an independent model.
#include <gtest/gtest.h>

#include <set>

#include "schemes/bbt/BBMgr_Skip_With_Block0_BBT.h"
#include "support/HostErrors.h"
#include "tests/schemes/skip/skip_checks.h"
#include "support/SchemeBench.h"
#include "tests/schemes/bbt/block0_bbt_model.h"

using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::SchemeBench;
using testsupport::SchemePtr;
using Scheme = BBMgr_Skip_With_Block0_BBT;

namespace {
constexpr std::size_t kPage = 2048 + 128;

std::vector<u8> Calc(const std::vector<u8>& data)
{
    std::vector<u8> out(16, 0xEE);
    Scheme::CalcBCH8m3ECC(8, static_cast<int>(8 * data.size()), 0, data.data(), out.data());
    return out;
}

std::array<u32, 4> Translate(BadBlockMgr& scheme, u32 logical)
{
    std::array<u32, 4> phys{};
    scheme.BlockNumTranslate(logical, phys.data());
    return phys;
}

std::vector<u8> PageOf(BadBlockMgr& scheme, skiptest::ImageWindow& window, u32 block, u32 page, int s)
{
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[4] = {};
    scheme.PageDataGet(block, page, mode, data, window.info());
    const u8* p = data[mode == BadBlockMgr::DATA_MODE_PER_SOCKET ? s : 0];
    return {p, p + kPage};
}

SchemePtr<> PoweredUp(SchemeBench& bench, const BadBlocks& bad, bool* stop = nullptr)
{
    SchemePtr<> scheme = bench.construct(307);
    scheme->Initialize();
    SchemeBench::report(*scheme, bad);
    const bool r = scheme->BadBlocksReadNotify();
    if (stop)
        *stop = r;
    return scheme;
}
} // namespace

TEST(SkipWithBlock0Bbt, SectorParity)
{
    // Erased sectors: the values the table scheme is known to store for them.
    EXPECT_EQ(Calc(std::vector<u8>(524, 0xFF)),
              (std::vector<u8>{156, 211, 164, 247, 107, 182, 205, 200, 128, 14, 200, 250, 71, 0, 0, 0}));
    EXPECT_EQ(Calc(std::vector<u8>(512, 0xFF)),
              (std::vector<u8>{8, 117, 139, 111, 72, 54, 166, 188, 22, 97, 88, 219, 82, 0, 0, 0}));
    for (std::size_t n : {512u, 524u}) {
        const std::vector<u8> data = bchref::pattern(n, static_cast<u32>(n));
        std::vector<u8> expected = block0bbt::Parity(data);
        expected.resize(16, 0);
        EXPECT_EQ(Calc(data), expected) << n;
    }
}

TEST(SkipWithBlock0Bbt, TranslationFromBlockFive)
{
    SchemeBench bench;
    auto scheme = PoweredUp(bench, {{{}, {6}, {2, 3, 5}, {}}});
    EXPECT_EQ(Translate(*scheme, 0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(*scheme, 1), (std::array<u32, 4>{5, 5, 6, 5}));
    EXPECT_EQ(Translate(*scheme, 2), (std::array<u32, 4>{6, 7, 7, 6}));
    EXPECT_NE(bench.dbg().text().find("Logic 1 => 0x5, 0x5, 0x6, 0x5\n"), std::string::npos);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 2048u - 40);
    // Logical 2042 needs device block 2047 on socket 2; logical 2043 passes the end there.
    EXPECT_EQ(Translate(*scheme, 2042), (std::array<u32, 4>{2046, 2047, 2047, 2046}));
    EXPECT_EQ(Translate(*scheme, 2043)[2], 2048u);
}

TEST(SkipWithBlock0Bbt, SocketsWithoutAFreeBlockFailTogether)
{
    bool stop = true;
    {
        SchemeBench bench;
        PoweredUp(bench, {{{1, 2, 3, 4}, {1, 2, 3}, {2, 3, 4, 9}, {1, 2, 3, 4, 7}}}, &stop);
        EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x9, 0, 1}}));
        // No line of its own: only the scheme's name from the start.
        EXPECT_EQ(bench.host().events(), (std::vector<std::string>{"Bad blocking scheme = Skip With Block0 BBT"}));
        EXPECT_FALSE(stop); // the host goes on with the other sockets
    }
    SchemeBench none;
    PoweredUp(none, {{{1, 2, 3}, {}, {4}, {}}}, &stop);
    EXPECT_TRUE(none.host().failures().empty());
    EXPECT_FALSE(stop);
}

TEST(SkipWithBlock0Bbt, Block0TablePages)
{
    SchemeBench bench;
    const BadBlocks bad = {{{}, {1, 2, 3, 700, 2047}, {5}, {}}};
    auto scheme = PoweredUp(bench, bad);
    skiptest::ImageWindow window(*scheme, 2);
    const auto image_page = [&](u32 p) { return std::vector<u8>(window.page(0, p), window.page(0, p) + kPage); };
    EXPECT_EQ(static_cast<Scheme&>(*scheme).TablePages(), 2u);

    for (int s = 0; s < 4; ++s) {
        const std::set<u32> marked(bad[s].begin(), bad[s].end());
        for (u32 p = 0; p < 2; ++p) {
            const std::vector<u8> got = PageOf(*scheme, window, 0, p, s);
            EXPECT_EQ(got, block0bbt::TablePage(image_page(p), p, marked, static_cast<u32>(marked.size()), 2048, 2048))
                << "socket " << s << " page " << p;
        }
    }
    // Socket 1's count at logical bytes 24 .. 27 (raw 36 ..), its table from logical 28.
    const std::vector<u8> page0 = PageOf(*scheme, window, 0, 0, 1);
    EXPECT_EQ(std::vector<u8>(page0.begin() + 36, page0.begin() + 44),
              (std::vector<u8>{5, 0, 0, 0, 0xFF, 0xA5, 0xA5, 0xA5}));
    // Block 2047's entry: logical byte 2075 of the table is byte 27 of page 1.
    EXPECT_EQ(PageOf(*scheme, window, 0, 1, 1)[12 + 27], 0xA5);
    // Pages from the table's end on, and other blocks, are the image's for every socket.
    EXPECT_EQ(PageOf(*scheme, window, 0, 2, 3), image_page(2));
    EXPECT_EQ(PageOf(*scheme, window, 1, 0, 1), std::vector<u8>(window.page(1, 0), window.page(1, 0) + kPage));
}

TEST(SkipWithBlock0Bbt, Unit)
{
    skiptest::ExpectUnit({307, "Skip With Block0 BBT", "..\\BBMgr_Skip_With_Block0_BBT", "BBMgr_Skip: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
}

TEST(SkipWithBlock0Bbt, RefusedBufferIsNoMemory)
{
    SchemeBench bench;
    auto scheme = bench.construct(307);
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 3);
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "no enough memory for buff");
}
