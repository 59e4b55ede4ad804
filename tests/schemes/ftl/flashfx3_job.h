// Whole jobs of the FlashFX Pro 3.0 area schemes through the job runner (support/JobPages.h):
// the map pages of each socket and where its data blocks go.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/endian.h"
#include "support/JobPages.h"

namespace flashfxtest {

using testsupport::Differences;
using testsupport::ImagePage;
using testsupport::JobOf;
using testsupport::JobPage;
using testsupport::JobPages;
using testsupport::MarkedPages;

// One socket as a scheme should lay it out: its factory bad blocks, where data blocks go that
// do not stay in place, map copy 0's block and the first map entries.
struct JobSocket {
    std::set<u32> bad;
    std::map<u32, u32> moved; // logical -> device block
    u32 map_lower;
    std::vector<u32> entries;
};

// The map pages of a scheme: its 32 header bytes (those of copy 0) and what it adds to a
// built page (a spare-area code, for instance).
struct JobMapPages {
    std::vector<u8> header;
    std::function<void(JobPage&)> seal = [](JobPage&) {};

    JobPage page(const JobSocket& s, u32 copy) const
    {
        JobPage p = header;
        p[14] = p[15] = copy == 0 ? 0x00 : 0xFF;
        p.resize(testsupport::kJobPage, 0xFF);
        for (std::size_t i = 0; i < s.entries.size(); ++i)
            store_le32(&p[32 + 4 * i], s.entries[i]);
        seal(p);
        return p;
    }
};

// Runs a job of scheme `id` over `image_blocks` blocks with data in `data_blocks` and compares
// every socket's programmed pages with its marked bad blocks, the data blocks of `expected_data`
// in their places and page 0 of both map blocks.
inline void RunAndCompare(u32 id, u32 image_blocks, const std::vector<u32>& data_blocks,
                          const std::vector<u32>& expected_data, const std::array<JobSocket, 4>& sockets,
                          const JobMapPages& maps)
{
    std::array<std::set<u32>, 4> bad;
    for (std::size_t s = 0; s < 4; ++s)
        bad[s] = sockets[s].bad;
    nandjob::Job job(JobOf(id, image_blocks, data_blocks, bad));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());
    for (std::size_t s = 0; s < 4; ++s) {
        const JobSocket& socket = sockets[s];
        JobPages pages = MarkedPages(socket.bad);
        for (u32 k : expected_data) {
            const u32 device_block = socket.moved.count(k) ? socket.moved.at(k) : k;
            for (u32 p = 0; p < testsupport::kJobPages; ++p)
                pages[{device_block, p}] = ImagePage(k, p);
        }
        for (u32 copy = 0; copy < 2; ++copy)
            pages[{socket.map_lower + copy, 0}] = maps.page(socket, copy);
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), pages), "") << "socket index " << s;
    }
}

} // namespace flashfxtest
