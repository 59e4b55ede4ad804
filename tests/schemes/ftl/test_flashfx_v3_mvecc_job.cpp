// A whole job of FlashFX Pro 3.0 with Marvell ECC (id 142) through the job runner on four
// simulated devices of this build's geometry, with data in a few image blocks: erase, program and
// verify. Every page of every device is compared with a model worked out here.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "core/DeviceDefinition.h"
#include "ecc/yaffs_ecc.h"
#include "schemes/ftl/flashfx_bench.h"
#include "sim/Programmer.h"
#include "tools/job/Job.h"

using namespace flashfxtest;

namespace {
constexpr u32 kPages = 64, kMain = 2048, kPage = 2048 + 128, kImageBlocks = 8, kMapLogical = 2000;
constexpr u32 kBad = 0x7FFFFFFE, kMap = 0x7FFFFFFF;
using Page = std::vector<u8>;

Page ImagePage(u32 block, u32 page)
{
    Page p(kPage);
    for (u32 i = 0; i < kPage; ++i)
        p[i] = static_cast<u8>(i * 11 + page * 7 + block * 31);
    p[kMain] = p[kMain + 1] = 0xFF; // the bad-block mark bytes
    return p;
}

// One socket as the scheme should lay it out: its bad blocks, where map copy 0 goes, the
// replacements and the first map entries.
struct Socket {
    std::set<u32> bad;
    u32 map_lower;
    std::map<u32, u32> replacement;
    std::vector<u32> entries;
};

const Socket kSockets[4] = {
    {{5, 2047}, 2045, {{5, 2044}}, {kBad, kMap, kMap, 0x80000005}},
    {{1, 2040}, 2046, {{1, 2045}}, {kMap, kMap, 0x80000001}},
    {{}, 2046, {}, {kMap, kMap}},
    {{3, 2046}, 2044, {{3, 2043}}, {kBad, kBad, kMap, kMap, 0x80000003}},
};

// The sector code: the YAFFS code of the sector's two bit streams, byte pairs exchanged.
void PutSectorCodes(Page& p)
{
    for (u32 t = 0; t < 4; ++t) {
        std::array<unsigned short, 256> words{};
        std::memcpy(words.data(), p.data() + 512 * t, 512);
        u8 spare[16] = {};
        EccGen_UQB6B(words.data(), spare);
        for (u32 i = 0; i < 6; ++i)
            p[kMain + 40 + 6 * t + i] = spare[8 + (i ^ 1)];
    }
}

Page MapPage(const Socket& s, u32 copy)
{
    Page p = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xD0, 0x07, 0x00, 0x80, 0x11, 0x80, 0x00, 0x00,
              0xD0, 0x07, 0x00, 0x80, 0x11, 0x80, 0x00, 0x08, 0xFF, 0xFF, 0x30, 0x80, 0x30, 0x80, 0xFF, 0xFF};
    p[14] = p[15] = copy == 0 ? 0x00 : 0xFF;
    p.resize(kPage, 0xFF);
    for (std::size_t i = 0; i < s.entries.size(); ++i)
        store_le32(&p[32 + 4 * i], s.entries[i]);
    PutSectorCodes(p);
    return p;
}

using Pages = std::map<std::pair<u32, u32>, Page>;

Pages Expected(const Socket& s, const std::vector<u32>& mark_pages)
{
    Pages pages;
    for (u32 b : s.bad)
        for (u32 p : mark_pages) {
            Page marked(kPage, 0xFF);
            std::fill(marked.begin() + kMain, marked.end(), u8{0x00});
            pages[{b, p}] = marked;
        }
    for (u32 k = 0; k < kImageBlocks; ++k) {
        const u32 device_block = s.replacement.count(k) ? s.replacement.at(k) : k;
        for (u32 p = 0; p < kPages; ++p)
            pages[{device_block, p}] = ImagePage(k, p);
    }
    for (u32 copy = 0; copy < 2; ++copy)
        pages[{s.map_lower + copy, 0}] = MapPage(s, copy);
    return pages;
}

std::string Differences(const sim::SimNand& nand, const Pages& expected)
{
    for (const auto& [row, bytes] : nand.programmed()) {
        const u32 block = row / kPages, page = row % kPages;
        const auto it = expected.find({block, page});
        if (it == expected.end())
            return "block " + std::to_string(block) + " page " + std::to_string(page) + " is programmed";
        if (bytes != it->second)
            return "block " + std::to_string(block) + " page " + std::to_string(page) + " differs";
    }
    for (const auto& [at, bytes] : expected)
        if (!nand.programmed().count(at.first * kPages + at.second))
            return "block " + std::to_string(at.first) + " page " + std::to_string(at.second) + " is erased";
    return "";
}
} // namespace

TEST(FlashfxV3MveccJob, EightImageBlocks)
{
#if defined(__SANITIZE_ADDRESS__)
    // A job over 2002 blocks of four devices takes many minutes under the sanitizers; the
    // scheme's own code runs under them in its other tests.
    GTEST_SKIP() << "a whole job of 2002 blocks is run without the sanitizers";
#endif
    nandjob::JobInput input;
    input.settings.set_number("Bad block handling type", 142);
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::StateMachine);
    // The image reaches over the map blocks' logical blocks 2000 and 2001; past its first
    // blocks it is erased.
    std::vector<u8> image(std::size_t{kMapLogical + 2} * kPages * kPage, 0xFF);
    for (u32 b = 0; b < kImageBlocks; ++b)
        for (u32 p = 0; p < kPages; ++p) {
            const Page page = ImagePage(b, p);
            std::copy(page.begin(), page.end(), image.begin() + (std::size_t{b} * kPages + p) * kPage);
        }
    input.image = image;
    for (std::size_t s = 0; s < 4; ++s)
        input.sockets[s].bad_blocks.assign(kSockets[s].bad.begin(), kSockets[s].bad.end());
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());

    const std::vector<u32> marks = sim::bad_block_mark_pages(build_device());
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), Expected(kSockets[s], marks)), "")
            << "socket index " << s;
}
