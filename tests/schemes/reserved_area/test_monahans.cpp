// The Monahans reserved-area scheme (id 108) and what its variants share with it: settings and
// their checks, the reserve taken out of the program list, the replacements and their table
// page, translation, the pages handed out for logical block 0, and the socket failures.
#include <gtest/gtest.h>

#include "ecc/monahans_ecc.h"
#include "schemes/reserved_area/relocation_core.h"
#include "schemes/reserved_area/reserve_bench.h"

using namespace reservetest;
using sim::FailRecord;
using testsupport::host_error;

namespace {
// The operation that the expected failure records of a power-up evaluation carry; such a record
// then holds the socket mask, in which bit s stands for socket index s.
constexpr AlgorithmTypes::DEV_OP_E kOp6 = AlgorithmTypes::READ;
constexpr const char* kFile = "..\\BBMgr_Monahans";
constexpr const char* kReserveKey = "MON: Number of Reserved blocks";

// Settings with the reserve size r, here called R, plus the pairs in `more`. The key is written
// even for r = 0, so a missing reserve has to be tested with empty settings instead.
sim::Settings Reserve(u32 r, std::initializer_list<std::pair<const char*, u32>> more = {})
{
    sim::Settings s;
    s.set_number(kReserveKey, r);
    for (const auto& [k, v] : more)
        s.set_number(k, v);
    return s;
}

// A scheme that is already initialized, with the bench it runs on. A test calls evaluate() with
// the bad blocks of each socket first, because translate() and the table page both answer from the
// replacements that the evaluation picks.
struct Scheme {
    explicit Scheme(sim::Settings settings, const Geometry& g = LargePage(), u32 id = 108)
        : bench(std::move(settings)), s(bench.construct(id, g))
    {
        s->Initialize();
        // Drops what Initialize recorded, so that later checks of events and failures see the
        // evaluation alone.
        bench.host().clear_records();
    }
    // The power-up's reports and the evaluation; its answer.
    bool evaluate(const BadBlocks& bad)
    {
        // The bad blocks have to be reported before the notify call, which evaluates what was
        // reported. False means the job goes on, even when single sockets have failed; true means
        // the host asked for a stop.
        SchemeBench::report(*s, bad);
        return s->BadBlocksReadNotify();
    }
    std::array<u32, 4> translate(u32 logical)
    {
        // Zeroed so that a socket the scheme leaves unwritten shows up as block 0 and not as an
        // indeterminate value.
        std::array<u32, 4> p{};
        s->BlockNumTranslate(logical, p.data());
        return p;
    }
    // Declared before `s` on purpose: members are destroyed in reverse order, so the scheme goes
    // first while the bench and host it was built on still exist.
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};

std::array<u32, 4> all(u32 b) { return {b, b, b, b}; }

// The replacements the scheme keeps for socket index s, in list order.
std::vector<u32> Replacements(BadBlockMgr& s, int socket, u32 n)
{
    // The cast to a reference throws std::bad_cast if the scheme is not built on RelocationCore.
    // The copy has no bound of its own, so n must not exceed the entries the array holds.
    auto& core = dynamic_cast<reserved_area::RelocationCore&>(s);
    return std::vector<u32>(core.m_replace_blk_p[socket].get(), core.m_replace_blk_p[socket].get() + n);
}
} // namespace

TEST(Monahans, SettingsAndTheirChecks)
{
    struct Case {
        const char* what;
        sim::Settings settings;
        Geometry g;
        std::string message; // empty: Initialize passes
    };
    Geometry small_blocks = LargePage(8, 2048, 23);
    Geometry big_main = LargePage();
    big_main.page_size = 4096;
    // The table takes 4 header bytes and 4 per entry, and must stay below the main area's size: 4
    // + 4 * 511 = 2048 is refused, 4 + 4 * 510 = 2044 fits. R = 2049 fails the range check, while
    // R = 2048 passes it and fails on table space. N may equal the device's block count, since
    // replacements start at the block below it.
    const Case cases[] = {
        {"build's device: 128 spare bytes", Reserve(16), Geometry{}, "Only Large page devices supportted by this BBM now"},
        {"fewer than 24 pages", Reserve(16), small_blocks, "Only Large page devices supportted by this BBM now"},
        {"reserve missing", {}, LargePage(), "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"reserve above the device", Reserve(2049), LargePage(),
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"reserve as large as the device", Reserve(2048), LargePage(), "No Enough space for the BB table\n"},
        {"511 entries fill the main area", Reserve(511), LargePage(), "No Enough space for the BB table\n"},
        {"510 entries fit", Reserve(510), LargePage(), ""},
        {"reserve 0", Reserve(0), LargePage(), ""},
        {"codes past the spare area", Reserve(16, {{"Spare area", 1}}), big_main,
         "Only Large page devices supportted by this BBM now"},
        {"no code, larger main area", Reserve(16), big_main, ""},
        {"N past the device", Reserve(16, {{"MON: Next Block of Reserved Area", 2049}}), LargePage(),
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"N below the image", Reserve(16, {{"MON: Next Block of Reserved Area", 2047}}), LargePage(),
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"N at the device end", Reserve(16, {{"MON: Next Block of Reserved Area", 2048}}), LargePage(), ""},
    };
    for (const Case& c : cases) {
        SchemeBench bench(c.settings);
        auto s = bench.construct(108, c.g);
        if (c.message.empty()) {
            // Called bare: a host error here is not caught by host_error and so fails the test.
            s->Initialize();
            continue;
        }
        ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, c.message, c.what);
    }
}

TEST(Monahans, ReserveLeavesTheProgramListAndBuffersComeFromTheHost)
{
    for (u32 r : {16u, 0u}) {
        SchemeBench bench(Reserve(r));
        // Taken before the scheme exists, so the inner block can count what construction and
        // Initialize hold, and the check after it can show that destruction gives everything back.
        const std::size_t before = bench.host().live_allocations();
        {
            bench.host().clear_records();
            auto s = bench.construct(108, LargePage());
            s->Initialize();
            EXPECT_EQ(bench.host().commits(), 1) << r;
            // With R = 16 the border lies at 2048 - 16 = 2032: block 2031 stays selected and 2032
            // is out. With R = 0 all four blocks stay.
            for (u32 b : {0u, 2031u, 2032u, 2047u})
                EXPECT_EQ(bench.host().SectorSelectGet(1, b), b < 2048 - r ? 1 : 0) << b;
            // Only selection 1 loses the reserve; selection 0 keeps even the last block.
            EXPECT_EQ(bench.host().SectorSelectGet(0, 2047), 1);
            // A table page per socket, and a replacement array per socket unless R = 0.
            EXPECT_EQ(bench.host().live_allocations() - before, r == 0 ? 4u : 8u) << r;
            EXPECT_EQ(s->NumBlocksProgGet(), 2048 - r);
            EXPECT_EQ(s->NumBlocksReadGet(), 2048 - r);
        }
        EXPECT_EQ(bench.host().live_allocations(), before);
        EXPECT_TRUE(bench.host().memory_errors().empty());
    }
    SchemeBench bench(Reserve(16));
    auto s = bench.construct(108, LargePage());
    // The offset starts from the count after construction, so the refusal falls among Initialize's
    // own buffers, at a point where some of them have already been granted.
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 3);
    ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "No Enough memory allocated\n", "refused");
}

TEST(Monahans, ReplacementsTranslationAndTable)
{
    // R = 16 at the device's end: 2047, inside the reserve, takes a rank but shows no
    // replacement.
    Scheme m(Reserve(16));
    // Ranks follow the order of the bad list, and replacements count down from 2047, skipping bad
    // blocks. On socket index 0, block 2047 is itself bad, so 5, 700 and 2047 get 2046, 2045 and
    // 2044.
    ASSERT_FALSE(m.evaluate(BadBlocks{{{5, 700, 2047}, {}, {2046}, {}}}));
    EXPECT_EQ(Replacements(*m.s, 0, 3), (std::vector<u32>{2046, 2045, 2044}));
    EXPECT_EQ(m.translate(5), (std::array<u32, 4>{2046, 5, 5, 5}));
    EXPECT_EQ(m.translate(700), (std::array<u32, 4>{2045, 700, 700, 700}));
    EXPECT_EQ(m.translate(6), all(6));
    Block0 image(LargePage());
    const Handed h = PageOf(*m.s, image, 0, 63);
    ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // Little-endian 16-bit values: two signature bytes, the count 3, then pairs of bad block and
    // replacement: {5, 0x07FE = 2046}, {0x02BC = 700, 0x07FD = 2045} and {2047, 0xFFFF}. The last
    // pair hides the 2044 that its rank took.
    const Page head0 = {0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFE, 0x07, 0xBC, 0x02, 0xFD, 0x07, 0xFF, 0x07, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(h.data[0], LargePage()), TablePage(head0, image.page(63), 16));
    const Page head2 = {0x4E, 0x52, 0x01, 0x00, 0xFE, 0x07, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(h.data[2], LargePage()), TablePage(head2, image.page(63), 16));
    // A socket without bad blocks still gets a table page, with count 0 and no entries.
    const Page empty = {0x4E, 0x52, 0x00, 0x00};
    EXPECT_EQ(Bytes(h.data[1], LargePage()), TablePage(empty, image.page(63), 16));
    EXPECT_EQ(Bytes(h.data[3], LargePage()), TablePage(empty, image.page(63), 16));
    // The image pages of block 0 go to all sockets at once.
    const Handed p0 = PageOf(*m.s, image, 0, 0);
    EXPECT_EQ(p0.mode, BadBlockMgr::DATA_MODE_GANG);
    // The pointer itself is compared: the page is handed out straight from the image, without a
    // copy.
    EXPECT_EQ(p0.data[0], image.page_p(0));
    // A read gets the device's page into the image, not the table.
    u8* dest = nullptr;
    m.s->PageDataGetRead(0, 63, dest, image.info());
    EXPECT_EQ(dest, image.page_p(63));
    EXPECT_TRUE(m.bench.host().failures().empty());
}

TEST(Monahans, NextBlockOfReservedArea)
{
    // N = 1000 with an image of 984 blocks: replacements from 999 down; blocks from 984 on show
    // none; the deselection and the block count still concern the device's last 16 blocks.
    Geometry g = LargePage();
    // 984 is N - R = 1000 - 16, so the image ends just where the reserve below N begins.
    g.img_blocks = 984;
    Scheme m(Reserve(16, {{"MON: Next Block of Reserved Area", 1000}}), g);
    ASSERT_FALSE(m.evaluate(BadBlocks{{{5, 990, 2047}, {}, {}, {}}}));
    // Blocks 990 and 2047 use up 998 and 997 although neither shows a replacement, as both lie at
    // or above 984.
    EXPECT_EQ(Replacements(*m.s, 0, 3), (std::vector<u32>{999, 998, 997}));
    EXPECT_EQ(m.translate(5), (std::array<u32, 4>{999, 5, 5, 5}));
    EXPECT_EQ(m.s->NumBlocksProgGet(), 984u);
    // Block 999 serves as a replacement here and yet stays selected, because the deselection goes
    // by the device's end and not by N.
    EXPECT_EQ(m.bench.host().SectorSelectGet(1, 999), 1);
    EXPECT_EQ(m.bench.host().SectorSelectGet(1, 2032), 0);
    Block0 image(g);
    const Handed h = PageOf(*m.s, image, 0, 63);
    const Page head = {0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xE7, 0x03, 0xDE, 0x03, 0xFF, 0xFF, 0xFF, 0x07, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(h.data[0], g), TablePage(head, image.page(63), 16));
    // 984 is the first block past the image, and 64 the first page past the block's last page, 63;
    // both raise an error with an empty message.
    ExpectError(host_error([&] { PageOf(*m.s, image, 984, 0); }), 40, kFile, "", "block 984");
    ExpectError(host_error([&] { PageOf(*m.s, image, 0, 64); }), 40, kFile, "", "page 64");
}

TEST(Monahans, SocketsThatCannotBeServedFailAlone)
{
    // R listed blocks pass; one more fails that socket only. The failed socket keeps its
    // blocks and gets no table page.
    {
        Scheme m(Reserve(3));
        // Socket index 0 fills its three ranks exactly, and block 3 gets the third replacement,
        // 2045. Socket index 1 has one block too many.
        ASSERT_FALSE(m.evaluate(BadBlocks{{{1, 2, 3}, {4, 5, 6, 7}, {}, {}}}));
        EXPECT_EQ(m.bench.host().events(),
                  std::vector<std::string>{"Found too many bad blocks: 4, on DUT3, max allowed is 3 \n"});
        // Mask 0x2 is socket index 1, which the event line calls DUT3: the DUT number is 4 minus
        // the index.
        EXPECT_EQ(m.bench.host().failures(), (std::vector<FailRecord>{{kOp6, 0x2, 0, 1}}));
        EXPECT_EQ(m.translate(3), (std::array<u32, 4>{2045, 3, 3, 3}));
        // The failed socket translates to the block itself, so no partial replacement list is in
        // use.
        EXPECT_EQ(m.translate(4), all(4));
        Block0 image(LargePage());
        const Handed h = PageOf(*m.s, image, 0, 63);
        EXPECT_NE(h.data[0], nullptr);
        EXPECT_EQ(h.data[1], nullptr);

        // The host's stop ends the evaluation with a true answer.
        m.bench.host().set_fail_policy(sim::FailPolicy::Stop);
        EXPECT_TRUE(m.evaluate(BadBlocks{{{}, {4, 5, 6, 7}, {}, {}}}));
    }

    // Too few good blocks below N for the ranks: the count line, and no table.
    Geometry tiny = LargePage(8, 16, 24);
    // R equals the whole device of 16 blocks, which Initialize accepts because the table needs
    // only 4 + 4 * 16 = 68 bytes. The limit is then the good blocks: nine bad ones leave 7 for 9
    // ranks and fail, while eight leave exactly 8, block 0 included, and pass. The line still
    // quotes R, so it reads 9 against a maximum of 16.
    Scheme t(Reserve(16), tiny);
    ASSERT_FALSE(t.evaluate(BadBlocks{{{}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8}}}));
    EXPECT_EQ(t.bench.host().events(),
              std::vector<std::string>{"Found too many bad blocks: 9, on DUT2, max allowed is 16 \n"});
    EXPECT_EQ(t.bench.host().failures(), (std::vector<FailRecord>{{kOp6, 0x4, 0, 1}}));
}

TEST(Monahans, ForceFillLeavesThePagesBelowTheTableErased)
{
    // Only the value 1 turns the filling on; 2 behaves as if it were off.
    for (u32 value : {1u, 2u}) {
        Scheme m(Reserve(16, {{"MON: Force filling FF to reserved bad block tables", value}}));
        ASSERT_FALSE(m.evaluate(BadBlocks{}));
        Block0 image(LargePage());
        for (u32 p : {39u, 40u, 62u}) {
            const Handed h = PageOf(*m.s, image, 0, p);
            EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG);
            // Page 39 is the last one kept. A left-out page comes as a null pointer in gang mode,
            // and the table page 63 is still handed out per socket.
            const bool left_out = value == 1 && p >= 40;
            EXPECT_EQ(h.data[0], left_out ? nullptr : image.page_p(p)) << value << " page " << p;
        }
        EXPECT_EQ(PageOf(*m.s, image, 0, 63).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    }
}

TEST(Monahans, SpareAreaCodeOnBothBusWidths)
{
    for (u8 width : {u8{8}, u8{16}}) {
        const Geometry g = LargePage(width);
        Scheme m(Reserve(16, {{"Spare area", 1}}), g);
        ASSERT_FALSE(m.evaluate(BadBlocks{{{5}, {}, {}, {}}}));
        Block0 image(g);
        const Page page = Bytes(PageOf(*m.s, image, 0, 63).data[0], g);
        // On a 16-bit bus the two bytes of each word change places, so the count 1 becomes 00 01
        // and 2047 becomes 07 FF.
        const Page head = width == 8 ? Page{0x4E, 0x52, 0x01, 0x00, 0x05, 0x00, 0xFF, 0x07}
                                     : Page{0x52, 0x4E, 0x00, 0x01, 0x00, 0x05, 0x07, 0xFF};
        Page want = TablePage(head, image.page(63), 16);
        // One 6-byte code per 512 main bytes, from spare byte 40 on: the code for k = 3 covers
        // bytes 1536 to 2047 and fills spare bytes 58 to 63. The codes are computed over `want`
        // with the table already in bus order, so the head must be in place first. On 16 bits the
        // code bytes are swapped in pairs too.
        for (u32 k = 0; k < 4; ++k) {
            u8 code[6];
            ECC_Monahans_6BYTE(want.data() + 512 * k, code, static_cast<u8>(width / 8));
            const u8 order16[6] = {1, 0, 3, 2, 5, 4};
            for (u32 i = 0; i < 6; ++i)
                want[2048 + 40 + 6 * k + i] = code[width == 8 ? i : order16[i]];
        }
        EXPECT_EQ(page, want) << int{width};
    }
    // "Spare area" 0: the spare area is the image's.
    {
        Scheme off(Reserve(16, {{"Spare area", 0}}));
        ASSERT_FALSE(off.evaluate(BadBlocks{}));
        Block0 image(LargePage());
        EXPECT_EQ(Bytes(PageOf(*off.s, image, 0, 63).data[3], LargePage()),
                  TablePage({0x4E, 0x52, 0x00, 0x00}, image.page(63), 16));
    }
}

TEST(Monahans, UnitDestructorLineAndTwoInThePool)
{
    SchemeBench bench(Reserve(16));
    auto a = bench.construct(108, LargePage());
    auto b = bench.construct(108, LargePage());
    a->Initialize();
    b->Initialize();
    bench.dbg().clear();
    // `a` is still alive while `b` goes, so the text shows one destruction only: the derived line,
    // then the base class's.
    b.reset();
    EXPECT_EQ(bench.dbg().text(), "BBMgr_Monahans: dtor\nBadBlockMgr: dtor\n");
    bench.dbg().clear();
    auto v = bench.construct(230, LargePage());
    v.reset();
    // Id 230 adds no line of its own, so only the base class's is left.
    EXPECT_EQ(bench.dbg().text(), "BadBlockMgr: dtor\n");
}

// Each unit: its display name and, in its errors, its own source file; on the build's device
// each refuses with the spare-area error.
TEST(MonahansUnits, NamesFilesAndRefusalOnTheBuildsDevice)
{
    struct Unit {
        u32 id;
        const char* name;
        const char* file;
    };
    const Unit units[] = {
        {108, "Monahans BBM", "..\\BBMgr_Monahans"},
        {230, "Monahans with InternalECC", "..\\BBMgr_Monahans_InternalECC"},
        {233, "Monahans with InternalECC V2", "..\\BBMgr_Monahans_InternalECC_V2"},
        {248, "Monahans with BCH ECC", "..\\BBMgr_Monahans_with_BCH_ECC"},
        {201, "Monahans with AtmelECC", "..\\BBMgr_Monahans_AtmelECC"},
        {286, "BBM_Reserve_BBT", "..\\BBMgr_Reserve_BBT"},
        {225, "Boot Rom", "..\\BBMgr_BootRom"},
    };
    for (const Unit& u : units) {
        // One set of settings serves all the units, so it holds both reserve keys.
        SchemeBench bench(Reserve(16, {{"RBA area: Number of blocks", 40}}));
        BadBlockMgr::QueryFunc q = nullptr;
        // The id gives the query function, and the name is then asked of that function, so no
        // scheme has to be constructed for it.
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(u.id), &q)) << u.id;
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
        EXPECT_STREQ(name, u.name);
        // No geometry is passed, so the unit meets the bench's default device, which each one must
        // refuse under its own file name.
        auto s = bench.construct(u.id);
        ExpectError(host_error([&] { s->Initialize(); }), 553, u.file,
                    "Only Large page devices supportted by this BBM now", u.name);
    }
}
