// Whole jobs of id 313 through the job runner on four simulated devices of this build: a
// forward partition at the device's start and a backward one at its end, erase, program and
// verify of an image of the whole device, every page of every device against a model worked
// out here (the table pages' codes bit by bit); then a second job on the devices the first
// left, their factory marks taken away, that takes each socket's bad blocks from its tables.
#include <gtest/gtest.h>

#include "core/DeviceDefinition.h"
#include "tests/schemes/bbt/pruv_model.h"
#include "tests/schemes/controller_ecc/gmpf_job.h"

using namespace gmpftest;

namespace {
const std::vector<Slot> kSlots = {{0, 99, 90}, {1900, 2047, 100}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 1950}, {2047}, {5, 2000, 2046, 2047}}};

// The k-th good block (from 0) at or below `top`.
u32 nth_good_down(u32 top, u32 k, const std::set<u32>& bad)
{
    for (u32 b = top;; --b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

Page table_page(const std::set<u32>& bad, bool main)
{
    Page p(kJobPageBytes, 0xFF);
    for (u32 b : bad)
        p[b / 4] &= static_cast<u8>(~(1u << (2 * (b % 4))));
    for (u32 j = 0; j < 4; ++j) {
        const auto g = pruvmodel::sector_group(p.data() + 512 * j, 0);
        for (u32 i = 0; i < 3; ++i)
            p[2048 + 16 * j + 2 + i] = static_cast<u8>(~g[i]);
    }
    const char* sig = main ? "Bbt0" : "1tbB";
    std::copy(sig, sig + 4, p.begin() + 2048 + 8);
    p[2048 + 12] = 0x07;
    return p;
}

Rows model(const std::vector<u8>& image, const std::set<u32>& bad)
{
    Rows rows;
    for (u32 j = 0; j < 90; ++j)
        put_block(rows, image, nth_good(0, j, bad), j);
    for (u32 j = 2; j < 100; ++j)
        put_block(rows, image, nth_good_down(2047, j, bad), 2047 - j);
    // Only page 0 of the two table blocks is written.
    rows[nth_good_down(2047, 0, bad) * kJobPages] = table_page(bad, true);
    rows[nth_good_down(2047, 1, bad) * kJobPages] = table_page(bad, false);
    return rows;
}

nandjob::JobInput job_input(const std::vector<u8>& image, bool factory_bad)
{
    nandjob::JobInput in = gmpf_job_input(313, kSlots, image, kBad, factory_bad);
    in.settings.set_number("Version Number", 0x107);
    for (u32 k = 1; k <= 16; ++k)
        in.settings.set_number("QMP Partition " + std::to_string(k) + " Attribute", k == 2 ? 0 : 0xFFFFFFFF);
    return in;
}
} // namespace

TEST(NewQbvWholeJob, TablesWrittenAndTakenByTheNextJob)
{
    const std::vector<u8> image = make_job_image();
    const auto logs = run_twice([&](bool factory_bad) { return job_input(image, factory_bad); },
                                [&](std::size_t s) { return model(image, kBad[s]); }, kBad,
                                sim::bad_block_mark_pages(build_device()));
    EXPECT_NE(logs[0].find("PreProgram (BB-table) Block # 2047 "), std::string::npos);
    EXPECT_NE(logs[0].find("PreProgram (BB-table) Block # 2046 "), std::string::npos);
}
