// A whole job of id 308 through the job runner on four simulated devices of this build: erase,
// program and verify of an image of the whole device after the mark scan; every page of every
// device against a model worked out here: the partitions' data on their good blocks and page 0
// of the two highest good blocks holding the table pages (their parity by the codec's own
// check values, the chunk fields bit by bit).
#include <gtest/gtest.h>

#include "core/DeviceDefinition.h"
#include "ecc/JovuReedSolomon.h"
#include "tests/schemes/controller_ecc/gmpf_job.h"

using namespace gmpftest;

namespace {
const std::vector<Slot> kSlots = {{0, 99, 90}, {100, 1999, 1800}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 150}, {2047}, {5, 2045, 2047}}};

Page table_page(const std::set<u32>& bad, bool main)
{
    Page p(kJobPageBytes, 0xFF);
    for (u32 b : bad)
        p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    std::array<u8, 10> parity{};
    jovu::CalculateECC(parity, std::span<const u8>(p.data(), 512), 512);
    std::copy(parity.begin(), parity.end(), p.begin() + 512);
    const Page markers = main ? Page{0x01, 0x42, 0x62, 0x74, 0x30, 0xFF, 0xFF, 0xFF, 0x75,
                                     0xC9, 0xE0, 0x4D, 0xCA, 0xB4, 0xEB, 0x39, 0x17, 0x93}
                              : Page{0x01, 0x31, 0x74, 0x62, 0x42, 0xFF, 0xFF, 0xFF, 0x1A,
                                     0xBA, 0x08, 0x2F, 0xE9, 0x8E, 0x15, 0x84, 0x5E, 0xBD};
    std::copy(markers.begin(), markers.end(), p.begin() + 522);
    return p;
}

Rows model(const std::vector<u8>& image, const std::set<u32>& bad)
{
    Rows rows;
    for (const Slot& s : kSlots)
        for (u32 j = 0; j < s.length; ++j)
            put_block(rows, image, nth_good(s.start, j, bad), s.start + j);
    std::vector<u32> top;
    for (u32 b = 2047; top.size() < 2; --b)
        if (!bad.count(b))
            top.push_back(b);
    rows[top[0] * kJobPages] = table_page(bad, true);
    rows[top[1] * kJobPages] = table_page(bad, false);
    return rows;
}
} // namespace

TEST(JovuWholeJob, TablesOnTheTwoHighestGoodBlocks)
{
    const std::vector<u8> image = make_job_image();
    nandjob::JobInput in = gmpf_job_input(308, kSlots, image, kBad, true);
    in.settings.set_number("bad block detection", 0);
    nandjob::Job job(std::move(in));
    const nandjob::JobOutcome out = job.run();
    testsupport::ExpectPassed(out);
    for (std::size_t s = 0; s < 4; ++s)
        expect_device(job.programmer().nand(static_cast<int>(s)),
                      with_marks(model(image, kBad[s]), kBad[s], sim::bad_block_mark_pages(build_device())), s);
}
