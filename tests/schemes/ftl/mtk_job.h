// The whole-job rig of the MTK scheme tests: the build's device geometry, a model of where
// each socket's logical blocks go and what every page holds, and the comparison of every page
// of every socket after erase, program and verify through the job runner.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/DeviceDefinition.h"
#include "platform/endian.h"
#include "schemes/ftl/mtk_settings.h"
#include "sim/Programmer.h"
#include "tests/ecc/mtk_ecc_model.h"
#include "tools/job/Job.h"

namespace mtkjob {


inline constexpr u32 kMain = 2048, kSpare = 128, kPages = 64, kBlocks = 2048;
inline constexpr u32 kPageBytes = kMain + kSpare;
inline constexpr u64 kBlock = u64{kPages} * kPageBytes;
using Page = std::vector<u8>;
using BadSets = std::array<std::set<u32>, 4>;

// One socket's map: logical block -> device block; absent: not programmed.
using Places = std::map<u32, u32>;

// The k-th block (from 0) at or after `first` that is not in `bad`.
inline u32 nth_good(u32 first, u32 k, const std::set<u32>& bad)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// The file-system blocks of one socket: region by region behind each pattern block, the
// region of FS block l the one whose cumulative capacity its placement value has not reached.
struct FsModel {
    std::vector<u32> bad_in_region;
    Places places;
};
inline FsModel fs_model(u32 f, u32 regions, const std::vector<u32>& values, const std::set<u32>& bad)
{
    FsModel m;
    std::vector<std::vector<u32>> good(regions);
    for (u32 r = 0; r < regions; ++r) {
        u32 n = 0;
        for (u32 b = f + 256 * r; b < f + 256 * (r + 1); ++b) {
            if (bad.count(b))
                ++n;
            else
                good[r].push_back(b);
        }
        m.bad_in_region.push_back(n);
        m.places[f + static_cast<u32>(values.size()) + r] = good[r].front();
    }
    std::vector<u32> filled(regions, 0);
    for (u32 l = 0; l < values.size(); ++l) {
        u32 r = 0, cap = 0;
        while ((cap += 244 - m.bad_in_region[r]) <= values[l])
            ++r;
        m.places[f + l] = good[r].at(++filled[r]);
    }
    return m;
}

inline Page image_page(const std::vector<u8>& image, u32 block, u32 page)
{
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(block * kBlock + page * kPageBytes);
    return Page(at, at + kPageBytes);
}

inline u32 at(const Places& m, u32 logical)
{
    const auto it = m.find(logical);
    return it == m.end() ? 0xFFFFFFFF : it->second;
}

// Spare layout 1 of a large page: ECC of four sectors and the checksum, or of two sectors and
// the count.
inline void layout1(Page& p, bool pattern, u32 count)
{
    u8* spare = p.data() + kMain;
    for (u32 i = 0; i < (pattern ? 2u : 4u); ++i) {
        const auto e = mtkmodel::ecc512(p.data() + 512 * i);
        std::copy(e.begin(), e.end(), spare + (pattern ? 8 + 16 * i : 44 + 4 * i));
    }
    if (pattern) {
        store_le32(spare + 4, count);
        return;
    }
    u32 sum = 0;
    for (u32 w = 0; w + 1 < kSpare / 2; ++w)
        sum += load_le16(spare + 2 * w);
    store_le16(spare + kSpare - 2, static_cast<u16>(sum));
}

// Spare layout 2: the codes of both halves of each sector, and the spare code when flagged.
inline void layout2(Page& p, bool flag)
{
    for (u32 k = 0; k < (flag ? 2u : 4u); ++k) {
        u8* chunk = p.data() + kMain + 16 * k;
        const auto a = mtkmodel::ecc256(p.data() + 512 * k);
        const auto b = mtkmodel::ecc256(p.data() + 512 * k + 256);
        std::copy(a.begin(), a.end(), chunk + 8);
        std::copy(b.begin(), b.end(), chunk + 11);
        if (flag) {
            const auto c = mtkmodel::ecc8(chunk);
            std::copy(c.begin(), c.end(), chunk + 14);
        }
    }
}

struct JobModel {
    std::array<Places, 4> places;
    // The page socket s receives at (logical block, page).
    std::function<Page(int s, u32 block, u32 page)> page;
};

inline void run_and_compare(nandjob::JobInput spec, const BadSets& bad, const JobModel& model)
{
    for (std::size_t s = 0; s < 4; ++s)
        spec.sockets[s].bad_blocks.assign(bad[s].begin(), bad[s].end());
    spec.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    nandjob::Job job(spec);
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;

    // Every page of every socket: the programmed ones as the model says, the factory-bad blocks
    // with their marks, everything else erased.
    const std::vector<u32> marks = sim::bad_block_mark_pages(build_device());
    for (std::size_t s = 0; s < 4; ++s) {
        std::map<u32, u32> logical_of;
        for (const auto& [logical, physical] : model.places[s])
            logical_of[physical] = logical;
        const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
        std::string first_difference;
        for (u32 b = 0; b < kBlocks && first_difference.empty(); ++b)
            for (u32 p = 0; p < kPages && first_difference.empty(); ++p) {
                const auto it = logical_of.find(b);
                if (it == logical_of.end() && !bad[s].count(b)) {
                    if (!nand.erased(b, p))
                        first_difference = "block " + std::to_string(b) + " page " + std::to_string(p) + " not erased";
                    continue;
                }
                Page want(kPageBytes, 0xFF);
                if (it != logical_of.end())
                    want = model.page(static_cast<int>(s), it->second, p);
                else if (std::find(marks.begin(), marks.end(), p) != marks.end())
                    std::fill(want.begin() + kMain, want.end(), u8{0x00});
                const Page held = nand.page(b, p);
                const auto [h, w] = std::mismatch(held.begin(), held.end(), want.begin());
                if (h != held.end())
                    first_difference = "block " + std::to_string(b) + " page " + std::to_string(p) + " byte " +
                                       std::to_string(h - held.begin()) + ": " + std::to_string(*h) + ", expected " +
                                       std::to_string(*w);
            }
        EXPECT_EQ(first_difference, "") << "socket index " << s;
    }
}


} // namespace mtkjob
