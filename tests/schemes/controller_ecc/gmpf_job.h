// What the whole jobs of the GMPF table schemes share: the image of the whole device, the
// job's input, its outcome checked, and every page of a device against a model.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sim/Programmer.h"
#include "support/JobPages.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"
#include "tools/job/Job.h"

namespace gmpftest {

inline constexpr u32 kJobBlocks = 2048;
inline constexpr u32 kJobPages = 64;
inline constexpr u32 kJobPageBytes = 2176;
inline constexpr u64 kJobBlockBytes = u64{kJobPages} * kJobPageBytes;
using Rows = std::map<u32, Page>; // block x pages + page -> bytes

inline Page image_page(const std::vector<u8>& image, u32 block, u32 page)
{
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(block * kJobBlockBytes + page * kJobPageBytes);
    return Page(at, at + kJobPageBytes);
}

// The image's block `logical` in the model's device block.
inline void put_block(Rows& rows, const std::vector<u8>& image, u32 device_block, u32 logical)
{
    for (u32 p = 0; p < kJobPages; ++p)
        rows[device_block * kJobPages + p] = image_page(image, logical, p);
}

// The k-th good block (from 0) at or after `first`.
inline u32 nth_good(u32 first, u32 k, const std::set<u32>& bad)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// An image of the whole device whose pages carry no bad-block mark.
inline std::vector<u8> make_job_image()
{
    std::vector<u8> image(kJobBlocks * kJobBlockBytes);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>((i * 131) ^ (i >> 9));
    for (std::size_t p = 0; p < image.size() / kJobPageBytes; ++p)
        image[p * kJobPageBytes + 2048] = 0xFF;
    return image;
}

// Erase, program and verify of the image with scheme `id` on these partitions, the table style
// with the mark scan where no device holds a table, and the factory bad blocks when asked.
inline nandjob::JobInput gmpf_job_input(u32 id, const std::vector<Slot>& slots, const std::vector<u8>& image,
                                        const std::array<std::set<u32>, 4>& bad, bool factory_bad)
{
    nandjob::JobInput in;
    in.settings.set_number("Bad block handling type", id);
    in.settings.set_number("bad block detection", 2);
    slottest::set_slots(in.settings, slots);
    in.image = image;
    if (factory_bad)
        for (std::size_t s = 0; s < 4; ++s)
            in.sockets[s].bad_blocks.assign(bad[s].begin(), bad[s].end());
    in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    return in;
}

// Every programmed page is in the model (or erased) and every page of the model is on the
// device.
inline void expect_device(const sim::SimNand& nand, const Rows& want, std::size_t s)
{
    for (const auto& [row, bytes] : nand.programmed())
        EXPECT_TRUE(want.count(row) || bytes == Page(kJobPageBytes, 0xFF)) << "socket " << s << " row " << row;
    for (const auto& [row, bytes] : want)
        EXPECT_TRUE(nand.page(row / kJobPages, row % kJobPages) == bytes)
            << "socket " << s << " block " << row / kJobPages << " page " << row % kJobPages;
}

// The model with the factory marks of the bad blocks (spare bytes 0 in the mark pages).
inline Rows with_marks(Rows want, const std::set<u32>& bad, const std::vector<u32>& mark_pages)
{
    for (u32 b : bad)
        for (u32 p : mark_pages) {
            Page marked(kJobPageBytes, 0xFF);
            std::fill(marked.begin() + 2048, marked.end(), u8{0x00});
            want[b * kJobPages + p] = marked;
        }
    return want;
}

// What a job left on a device outside its bad blocks: the next job's device without marks.
inline Rows left_on(const sim::SimNand& nand, const std::set<u32>& bad)
{
    Rows left;
    for (const auto& [row, bytes] : nand.programmed())
        if (!bad.count(row / kJobPages))
            left[row] = bytes;
    return left;
}

inline void load(sim::SimNand& nand, const Rows& rows)
{
    for (const auto& [row, bytes] : rows)
        nand.load_page(row / kJobPages, row % kJobPages, bytes);
}

// A job with the factory bad blocks `bad`, then a second one on the devices the first left,
// their marks taken away, so that only the tables can tell the bad blocks: after each, every
// device against model(s) (with the marks after the first), and after the second the bad
// blocks reported per socket against `bad`. Answers the two event logs.
template <class Input, class Model>
std::array<std::string, 2> run_twice(Input&& input, Model&& model, const std::array<std::set<u32>, 4>& bad,
                                     const std::vector<u32>& mark_pages)
{
    std::array<std::string, 2> logs;
    std::array<Rows, 4> left;
    {
        nandjob::Job job(input(true));
        const nandjob::JobOutcome out = job.run();
        testsupport::ExpectPassed(out);
        for (std::size_t s = 0; s < 4; ++s) {
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            expect_device(nand, with_marks(model(s), bad[s], mark_pages), s);
            left[s] = left_on(nand, bad[s]);
        }
        logs[0] = out.event_log;
    }
    nandjob::Job again(input(false));
    for (std::size_t s = 0; s < 4; ++s)
        load(again.programmer().nand(static_cast<int>(s)), left[s]);
    const nandjob::JobOutcome out = again.run();
    testsupport::ExpectPassed(out);
    for (std::size_t s = 0; s < 4; ++s) {
        expect_device(again.programmer().nand(static_cast<int>(s)), model(s), s);
        EXPECT_TRUE(out.sockets[s].bad_blocks.has_value());
        if (out.sockets[s].bad_blocks) {
            EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(bad[s].begin(), bad[s].end()));
        }
    }
    logs[1] = out.event_log;
    return logs;
}

} // namespace gmpftest
