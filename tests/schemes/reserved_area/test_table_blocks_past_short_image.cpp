// Whole jobs through the job runner on four devices of this build (2048 blocks of 64 pages of
// 2048 + 128 bytes, at most 40 bad blocks) with an image of 4 blocks, for the reserved-area
// schemes whose table blocks lie at the top of the logical range, past such an image: the
// ZoFFS map blocks (214) and the five Fennrick table blocks (174). The scheme selects them, so
// they are written as with an image that reaches them; every page is worked out here from the
// table layouts.
#include <gtest/gtest.h>

#include "support/JobPages.h"

using namespace testsupport;

namespace {
constexpr u32 kBlocks = 2048, kMaxBad = 40, kImageBlocks = 4;
using Bad = std::array<std::set<u32>, 4>;

// The r-th (from 1) block not in `bad`, from `from` in steps of `step`.
u32 NthGood(const std::set<u32>& bad, u32 from, int step, u32 r)
{
    for (u32 c = from;; c = static_cast<u32>(static_cast<int>(c) + step))
        if (!bad.count(c) && --r == 0)
            return c;
}

void RunAndCompare(u32 id, const Bad& bad, const std::function<JobPages(const std::set<u32>&)>& expected)
{
    nandjob::Job job(JobOf(id, kImageBlocks, {0, 1, 2, 3}, bad));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(DifferencesBlankAlike(job.programmer().nand(static_cast<int>(s)), expected(bad[s])), "")
            << "socket index " << s;
}

// The image's blocks 0 to 3 where a socket puts them.
void AddImageBlocks(JobPages& pages, const std::map<u32, u32>& moved)
{
    for (u32 k = 0; k < kImageBlocks; ++k)
        for (u32 p = 0; p < kJobPages; ++p)
            pages[{moved.count(k) ? moved.at(k) : k, p}] = ImagePage(k, p);
}

// 3-byte Hamming code of a 512-byte part on an 8-bit bus: X the exclusive or of the addresses
// (8 x byte + bit) of the bits set, X' its complement when their number is odd.
std::array<u8, 3> Hamming(const u8* part)
{
    u32 x = 0, n = 0;
    for (u32 i = 0; i < 512; ++i)
        for (u32 j = 0; j < 8; ++j)
            if ((part[i] >> j) & 1) {
                x ^= 8 * i + j;
                ++n;
            }
    const u32 xc = n % 2 ? x ^ 0xFFF : x;
    return {static_cast<u8>(xc), static_cast<u8>(x), static_cast<u8>(((x >> 8) << 4) | ((xc >> 8) & 0x0F))};
}
} // namespace

// 214: the reserve is blocks 2006 to 2047 (40 + 2); the map blocks are logical 2007 (flag 0)
// and 2006 (flag 1) on the second and first good reserve blocks; bad user blocks take good
// blocks from the top down. Page 0 of each map block holds the 512-byte map page.
TEST(TableBlocksPastShortImage, ZoffsMapBlocks)
{
    constexpr u32 kRsv = kBlocks - kMaxBad - 2;
    const Bad bad = {{{3, 2046}, {}, {2006, 2047}, {1, 2, 600, 2007, 2045}}};
    RunAndCompare(214, bad, [&](const std::set<u32>& b) {
        std::map<u32, u32> moved; // user block -> its replacement
        u32 r = 0;
        for (u32 x : b)
            if (x < kRsv)
                moved[x] = NthGood(b, kBlocks - 1, -1, ++r);
        const u32 map2 = NthGood(b, kRsv, 1, 1), map1 = NthGood(b, kRsv, 1, 2);
        JobPages pages = MarkedPages(b);
        AddImageBlocks(pages, moved);
        for (const auto& [map_block, flag] : {std::pair{map1, u8{0}}, std::pair{map2, u8{1}}}) {
            JobPage p(kJobPage, 0xFF);
            const u8 head[12] = {0x0E, 0xC7, 0xB3, 0x5D, flag, 0, 0, 0, 0, 0, 0, 0};
            std::copy(head, head + 12, p.begin());
            for (u32 k = 0; k < kMaxBad + 2; ++k) {
                const u32 block = kRsv + k;
                u8* slot = p.data() + 12 + 4 * k;
                slot[3] = 0;
                if (b.count(block))
                    slot[0] = 0xF9;
                else if (block == map1 || block == map2)
                    slot[0] = 0xFC;
                for (const auto& [from, to] : moved)
                    if (to == block)
                        for (int i = 0; i < 3; ++i)
                            slot[i] = static_cast<u8>(from >> (8 * i));
            }
            std::fill(p.begin() + 492, p.begin() + 508, u8{0});
            u32 sum = 0;
            for (std::size_t i = 0; i < 508; i += 4)
                sum += load_le32(&p[i]);
            store_le32(&p[508], sum);
            pages[{map_block, 0}] = p;
        }
        return pages;
    });
}

// 174: n = 2048 - 40 = 2008; logical 2003 to 2007 are NFI, BBT0, BBT1, BBM0 and BBM1 on the
// five highest good blocks; bad user blocks take the good blocks from 2003 up. The table is one
// page (two bits a block), the map three (a 16-bit entry a block); each table page carries the
// parity of its four 512-byte parts at spare bytes 40 to 51, page 0 besides a 0x00 at spare
// byte 1 and the block's marker in the last four bytes.
TEST(TableBlocksPastShortImage, FennrickTableBlocks)
{
    constexpr u32 kArea = kBlocks - kMaxBad - 5;
    const Bad bad = {{{}, {3, 2047}, {2, 2005, 2010}, {1, 9, 2003}}};
    RunAndCompare(174, bad, [&](const std::set<u32>& b) {
        std::map<u32, u32> moved;
        u32 r = 0;
        for (u32 x : b)
            if (x < kArea)
                moved[x] = NthGood(b, kArea, 1, ++r);
        JobPages pages = MarkedPages(b);
        AddImageBlocks(pages, moved);
        const auto seal = [](JobPage p, const char* marker) {
            for (u32 k = 0; k < 4; ++k) {
                const std::array<u8, 3> e = Hamming(p.data() + 512 * k);
                std::copy(e.begin(), e.end(), p.begin() + kJobMain + 40 + 3 * k);
            }
            if (marker) {
                p[kJobMain + 1] = 0x00;
                std::copy(marker, marker + 4, p.end() - 4);
            }
            return p;
        };
        JobPage bbt(kJobPage, 0xFF);
        for (u32 x : b)
            bbt[x / 4] = static_cast<u8>(bbt[x / 4] & ~(3u << (2 * (x % 4))));
        std::array<JobPage, 3> bbm;
        bbm.fill(JobPage(kJobPage, 0xFF));
        for (const auto& [from, to] : moved) {
            JobPage& page = bbm[2 * from / kJobMain];
            page[2 * from % kJobMain] = static_cast<u8>(to - kArea);
            page[2 * from % kJobMain + 1] = static_cast<u8>((to - kArea) >> 8);
        }
        const char* markers[] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
        for (u32 k = 0; k < 5; ++k) {
            const u32 block = NthGood(b, kBlocks - 1, -1, k + 1);
            for (u32 p = 0; p < kJobPages; ++p)
                pages[{block, p}] = JobPage(kJobPage, 0xFF);
            if (k < 3) {
                pages[{block, 0}] = seal(bbt, markers[k]);
            } else {
                for (u32 p = 0; p < 3; ++p)
                    pages[{block, p}] = seal(bbm[p], p == 0 ? markers[k] : nullptr);
            }
        }
        return pages;
    });
}
