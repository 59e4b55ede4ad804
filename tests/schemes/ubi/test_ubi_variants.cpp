// The members of the UBI family beside 260: 282 (device-page template stride, a blank range cut
// at the image's end), 250 (built templates with BCH-4) and 253 (built templates with BCH-8 and a
// boot record per socket).
#include <gtest/gtest.h>

#include "support/HostErrors.h"
#include "tests/schemes/bbt/bch8_parity.h"
#include "ubi_model.h"
#include "ubi_rig.h"

namespace {

using namespace ubitest;

// --- 282 ---

// This build's page (2048 + 128) and 10 image blocks: partition 0 (UBIFS) holds logical blocks
// 1 .. 3 on device blocks 10 .. 19; its blank range of 7 blocks from logical block 4 is cut at
// block 10.
testsupport::Geometry Geometry282()
{
    testsupport::Geometry g = SmallGeometry();
    g.img_blocks = 10;
    g.spare_words = 128;
    return g;
}

TEST(UbiFs282, CutsTheBlankRangeAtTheImageEndAndWritesTheRestThroughBlock0)
{
    Rig t(282, Geometry282(), {{0, 3, 10, 10, 1}}, 1);
    t.image.fill(0, 1);  // template page at one device page (2176 bytes)
    t.image.fill(5, 0);  // a blank block whose image page 0 holds data
    ubi::UbiPartitionScheme& s = t.start();
    const auto tpl = s.template_page(0);
    ASSERT_EQ(tpl.size(), 2176u);
    EXPECT_TRUE(std::equal(tpl.begin(), tpl.end(), t.image.page(0, 1)));
    EXPECT_EQ(s.blank_range(0).start, 4u);
    EXPECT_EQ(s.blank_range(0).end, 10u);
    EXPECT_EQ(s.image_end(), 11u);
    const std::vector<sim::ListCall> want = {{1, 0, false}, sim::kCommit, {1, 1, true}, {1, 2, true}, {1, 3, true},
                                             sim::kCommit,  {1, 0, true}, sim::kCommit, {1, 4, true}, {1, 5, true},
                                             {1, 6, true},  {1, 7, true}, {1, 8, true}, {1, 9, true}, sim::kCommit};
    EXPECT_EQ(t.bench.host().list_calls(), want);

    t.power_up({{{}, {30}, {}, {}}});
    EXPECT_EQ(t.maps(0, 0, 10), (std::vector<u32>{63, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(t.maps(1, 0, 1), (std::vector<u32>{N})); // a socket with a bad block: no block 0

    Page p = t.get(0, 0);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(p.data[0], tpl.data());
    EXPECT_EQ(p.data[1], nullptr);
    EXPECT_EQ(t.get(0, 1).data[0], nullptr);
    p = t.get(5, 0); // blank blocks take the template whatever the image holds
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(p.data[0], tpl.data());
    EXPECT_EQ(p.data[1], tpl.data());
    EXPECT_EQ(t.get(5, 2).data[0], nullptr);
    EXPECT_EQ(t.get(2, 0).data[0], t.image.page(2, 0)); // empty UBIFS image page: as the image has it
}

TEST(UbiFs282, OnlyTheLastBlankRangeCanBeCut)
{
    Rig t(282, Geometry282(), {{0, 3, 10, 10, 1}, {3, 1, 30, 2, 1}}, 2);
    const sim::HostError e = testsupport::host_error([&] { t.start(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(),
              "Image Error: the blank range of partition 1 starts at logical block 12, past the image range's last "
              "block 9.");
    EXPECT_EQ(e.file(), "..\\BBMgr_UBIFS");
}

// --- 250 ---

TEST(VorpaUbi250, BuildsTheTemplatePageWithBch4Parity)
{
    for (u8 width : {u8{8}, u8{16}}) {
        SCOPED_TRACE(int{width});
        Rig t(250, SmallGeometry(width), {{0, 3, 10, 5, 1}, {3, 1, 20, 2, 0}}, 2);
        const Bytes seq = {0x11, 0x22, 0x33, 0x44};
        std::copy(seq.begin(), seq.end(), t.image.page(1, 0) + 24); // the partition's own header
        ubi::UbiPartitionScheme& s = t.start();
        Bytes want = ModelVorpaTemplate(2048, 64, seq);
        if (width == 16)
            for (std::size_t i = 0; i < want.size(); i += 2)
                std::swap(want[i], want[i + 1]);
        const auto tpl = s.template_page(0);
        EXPECT_EQ(Bytes(tpl.begin(), tpl.end()), want);
        EXPECT_TRUE(s.template_page(1).empty());
    }
}

// Apart from its template pages, 250 is the core as 260 runs it: the same program list, maps and
// page choices on the same image and bad blocks.
TEST(VorpaUbi250, LaysOutTheImageAs260Does)
{
    struct Run {
        std::vector<sim::ListCall> calls;
        std::vector<std::string> events;
        std::array<std::vector<u32>, 4> maps;
        std::vector<int> choices; // per block: 0 nothing, 1 the image page, 2 the template
    };
    const auto run = [](u32 id) {
        Rig t(id, SmallGeometry(), {{0, 3, 10, 5, 1}, {3, 2, 20, 4, 0}}, 2);
        t.image.fill(2, 0);
        t.start();
        t.power_up({{{11, 12, 13}, {12}, {}, {}}});
        const std::vector<std::string>& events = t.bench.host().events(); // behind the scheme's name
        Run r{t.bench.host().list_calls(), {events.begin() + 1, events.end()}, {}, {}};
        for (int s = 0; s < 4; ++s)
            r.maps[s] = t.maps(s, 0, 24);
        for (u32 b = 1; b < 10; ++b)
            for (u32 p = 0; p < 2; ++p) {
                const u8* d = t.get(b, p).data[0];
                r.choices.push_back(d == nullptr ? 0 : d == t.image.page(b, p) ? 1 : 2);
            }
        return r;
    };
    const Run a = run(260), b = run(250);
    EXPECT_EQ(a.calls, b.calls);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.maps, b.maps);
    EXPECT_EQ(a.choices, b.choices);
    EXPECT_EQ(std::count(a.choices.begin(), a.choices.end(), 2), 2); // logical blocks 1 and 3
}

TEST(VorpaUbi250, RefusesAMainAreaOfPartChunks)
{
    testsupport::Geometry g = SmallGeometry();
    g.page_size = 2000;
    Rig t(250, g, {{0, 3, 10, 5, 1}}, 1);
    const sim::HostError e = testsupport::host_error([&] { t.start(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Page Size is not supported");
    EXPECT_EQ(e.file(), "..\\BBMgr_VORPA_UBI");
}

// --- 253 ---

// Entry 0 (UBIFS): logical blocks 1 .. 3 on device blocks 2 .. 7, blank range 7 .. 9; entry 1:
// logical 4 .. 5 from device block 10; entry 2: logical 6 from device block 30.
const std::vector<Part> kBootParts = {{0, 3, 2, 6, 1}, {3, 2, 10, 4, 0}, {5, 1, 30, 3, 0}};

struct Vt253 : Rig {
    Vt253() : Rig(253, SmallGeometry(), kBootParts, 3)
    {
        // image_seq of entry 0 at (0 + 1) * 135168 + 24 whatever the image's block length
        const Bytes seq = {0xA1, 0xB2, 0xC3, 0xD4};
        std::copy(seq.begin(), seq.end(), image.bytes().begin() + 135168 + 24);
    }
    std::span<const u8> boot_page(int s)
    {
        // The unit's class is private to it; its boot pages are what page 0 of block 0 hands out.
        return {get(0, 0).data[s], 2112};
    }
};

Bytes ModelBch8Page(Bytes page)
{
    for (u32 c = 0; c < 4; ++c) {
        const Bytes p = bbttest::Bch8Parity(Bytes(page.begin() + 512 * c, page.begin() + 512 * (c + 1)), true);
        std::copy(p.begin(), p.end(), page.begin() + 2048 + 12 + 13 * c);
    }
    return page;
}

TEST(VtUbi253, TemplateInUbiByteOrderWithBch8Parity)
{
    Vt253 t;
    ubi::UbiPartitionScheme& s = t.start();
    Bytes header(60, 0);
    const u8 head[] = {0x55, 0x42, 0x49, 0x23, 0x01};
    std::copy(std::begin(head), std::end(head), header.begin());
    header[18] = 0x08;
    header[22] = 0x10;
    header[24] = 0xA1, header[25] = 0xB2, header[26] = 0xC3, header[27] = 0xD4;
    const u32 crc = ModelCrc32(header);
    Bytes want(2112, 0xFF);
    std::copy(header.begin(), header.end(), want.begin());
    for (int k = 0; k < 4; ++k)
        want[60 + k] = static_cast<u8>(crc >> (24 - 8 * k));
    want = ModelBch8Page(want);
    const auto tpl = s.template_page(0);
    EXPECT_EQ(Bytes(tpl.begin(), tpl.end()), want);
}

TEST(VtUbi253, BootRecordPerSocketInPage0OfBlock0)
{
    Vt253 t;
    ubi::UbiPartitionScheme& s = t.start();
    t.power_up({{{5, 40}, {}, {}, {}}});
    Page p = t.get(0, 0);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const u8 pages0[] = {0xc0, 0x02, 0x00, 0x00, 0xc0, 0x07, 0x00, 0x00}; // 64 * 11, 64 * 31
    const u8 pages1[] = {0x80, 0x02, 0x00, 0x00, 0x80, 0x07, 0x00, 0x00}; // 64 * 10, 64 * 30
    for (int sk = 0; sk < 4; ++sk) {
        SCOPED_TRACE(sk);
        const std::span<const u8> boot = t.boot_page(sk);
        Bytes want(2112, 0xFF);
        const Bytes fixed = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E, 0x0F, 0x0E, 0x00, 0x00,
                             0x33, 0x00, 0x00, 0x00, 5,    3,    3,    1,    64,   64,   1,    1};
        std::copy(fixed.begin(), fixed.end(), want.begin());
        const u8* pages = sk == 0 ? pages0 : pages1;
        std::copy(pages, pages + 8, want.begin() + 24);
        want[48] = 0x00, want[49] = 0x04, want[50] = 0x00, want[51] = 0x00;
        EXPECT_EQ(Bytes(boot.begin(), boot.end()), ModelBch8Page(want));
        EXPECT_EQ(s.map(sk)[0], 0u);
    }
    EXPECT_NE(p.data[0], p.data[1]);
    EXPECT_EQ(t.get(0, 1).data[0], nullptr);
}

TEST(VtUbi253, SelectionKeepsTheTailAndTheTailGetsNoData)
{
    Vt253 t;
    ubi::UbiPartitionScheme& s = t.start();
    EXPECT_EQ(s.image_end(), 10u); // 1 + 3 + 2 + 1, then 3 blank blocks
    const std::vector<sim::ListCall> want = {{1, 0, false}, {1, 1, false}, sim::kCommit, {1, 1, true},
                                             {1, 2, true},  {1, 3, true},  sim::kCommit, {1, 7, true},
                                             {1, 8, true},  {1, 9, true},  sim::kCommit, {1, 0, true},
                                             sim::kCommit};
    EXPECT_EQ(t.bench.host().list_calls(), want);
    t.power_up();
    t.image.fill(12, 0);
    EXPECT_EQ(t.get(12, 0).data[0], nullptr);
    EXPECT_EQ(t.maps(0, 10, 13), (std::vector<u32>{N, N, N}));
    EXPECT_EQ(t.get(1, 0).data[0], s.template_page(0).data()); // empty page 0 of a UBIFS block
    // The job names image data there as not written: block 0 (the boot record), the tail, the
    // other pages of a UBIFS block whose page 0 is empty, every page of a blank block.
    for (const auto& [block, page] : {std::pair{0u, 0u}, {0u, 5u}, {12u, 0u}, {1u, 1u}, {8u, 0u}})
        EXPECT_TRUE(s.ImagePageReplaced(block, page)) << block << " " << page;
    t.image.fill(2, 0);
    t.bench.host().set_image(t.image.bytes());
    for (const auto& [block, page] : {std::pair{1u, 0u}, {2u, 1u}, {4u, 1u}})
        EXPECT_FALSE(s.ImagePageReplaced(block, page)) << block << " " << page;
}

TEST(VtUbi253, MissingEntriesCountAsPStart0)
{
    Rig t(253, SmallGeometry(), {{0, 3, 2, 6, 0}}, 1);
    t.start();
    t.power_up();
    const u8* boot = t.get(0, 0).data[2];
    EXPECT_EQ(load_le32(boot + 24), 0u);
    EXPECT_EQ(load_le32(boot + 28), 0u);
}

TEST(VtUbi253, RefusesPagesOtherThan2112Bytes)
{
    testsupport::Geometry g = SmallGeometry();
    g.spare_words = 128;
    Rig t(253, g, kBootParts, 3);
    const sim::HostError e = testsupport::host_error([&] { t.start(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Page Size is not supported");
    EXPECT_EQ(e.file(), "..\\BBMgr_VT4410K_MICRON_UBI");
}

} // namespace
