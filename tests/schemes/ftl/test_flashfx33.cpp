// FlashFX Pro 3.3 (id 206) and its two relatives, FlashFX Pro 3.3 on BCM5892 (208) and FlashFX
// Tera (263): reserved-area sizes, header blocks, replacements, the header page byte for byte
// against a model written from its field table (with a bit-serial IEEE CRC-32), the program
// list, and the spare bytes of the header pages.
#include <gtest/gtest.h>

#include <cstring>

#include "ecc/nand_sw_ecc.h"
#include "schemes/ftl/flashfx33_core.h"
#include "support/BlockWindow.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "tests/schemes/ftl/flashfx33_model.h"

using namespace testsupport;

namespace {

using namespace ffx33test;

// Bench, geometry and one scheme for a test. The scheme is declared after the bench and so is
// destroyed before it; core is a plain pointer into the object that scheme owns. Settings have to
// be made between construction and Initialize, which reads them.
struct Ffx {
    explicit Ffx(u32 id, const Geometry& g = Geometry{}) : g(g)
    {
        scheme = bench.construct(id, g);
        core = dynamic_cast<flashfx33::Ffx33Core*>(scheme.get());
    }
    // Hands over the bad blocks of the four sockets and then runs the scheme's power-up step. A
    // false result does not mean that every socket came through: the tests below that lose a
    // socket also get false, and find the loss in failures().
    bool power_up(const BadBlocks& bad)
    {
        SchemeBench::report(*core, bad);
        return core->BadBlocksReadNotify();
    }
    // Copies the first n bytes of one socket's header data, so a comparison says nothing about the
    // bytes after n.
    Bytes header(int s, std::size_t n) const { return {core->header_data(s).begin(), core->header_data(s).begin() + static_cast<std::ptrdiff_t>(n)}; }

    SchemeBench bench;
    Geometry g;
    SchemePtr<> scheme;
    flashfx33::Ffx33Core* core = nullptr;
};

// The reserved area is 48 blocks, 2000 to 2047. The length 248 fits 56 + 4 * 48, just as the 216
// expected for id 263 fits 56 + 4 * 40.
TEST(FlashFx33, InitializeSizesTheReservedAreaAndEditsTheProgramList)
{
    Ffx t(206);
    t.core->Initialize();
    EXPECT_EQ(t.core->m_blk_bad_max, 48u);
    EXPECT_EQ(t.core->header_length(), 248u);
    const auto& ev = t.bench.host().events();
    ASSERT_EQ(ev.size(), 3u); // the scheme's name, the truncation note, the master note
    EXPECT_EQ(ev[1], "Please note the blocks from #2000 to #2047 of data file will be truncated as this is bad block "
                     "reserved area!\n");
    EXPECT_EQ(ev[2], "Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
    // The order of the calls counts as well: the reserved blocks are deselected from the top down
    // with 2046 skipped, then 2046 is selected as the logical header block, and the commit comes
    // last.
    std::vector<sim::ListCall> want;
    for (u32 h = 2047; h >= 2000; --h)
        if (h != 2046)
            want.push_back({1, h, false});
    want.push_back({1, 2046, true});
    want.push_back(sim::kCommit);
    EXPECT_EQ(t.bench.host().list_calls(), want);
}

TEST(FlashFx33, MaxAllowedBelowTheDeviceOnly)
{
    // 2048 is the boundary case: a setting equal to the block count is refused like a larger one,
    // and the default of 48 stays.
    for (u32 setting : {30u, 2048u, 5000u}) {
        Ffx t(206);
        t.bench.settings().set_number("BB: max allowed", setting);
        t.core->Initialize();
        EXPECT_EQ(t.core->m_blk_bad_max, setting < D ? setting : 48u) << setting;
    }
}

TEST(FlashFx33, ShortImageWarning)
{
    // With a short image the logical header block follows the image, not the device: 100 - 2 = 98.
    // The program list then gets that one selection and the commit, with no block deselected.
    Geometry g;
    g.img_blocks = 100;
    Ffx t(206, g);
    t.core->Initialize();
    EXPECT_EQ(t.bench.host().events()[1],
              "WARNNING!!!!Only #100 blocks had been supported by the algo while this chips has #2048 blocks, Please "
              "note the block#98th within your data file have to be empty, otherwise this BBM CANNOT work properly!\n");
    EXPECT_EQ(t.bench.host().list_calls(), (std::vector<sim::ListCall>{{1, 98, true}, sim::kCommit}));
}

TEST(FlashFx33, HeaderPagesByteForByte)
{
    Ffx t(206);
    t.bench.settings().set_number("Serial Number", 0x12345678);
    t.core->Initialize();
    // socket 0: none; 1: D - 1; 2: two bad below the reserved area with a listed one in the path;
    // 3: a bad block inside the reserved area.
    ASSERT_FALSE(t.power_up({{{}, {2047}, {100, 200, 2045}, {2010}}}));
    // Entry k of the map stands for device block 2048 - k, so entries 1 and 2 are 2047 and 2046.
    // kFlag is set here on the two header blocks. The argument before the entries is the second
    // header block, the higher of the two for this id.
    EXPECT_EQ(t.header(0, 248), ModelHeader(48, 0x12345678, 2047, {{1, 2047 | kFlag}, {2, 2046 | kFlag}}));
    // With 2047 bad, the two highest good blocks are 2046 and 2045, and the lower one becomes the
    // header block. Entry 1 then holds 2047 without the flag.
    EXPECT_EQ(t.core->header_block(1), 2045u);
    EXPECT_EQ(t.header(1, 248),
              ModelHeader(48, 0x12345678, 2046, {{1, 2047}, {2, 2046 | kFlag}, {3, 2045 | kFlag}}));
    // 100 -> 2044 (2045 is listed bad), 200 -> 2043; 2045 lies in the reserved area and stays
    EXPECT_EQ(t.header(2, 248), ModelHeader(48, 0x12345678, 2047,
                                            {{1, 2047 | kFlag}, {2, 2046 | kFlag}, {3, 2045}, {4, 100}, {5, 200}}));
    // A bad block inside the reserved area is entered under its own number, in its own slot: 2048
    // - 2010 = 38.
    EXPECT_EQ(t.header(3, 248),
              ModelHeader(48, 0x12345678, 2047, {{1, 2047 | kFlag}, {2, 2046 | kFlag}, {38, 2010}}));

    // One logical block gives four device blocks, one for each socket. Block 100 is bad on socket
    // 2 alone, so the other three keep it in place.
    u32 phys[4];
    t.core->BlockNumTranslate(100, phys);
    EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{100, 100, 2044, 100}));
    t.core->BlockNumTranslate(2046, phys); // the logical header block
    EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{2046, 2045, 2046, 2046}));
}

TEST(FlashFx33, ABadBlockAtTheReservedAreasBottomIsReplaced)
{
    // Block 2000 is the lowest of the reserved area, yet it is given a replacement like a user
    // block, unlike 2010 in the header page test. It gets 2045, the first block below the two
    // header blocks.
    Ffx t(206);
    t.core->Initialize();
    ASSERT_FALSE(t.power_up({{{2000}, {}, {}, {}}}));
    EXPECT_EQ(t.core->m_bad_blk_table_p[0][0].dwReplaceBlock, 2045u);
}

// The reserved area D - M .. D - 1 holds the two header blocks and M - 2 replacements, each map
// entry inside the bytes the CRC covers. 47 bad blocks below it, the highest 1998 listed in the
// replacements' path: 46 are replaced from 2045 down to 2000; the 47th would need 1999, a user
// block with image data of its own: the socket fails with its line, and its last two bad blocks
// get no device block.
TEST(FlashFx33, ReplacementsStayInTheReservedArea)
{
    Ffx t(206);
    t.core->Initialize();
    // The even numbers from 2 to 92 are 46 blocks, exactly the 48 reserved blocks less the two
    // header blocks.
    std::vector<u32> bad;
    for (u32 b = 2; b <= 92; b += 2)
        bad.push_back(b);
    ASSERT_EQ(bad.size(), 46u);
    ASSERT_FALSE(t.power_up(BadBlocks{{bad, {}, {}, {}}}));
    EXPECT_TRUE(t.bench.host().failures().empty());
    std::vector<std::pair<u32, u32>> entries = {{1, 2047 | kFlag}, {2, 2046 | kFlag}};
    for (u32 j = 0; j < 46; ++j)
        entries.push_back({3 + j, bad[j]}); // replacements 2045 down to 2000
    EXPECT_EQ(t.header(0, 248), ModelHeader(48, 0, 2047, entries));

    bad.push_back(1998);
    bad.push_back(1999);
    // The list moves to socket 1 and socket 0 is now empty, so this second power-up on the same
    // object has to work from the new report, not from what the first one left.
    ASSERT_FALSE(t.power_up(BadBlocks{{{}, bad, {}, {}}}));
    EXPECT_EQ(t.bench.host().events().back(), "FAILED to found replacement block at dut3");
    EXPECT_EQ(t.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
    // The failed socket still has a complete header page with the 46 replacements that were found,
    // the same bytes as socket 0 had before.
    EXPECT_EQ(t.header(1, 248), ModelHeader(48, 0, 2047, entries));
    // Block 92 is the 46th bad block and took the last replacement, 2048 - 48 = 2000.
    u32 phys[4];
    t.core->BlockNumTranslate(92, phys);
    EXPECT_EQ(phys[1], 2000u);
    // 0xFFFFFFFF is the answer for a block without a device block. The failed socket gets it for
    // both blocks, while the others still translate them to themselves.
    for (u32 b : {1998u, 1999u}) {
        t.core->BlockNumTranslate(b, phys);
        EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{b, 0xFFFFFFFF, b, b})) << b;
    }
}

TEST(FlashFx33, TopBlocksBadFailTheSocket)
{
    Ffx t(206);
    t.core->Initialize();
    // Blocks 2001 to 2047 are bad, which leaves 2000 as the one good block of the reserved area.
    // Two header blocks are needed, so the search for the second one fails.
    std::vector<u32> top;
    for (u32 b = D - 47; b < D; ++b) // the top M - 1 blocks
        top.push_back(b);
    EXPECT_FALSE(t.power_up({{{}, {}, top, {}}}));
    EXPECT_EQ(t.bench.host().events().back(), "FAILED to found m_HeaderPhyBlockNext at dut2");
    EXPECT_EQ(t.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
}

TEST(FlashFx33, HeaderPagesCarryTheHeaderData)
{
    Ffx t(206);
    t.core->Initialize();
    ASSERT_FALSE(t.power_up({}));
    BlockWindow w(t.g, 2046);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[4] = {};
    t.core->PageDataGet(2046, 0, mode, data, w.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // The expected page starts as the window's own page, so the 128 spare bytes must come through
    // unchanged; the 2048 main bytes are then replaced by the header data.
    Bytes want(w.page_p(t.g, 0), w.page_p(t.g, 0) + 2176);
    std::copy_n(t.core->header_data(0).begin(), 2048, want.begin());
    EXPECT_EQ(Bytes(data[0], data[0] + 2176), want);
    // The mode still says per socket from the call before, so this call has to set it back to gang
    // itself and return the pointer into the window for a page without header data.
    t.core->PageDataGet(2046, 1, mode, data, w.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], w.page_p(t.g, 1));
}

// --- 208 ---

Bytes HeaderPage208(Ffx& t, u32 page = 0)
{
    BlockWindow w(t.g, 2046);
    // Filling the page with 0xFF first makes spare bytes that the scheme leaves alone read as
    // 0xFF, which is what the expected spare areas below contain there.
    std::fill(w.page_p(t.g, page), w.page_p(t.g, page) + 2176, u8{0xFF});
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[4] = {};
    t.core->PageDataGet(2046, page, mode, data, w.info());
    // The length takes in the spare area, which the callers cut off behind the main bytes. The
    // bytes are copied out before the window goes out of scope.
    const u32 bytes = t.core->m_page_sz_bytes;
    return {data[0], data[0] + bytes};
}

TEST(FlashFx33Bcm5892, SpareOfA2048BytePage)
{
    Ffx t(208);
    t.core->Initialize();
    ASSERT_FALSE(t.power_up({}));
    const Bytes page = HeaderPage208(t);
    Bytes spare(page.begin() + 2048, page.end());
    Bytes want(128, 0xFF);
    const u8 sig[] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    std::copy(std::begin(sig), std::end(sig), want.begin());
    // Each 512 bytes of the main area give a code of three bytes, stored one after the other from
    // byte 32, so the four codes fill bytes 32 to 43 and end right before the two 0xC2 bytes.
    for (u32 k = 0; k < 4; ++k) {
        const auto code = ecc::NANDSwEccStored(ecc::NANDCalcSwEcc({page.data() + 512 * k, 512}));
        std::copy(code.begin(), code.end(), want.begin() + 32 + 3 * k);
    }
    want[44] = want[45] = 0xC2;
    EXPECT_EQ(spare, want);
    EXPECT_EQ(t.bench.host().events().back(), "ECC result store from #32 byte of spare area, 0 based.\n");
}

TEST(FlashFx33Bcm5892, SpareOfA512BytePage)
{
    Geometry g;
    g.page_size = 512;
    g.spare_words = 16;
    g.pages_per_blk = 32;
    Ffx t(208, g);
    t.core->Initialize();
    ASSERT_FALSE(t.power_up({}));
    const Bytes page = HeaderPage208(t);
    const Bytes spare(page.begin() + 512, page.end());
    const auto code = ecc::NANDSwEccStored(ecc::NANDCalcSwEcc({page.data(), 512}));
    // The small page has a layout of its own: the four bytes that start at offset 2 on a 2048-byte
    // page start at 0 here, and the single code sits at bytes 8 to 10.
    const Bytes want = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF, 0xFF, 0xFF, code[0], code[1], code[2], 0xE2, 0xE2, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(spare, want);
}

TEST(FlashFx33Bcm5892, EccStoreFromLimit)
{
    // The spare area has 64 bytes and the four codes take 12, so a start at 50 ends the codes at
    // byte 61 and leaves two bytes after them. A start at 51 is refused with a warning, and the
    // default of 32 is used.
    for (u32 v : {50u, 51u}) {
        Geometry g;
        g.spare_words = 64;
        Ffx t(208, g);
        t.bench.settings().set_number("ECC store from", v);
        t.core->Initialize();
        const auto& ev = t.bench.host().events();
        if (v == 50) {
            EXPECT_EQ(ev.back(), "ECC result store from #50 byte of spare area, 0 based.\n");
        } else {
            EXPECT_EQ(ev[ev.size() - 2], "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n");
            EXPECT_EQ(ev.back(), "ECC result store from #32 byte of spare area, 0 based.\n");
        }
    }
}

TEST(FlashFx33Bcm5892, OtherPageSizesAtTheFirstHeaderPage)
{
    Geometry g;
    g.page_size = 4096;
    g.spare_words = 224;
    Ffx t(208, g);
    t.core->Initialize();
    ASSERT_FALSE(t.power_up({}));
    // Initialize and power-up accept the 4096-byte page; the error is raised when the first header
    // page is asked for.
    const sim::HostError e = host_error([&] { HeaderPage208(t); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Page size note supported yet!\n");
}

// --- 263 ---

TEST(FlashFxTera, ReservedAreaHeaderBlocksAndTheirOrder)
{
    Ffx t(263);
    // Id 263 has no default for this setting, so it has to be present before Initialize.
    t.bench.settings().set_number("ECC store from", 32);
    t.core->Initialize();
    EXPECT_EQ(t.core->m_blk_bad_max, 40u);
    EXPECT_EQ(t.core->header_length(), 216u);
    EXPECT_EQ(t.bench.host().list_calls().back(), sim::kCommit);
    // The last selection before the commit is 2047: for this id the logical header block is the
    // top block, not the one below it.
    EXPECT_EQ(t.bench.host().list_calls()[t.bench.host().list_calls().size() - 2], (sim::ListCall{1, 2047, true}));
    // The header block is the highest good block and the second one the next good block below it,
    // the reverse of id 206. Socket 1 goes down to 2044 and 2043; socket 2 passes over 2046 and
    // takes 2045.
    ASSERT_FALSE(t.power_up({{{}, {2047, 2046, 2045}, {2046}, {}}}));
    EXPECT_EQ(t.core->header_block(0), 2047u);
    EXPECT_EQ(t.core->header_block_next(0), 2046u);
    EXPECT_EQ(t.core->header_block(1), 2044u);
    EXPECT_EQ(t.core->header_block_next(1), 2043u);
    EXPECT_EQ(t.core->header_block(2), 2047u);
    EXPECT_EQ(t.core->header_block_next(2), 2045u);
    // The second header block is stored at byte 36 of the header. Map entry 1 is at byte 48 and
    // each entry takes four bytes, so entry 2 is at 52.
    EXPECT_EQ(load_le32(t.core->header_data(0).data() + 36), 2046u);
    EXPECT_EQ(load_le32(t.core->header_data(0).data() + 48), 2047u | kFlag);
    EXPECT_EQ(load_le32(t.core->header_data(0).data() + 52), 2046u | kFlag);
    u32 phys[4];
    t.core->BlockNumTranslate(2047, phys);
    EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{2047, 2044, 2047, 2047}));
}

TEST(FlashFxTera, SpareBytesWithTheCodesWinning)
{
    // From 32 the codes end at byte 43 and both 0xC2 bytes survive; from 34 they run to byte 45
    // and cover them.
    for (u32 E : {32u, 34u}) {
        SCOPED_TRACE(E);
        Ffx t(263);
        t.bench.settings().set_number("ECC store from", E);
        t.core->Initialize();
        ASSERT_FALSE(t.power_up({}));
        BlockWindow w(t.g, 2047);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[4] = {};
        t.core->PageDataGet(2047, 0, mode, data, w.info());
        Bytes want(w.page_p(t.g, 0), w.page_p(t.g, 0) + 2176);
        std::copy_n(t.core->header_data(3).begin(), 2048, want.begin());
        u8* s = want.data() + 2048;
        const u8 sig[] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
        std::copy(std::begin(sig), std::end(sig), s);
        s[44] = s[45] = 0xC2;
        for (u32 k = 0; k < 4; ++k) {
            // The codes go in after the fixed bytes because the order decides the overlap. They
            // are computed over the main area, which must already hold the header data.
            const auto code = ecc::NANDSwEccStored(ecc::NANDCalcSwEcc({want.data() + 512 * k, 512}));
            std::copy(code.begin(), code.end(), s + E + 3 * k);
        }
        EXPECT_EQ(Bytes(data[3], data[3] + 2176), want);
        if (E == 34) {
            EXPECT_NE(s[45], 0xC2); // the last code byte lands on it
        }
    }
}

TEST(FlashFxTera, EccStoreFromRequiredAndInsideTheSpare)
{
    {
        // No setting is made here, and Initialize stops with an error where id 208 would fall back
        // to 32.
        Ffx t(263);
        const sim::HostError e = host_error([&] { t.core->Initialize(); });
        EXPECT_EQ(e.code(), 545u);
        EXPECT_EQ(e.message(), "<<ECC store from>> missed, check Database !!!");
    }
    {
        Ffx t(263);
        // The codes may reach the very end of the 128 spare bytes, so 128 - 12 = 116 is the last
        // valid start. For 117 the text is worded like the warning of id 208, but here it comes as
        // an error that ends Initialize.
        t.bench.settings().set_number("ECC store from", 117);
        const sim::HostError e = host_error([&] { t.core->Initialize(); });
        EXPECT_EQ(e.code(), 545u);
        EXPECT_EQ(e.message(), "WARNNING! The value 117 of [ECC store from] is invalid, max #116 allowed\n");
    }
}

} // namespace
