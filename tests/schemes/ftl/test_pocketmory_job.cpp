// A whole job of Samsung PocketMory (id 111) through the job runner on four simulated devices
// of this build's geometry, two banks of 1024 blocks: data in a few blocks of each bank's
// partitions and in a gap, factory bad blocks in the TOC, partition 3, partitions 4 and 7, the
// slots and the reserve; erase, program and verify. Every programmed page of every device is
// compared with a model worked out here: each socket's block moves written out by hand from
// the layout's rules, the context records counted from the bad blocks, their pages and codes
// by the bit-serial model.
#include <gtest/gtest.h>

#include "platform/endian.h"
#include "support/JobPages.h"
#include "tests/schemes/ftl/pocketmory_reference.h"
#include "tests/schemes/ftl/pocketmory_settings.h"

using namespace testsupport;
using namespace pocketmorytest;

namespace {
constexpr u32 kBank = 1024, kImageBlocks = kBank + 160;
constexpr u32 kS4 = 20, kS5 = 64, kS6 = 72, kS7 = 100;
// Bank-relative blocks with image data; 8 lies in the gap behind the TOC.
const std::vector<u32> kDataInBank = {1, 4, 8, 10, 11, 12, 13, 20, 25, 30, 64, 100, 150};

const std::array<std::set<u32>, 4> kBad = {{
    {},
    {4, 5, 12, 25, 150},
    {65, 69, 71, kBank + 4, kBank + 25, kBank + 73},
    {30, 1500, 2000},
}};

// Image block -> device block where it differs from the same block.
const std::array<std::map<u32, u32>, 4> kMoves = {{
    {{64, 65}, {kBank + 64, kBank + 65}},
    {{4, 6}, {12, 14}, {13, 15}, {25, 72}, {150, 73}, {64, 65}, {kBank + 64, kBank + 65}},
    {{64, 67}, {kBank + 64, kBank + 65}, {kBank + 4, kBank + 5}, {kBank + 25, kBank + 72}},
    {{30, 72}, {64, 65}, {kBank + 64, kBank + 65}},
}};

bool InProgramList(u32 image_block)
{
    const u32 x = image_block % kBank;
    const auto in = [x](u32 from, u32 to) { return x >= from && x <= to; };
    return !(in(5, 9) || in(14, 19) || in(40, 63) || in(65, 71) || in(1000, 1023)) || image_block == 0;
}

// The VFL context record of bank b from a socket's bad blocks (single mode, one record per
// bank), each field least significant byte first.
std::vector<u8> Record(const std::set<u32>& bad, u32 b)
{
    std::vector<u8> r(2012, 0x00);
    const auto is_bad = [&](u32 x) { return bad.count(b * kBank + x) != 0; };
    store_le32(&r[0], b);
    for (u32 i = 0; i < 65; ++i)
        store_le16(&r[4 + 2 * i], i < 10 ? static_cast<u16>(kS7 + i) : 0xFFFF);
    store_le32(&r[136], 0xFFFFFFFF);
    std::fill(r.begin() + 1752, r.begin() + 2008, u8{0xFF});
    u32 n = 0;
    std::vector<u16> entries(800, 0);
    for (u32 x = kS6; x < kS7; ++x)
        if (is_bad(x)) {
            ++n;
            entries[x - kS6] = 0xFFFF;
        }
    std::size_t next = 0;
    for (u32 x = kS4; x < kBank; ++x) {
        if (x == kS5)
            x = kS7; // partitions 4 and 7
        if (!is_bad(x))
            continue;
        ++n;
        while (entries[next] == 0xFFFF)
            ++next;
        entries[next++] = static_cast<u16>(x);
        r[1752 + x / 64] = static_cast<u8>(r[1752 + x / 64] & ~(0x80 >> (x / 8 % 8)));
    }
    for (u32 i = 0; i < 800; ++i)
        store_le16(&r[152 + 2 * i], entries[i]);
    u32 ring = 3;
    for (u32 k = 4; k-- > 0;) {
        // Slot k: blocks 2k and 2k + 1 of partition 5, the later one decides.
        const bool slot_bad = is_bad(kS5 + 2 * k + 1);
        n += is_bad(kS5 + 2 * k) + slot_bad;
        r[2008 + k] = slot_bad;
    }
    for (u32 k = 0; k < 4; ++k)
        if (r[2008 + k] == 0) {
            ring = (k + 3) % 4;
            break;
        }
    store_le32(&r[140], ring);
    store_le16(&r[144], static_cast<u16>(n));
    store_le16(&r[150], static_cast<u16>(n));
    return r;
}

JobPage ContextPage(const std::set<u32>& bad, u32 b)
{
    JobPage p(kJobPage, 0x00);
    const std::vector<u8> r = Record(bad, b);
    std::copy(r.begin(), r.end(), p.begin());
    const std::vector<u8> spare = RefSpare(p, kJobMain, kJobPage - kJobMain, true);
    std::copy(spare.begin(), spare.end(), p.begin() + kJobMain);
    return p;
}

JobPages Expected(std::size_t s)
{
    JobPages pages = MarkedPages(kBad[s]);
    const auto place = [&](u32 image_block) {
        const auto it = kMoves[s].find(image_block);
        return it == kMoves[s].end() ? image_block : it->second;
    };
    for (u32 b = 0; b < 2; ++b) {
        for (u32 x : kDataInBank) {
            const u32 image_block = b * kBank + x;
            if (!InProgramList(image_block))
                continue;
            for (u32 q = x == kS5 ? 1 : 0; q < kJobPages; ++q)
                pages[{place(image_block), q}] = ImagePage(image_block, q);
        }
        pages[{place(b * kBank + kS5), 0}] = ContextPage(kBad[s], b);
    }
    return pages;
}
} // namespace

TEST(PocketMoryJob, TwoBanksWithBadBlocks)
{
    // The model's records: socket index 2's bank 1 passes over its bad reserved block 73.
    EXPECT_EQ(load_le16(&Record(kBad[2], 1)[152]), 25u);
    EXPECT_EQ(load_le16(&Record(kBad[2], 1)[154]), 0xFFFFu);
    EXPECT_EQ(Record(kBad[2], 0)[140], 0u); // slot 1: flags 1 0 1 1

    std::vector<u32> data;
    for (u32 b = 0; b < 2; ++b)
        for (u32 x : kDataInBank)
            data.push_back(b * kBank + x);
    nandjob::JobInput input = JobOf(111, kImageBlocks, data, kBad);
    SetParts(input.settings, TwoBanks());
    RunAndCompare(std::move(input), Expected);
}
