// A whole GBBM job through the job runner on four simulated devices of this build: erase,
// program, verify and read; then every device page and every read-back checked against a model.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/job/Job.h"

namespace gbbmtest {

namespace job {
using Bytes = std::vector<u8>;
inline constexpr u32 kPages = 64;
inline constexpr u32 kMain = 2048;
inline constexpr u32 kPageBytes = 2176;
inline constexpr u64 kBlockBytes = u64{kPages} * kPageBytes;

inline Bytes image_page(const Bytes& image, u32 block, u32 page)
{
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(block * kBlockBytes + page * kPageBytes);
    return Bytes(at, at + kPageBytes);
}

// An image of `blocks` blocks whose pages carry no bad-block mark.
inline Bytes make_image(u32 blocks, u32 salt)
{
    Bytes image(static_cast<std::size_t>(blocks * kBlockBytes));
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>((i * salt) ^ (i >> 8));
    for (std::size_t p = 0; p < image.size() / kPageBytes; ++p)
        image[p * kPageBytes + kMain] = 0xFF;
    return image;
}

// The rows of image blocks [0, logical) at their device blocks.
template <class Place>
std::map<u32, Bytes> image_rows(const Bytes& image, u32 logical, Place place)
{
    std::map<u32, Bytes> rows;
    for (u32 k = 0; k < logical; ++k)
        for (u32 p = 0; p < kPages; ++p)
            rows[place(k) * kPages + p] = image_page(image, k, p);
    return rows;
}

// The large-page spare group of every built page.
inline Bytes spare_group()
{
    Bytes g(16, 0xFF);
    g[5] = 0xFE;
    return g;
}

// Page 0 of a control block: the image page with the control page in sectors 0 and 1 and the
// spare group in groups 0 and 1.
inline Bytes control_over(Bytes page, const std::string& signature, u32 number)
{
    for (u32 at : {0u, 512u}) {
        std::copy(signature.begin(), signature.end(), page.begin() + at);
        page[at + 8] = 1;
        page[at + 9] = 0;
        page[at + 10] = static_cast<u8>(number);
        page[at + 11] = static_cast<u8>(number >> 8);
        std::fill(page.begin() + at + 12, page.begin() + at + 20, u8{0});
        std::fill(page.begin() + at + 20, page.begin() + at + 512, u8{0xFF});
    }
    const Bytes g = spare_group();
    std::copy(g.begin(), g.end(), page.begin() + kMain);
    std::copy(g.begin(), g.end(), page.begin() + kMain + 16);
    return page;
}

// Page 1 of a control block: the map twice, two blank sectors with its header, its spare group
// four times, 0xFF after.
inline Bytes map_page(const std::vector<std::pair<u32, u32>>& entries)
{
    Bytes page(kPageBytes, 0xFF);
    const u8 header[] = {0xFE, 0xFC, 0x01, 0x00};
    for (u32 sector = 0; sector < 4; ++sector)
        std::copy(std::begin(header), std::end(header), page.begin() + sector * 512);
    for (u32 sector = 0; sector < 2; ++sector)
        for (std::size_t e = 0; e < entries.size(); ++e) {
            u8* at = page.data() + sector * 512 + 4 + e * 4;
            at[0] = static_cast<u8>(entries[e].first);
            at[1] = static_cast<u8>(entries[e].first >> 8);
            at[2] = static_cast<u8>(entries[e].second);
            at[3] = static_cast<u8>(entries[e].second >> 8);
        }
    const Bytes g = spare_group();
    for (u32 i = 0; i < 4; ++i)
        std::copy(g.begin(), g.end(), page.begin() + kMain + i * 16);
    return page;
}

struct Expectation {
    std::array<std::set<u32>, 4> bad;
    // The pages socket s should hold besides the bad-block marks, by row (block x pages + page).
    std::function<std::map<u32, Bytes>(int s)> pages;
    // The device block of logical block k in socket s.
    std::function<u32(int s, u32 k)> place;
    u32 read_blocks; // logical blocks the read covers
    // Looks further at socket s's read-back, when given.
    std::function<void(int s, const Bytes& read_back)> read_back = {};
};

// Runs the job and checks every socket: each programmed page is in the model or erased, each
// page of the model (bad-block marks added here) is on the device, and the read-back holds each
// logical block's device pages at the block's image place.
inline void run_and_check(sim::Settings settings, const Bytes& image, const Expectation& want)
{
    nandjob::JobInput spec;
    spec.settings = std::move(settings);
    spec.image = image;
    for (std::size_t s = 0; s < 4; ++s)
        spec.sockets[s].bad_blocks.assign(want.bad[s].begin(), want.bad[s].end());
    spec.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify,
                       nandjob::Operation::Read};

    nandjob::Job job(spec);
    std::array<Bytes, 4> read_back;
    for (Bytes& r : read_back)
        r.assign(image.size(), 0xA5);
    nandjob::Job::ReadBack sink;
    sink.data = [&](int s, u64 offset, std::span<const u8> data) {
        Bytes& r = read_back[static_cast<std::size_t>(s)];
        if (r.size() < offset + data.size())
            r.resize(static_cast<std::size_t>(offset + data.size()), 0xA5);
        std::copy(data.begin(), data.end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    const nandjob::JobOutcome out = job.run(sink);
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 0) << out.event_log;
    for (const nandjob::OperationResult& r : out.results)
        EXPECT_EQ(r.code.value_or(0), 0u) << r.operation;

    const std::vector<u32> marks = sim::bad_block_mark_pages(build_device());
    for (int s = 0; s < 4; ++s) {
        std::map<u32, Bytes> rows = want.pages(s);
        for (u32 b : want.bad[static_cast<std::size_t>(s)])
            for (u32 p : marks) {
                Bytes marked(kPageBytes, 0xFF);
                std::fill(marked.begin() + kMain, marked.end(), u8{0x00});
                rows[b * kPages + p] = marked;
            }
        const sim::SimNand& nand = job.programmer().nand(s);
        for (const auto& [row, bytes] : nand.programmed())
            EXPECT_TRUE(rows.count(row) || bytes == Bytes(kPageBytes, 0xFF)) << "socket " << s << " row " << row;
        for (const auto& [row, bytes] : rows)
            EXPECT_TRUE(nand.page(row / kPages, row % kPages) == bytes)
                << "socket " << s << " block " << row / kPages << " page " << row % kPages;
        for (u32 k = 0; k < want.read_blocks; ++k)
            for (u32 p = 0; p < kPages; ++p) {
                const Bytes got = image_page(read_back[static_cast<std::size_t>(s)], k, p);
                EXPECT_TRUE(got == nand.page(want.place(s, k), p))
                    << "socket " << s << " read-back block " << k << " page " << p;
            }
        if (want.read_back)
            want.read_back(s, read_back[static_cast<std::size_t>(s)]);
    }
}
} // namespace job

} // namespace gbbmtest
