// The Monahans units that differ from id 108 in the table page's spare area or one socket
// check: on-chip ECC fields (230, 233), two 3-byte codes (201), the boot ROM's parity (248)
// and the required good block 4015 (286).
#include <gtest/gtest.h>

#include "ecc/BootRomEcc.h"
#include "ecc/monahans_ecc.h"
#include "schemes/reserved_area/reserve_bench.h"

using namespace reservetest;
using sim::FailRecord;
using testsupport::host_error;

namespace {
sim::Settings With(std::initializer_list<std::pair<const char*, u32>> values)
{
    // Each unit here starts from a reserve of 16 blocks. The spare-area switch has no default of
    // its own, so a test that needs a definite setting has to name it.
    sim::Settings s;
    s.set_number("MON: Number of Reserved blocks", 16);
    for (const auto& [k, v] : values)
        s.set_number(k, v);
    return s;
}

// The table page of a socket without bad blocks for `id`, before its spare-area code.
struct TablePageOf {
    // Brings the scheme to where its table page can be asked for: Initialize, then four empty
    // bad-block lists, then the evaluation, which must answer false. Records are cleared in
    // between, so they start with the evaluation.
    TablePageOf(u32 id, sim::Settings settings, const Geometry& geometry = LargePage())
        : g(geometry), bench(std::move(settings)), s(bench.construct(id, g)), image(g)
    {
        s->Initialize();
        bench.host().clear_records();
        SchemeBench::report(*s, BadBlocks{});
        EXPECT_FALSE(s->BadBlocksReadNotify());
        const u8 w = g.dev_width_bits == 16 ? 1 : 0;
        // The page opens with 0x4E 0x52 and a 16-bit count. A 16-bit device has the bytes of each
        // value exchanged, so it starts 0x52 0x4E; the count is 0 here and looks the same both
        // ways.
        const Page head = {static_cast<u8>(w ? 0x52 : 0x4E), static_cast<u8>(w ? 0x4E : 0x52), 0x00, 0x00};
        plain = TablePage(head, image.page(g.pages_per_blk - 1), 16);
    }
    // Asks the scheme anew on each call for the last page of block 0, as socket index 0 gets it.
    // Work done while handing out the page, such as an allocation, therefore happens inside this
    // call.
    Page page() { return Bytes(PageOf(*s, image, 0, g.pages_per_blk - 1).data[0], g); }

    // The order of these members matters: s is constructed from bench and g, so both must be
    // declared before it. It is also destroyed before the bench that made it.
    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
    Block0 image;
    Page plain;
};

// `page` with the 6 bytes of `code` over each sector at spare 40 + 6k, in the order `order`.
using Code6Fn = std::function<void(const u8* sector, u8* code)>;
// With 2048 main bytes there are four sectors, and their codes start at page bytes 2088, 2094,
// 2100 and 2106, the last ending at 2111. The codes land in the spare area only, so writing one
// never changes the data the next is computed from.
Page WithSectorCodes(Page page, u32 main, const Code6Fn& code, const std::array<u32, 6>& order)
{
    for (u32 k = 0; k < main / 512; ++k) {
        u8 c[6];
        code(page.data() + 512 * k, c);
        for (u32 i = 0; i < 6; ++i)
            page[main + 40 + 6 * k + i] = c[order[i]];
    }
    return page;
}
constexpr std::array<u32, 6> kOwnOrder = {0, 1, 2, 3, 4, 5};
constexpr std::array<u32, 6> kPairsExchanged = {1, 0, 3, 2, 5, 4};

// Sets 8 bytes per sector to 0xFF, starting at spare byte 8 and repeating every 16: spare 8 to 15
// for sector 0, 56 to 63 for sector 3.
Page WithOnChipFieldsCleared(Page page, u32 main)
{
    for (u32 k = 0; k < main / 512; ++k)
        std::fill_n(page.begin() + main + 8 + 16 * k, 8, u8{0xFF});
    return page;
}

// Places the 30 parity bytes last to first at spare 32 to 61. `encoded` is separate from `page`
// because the 16-bit scheme encodes an altered copy, and it must hold the 2080 bytes the code
// reads: 2048 main bytes and the 32 spare bytes before the parity.
Page WithBootRomParity(Page page, u32 main, const u8* encoded, bool pairs_exchanged)
{
    u8 parity[30];
    CalBootRomEcc(encoded, parity);
    // With pairs exchanged, k ^ 1 swaps neighbours: k = 0 puts parity[29] at spare 33 and k = 1
    // puts parity[28] at spare 32. As 30 is even, no index leaves the field.
    for (u32 k = 0; k < 30; ++k)
        page[main + 32 + (pairs_exchanged ? k ^ 1 : k)] = parity[29 - k];
    return page;
}
} // namespace

TEST(MonahansInternalEcc, OnChipFieldsAndState)
{
    {
        TablePageOf on(230, With({{"Spare area", 1}}));
        EXPECT_EQ(on.page(), WithOnChipFieldsCleared(on.plain, 2048));
    }
    {
        TablePageOf off(230, With({{"Spare area", 0}}));
        EXPECT_EQ(off.page(), off.plain);
        for (int b : {0, 1, 2047})
            EXPECT_EQ(off.s->QueryExpOnChipECCState(b), 15);
    }
    // The fields of a fifth sector would pass the spare area.
    Geometry big = LargePage();
    // Five sectors of 512 bytes: the fifth field would lie at spare 72 to 79. Construction still
    // succeeds; the refusal comes from Initialize.
    big.page_size = 2560;
    SchemeBench bench(With({{"Spare area", 1}}));
    auto s = bench.construct(230, big);
    ExpectError(host_error([&] { s->Initialize(); }), 553, "..\\BBMgr_Monahans_InternalECC",
                "Only Large page devices supportted by this BBM now", "2560 main bytes");
}

// Blocks below the count answer 0 and the others 15. The table page lies in block 0, so it carries
// the scheme's own 6-byte codes just when block 0 answers 0; otherwise its on-chip fields are left
// at 0xFF.
TEST(MonahansInternalEccV2, BlockCountDecidesStateAndCode)
{
    struct Case {
        const char* what;
        std::optional<u32> count;
        std::vector<std::pair<int, int>> states; // block, answer
        bool own_code;
    };
    // An absent count acts like 1. The value 0xFFFFFFFF acts like 0 and not like a huge count,
    // under which block 0 would have answered 0.
    const Case cases[] = {
        {"count absent", std::nullopt, {{0, 0}, {1, 15}, {2047, 15}}, true},
        {"count 0", 0u, {{0, 15}, {1, 15}}, false},
        {"count -1", 0xFFFFFFFFu, {{0, 15}, {5, 15}}, false},
        {"count 8", 8u, {{0, 0}, {7, 0}, {8, 15}}, true},
    };
    for (const Case& c : cases) {
        sim::Settings settings = With({{"Spare area", 1}});
        // Left unset for the first case, so that the scheme's default is what gets tested.
        if (c.count)
            settings.set_number("OMAP ECC Block Cnt", *c.count);
        for (u8 width : {u8{8}, u8{16}}) {
            TablePageOf t(233, settings, LargePage(width));
            for (const auto& [block, answer] : c.states)
                EXPECT_EQ(t.s->QueryExpOnChipECCState(block), answer) << c.what << " block " << block;
            const u8 ws = static_cast<u8>(width / 8);
            // The unit size in bytes, 1 or 2, goes into the code's calculation as well, so a
            // 16-bit device differs in more than the order of the stored bytes.
            const Page want = c.own_code ? WithSectorCodes(t.plain, 2048,
                                                           [ws](const u8* s, u8* o) { ECC_Monahans_6BYTE(s, o, ws); },
                                                           width == 8 ? kOwnOrder : kPairsExchanged)
                                         : WithOnChipFieldsCleared(t.plain, 2048);
            EXPECT_EQ(t.page(), want) << c.what << " width " << int{width};
        }
    }
}

TEST(MonahansAtmelEcc, TwoThreeByteCodesAndTheirByteOrder)
{
    const Code6Fn code = [](const u8* s, u8* o) { ECC_Monahans_2_3BByte(s, o); };
    struct Case {
        u8 width;
        u32 swap;
        std::array<u32, 6> order;
    };
    // The swap setting matters on 16-bit devices only: without it the pairs are stored exchanged,
    // with it they return to the code's own order. An 8-bit device stores the same bytes either
    // way.
    for (const Case& c : {Case{8, 0, kOwnOrder}, Case{8, 1, kOwnOrder}, Case{16, 0, kPairsExchanged},
                          Case{16, 1, kOwnOrder}}) {
        TablePageOf t(201, With({{"Spare area", 1}, {"ECC Byte Swap Enable", c.swap}}), LargePage(c.width));
        EXPECT_EQ(t.page(), WithSectorCodes(t.plain, 2048, code, c.order)) << int{c.width} << " swap " << c.swap;
    }
    // The swap setting alone must not touch the page while the spare-area code is off.
    TablePageOf off(201, With({{"Spare area", 0}, {"ECC Byte Swap Enable", 1}}), LargePage(16));
    EXPECT_EQ(off.page(), off.plain);
}

TEST(MonahansBchEcc, BootRomParityReversed)
{
    {
        TablePageOf narrow(248, With({{"Spare area", 1}}));
        EXPECT_EQ(narrow.page(), WithBootRomParity(narrow.plain, 2048, narrow.plain.data(), false));
    }

    // 16-bit: the parity of a copy whose first half (page length / 2 bytes) has its pairs
    // exchanged, placed with the pairs exchanged.
    {
        TablePageOf wide(248, With({{"Spare area", 1}}), LargePage(16));
        Page copy = wide.plain;
        for (std::size_t i = 0; i < copy.size() / 2; i += 2)
            std::swap(copy[i], copy[i + 1]);
        // Counted just before the page is requested, so an equal count afterwards shows that the
        // temporary copy was released.
        const std::size_t before = wide.bench.host().live_allocations();
        EXPECT_EQ(wide.page(), WithBootRomParity(wide.plain, 2048, copy.data(), true));
        EXPECT_EQ(wide.bench.host().live_allocations(), before);
    }
    {
        TablePageOf off(248, With({{"Spare area", 0}}));
        EXPECT_EQ(off.page(), off.plain);
    }
    {
        // The copy's memory refused.
        TablePageOf refused(248, With({{"Spare area", 1}}), LargePage(16));
        // Aims the failure at the very next allocation. It has to be set after construction and
        // Initialize, whose own allocations would otherwise move the count past it.
        refused.bench.settings().set_number("sim.alloc_fail_at", refused.bench.host().alloc_count() + 1);
        ExpectError(host_error([&] { refused.page(); }), 553, "..\\BBMgr_Monahans_with_BCH_ECC",
                    "No Enough memory allocated\n", "copy refused");
    }

    // A page shorter than the 2080 bytes the code reads.
    Geometry small = LargePage();
    small.page_size = 2000;
    SchemeBench bench(With({{"Spare area", 1}}));
    auto s = bench.construct(248, small);
    ExpectError(host_error([&] { s->Initialize(); }), 553, "..\\BBMgr_Monahans_with_BCH_ECC",
                "Only Large page devices supportted by this BBM now", "short page");
}

TEST(ReserveBbt, Block4015MustBeGood)
{
    {
        SchemeBench bench(With({{"Spare area", 1}}));
        auto s = bench.construct(286, LargePage(8, 4096));
        s->Initialize();
        bench.host().clear_records();
        // The second list belongs to socket index 1, which the message calls Skt3 (4 - 1) and the
        // failure record gives as mask 0x02 (1 << 1). The evaluation still answers false: a failed
        // socket does not stop the job.
        SchemeBench::report(*s, BadBlocks{{{}, {7, 4015}, {}, {}}});
        EXPECT_FALSE(s->BadBlocksReadNotify());
        EXPECT_EQ(bench.host().events(), (std::vector<std::string>{"Block 4015 is bad on Skt3 \n",
                                                                    "Block 4015 is bad on Skt3 \n"}));
        EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x02, 0, 1}}));
        // Every socket's table is still built, with the 6-byte codes of id 108.
        Block0 image(LargePage(8, 4096));
        const Handed h = PageOf(*s, image, 0, 63);
        for (int i = 0; i < 4; ++i)
            ASSERT_NE(h.data[i], nullptr) << i;
        // Little-endian values: count 2, then 7 replaced by 0x0FFF (4095) and 0x0FAF (4015) by
        // 0x0FFE (4094). Block 4015 lies below the reserve, which starts at 4080, so it gets a
        // replacement like any other bad block.
        const Page head = {0x4E, 0x52, 0x02, 0x00, 0x07, 0x00, 0xFF, 0x0F, 0xAF, 0x0F, 0xFE, 0x0F};
        const Page want = WithSectorCodes(TablePage(head, image.page(63), 16), 2048,
                                          [](const u8* d, u8* o) { ECC_Monahans_6BYTE(d, o, 1); }, kOwnOrder);
        EXPECT_EQ(Bytes(h.data[1], LargePage(8, 4096)), want);
    }

    // 4015 inside the reserve (the last block of a 4016-block device) still fails.
    SchemeBench b2(With({}));
    // The 16 reserved blocks are now 4000 to 4015, so 4015 would need no replacement, yet the
    // check still applies.
    auto t = b2.construct(286, LargePage(8, 4016));
    t->Initialize();
    b2.host().clear_records();
    SchemeBench::report(*t, BadBlocks{{{4015}, {}, {}, {}}});
    EXPECT_FALSE(t->BadBlocksReadNotify());
    EXPECT_EQ(b2.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x01, 0, 1}}));
}
