// Skip_MX51 (id 177) on 4096 + 224-byte test pages: the program list, the per-socket header
// copies with the boot fields and the BCH codes of their first two chunks, the BADT pages, the
// mark descriptor and offsets, and what the scheme refuses. The BCH code is modelled here with
// the shift register and generator the controller documents.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <tuple>

#include "support/HostErrors.h"
#include "tests/schemes/patched_boot/mx_boot_bench.h"
#include "tests/schemes/reserved_area/reserve_bench.h"

using namespace mxtest;
using reservetest::ExpectError;
using testsupport::host_error;

namespace {
constexpr u32 kId = 177;
const char* const kFile = "..\\BBMgr_Skip_MX51";
// Main and spare bytes together, 4096 + 224. Four such pages make the header, 4 * 4320 = 17280
// bytes.
constexpr u32 kPage = 4320;
constexpr u32 kHeaderBytes = 4 * kPage;

// Page and spare sizes count device words, which are bytes at the default 8-bit width; a 16-bit
// case has to halve both to keep the page at 4096 + 224 bytes.
Geometry Mx51(u32 blocks = 512, u32 pages = 8, u32 max_bad = 20)
{
    Geometry g;
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    g.pages_per_blk = pages;
    g.blk_bad_max = max_bad;
    g.page_size = 4096;
    g.spare_words = 224;
    return g;
}

// The 14-byte code of 524 bytes: pairs swapped, most significant bit first, inverted, through a
// 104-bit shift register with g(x); the remainder and eight 0 bits inverted and packed the same way.
Bytes Bch8(const Bytes& data)
{
    // The 105 digits are the coefficients of g(x), lowest power first. The last one, for x^104, is
    // not read: the feedback bit stands for it.
    constexpr std::string_view g =
        "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";
    std::array<u8, 104> r{};
    for (std::size_t i = 0; i < 524 * 8; ++i) {
        // The ^ 1 on the index swaps the bytes of each pair, so the first bit taken is bit 7 of
        // data[1], and data[0] follows from i = 8. The ^ 1 on the value inverts the bit, so a
        // chunk of 0xFF feeds in zeros only.
        const u8 d = static_cast<u8>(((data[(i / 8) ^ 1] >> (7 - i % 8)) & 1) ^ 1);
        const u8 feedback = d ^ r[103];
        // Runs downwards so that r[k - 1] still holds its value from before this shift; upwards, a
        // single bit would run through the whole register in one step.
        for (std::size_t k = 103; k >= 1; --k)
            r[k] = r[k - 1] ^ (feedback & (g[k] - '0'));
        r[0] = feedback & (g[0] - '0');
    }
    Bytes code(14, 0);
    // The remainder leaves from r[103] down, and n = 0 lands in bit 7 of code[1]. Bits 104 to 111
    // have no register stage behind them; they are 0 before inversion and fall in byte 13 ^ 1 =
    // 12, which is therefore 0xFF for any data.
    for (std::size_t n = 0; n < 112; ++n) {
        const u8 bit = n < 104 ? r[103 - n] : 0;
        code[(n / 8) ^ 1] = static_cast<u8>(code[(n / 8) ^ 1] | (bit ^ 1) << (7 - n % 8));
    }
    return code;
}
// A chunk is 524 data bytes with their 14-byte code right behind, so the next chunk starts 538
// bytes on. The code covers the bytes as they are now: stamp only after the last change to the
// chunk.
void StampBch(Bytes& p, std::size_t chunk_at)
{
    const Bytes code = Bch8(Bytes(p.begin() + static_cast<std::ptrdiff_t>(chunk_at),
                                  p.begin() + static_cast<std::ptrdiff_t>(chunk_at + 524)));
    std::copy(code.begin(), code.end(), p.begin() + static_cast<std::ptrdiff_t>(chunk_at + 524));
}

// Turns an offset in the header's own data into one in the page. Beyond the first 512 bytes it
// steps over 12 further covered bytes and the 14-byte code, 26 in all: the block field of entry 8
// stays at 488, that of entry 9 moves from 536 to 562.
std::size_t At(u32 logical) { return logical <= 512 ? logical : logical + 26; }

// A socket's copy of the header pages.
Bytes ModelCopy(Bytes p, const std::set<u32>& bad, const Geometry& g)
{
    PatchModelFields(p, bad, g, 26);
    const u8 boot[4] = {0x02, 0x00, 0x00, 0xCB};
    std::copy(boot, boot + 4, p.begin() + 40);
    qnrtest::PutLe32(p, At(56), 1);
    qnrtest::PutLe32(p, At(60), 1);
    // Both codes come last because the fields written above lie in these chunks: the low fields in
    // bytes 0 to 523, entry 15 at 824 + 26 = 850 in the second chunk, whose data runs from 538 to
    // 1061.
    StampBch(p, 0);
    StampBch(p, 538);
    return p;
}

// Entries 10, 20, then 0: block 20 carries the BADT page. Entries 9 and up lie past the first
// chunk's data; 490 and 505 lie in the reserve, 2000 beyond the device, 509 in the top blocks.
const std::vector<Entry> kEntries = {{1, 10},   {2, 20},  {3, 0},   {4, 0},    {0xFF, 7},  {5, 490},
                                     {6, 2000}, {7, 505}, {8, 30},  {9, 40},   {10, 41},   {11, 42},
                                     {12, 400}, {13, 401}, {14, 402}, {15, 509}};

struct Mx51Rig : Rig {
    explicit Mx51Rig(Geometry geometry = Mx51(), std::vector<Entry> entries = kEntries)
        : Rig(kId, geometry, HeaderImage(geometry, kHeaderBytes, 26, entries))
    {
    }
    // Reads the header back from the image the host holds, so expected copies start from the same
    // bytes the scheme was given.
    Bytes header() { return HeaderOf(bench.host().image(), kHeaderBytes); }
};

// Page 0 of block 20's window, starting with `signature`.
Window BadtWindow(const Geometry& g, std::array<u8, 4> signature = {'B', 'A', 'D', 'T'})
{
    Window w(g, 20);
    std::copy(signature.begin(), signature.end(), w.bytes.begin());
    return w;
}
Bytes BadtModel(Bytes p, const std::vector<u32>& bad)
{
    // The count is the full number of bad blocks even when the list is cut. The list holds 129
    // entries because 8 + 4 * 129 = 524, the end of the first chunk's data; one more would
    // overwrite the code. Only that chunk is stamped again.
    qnrtest::PutLe32(p, 4, static_cast<u32>(bad.size()));
    for (std::size_t i = 0; i < std::min<std::size_t>(bad.size(), 129); ++i)
        qnrtest::PutLe32(p, 8 + 4 * i, bad[i]);
    StampBch(p, 0);
    return p;
}
} // namespace

TEST(SkipMx51, BchModelKnownVectors)
{
    // All-ones data keeps the register at zero, and the inverted remainder is all ones again, so
    // an erased chunk has an erased code.
    EXPECT_EQ(Bch8(Bytes(524, 0xFF)), Bytes(14, 0xFF));
    EXPECT_EQ(Bch8(Bytes(524, 0x00))[12], 0xFF);
}

TEST(SkipMx51, ProgramListTouchesOnlyTheReserveAndTheTop)
{
    Rig r(kId, Mx51(4096, 1, 80), HeaderImage(Mx51(4096, 1, 80), kHeaderBytes, 26, kEntries));
    std::vector<sim::ListCall> expected;
    // The calls are compared in order. Blocks 4013 to 4091 come first with false, then 4093 to
    // 4095 with true, then one commit. Block 4092, the first of the top four, gets no call.
    for (u32 i = 4013; i <= 4091; ++i)
        expected.push_back({1, i, false});
    for (u32 i = 4093; i <= 4095; ++i)
        expected.push_back({1, i, true});
    expected.push_back(sim::kCommit);
    EXPECT_EQ(r.bench.host().list_calls(), expected);
}

TEST(SkipMx51, HeaderCopiesPatchedPerSocket)
{
    Mx51Rig r;
    const BadBlocks bad = {{{}, {7, 300}, {10, 11, 511}, {1, 509}}};
    ASSERT_FALSE(r.power_up(bad));
    EXPECT_NE(r.bench.dbg().text().find("page pattern: 4096 + 224\n"), std::string::npos);
    Window top(r.g, 509);
    std::array<Bytes, 4> copies;
    // Each socket's four pages are joined in page order, since the model is compared with the
    // whole 17280-byte header and not page by page.
    for (u32 page = 0; page < 4; ++page) {
        const Handed h = PageOf(*r.s, top, 509, page);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (std::size_t s = 0; s < 4; ++s) {
            const Bytes got = h.of(static_cast<int>(s), kPage);
            copies[s].insert(copies[s].end(), got.begin(), got.end());
        }
    }
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(copies[s], ModelCopy(r.header(), SetOf(bad[s]), r.g)) << "socket index " << s;
    // Socket index 2: logical 488 past 10 and 11; entry 15 (509) counted down past 511.
    EXPECT_EQ(qnrtest::Le32(copies[2], At(52)), 490u);
    // Entry 15 is the third block from the top. With 511 bad, the good blocks from the top are
    // 510, 509 and 508, so 509 becomes 508.
    EXPECT_EQ(qnrtest::Le32(copies[2], At(96 + 48 * 15 + 8)), 508u);
    // Entry 8 names block 30, and the bad blocks 10 and 11 below it move it up by two. Its field
    // at 488 is the last one ahead of the first chunk's code.
    EXPECT_EQ(qnrtest::Le32(copies[2], At(96 + 48 * 8 + 8)), 32u);
    // Page 4 of a top block is the image's.
    EXPECT_EQ(PageOf(*r.s, top, 509, 4).mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST(SkipMx51, BadtPagePerSocket)
{
    // The bad-block limit is raised from 20 to 140 to make room for the 130 bad blocks of socket
    // index 2.
    Geometry g = Mx51(512, 8, 140);
    Mx51Rig r(g);
    std::vector<u32> many;
    // Blocks 100 to 229 are 130 blocks, one more than the page can list.
    for (u32 b = 100; b < 230; ++b)
        many.push_back(b);
    const BadBlocks bad = {{{}, {7, 300}, many, {3}}};
    ASSERT_FALSE(r.power_up(bad));
    Window w = BadtWindow(g);
    const Handed h = PageOf(*r.s, w, 20, 0);
    ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(h.of(0, kPage), w.page_bytes_of(0)); // no bad blocks: the image's page
    for (std::size_t s = 1; s < 4; ++s)
        EXPECT_EQ(h.of(static_cast<int>(s), kPage), BadtModel(w.page_bytes_of(0), bad[s])) << "socket index " << s;
    // Socket index 1 has 7 and 300 bad: a count of 2, then the blocks as little-endian words, 300
    // being 0x12C and so 2C 01 00 00.
    const Bytes one = h.of(1, kPage);
    EXPECT_EQ(Bytes(one.begin() + 4, one.begin() + 16),
              (Bytes{0x02, 0, 0, 0, 0x07, 0, 0, 0, 0x2C, 0x01, 0, 0}));
    // Behind the two entries the first chunk keeps the image's bytes; the unused part of the list
    // is not cleared.
    EXPECT_EQ(Bytes(one.begin() + 16, one.begin() + 524), Bytes(w.bytes.begin() + 16, w.bytes.begin() + 524));
    const Bytes full = h.of(2, kPage);
    EXPECT_EQ(qnrtest::Le32(full, 4), 130u);
    EXPECT_EQ(qnrtest::Le32(full, 8 + 4 * 128), 228u); // the 129th; the 130th is not listed
    EXPECT_EQ(Bytes(full.begin() + 538, full.end()), Bytes(w.bytes.begin() + 538, w.bytes.begin() + kPage));
    // Other pages of the block are the image's.
    EXPECT_EQ(PageOf(*r.s, w, 20, 1).mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_TRUE(r.bench.host().failures().empty());
}

TEST(SkipMx51, BadtSignatureChecked)
{
    using sim::FailRecord;
    // The mask is 1 shifted by the socket index, while the number in the message counts the other
    // way: index 1 has mask 0x2 and is SKT3, index 3 has mask 0x8 and is SKT1. Index 1 is checked
    // first.
    const FailRecord skt3{AlgorithmTypes::READ, 0x2, 0, 1}, skt1{AlgorithmTypes::READ, 0x8, 0, 1};
    const std::string line3 = "BBT Signature is not correct in SKT3", line1 = "BBT Signature is not correct in SKT1";
    struct Case {
        std::array<u8, 4> signature;
        sim::FailPolicy policy;
        std::vector<FailRecord> failures;
        std::vector<std::string> events;
        bool patched; // sockets 1 and 3 get their lists
    };
    // One failure is reported for each wrong signature byte. 42 41 44 20 differs from BADT in its
    // last byte only, giving one per socket; four times 58 gives four. Socket indexes 0 and 2 have
    // no bad blocks and report nothing.
    const Case cases[] = {
        {{0x42, 0x41, 0x44, 0x20}, sim::FailPolicy::GoOnWhileActive, {skt3, skt1}, {line3, line1}, true},
        {{0x58, 0x58, 0x58, 0x58},
         sim::FailPolicy::GoOnWhileActive,
         {skt3, skt3, skt3, skt3, skt1, skt1, skt1, skt1},
         {line3, line3, line3, line3, line1, line1, line1, line1},
         true},
        // A host that stops at the first leaves this socket and the later ones the image's page.
        {{0x58, 0x58, 0x58, 0x58}, sim::FailPolicy::Stop, {skt3}, {line3}, false},
    };
    for (const Case& c : cases) {
        Mx51Rig r;
        const BadBlocks bad = {{{}, {7}, {}, {8, 9}}};
        ASSERT_FALSE(r.power_up(bad));
        r.bench.host().set_fail_policy(c.policy);
        Window w = BadtWindow(r.g, c.signature);
        const Handed h = PageOf(*r.s, w, 20, 0);
        EXPECT_EQ(r.bench.host().failures(), c.failures);
        EXPECT_EQ(r.bench.host().events(), c.events);
        for (std::size_t s : {1u, 3u})
            EXPECT_EQ(h.of(static_cast<int>(s), kPage), c.patched ? BadtModel(w.page_bytes_of(0), bad[s]) : w.page_bytes_of(0))
                << "socket index " << s;
    }
}

TEST(SkipMx51, NoEntryPairNoBadtPage)
{
    // The two zero entries that follow 20 in kEntries are left out here, so block 20 goes out in
    // gang mode although socket index 1 has a bad block.
    Mx51Rig r(Mx51(), {{1, 10}, {2, 20}});
    ASSERT_FALSE(r.power_up({{{}, {7}, {}, {}}}));
    for (u32 block : {0u, 20u, 300u}) {
        Window w(r.g, block);
        EXPECT_EQ(PageOf(*r.s, w, block, 0).mode, BadBlockMgr::DATA_MODE_GANG) << block;
    }
}

TEST(SkipMx51, MarkDescriptorAndOffset)
{
    struct Case {
        u8 width;
        std::optional<u32> valid, offset;
        u32 mark_offset;
        std::vector<u32> marked;
        u16 code;
    };
    // The second mark depends on the valid setting, the mark offset does not: with valid 0 and
    // offset 2 the descriptor keeps only word 0, yet the offset is still 96. Offsets 3 and 2 give
    // 183 and 96; 7 and 198 give 0.
    const Case cases[] = {
        {8, std::nullopt, std::nullopt, 0, {0}, 3},
        {8, 1u, 3u, 183, {0, 3}, 3},
        {8, 0u, 2u, 96, {0}, 3},
        {8, 1u, 198u, 0, {0, 198}, 3},
        {16, 1u, 7u, 0, {0, 7}, 1},
    };
    for (const Case& c : cases) {
        Geometry g = Mx51();
        if (c.width == 16) {
            g.dev_width_bits = 16;
            g.page_size = 2048;
            g.spare_words = 112;
        }
        SchemeBench bench;
        bench.host().set_image(HeaderImage(g, kHeaderBytes, 26, kEntries));
        if (c.valid)
            bench.settings().set_number("Special BB Mark Valid", *c.valid);
        if (c.offset)
            bench.settings().set_number("Bad Block Marker Offset", *c.offset);
        auto s = bench.construct(kId, g);
        s->Initialize();
        EXPECT_EQ(s->GetBadBlockMarkOffset(), c.mark_offset);
        ASSERT_TRUE(s->HasSpecialBBmark());
        std::vector<u16> expected(200, 0);
        // Word 199 holds 15 in each case, which leaves 198 as the highest position for a mark.
        expected[199] = 15;
        for (u32 m : c.marked)
            expected[m] = c.code;
        EXPECT_EQ(std::vector<u16>(s->GetSpecialBBmark(), s->GetSpecialBBmark() + 200), expected);
    }
}

TEST(SkipMx51, Refusals)
{
    // Settings go in before construction, because the scheme can already refuse one there. The
    // error, debug text and events are returned as copies, since the bench ends with the call.
    const auto initialize = [](const Geometry& g, Bytes image, const std::vector<std::pair<std::string, u32>>& settings) {
        SchemeBench bench;
        bench.host().set_image(std::move(image));
        for (const auto& [key, value] : settings)
            bench.settings().set_number(key, value);
        auto s = bench.construct(kId, g);
        const sim::HostError e = host_error([&] { s->Initialize(); });
        return std::make_tuple(e, bench.dbg().text(), bench.host().events());
    };
    {
        // The header here is eight pages of 2048 + 64 bytes, 16896 in all. The refusal carries no
        // message; its text goes to the debug output only.
        const Geometry small = reservetest::LargePage(8, 512, 8);
        const auto [e, dbg, events] = initialize(small, HeaderImage(small, 16896, 16, kEntries), {});
        ExpectError(e, 40, kFile, "", "2048 + 64 pages");
        EXPECT_FALSE(e.has_message());
        EXPECT_NE(dbg.find("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n"), std::string::npos);
    }
    {
        Bytes image = HeaderImage(Mx51(), kHeaderBytes, 26, kEntries);
        // The header is the tail of the image, so this changes its third byte, which is part of
        // the signature.
        image[image.size() - kHeaderBytes + 2] = 0x0E;
        const auto [e, dbg, events] = initialize(Mx51(), std::move(image), {});
        ExpectError(e, 40, kFile, "", "signature");
        EXPECT_NE(dbg.find("Wrong QNR Signature.\n"), std::string::npos);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "Wrong QNR Signature in data file");
    }
    {
        // 199 is the first offset refused; 198 is accepted in the descriptor test.
        const auto [e, dbg, events] = initialize(Mx51(), HeaderImage(Mx51(), kHeaderBytes, 26, kEntries),
                                                 {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 199}});
        ExpectError(e, 553, kFile, "the value of 'Bad Block Marker Offset' is over range!", "mark offset");
    }
    {
        // One byte less than five headers, 86399, is already too little.
        const auto [e, dbg, events] =
            initialize(Mx51(), HeaderImage(Mx51(), kHeaderBytes, 26, kEntries), {{"sim.work_space", 5 * kHeaderBytes - 1}});
        ExpectError(e, 545, kFile, "Work Space not large enough, check Database !!!", "work space");
    }
    {
        Bytes image = HeaderImage(Mx51(), kHeaderBytes, 26, kEntries);
        // With the header at the very end of the image, one missing byte leaves its last page
        // incomplete.
        image.pop_back();
        const auto [e, dbg, events] = initialize(Mx51(), std::move(image), {});
        ExpectError(e, 552, kFile, "Image Error: QNR block could not be read.", "image");
    }
    // A setting of 0, 2 or 3 fits 4096-word pages only.
    SchemeBench bench;
    bench.settings().set_number("Bad Block Marker Offset", 0);
    // The error has to come from construct itself; reset is reached only if none is raised.
    ExpectError(host_error([&] { bench.construct(kId, reservetest::LargePage(8, 512, 8)).reset(); }), 553, kFile,
                "Invalid setting for \"BB Marker Offset\"", "offset at construction");
}

TEST(SkipMx51, HostMemory)
{
    // Initialize's last allocations: the descriptor, then the four BADT page buffers.
    u32 total = 0;
    {
        SchemeBench bench;
        bench.host().set_image(HeaderImage(Mx51(), kHeaderBytes, 26, kEntries));
        auto s = bench.construct(kId, Mx51());
        // Counted after construction, so that total covers Initialize alone.
        const u32 before = bench.host().alloc_count();
        s->Initialize();
        total = bench.host().alloc_count() - before;
    }
    // Counted back from the end, total - 4 is the descriptor and total the last page buffer; with
    // a total of 9 these would be allocations 5 and 9.
    for (u32 k : {total - 4, total}) {
        SchemeBench bench;
        bench.host().set_image(HeaderImage(Mx51(), kHeaderBytes, 26, kEntries));
        auto s = bench.construct(kId, Mx51());
        // The failing allocation is given by its number since the bench began, hence the count so
        // far plus k, taken once the scheme exists.
        bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + k);
        if (k == total - 4) {
            s->Initialize(); // no descriptor: nothing reported
            EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
        } else {
            ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "No Enough memory allocated\n", "page buffer");
        }
    }
    // The expected lines follow the order of C++ destruction, from the derived class to its base.
    ExpectReturnsMemory(kId, Mx51(), HeaderImage(Mx51(), kHeaderBytes, 26, kEntries),
                        "BBMgr_Skip_MX51: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
