// Tolbrixan2 region maps (ids 51 and 65) through the registry on 4-page blocks: refused set-ups,
// the program list, the management pages, and the per-socket copies of the image's address
// tables rewritten into the blocks each socket uses.
#include <gtest/gtest.h>

#include "platform/endian.h"
#include "schemes/ftl/flashfx_bench.h"
#include "support/HostErrors.h"
#include "tests/schemes/bbt/tolbrixan2_model.h"

using namespace flashfxtest;
using sim::FailRecord;
using testsupport::host_error;
using testsupport::SchemePtr;
using tolbrixan2test::RefParity;

namespace {
const Geometry kG{2048, 2048, 4, 40, 2048, 128, 8};
constexpr u32 kA = 2048 * 4, kW = 2176 * 4, kPage = 2176;

// An image of `blocks` blocks, all 0xFF but the address tables: word o of a table block points
// to offset o mod A of block `into(o)`, every eighth word empty; its parity block a pattern.
struct Image {
    std::vector<u8> bytes;
    explicit Image(u32 blocks) : bytes(std::size_t{blocks} * kW, 0xFF) {}
    u8* block(u32 b) { return bytes.data() + std::size_t{b} * kW; }
    template <class Into>
    void table(u32 b, u32 parity, Into&& into)
    {
        for (u32 o = 0; o < kW; o += 4) {
            if (o % 32 == 28)
                continue;
            store_be32(block(b) + o, into(o) * kA + o % kA);
            store_be32(block(parity) + o, o * 7);
        }
    }
};

SchemePtr<> Initialized(SchemeBench& bench, u32 id, const std::vector<u8>& image, const Geometry& g = kG)
{
    bench.host().set_image(image);
    SchemePtr<> scheme = bench.construct(id, g);
    scheme->Initialize();
    return scheme;
}

std::vector<u8> Page(BadBlockMgr& scheme, u32 block, u32 page, int s)
{
    return PageOf(scheme, block, page, s, kPage);
}

// The word at o of a handed page, and what the rewrite makes of an image word moved to block d.
u32 WordAt(const std::vector<u8>& page, u32 o) { return load_be32(&page[o]); }
u32 Moved(u32 o, u32 d) { return d * kA + o % kA; }
u32 ParityOf(u32 w)
{
    u8 b[4];
    store_be32(b, w);
    return RefParity(b, 4);
}

std::string Refused(u32 id, const Geometry& g, u32 langs, const std::string& message, u32 code = 553)
{
    SchemeBench bench;
    if (langs)
        bench.settings().set_number("Tolbrixan2 - language cnt", langs);
    bench.settings().set_number("sim.work_space", 1); // a refusal past the work space would be 545
    SchemePtr<> scheme = bench.construct(id, g);
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), code) << message;
    EXPECT_EQ(e.message(), message);
    return e.file();
}
} // namespace

TEST(Tolbrixan2, RefusedSetUps)
{
    EXPECT_EQ(Refused(65, kG, 3, "Parameter out of range: Tolbrixan2 - language cnt "), "..\\BBMgr_Tolbrixan2_1_27");
    Refused(65, kG, 6, "Parameter out of range: Tolbrixan2 - language cnt ");
    Refused(65, kG, 5, "Parameter out of range: Tolbrixan2 - language cnt "); // regions overlap on 2048
    Refused(65, kG, 0, "Missing parameter: Tolbrixan2 - language cnt");
    EXPECT_EQ(Refused(51, Geometry{2036, 2036, 4, 40, 2048, 128, 8}, 0, "Device too small for the Tolbrixan2 region map"),
              "..\\BBMgr_Tolbrixan2");
    Refused(51, Geometry{2048, 2048, 4, 100, 512, 16, 8}, 0, "Page too small for the Tolbrixan2 management page");
    Refused(51, kG, 0, "Work Space not large enough, check Database !!!", 545);
    Refused(65, kG, 4, "Work Space not large enough, check Database !!!", 545);
    SchemeBench bench;
    SchemePtr<> scheme = bench.construct(51, kG);
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 2);
    EXPECT_EQ(host_error([&] { scheme->Initialize(); }).message(), "Malloc is not successful.");
}

// 51: socket index 1 with bad block 66 moves its triple to 81 and its block-79 words into
// block 83; socket 2's bad block 200 moves the language-table words that point there; words
// into 82 .. 191 go to 192 in every socket.
TEST(Tolbrixan2, Scheme51TablesAndPages)
{
    Image image(1400);
    image.table(79, 80, [](u32) { return 81u; });
    image.table(524, 526, [](u32 o) { return o % 64 < 32 ? 100u : 200u; }); // B_0 and its parity
    SchemeBench bench;
    auto scheme = Initialized(bench, 51, image.bytes);
    std::vector<sim::ListCall> calls;
    for (u32 b = 82; b < 192; ++b)
        calls.push_back({1, b, false});
    calls.push_back({1, 65, true});
    calls.push_back(sim::kCommit);
    EXPECT_EQ(bench.host().list_calls(), calls);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 2048u);

    ASSERT_FALSE(PowerUp(*scheme, {{{}, {66}, {200}, {}}}));
    EXPECT_EQ(Translate(*scheme, 79), (std::array<u32, 4>{79, 81, 79, 79}));
    EXPECT_EQ(Translate(*scheme, 150), (std::array<u32, 4>{192, 192, 192, 192}));

    // Management pages on page 0 of blocks 0 and 65, one per socket.
    const std::vector<u8> mgmt1 = Page(*scheme, 65, 0, 1);
    EXPECT_EQ(mgmt1, Page(*scheme, 0, 0, 1));
    EXPECT_EQ(load_be32(&mgmt1[10 + 4 * 16]), 81 * kA);
    EXPECT_EQ(load_be32(&mgmt1[256]), 66 * kA);
    EXPECT_EQ(load_be32(&Page(*scheme, 65, 0, 0)[10 + 4 * 16]), 79 * kA);

    for (u32 p = 0; p < 4; ++p) {
        const std::vector<u8> t0 = Page(*scheme, 79, p, 0), t1 = Page(*scheme, 79, p, 1);
        const std::vector<u8> q0 = Page(*scheme, 80, p, 0), q1 = Page(*scheme, 80, p, 1);
        for (u32 i = 0; i < kPage; i += 4) {
            const u32 o = p * kPage + i;
            EXPECT_EQ(WordAt(t0, i), load_be32(image.block(79) + o)) << o;
            EXPECT_EQ(WordAt(q0, i), load_be32(image.block(80) + o)) << o;
            if (o % 32 == 28) {
                EXPECT_EQ(WordAt(t1, i), 0xFFFFFFFFu);
                EXPECT_EQ(WordAt(q1, i), 0xFFFFFFFFu);
                continue;
            }
            EXPECT_EQ(WordAt(t1, i), Moved(o, 83)) << o;
            EXPECT_EQ(WordAt(q1, i), ParityOf(Moved(o, 83))) << o;
        }
    }
    // B_0's table: words into 100 on 192 everywhere, into 200 on 201 in socket index 2 only.
    for (int s = 0; s < 4; ++s) {
        const std::vector<u8> t = Page(*scheme, 524, 0, s), q = Page(*scheme, 526, 0, s);
        for (u32 o : {0u, 4u, 32u, 36u}) {
            const u32 d = o % 64 < 32 ? 192 : (s == 2 ? 201 : 200);
            EXPECT_EQ(WordAt(t, o), Moved(o, d)) << s << " " << o;
            EXPECT_EQ(WordAt(q, o), d == 200 ? o * 7 : ParityOf(Moved(o, d))) << s << " " << o;
        }
    }
    // The region's other copies are the image's; other blocks come from the image window.
    EXPECT_EQ(Page(*scheme, 525, 0, 3), std::vector<u8>(kPage, 0xFF));
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    u8* data[4] = {};
    ImagePageInfo window;
    window.beg_data_p = image.block(81);
    window.buf_last = image.block(81) + kW - 1;
    window.set_img_offset(u64{81} * kW);
    window.start_sector = 81;
    window.num_sectors = 1;
    scheme->PageDataGet(81, 1, mode, data, window);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], image.block(81) + kPage);

    bench.dbg().clear();
    scheme.reset();
    EXPECT_EQ(bench.dbg().text(), "BBMgr_Tolbrixan2: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// An address word into a block at or past the device's end: error 40 for both layouts.
// A language-region table word that addresses a block past the device has no block to move to
// in any socket: the job is refused before any device is touched.
TEST(Tolbrixan2, WordPastTheDeviceIsRefused)
{
    for (u32 id : {51u, 65u}) {
        Image image(1400);
        const u32 table = id == 51 ? 524 : 456;
        store_be32(image.block(table) + 8, 2048 * kA + 12);
        SchemeBench bench;
        bench.settings().set_number("Tolbrixan2 - language cnt", 4);
        bench.host().set_image(image.bytes);
        SchemePtr<> scheme = bench.construct(id, kG);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u) << id;
        EXPECT_EQ(e.message(), "Image block " + std::to_string(table) + " holds the address of block 2048, past the device.")
            << id;
    }
}

// 65 with four regions: socket index 3 with bad block 65 takes S = 66, H = 81 and J = 85, its
// management page on block 66, its copies of blocks 80 and 84 pointing into 83 and 87.
TEST(Tolbrixan2, Scheme65Quadruples)
{
    Image image(1400);
    image.table(80, 81, [](u32) { return 82u; });
    image.table(84, 85, [](u32 o) { return o % 64 < 32 ? 86u : 100u; });
    image.table(456, 458, [](u32) { return 90u; });
    SchemeBench bench;
    bench.settings().set_number("Tolbrixan2 - language cnt", 4);
    auto scheme = Initialized(bench, 65, image.bytes);
    ASSERT_FALSE(PowerUp(*scheme, {{{}, {}, {}, {65}}}));
    EXPECT_EQ(Translate(*scheme, 65), (std::array<u32, 4>{65, 65, 65, 66}));
    EXPECT_EQ(Translate(*scheme, 87), (std::array<u32, 4>{87, 87, 87, 88}));
    EXPECT_EQ(load_be32(&Page(*scheme, 65, 0, 3)[10 + 4 * 2]), 66 * kA);
    for (u32 o : {0u, 4u, 32u}) {
        EXPECT_EQ(WordAt(Page(*scheme, 80, 0, 3), o), Moved(o, 83));
        EXPECT_EQ(WordAt(Page(*scheme, 81, 0, 3), o), ParityOf(Moved(o, 83)));
        EXPECT_EQ(WordAt(Page(*scheme, 80, 0, 0), o), Moved(o, 82));
        EXPECT_EQ(WordAt(Page(*scheme, 84, 0, 3), o), Moved(o, 87));
        // Socket 0: words into 86 stay, words into 100 move to 86 (the target), into 128's
        // block never.
        EXPECT_EQ(WordAt(Page(*scheme, 84, 0, 0), o), Moved(o, 86));
        EXPECT_EQ(WordAt(Page(*scheme, 456, 0, 1), o), Moved(o, 128));
        EXPECT_EQ(WordAt(Page(*scheme, 458, 0, 1), o), ParityOf(Moved(o, 128)));
    }
    bench.dbg().clear();
    scheme.reset();
    EXPECT_EQ(bench.dbg().text(), "BBMgr_Tolbrixan2_1: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// The base evaluation answering true: no placement, the pages keep only their fixed entries.
TEST(Tolbrixan2, FailedEvaluationComputesNothing)
{
    SchemeBench bench;
    bench.host().set_fail_policy(sim::FailPolicy::Stop);
    auto scheme = Initialized(bench, 51, Image(100).bytes);
    EXPECT_TRUE(PowerUp(*scheme, {{{0}, {}, {}, {}}}));
    const std::vector<u8> page = Page(*scheme, 0, 0, 1);
    EXPECT_EQ(std::vector<u8>(page.begin() + 10, page.begin() + 14), std::vector<u8>(4, 0xFF));
    EXPECT_EQ(load_be32(&page[14]), 65 * kA);
    EXPECT_EQ(load_be32(&page[124]), 0xFFFFFFFFu);
}
