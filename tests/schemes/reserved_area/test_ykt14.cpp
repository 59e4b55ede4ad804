// "RBAYKT14" (id 277): the layout around table block 0, the little-endian table
// stream in 528-byte chunks with their GF(2^10) Reed-Solomon parity, the blank
// page of block 0's other pages, the evaluation that lets a bad block 0
// through, and the refusals.
#include <gtest/gtest.h>

#include "ecc/reed_solomon.h"
#include "schemes/reserved_area/BBMgr_RBA_YKT14.h"
#include "schemes/reserved_area/bcm_bench.h"
#include "support/HexBytes.h"
#include "support/JobPages.h"

using namespace reservetest;
using sim::FailRecord;
using testsupport::Hex;
using testsupport::host_error;

namespace {
constexpr const char* kFile = "..\\BBMgr_RBA_YKT14";

Geometry Ykt14(u32 blocks = 1024)
{
    Geometry g = testsupport::WithMaxBad(100);
    g.dev_blocks = g.img_blocks = blocks;
    return g;
}

// GF(2^10) over x^10 + x^3 + 1, by shift and reduce.
u32 Mul(u32 a, u32 b)
{
    u32 r = 0;
    for (; b; b >>= 1) {
        if (b & 1)
            r ^= a;
        a <<= 1;
        if (a & 0x400)
            a ^= 0x409;
    }
    return r;
}

// The 10 parity bytes of a chunk (512 data bytes, 6 spare bytes) by the
// definition: symbols b1 b0 b3 b2 .., the division register by (x + a)..(x +
// a^8), p7..p0 as an 80-bit string cut into 16-bit words stored low byte first.
Page ReferenceParity(const Page& covered)
{
    std::vector<u32> g{1};
    u32 root = 1;
    for (int i = 1; i <= 8; ++i) {
        root = Mul(root, 2);
        std::vector<u32> next(g.size() + 1, 0);
        for (std::size_t k = 0; k < g.size(); ++k) {
            next[k + 1] ^= g[k];
            next[k] ^= Mul(g[k], root);
        }
        g = next;
    }
    u32 p[8] = {};
    for (std::size_t i = 0; i < covered.size(); ++i) {
        const u32 f = covered[i ^ 1] ^ p[7];
        for (int k = 7; k > 0; --k)
            p[k] = p[k - 1] ^ Mul(f, g[static_cast<std::size_t>(k)]);
        p[0] = Mul(f, g[0]);
    }
    std::vector<int> bits;
    for (int k = 7; k >= 0; --k)
        for (int b = 9; b >= 0; --b)
            bits.push_back((p[k] >> b) & 1);
    Page out(10);
    for (int w = 0; w < 5; ++w) {
        u32 v = 0;
        for (int b = 0; b < 16; ++b)
            v = (v << 1) | static_cast<u32>(bits[static_cast<std::size_t>(16 * w + b)]);
        out[static_cast<std::size_t>(2 * w)] = static_cast<u8>(v);
        out[static_cast<std::size_t>(2 * w + 1)] = static_cast<u8>(v >> 8);
    }
    return out;
}

Page Parity(const Page& covered)
{
    Page chunk(covered);
    chunk.resize(528, 0x00);
    BBMgrRBAYKT14::Calculate_ECC(chunk.data(), chunk.data() + 512);
    EXPECT_EQ(Page(chunk.begin(), chunk.begin() + 518),
              covered); // writes spare 6-15 only
    return Page(chunk.begin() + 518, chunk.end());
}

// A table page of 2048 + 128 bytes: the stream in the chunks' data, 0xFF and
// the parity in their spare bytes, 0x00 past the fourth chunk.
Page TablePage(const Page& stream)
{
    Page p(2176, 0x00);
    for (std::size_t c = 0; c < 4; ++c) {
        Page covered(518, 0x00);
        for (std::size_t i = 0; i < 512 && 512 * c + i < stream.size(); ++i)
            covered[i] = stream[512 * c + i];
        std::fill(covered.begin() + 512, covered.end(), u8{0xFF});
        const Page parity = ReferenceParity(covered);
        std::copy(covered.begin(), covered.end(), p.begin() + static_cast<std::ptrdiff_t>(528 * c));
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<std::ptrdiff_t>(528 * c + 518));
    }
    return p;
}
} // namespace

TEST(Ykt14Code, VectorsAndReference)
{
    const auto* rs = ecc::ReedSolomonEncoder::get(10, 0x409, 8, 1);
    ASSERT_NE(rs, nullptr);
    const u32 gx[9] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
    for (unsigned k = 0; k <= 8; ++k)
        EXPECT_EQ(rs->generator(k), gx[k]) << k;

    Page zero(512, 0x00);
    zero.insert(zero.end(), 6, 0xFF);
    EXPECT_EQ(Parity(zero), Hex("83 5D 1B FB F9 E3 C5 0A D1 CA"));
    Page ramp(518, 0xFF);
    for (std::size_t i = 0; i < 512; ++i)
        ramp[i] = static_cast<u8>(i);
    EXPECT_EQ(Parity(ramp), Hex("D5 ED D1 FC 8E E2 8F 6E 78 62"));
    EXPECT_EQ(Parity(Page(518, 0xFF)), Hex("56 05 C9 71 3F 71 03 6B 1D 14"));
    Page any(518);
    for (std::size_t i = 0; i < any.size(); ++i)
        any[i] = static_cast<u8>(i * 29 + (i >> 3));
    EXPECT_EQ(Parity(any), ReferenceParity(any));
}

TEST(Ykt14, LayoutTablesAndBankPage)
{
    SchemeBench bench;
    auto s = bench.construct(277, Ykt14());
    s->Initialize();
    sim::SimHost& host = bench.host();
    EXPECT_EQ(s->NumBlocksProgGet(), 960u);
    EXPECT_EQ(s->m_blk_bad_max, 64u);
    EXPECT_EQ(host.SectorSelectGet(1, 0), 1);
    EXPECT_EQ(host.SectorSelectGet(1, 959), 1);
    EXPECT_EQ(host.SectorSelectGet(1, 960), 0);
    EXPECT_EQ(host.SectorSelectGet(1, 1023), 0);
    EXPECT_NE(
        std::find(host.events().begin(), host.events().end(), "Device Total Blocks=1024, Reserved Area Blocks = 64"),
        host.events().end());
    EXPECT_NE(std::find(host.events().begin(), host.events().end(), "User Block Start=1"), host.events().end());

    host.clear_records();
    ASSERT_FALSE(Evaluate(*s, BadBlocks{{{5, 1023}, {0, 7}, {}, {}}}));
    const Geometry g = Ykt14();
    Block0 image(g);
    const Handed first = PageOf(*s, image, 0, 0);
    ASSERT_EQ(first.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(Bytes(first.data[0], g),
              TablePage(Hex("A6 A5 92 81 02 00 00 00 FD 03 00 00 05 00 00 00 FE "
                            "03 00 00 00 00 00 00 00 00 00 00")));
    // Socket 1: block 0 takes a reserve block too and is listed; it keeps the
    // table.
    EXPECT_EQ(Bytes(first.data[1], g),
              TablePage(Hex("A6 A5 92 81 02 00 00 00 FD 03 00 00 00 00 00 00 FF "
                            "03 00 00 07 00 00 00 FE 03 00 00")));
    EXPECT_EQ(Bytes(first.data[2], g), TablePage(Hex("A6 A5 92 81 00 00 00 00 FF 03 00 00")));
    const Handed other = PageOf(*s, image, 0, 3);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(Bytes(other.data[0], g), TablePage({}));
    EXPECT_EQ(PhysicalOf(*s, 0, 1), 0u);
    EXPECT_EQ(PhysicalOf(*s, 5, 0), 1022u);
    EXPECT_EQ(PhysicalOf(*s, 7, 1), 1022u);
    EXPECT_EQ(PhysicalOf(*s, 7, 0), 7u);
    // The bad block 0 is not failed by the evaluation, only reported by the
    // mapping.
    EXPECT_EQ(host.failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
    EXPECT_EQ(host.events().back(), "0 block is bad block on DUT3 \n");
}

TEST(Ykt14, Refusals)
{
    Geometry over = Ykt14();
    over.img_blocks = 1025;
    Geometry narrow = Ykt14();
    narrow.spare_words = 32;
    bcmtest::ExpectRefusals(277, kFile,
                            {
                                {"image above the device", over, "Image blks exceed device blks"},
                                {"960 blocks", Ykt14(960), "RBA area exceeds device size."},
                                {"500 blocks", Ykt14(500), "RBA area exceeds device size."},
                                {"16 spare bytes per 1024", narrow, "No Enough space for the BB table\n"},
                            });
    SchemeBench bench;
    auto s = bench.construct(277, Ykt14());
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 9);
    ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "No enough space for malloc m_PBankpage.",
                "bank page");
}

// A whole job on this build's device (2048 blocks): image blocks 1 to 959 one to one, a bad one
// replaced from block 2047 downwards past listed blocks; block 0 holds the table page in page 0
// and the blank table page in the others, never the image's block 0.
TEST(Ykt14Job, TablesAndReplacements)
{
    using namespace testsupport;
    const std::array<std::set<u32>, 4> bad = {{{}, {6, 2047}, {1, 2, 3, 9}, {5, 11, 1500}}};
    const std::vector<u32> data = {0, 1, 2, 4, 6, 11};
    nandjob::JobInput input = JobOf(277, 16, data, bad);
    // The fourth chunk of a table page covers the mark byte (main byte 2048) with table bytes.
    input.settings.set_number("Check BB Marker In DataFile", 0);
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());
    for (std::size_t s = 0; s < 4; ++s) {
        // Replacements and the stream, worked out from the list.
        std::map<u32, u32> moved;
        u32 next = 2047, used = 0;
        for (const u32 b : bad[s]) {
            if (b >= 960)
                continue;
            ++used;
            while (bad[s].count(next)) {
                --next;
                ++used;
            }
            moved[b] = next--;
        }
        Page stream(12 + 8 * bad[s].size(), 0x00);
        store_le32(stream.data(), 0x8192A5A6);
        store_le32(stream.data() + 4, used);
        store_le32(stream.data() + 8, next);
        std::size_t at = 12;
        for (const auto& [from, to] : moved) {
            store_le32(stream.data() + at, from);
            store_le32(stream.data() + at + 4, to);
            at += 8;
        }
        JobPages expected = MarkedPages(bad[s]);
        for (const u32 d : data)
            for (u32 q = 0; d != 0 && q < kJobPages; ++q)
                expected[{moved.count(d) ? moved.at(d) : d, q}] = ImagePage(d, q);
        expected[{0, 0}] = TablePage(stream);
        for (u32 q = 1; q < kJobPages; ++q)
            expected[{0, q}] = TablePage({});
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), expected), "") << "socket index " << s;
    }
}

// With the check of marks in the data left on, the job is refused at Initialize, before any
// device is erased, for block 0's table page, whose fourth chunk covers the mark byte: the text
// names the page as the scheme's own and the setting that lets it through.
TEST(Ykt14Job, TablePageMarkNamesTheSetting)
{
    nandjob::Job job(testsupport::JobOf(277, 4, {1}, {}));
    const nandjob::JobOutcome out = job.run();
    ASSERT_TRUE(out.error.has_value()) << out.event_log;
    EXPECT_EQ(out.error->code, std::optional<u32>(553));
    EXPECT_EQ(out.error->message, "Bad block scheme's own page has a bad block mark: blk=0, page=0; \"Check BB "
                                  "Marker In DataFile\" = 0 lets it through\n");
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(job.programmer().nand(s).usage().erases, 0u) << s;
}
