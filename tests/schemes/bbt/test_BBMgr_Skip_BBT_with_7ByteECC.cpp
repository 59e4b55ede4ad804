// Skip BBT With 7ByteECC (id 305) on its 2048 + 64-byte geometry: the 7-byte parity, the boot
// and list pages, the read-back of the lists at power-up, and the refused devices.
#include <gtest/gtest.h>

#include "schemes/bbt/BBMgr_Skip_BBT_with_7ByteECC.h"
#include "core/LaidPageCompare.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "tests/ecc/bch_reference.h"
#include "tests/schemes/skip/skip_checks.h"
#include "support/TableWords.h"

using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::host_error;
using testsupport::SchemeBench;
using testsupport::SchemePtr;
using Scheme = BBMgr_SkipWithBBT7ByteECC;

namespace {
constexpr std::size_t kPage = 2048 + 64;
// In order: device and image blocks, pages a block, the bad-block maximum, main and spare words a
// page, and bits a word.
const Geometry kSmallSpare{2048, 2048, 64, 40, 2048, 64, 8};
const char* kFile = "..\\BBMgr_Skip_BBT_with_7ByteECC";

std::vector<u8> Calc(const std::vector<u8>& data)
{
    // Filled with 0xEE first, so a byte the calculator leaves unwritten shows as a mismatch
    // instead of passing for a zero.
    std::vector<u8> out(7, 0xEE);
    Scheme::ecc_caculator(data.data(), static_cast<int>(data.size()), out.data());
    return out;
}

// The parity from the definition: bytes most significant bit first, the 52 remainder bits
// highest power first, flush left in 7 bytes.
std::vector<u8> Reference(const std::vector<u8>& data)
{
    // A 13-bit field and 4 correctable errors give 13 x 4 = 52 parity bits; r[51] is the
    // coefficient of the highest power.
    const bchref::Bits r = bchref::remainder(bchref::stream_of(data, false), bchref::generator(13, 0x201B, 4));
    std::vector<u8> p(7, 0);
    // s counts the output bits from the left: s = 0 puts r[51] into 0x80 of byte 0, s = 51 puts
    // r[0] into 0x10 of byte 6. The low four bits of byte 6 stay zero.
    for (unsigned s = 0; s < 52; ++s)
        if (r[51 - s])
            p[s / 8] = static_cast<u8>(p[s / 8] | (0x80u >> (s % 8)));
    return p;
}

std::vector<u8> Bytes(const u8* p, std::size_t n) { return {p, p + n}; }

// Runs the power-up in the order the page tests depend on: Initialize, then the bad-block report,
// then BadBlocksReadNotify. The boot and list pages hold block numbers worked out from that
// report, so no page may be asked for earlier.
SchemePtr<> PoweredUp(SchemeBench& bench, const BadBlocks& bad)
{
    SchemePtr<> scheme = bench.construct(305, kSmallSpare);
    scheme->Initialize();
    SchemeBench::report(*scheme, bad);
    scheme->BadBlocksReadNotify();
    return scheme;
}

// The answer of PageDataGet. In DATA_MODE_PER_SOCKET data[s] is the page of socket s, in
// DATA_MODE_GANG one page serves all sockets. The mode starts as GANG, so a test that finds
// PER_SOCKET knows the scheme has set it.
struct Handed {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[4] = {};
};

Handed Get(BadBlockMgr& scheme, skiptest::ImageWindow& window, u32 block, u32 page)
{
    Handed h;
    scheme.PageDataGet(block, page, h.mode, h.data, window.info());
    return h;
}

} // namespace

TEST(SkipBbt7ByteEcc, Parity)
{
    // 520 bytes is the stretch protected in a page: 512 bytes and the 8 after them, with the
    // parity stored from byte 520. These constants hold without the reference model; the pattern
    // at the end is checked against it.
    EXPECT_EQ(Calc(std::vector<u8>(520, 0xFF)), (std::vector<u8>{0x64, 0x04, 0x19, 0xD8, 0xE1, 0x76, 0x30}));
    EXPECT_EQ(Calc(std::vector<u8>(512, 0xFF)), (std::vector<u8>{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
    // The length is the caller's to choose: three bytes work as well as a full sector.
    EXPECT_EQ(Calc({'a', 'b', 'c'}), (std::vector<u8>{0x86, 0x94, 0x10, 0x26, 0x25, 0x40, 0xC0}));
    const std::vector<u8> data = bchref::pattern(520, 5);
    EXPECT_EQ(Calc(data), Reference(data));
}

TEST(SkipBbt7ByteEcc, RefusedDevices)
{
    struct Case {
        Geometry g;
        const char* message;
    };
    // The default geometry has a larger spare area and fails on size. The second device has 1024 +
    // 32 words of 16 bits, again 2048 + 64 bytes, so it gets past the size and is refused for its
    // width.
    const Case cases[] = {
        {Geometry{}, "Current only support 2048+64 8bit."},
        {Geometry{2048, 2048, 64, 40, 1024, 32, 16}, "Current only support 8 bit device."},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        auto scheme = bench.construct(305, c.g);
        // The constructor accepts these geometries; the refusal comes from Initialize, so just
        // that call is wrapped.
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.file(), kFile);
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST(SkipBbt7ByteEcc, BootPages)
{
    SchemeBench bench;
    // With block 1 bad, socket 1 has logical blocks 1, 2 and 3 on blocks 2, 3 and 4, while socket
    // 0 stays one to one. The same request must therefore give the two sockets different pages.
    auto scheme = PoweredUp(bench, {{{}, {1}, {}, {}}});
    skiptest::ImageWindow window(*scheme, 4);
    // Page 7 is the last one that carries the row, page 8 the first that doesn't.
    for (u32 block : {0u, 1u})
        for (u32 page : {0u, 7u, 8u}) {
            const Handed h = Get(*scheme, window, block, page);
            ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            const u8* image = window.page(block, page);
            for (int s : {0, 1}) {
                std::vector<u8> expected = Bytes(image, kPage);
                if (page < 8) { // row of logical block 1: block 1 or 2, times 64
                    expected[514] = s == 1 ? 0x80 : 0x40;
                    expected[515] = expected[516] = 0;
                }
                // The blocks of the two list copies, logical 2 and 3: 2 and 3 on socket 0, 3 and 4
                // on socket 1. Unlike the row, they are also in page 8.
                expected[517] = s == 1 ? 3 : 2;
                expected[518] = s == 1 ? 4 : 3;
                // The parity covers bytes 0 to 519, so it has to be worked out after bytes 514 to
                // 518 are in place.
                const std::vector<u8> parity = Reference(Bytes(expected.data(), 520));
                std::copy(parity.begin(), parity.end(), expected.begin() + 520);
                EXPECT_EQ(Bytes(h.data[s], kPage), expected) << "block " << block << " page " << page << " socket " << s;
            }
        }
    // An image page that already holds the bytes passes unchanged, its own parity included.
    u8* image = window.page(1, 3);
    // The row 0x40 and list blocks 2 and 3 are what socket 0 needs. Socket 1 needs 0x80, 3 and 4,
    // so it still gets a page of its own.
    const u8 same[5] = {0x40, 0, 0, 2, 3};
    std::copy(same, same + 5, image + 514);
    const Handed h = Get(*scheme, window, 1, 3);
    EXPECT_EQ(h.data[0], image);
    EXPECT_NE(h.data[1], image);
}

TEST(SkipBbt7ByteEcc, ListPages)
{
    SchemeBench bench;
    auto scheme = PoweredUp(bench, {{{}, {1, 700}, {}, {}}});
    skiptest::ImageWindow window(*scheme, 5);
    // Socket 1's copies lie in blocks 3 and 4, socket 0's in 2 and 3.
    EXPECT_EQ(Get(*scheme, window, 2, 1).mode, BadBlockMgr::DATA_MODE_GANG);
    for (u32 block : {2u, 3u}) {
        const Handed h = Get(*scheme, window, block, 0);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int s : {0, 1}) {
            std::vector<u8> expected = Bytes(window.page(block, 0), kPage);
            if (s == 1) {
                // Two bytes an entry, low byte first: 1 is 01 00, and 700 = 0x2BC is BC 02. Socket
                // 0 has no bad blocks, so its page keeps the image's bytes here.
                const u8 entries[4] = {0x01, 0x00, 0xBC, 0x02};
                std::copy(entries, entries + 4, expected.begin());
            }
            // Each copy names the block of the other one. For logical block 2 that is 3 on socket
            // 0 and 4 on socket 1; for logical block 3 it is 2 and 3.
            const u32 other = (block == 2 ? 3 : 2) + (s == 1 ? 1 : 0);
            expected[514] = static_cast<u8>(other);
            expected[515] = 0;
            const std::vector<u8> parity = Reference(Bytes(expected.data(), 520));
            std::copy(parity.begin(), parity.end(), expected.begin() + 520);
            EXPECT_EQ(Bytes(h.data[s], kPage), expected) << "block " << block << " socket " << s;
        }
    }
}

// The boot and list pages carry the image's spare area: read with the mark moved onto one of its
// bytes, each is laid whole for the mark judge (the page as written is the scheme's), and 0x00
// set over that byte since is a mark made over it.
TEST(SkipBbt7ByteEcc, OwnPagesLaidWhole)
{
    SchemeBench bench;
    auto scheme = PoweredUp(bench, {{{}, {1}, {}, {}}});
    skiptest::ImageWindow window(*scheme, 5);
    // LayOwnPages is given no image window, so the host gets the same image. The range is blocks 0
    // to 4; page(5, 0) serves as its end.
    bench.host().set_image(std::vector<u8>(window.page(0, 0), window.page(5, 0)));
    constexpr std::size_t kMarkAt = 2048 + 5;
    std::vector<bool> mark(kPage, false);
    mark[2048] = mark[kMarkAt] = true;
    // Socket 1 (block 1 bad): logical block 1 on block 2, the list of logical block 2 on block 3.
    const struct {
        u32 logical, block, page;
    } cases[] = {{0, 0, 0}, {1, 2, 7}, {1, 2, 8}, {2, 3, 0}};
    // PageDataGet takes the logical block, LayOwnPages the device block, hence both numbers in a
    // case.
    for (const auto& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block) + " page " + std::to_string(c.page));
        std::vector<u8> device = Bytes(Get(*scheme, window, c.logical, c.page).data[1], kPage);
        // If the byte were 0x00 already, setting it below would change nothing and no mark could
        // be seen.
        ASSERT_NE(device[kMarkAt], 0x00);
        std::vector<std::vector<u8>> laid;
        bbm::DeviceFields fields(device, mark);
        scheme->LayOwnPages(c.block, c.page, 1, fields, laid);
        EXPECT_FALSE(fields.Refused());
        EXPECT_TRUE(std::ranges::find(laid, device) != laid.end());
        device[kMarkAt] = 0x00;
        EXPECT_TRUE(std::ranges::any_of(laid, [&](const std::vector<u8>& p) {
            return vuvaraz::CompareLaid(device, p, mark) == vuvaraz::LaidPage::MarkedOver;
        }));
    }
}

TEST(SkipBbt7ByteEcc, MoreThan512BadBlocksFailTheSocket)
{
    SchemeBench bench;
    Geometry g = kSmallSpare;
    // Raised above 512, so that the list's own limit is what stops the socket and not the
    // geometry's maximum of 40.
    g.blk_bad_max = 600;
    auto scheme = bench.construct(305, g);
    scheme->Initialize();
    BadBlocks bad;
    for (u32 b = 1; b <= 513; ++b)
        bad[2].push_back(2 * b);
    SchemeBench::report(*scheme, bad);
    scheme->BadBlocksReadNotify();
    // 0x4 is bit 2, socket 2 alone; the message counts sockets from 0 too.
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
    EXPECT_EQ(bench.host().events().back(), "Too many bad blocks for the bad block list on dut2");
}

TEST(SkipBbt7ByteEcc, ListsReadBack)
{
    // A list page as read from a device: entries low byte first, so 2048 is 00 08, then 0xFF. The
    // unused part reads as 0xFFFF, which lies past the device end and so ends the list.
    const auto list_page = [](std::vector<u16> entries) {
        std::vector<u8> p(kPage, 0xFF);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            p[2 * i] = static_cast<u8>(entries[i]);
            p[2 * i + 1] = static_cast<u8>(entries[i] >> 8);
        }
        p[512] = 0xBB;
        return p;
    };
    // Plays the host's part in reading the table: page 0 of five is the boot page, the other four
    // get the list page. Each page is analyzed before the next is queried, because the boot page
    // decides where the lists are looked for.
    const auto run = [&](SchemeBench& bench, const std::array<std::vector<u8>, 4>& boot,
                         const std::array<std::vector<u8>, 4>& lists, std::vector<u8>* info) {
        auto scheme = bench.construct(305, kSmallSpare);
        scheme->Initialize();
        EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
        EXPECT_EQ(scheme->BB_TableGetNumPages(), 5);
        std::array<std::vector<be16>, 4> words;
        be16* w[4];
        for (int index = 0; index < 5; ++index) {
            int block = -1, page = -1;
            EXPECT_TRUE(scheme->BB_TableQueryPage(index, block, page));
            for (std::size_t s = 0; s < 4; ++s) {
                words[s] = testsupport::ReadWords(index == 0 ? boot[s] : lists[s]);
                w[s] = words[s].data();
            }
            if (index == 1) {
                // With a programmed boot page the first list is sought in the block named by byte
                // 517, here 3; with an erased one in block 2.
                EXPECT_EQ(block, boot[0][512] == 0xC9 ? boot[0][517] : 2);
            }
            EXPECT_TRUE(scheme->BB_TableAnalyzeResult(index, w));
        }
        info->assign(2048, 0xEE);
        return scheme->BB_GetBadBlockInfo(info->data());
    };
    std::vector<u8> boot(kPage, 0xFF);
    boot[512] = 0xC9;
    boot[517] = 3;
    const std::array<std::vector<u8>, 4> boots = {boot, boot, boot, boot};
    std::vector<u8> info;

    const std::vector<u8> erased(kPage, 0xFF);
    {
        SchemeBench fresh;
        EXPECT_FALSE(run(fresh, {erased, erased, erased, erased}, {erased, erased, erased, erased}, &info));
    }
    {
        // An entry at or past the device end ends a list.
        SchemeBench programmed;
        ASSERT_TRUE(
            run(programmed, boots, {list_page({5}), list_page({5, 9}), list_page({2048, 7}), list_page({9})}, &info));
        std::vector<u8> expected(2048, 0);
        // One byte a block, one bit a socket: block 5 is bad on sockets 0 and 1 (0x3), block 9 on
        // sockets 1 and 3 (0xA). Block 7 stays 0 because 2048 before it ends socket 2's list.
        expected[5] = 0x3;
        expected[9] = 0xA;
        EXPECT_EQ(info, expected);
    }
    SchemeBench mixed;
    // All four boot pages are programmed, so the list pages make the difference: sockets 0 and 2
    // have one, 1 and 3 are erased. Socket 2's empty list still counts as programmed.
    const sim::HostError e = host_error([&] { run(mixed, boots, {list_page({5}), erased, list_page({}), erased}, &info); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Can not put new device and programmed device together!\n");
    EXPECT_EQ(mixed.host().events().back(), "Can not put new device and programmed device together!\n");
}

TEST(SkipBbt7ByteEcc, Unit)
{
    skiptest::ExpectUnit({305, "Skip BBT With 7ByteECC", kFile,
                          "BBMgr_SkipWithBBT7ByteECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
                         kSmallSpare);
}
