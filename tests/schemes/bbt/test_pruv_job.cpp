// Whole jobs of id 75 through the job runner on four simulated devices of this build: erase,
// program and verify of an image of the whole device; every page of every device against a
// model worked out here from the partitions and the bad blocks (the partitions' data, the two
// heads and the two table pages with their parity groups). A second job on the devices the
// first left, their factory marks taken away, reads each socket's bad blocks from its tables
// and leaves the same pages.
#include <gtest/gtest.h>

#include "core/DeviceDefinition.h"
#include "tests/schemes/bbt/pruv_model.h"
#include "tests/schemes/controller_ecc/gmpf_job.h"

using namespace gmpftest;

namespace {
constexpr u32 kVersion = 7, kEntries = 5;
const std::vector<Slot> kSlots = {{0, 99, 90}, {100, 199, 80}, {200, 299, 60}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 150}, {2047}, {5, 101, 2044, 2046}}};

Rows model(const std::vector<u8>& image, const std::set<u32>& bad)
{
    Rows rows;
    for (const Slot& p : kSlots)
        for (u32 j = 0; j < p.length; ++j)
            put_block(rows, image, nth_good(p.start, j, bad), p.start + j);
    // Heads A and B in the first three blocks of partitions 2 and 3.
    for (const u32 start : {100u, 200u}) {
        std::vector<u32> entries;
        for (u32 j = 0; j < kEntries; ++j)
            entries.push_back(nth_good(start, 3 + j, bad) - nth_good(start, 0, bad));
        const std::vector<u8> head = pruvmodel::head(kVersion, entries);
        for (u32 c = 0; c < 3; ++c)
            for (u32 p = 0; p < kJobPages; ++p)
                rows[nth_good(start, c, bad) * kJobPages + p] = pruvmodel::head_page(head, p);
    }
    // The tables on the two highest good blocks, the image's pages behind page 0.
    std::vector<u32> top;
    for (u32 b = 2047; top.size() < 2; --b)
        if (!bad.count(b))
            top.push_back(b);
    put_block(rows, image, top[0], 2047);
    put_block(rows, image, top[1], 2046);
    rows[top[0] * kJobPages] = pruvmodel::table_page(bad, true);
    rows[top[1] * kJobPages] = pruvmodel::table_page(bad, false);
    return rows;
}

nandjob::JobInput job_input(const std::vector<u8>& image, bool factory_bad)
{
    nandjob::JobInput in = gmpf_job_input(75, kSlots, image, kBad, factory_bad);
    in.settings.set_number("PRUV: SwVersion", kVersion);
    in.settings.set_number("PRUV: TotalBlocks", kEntries);
    in.settings.set_number("Debug Messages in Eventlog", 2);
    // The parity of sector 0 stands at spare byte 0, where the device keeps its mark: the job
    // does not ask the image's pages for an unmarked mark byte.
    in.settings.set_number("Check BB Marker In DataFile", 0);
    return in;
}
} // namespace

TEST(PruvWholeJob, TablesAndHeadsWrittenAndTablesTakenByTheNextJob)
{
    const std::vector<u8> image = make_job_image();
    const auto logs = run_twice([&](bool factory_bad) { return job_input(image, factory_bad); },
                                [&](std::size_t s) { return model(image, kBad[s]); }, kBad,
                                sim::bad_block_mark_pages(build_device()));
    EXPECT_EQ(logs[0].find("BB-Signature found"), std::string::npos);
    EXPECT_NE(logs[0].find("BBMgr_BBM_PRUV- PreProgram (BB-table) Block # 2047 "), std::string::npos);
    EXPECT_NE(logs[1].find("BB-Signature found in device: 4  block: 2047  index: 0"), std::string::npos);
    EXPECT_NE(logs[1].find("BB-Signature found in device: 2  block: 2046  index: 1"), std::string::npos);
    EXPECT_NE(logs[1].find("BB-Signature found in device: 1  block: 2047  index: 0"), std::string::npos);
}
