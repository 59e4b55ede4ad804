// A whole job of id 173 through the job runner on four simulated devices of this build: erase,
// program and verify of an image of the whole device whose last block carries the table page,
// then every page of every device checked against a model worked out here: the first
// partition skip-mapped, the table partition's data in place, and the pre-programmed table
// block with the socket's table bits, the signature and the Hamming codes (by the test's own
// parities) in page 0 and the image in its other pages. A second job on the devices the first
// one left, with the factory marks taken away, takes each socket's bad blocks from its table.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/DeviceDefinition.h"
#include "tests/schemes/controller_ecc/table_page_models.h"

using namespace gmpftest;

namespace {
constexpr u32 kPages = kJobPages;

// Partition 1: blocks 0 .. 15, 12 of data; the table partition 2040 .. 2047, every block of
// it data, its table block the device's last; a bad block there would leave the socket short of
// blocks.
const std::vector<Slot> kSlots = {{0, 15, 12}, {2040, 2047, 8}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 14}, {1000}, {0x5, 6, 2039}}};
const Page kSignature = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};

Rows model(const std::vector<u8>& image, const std::set<u32>& bad)
{
    Rows rows;
    for (u32 j = 0; j < 12; ++j)
        put_block(rows, image, nth_good(0, j, bad), j);
    for (u32 b = 2040; b <= 2047; ++b)
        put_block(rows, image, b, b);
    rows[2047 * kPages] = tablemodel::imx_ecc_page(image_page(image, 2047, 0), bad);
    return rows;
}

nandjob::JobInput job_input(const std::vector<u8>& image, bool factory_bad)
{
    nandjob::JobInput in = gmpf_job_input(173, kSlots, image, kBad, factory_bad);
    in.settings.set_number("Debug Messages in Eventlog", 2);
    return in;
}
} // namespace

TEST(GmpfImxEccWholeJob, TablePageFromTheImageWrittenAndTakenByTheNextJob)
{
    std::vector<u8> image = make_job_image();
    std::copy(kSignature.begin(), kSignature.end(), image.begin() + static_cast<std::ptrdiff_t>(2047 * kJobBlockBytes));
    const auto logs = run_twice([&](bool factory_bad) { return job_input(image, factory_bad); },
                                [&](std::size_t s) { return model(image, kBad[s]); }, kBad,
                                sim::bad_block_mark_pages(build_device()));
    EXPECT_NE(logs[0].find("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 2047 "), std::string::npos);
    for (std::size_t s = 0; s < 4; ++s) {
        const std::string found = "BB-Signature found in device: " + std::to_string(4 - s) + "  block: 2047  index: 3";
        EXPECT_NE(logs[1].find(found), std::string::npos) << found;
    }
}
