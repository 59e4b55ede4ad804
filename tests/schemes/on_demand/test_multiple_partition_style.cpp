// "Multiple Partition Style" (id 337): optional partition keys, the program list, style 0 in
// place with bad sockets left out of the page, style 1 skip from the partition's first block,
// the event-log lines and the kept blank-check answer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/skip_checks.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using skiptest::Blocks;
using skiptest::ImageWindow;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
// The tests compare these texts whole, so they must match what the scheme logs to the letter,
// trailing line break included.
constexpr const char* kFile = "..\\BBMgr_Multiple_Partition_Style";
constexpr const char* kLegend = "style: 0x00, None; 0x01, skip bb; other, not supportted!\n";
constexpr const char* kMarkLine = "BB Mark Location = #2048, m_bbmarkmask = 0xFF00\n";

// One partition's settings. The key number n counts from 1, while the scheme's "Partition#" log
// lines count from 0: key 3 is logged as Partition#2.
struct Part {
    u32 n; // key number, from 1
    u32 start, end, length, style;
};

struct Job {
    // The settings have to exist before the bench, so they are built in the initializer list by a
    // static function. Clearing the records after construct leaves events() and list_calls() with
    // what Initialize adds.
    explicit Job(const std::vector<Part>& parts, u32 populated = 0xF, const Geometry& g = {})
        : bench(settings(parts, populated))
    {
        scheme = bench.construct(337, g);
        bench.host().clear_records();
    }
    static sim::Settings settings(const std::vector<Part>& parts, u32 populated)
    {
        sim::Settings s;
        s.set_number("sim.populated", populated);
        for (const Part& p : parts) {
            const std::string k = "QMP Partition " + std::to_string(p.n);
            s.set_number(k + " Start", p.start);
            s.set_number(k + " End", p.end);
            s.set_number(k + " Length", p.length);
            s.set_number(k + " Attribute", p.style);
        }
        return s;
    }
    // The bad blocks must be reported before BadBlocksReadNotify. Records are cleared first, so
    // events and failures checked afterwards come from this power-up and not from Initialize.
    bool power_up(const BadBlocks& bad)
    {
        bench.host().clear_records();
        SchemeBench::report(*scheme, bad);
        return scheme->BadBlocksReadNotify();
    }
    // Device block of logical block l in each of the four sockets, by socket index.
    std::array<u32, 4> at(u32 l) { return slottest::at(*scheme, l); }

    // Declared before scheme, so it is destroyed after it and the scheme never outlives its bench.
    SchemeBench bench;
    testsupport::SchemePtr<> scheme;
};
} // namespace

// No partition in use: every block would leave the program list and nothing be programmed, so
// Initialize refuses it before the list is touched.
TEST(MultiPartitionStyle, NoKeysRefused)
{
    // Without parts only "sim.populated" is set. Construction still succeeds; the refusal comes
    // from Initialize.
    Job job({});
    const sim::HostError e = host_error([&] { job.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "No partition is used: no \"QMP Partition N Start\" with a Length above 0.");
    EXPECT_TRUE(job.bench.host().list_calls().empty());
}

TEST(MultiPartitionStyle, StyleZeroInPlaceWithoutTheBadSocket)
{
    Job job({{1, 0, 99, 80, 0}});
    job.scheme->Initialize();
    EXPECT_EQ(job.bench.host().events(),
              (std::vector<std::string>{"Partition#0: start = 0x0, end = 0x63, length = 0x50 style = 0x0\n", kLegend,
                                        kMarkLine}));
    const auto& calls = job.bench.host().list_calls();
    // Twice the 2048 - 80 = 1968 blocks without data. Blocks 80 to 99 count among them although
    // they lie inside the partition: Length, not End, decides what stays in the program list.
    ASSERT_EQ(calls.size(), 2u * (2048u - 80u));
    EXPECT_EQ(calls[0], (sim::ListCall{1, 80, false}));
    EXPECT_EQ(job.scheme->BBMDisturbBlankCheck(), 1);

    EXPECT_FALSE(job.power_up(BadBlocks{{{}, {}, {5}, {}}}));
    // Translation alone does not show the bad block: socket index 2 still answers 5. It is
    // PageDataGet that leaves the socket out, with a null data pointer, and it must switch the
    // mode from gang to per socket because the sockets no longer share one page.
    EXPECT_EQ(job.at(5), (std::array<u32, 4>{5, 5, 5, 5}));
    ImageWindow window(*job.scheme, 8);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[4] = {};
    job.scheme->PageDataGet(5, 3, mode, data, window.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(data[0], window.page(5, 3));
    EXPECT_EQ(data[1], window.page(5, 3));
    EXPECT_EQ(data[2], nullptr);
    EXPECT_EQ(data[3], window.page(5, 3));
    EXPECT_EQ(skiptest::PagesWithoutData(*job.scheme, window, 4), std::vector<u32>{});
}

TEST(MultiPartitionStyle, StyleOneSkipsFromThePartitionStart)
{
    Job job({{1, 0, 99, 80, 1}});
    job.scheme->Initialize();
    EXPECT_EQ(job.scheme->BBMDisturbBlankCheck(), 0);
    EXPECT_FALSE(job.power_up(BadBlocks{{{}, {}, {5}, {}}}));
    EXPECT_EQ(job.at(5), (std::array<u32, 4>{5, 5, 6, 5}));

    // A second report replaces the first. 25 bad blocks from 10 on move 79 to 79 + 25 = 104; were
    // block 5 still counted, it would be 105. Block 104 lies behind End 99, yet the power-up logs
    // nothing and fails no socket here.
    EXPECT_FALSE(job.power_up(BadBlocks{{{}, {}, Blocks(10, 25), {}}}));
    EXPECT_EQ(job.at(79), (std::array<u32, 4>{79, 79, 104, 79}));
    EXPECT_TRUE(job.bench.host().events().empty());
    EXPECT_TRUE(job.bench.host().failures().empty());
    ImageWindow window(*job.scheme, 8);
    EXPECT_EQ(skiptest::PagesWithoutData(*job.scheme, window, 5), std::vector<u32>{});
}

TEST(MultiPartitionStyle, PastTheDeviceInUseOrNot)
{
    // Partition 2040 .. 2047, 8 blocks: socket index 3 bad at 2041 pushes 2047 past the end, a
    // number the algorithm leaves out of the block (or fails that socket for its data).
    for (const u32 populated : {0xFu, 0x7u}) {
        SCOPED_TRACE(populated);
        Job job({{1, 2040, 2047, 8, 1}}, populated);
        job.scheme->Initialize();
        job.power_up(BadBlocks{{{}, {}, {}, {2041}}});
        // The good blocks from 2040 on are 2040 and 2042 to 2047, seven for eight positions, so
        // the last one gets 2048, the device's block count. The number is handed out unclamped,
        // with either populated mask.
        EXPECT_EQ(job.at(2047), (std::array<u32, 4>{2047, 2047, 2047, 2048}));
    }
}

TEST(MultiPartitionStyle, OverlapsAttributesAndEnds)
{
    {
        // Partition 1 (style 0) and 2 (style 1) share 50 .. 59: the lower index wins.
        Job job({{1, 0, 59, 60, 0}, {2, 50, 99, 50, 1}, {3, 200, 209, 10, 7}});
        job.scheme->Initialize();
        EXPECT_EQ(job.bench.host().events()[2], "Partition#2: start = 0xC8, end = 0xD1, length = 0xA style = 0x7\n");
        job.power_up(BadBlocks{{{52}, {}, {}, {}}});
        // Block 55 lies in both partitions and follows partition 1's style 0, so bad block 52 does
        // not shift it.
        EXPECT_EQ(job.at(55), (std::array<u32, 4>{55, 55, 55, 55}));
        EXPECT_EQ(job.at(60), (std::array<u32, 4>{61, 60, 60, 60})) << "bad 52 counts from partition 2's start";
        // Style 7 passes Initialize and is logged like the others; the error comes only when a
        // block of that partition is translated.
        const sim::HostError e = host_error([&] { job.at(200); });
        EXPECT_EQ(e.code(), 40u);
        EXPECT_EQ(e.file(), kFile);
    }
    {
        // Attribute missing or -1: skip style; End past the device: error 553.
        sim::Settings s;
        // Set by hand because Job::settings writes an Attribute for each part, and this case needs
        // the key absent.
        s.set_number("QMP Partition 1 Start", 0);
        s.set_number("QMP Partition 1 End", 9);
        s.set_number("QMP Partition 1 Length", 10);
        s.set_number("QMP Partition 2 Start", 20);
        s.set_number("QMP Partition 2 End", 2049);
        s.set_number("QMP Partition 2 Length", 10);
        SchemeBench bench(s);
        auto scheme = bench.construct(337);
        bench.host().clear_records();
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
        // Partition 1 is logged before partition 2 is refused. The exception text names no
        // partition; the event line does, by its key number.
        EXPECT_EQ(bench.host().events(),
                  (std::vector<std::string>{"Partition#0: start = 0x0, end = 0x9, length = 0xA style = 0x1\n",
                                            "Partition 2 End 2049 lies past the device."}));
        // End = 2048 is accepted.
        bench.settings().set_number("QMP Partition 2 End", 2048);
        // The same scheme is initialized again after the throw, so it has to read the changed End
        // afresh. Id 379 differs here: it refuses an End of 2048.
        scheme->Initialize();
    }
}

TEST(MultiPartitionStyle, SixteenBitBusWarnsAndMapsAsOnEight)
{
    Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    Job job({{1, 0, 99, 80, 1}}, 0xF, g);
    job.scheme->Initialize();
    const auto& ev = job.bench.host().events();
    // The warning comes between the legend and the mark line, making four lines where the default
    // geometry gives three.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[2], "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                     "function under 16bit mode.\n");
    EXPECT_EQ(ev[3], kMarkLine);
    job.power_up(BadBlocks{{{}, {3}, {}, {}}});
    // Style 1 still skips: bad block 3 in socket index 1 moves that socket alone to 4.
    EXPECT_EQ(job.at(3), (std::array<u32, 4>{3, 4, 3, 3}));
}

TEST(MultiPartitionStyle, UnitLines)
{
    // The destructor line spells the class differently from kFile; the two texts are independent
    // and must not be aligned.
    skiptest::ExpectUnit({337, "Multiple Partition Style", kFile, "BBMgr_MultiPartitionStyle: dtor\nBadBlockMgr: dtor\n"},
                         {}, Job::settings({{1, 0, 9, 5, 1}}, 0xF));
}
