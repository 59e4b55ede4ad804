// A whole job of "BCM Rererved Style" (id 193) on four simulated devices of 2048 blocks of two
// pages of 2048 + 128 bytes: Initialize, PowerUp, Erase, Program, Verify, a read of each socket
// and PowerDown. What each device must hold is worked out here from the image and the bad blocks:
// replacements from block 2047 down, the two table copies in the table area 1952-1983 with their
// table pages. A socket whose table-area image block with data has no device block (bad, or
// taken by a moved copy) fails at power-up and is left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/endian.h"
#include "schemes/reserved_area/bcm_bench.h"
#include "schemes/skip/whole_job.h"

using namespace jobtest;
using vuvtest::Rig;

namespace {
using BadSets = std::array<std::set<u32>, 4>;
constexpr u32 kBlocks = 2048, kMap1 = 1952, kMap2 = 1983, kProgBlocks = 1986;
const sim::TestDeviceShape kShape{kBlocks, 2, 2048, 128, 8, 8};

// Socket model: device block of each logical block (none: not written, not read) and the table.
struct SocketModel {
    std::map<u32, std::optional<u32>> moved;
    Page stream;
};

SocketModel Model(const std::set<u32>& bad)
{
    SocketModel m;
    u32 next = kBlocks - 1, used = 0;
    std::vector<std::pair<u32, u32>> pairs;
    for (const u32 b : bad) {
        if (b > kMap1) {
            if (b < kMap2)
                m.moved[b] = std::nullopt; // a bad table-area block
            continue;
        }
        while (bad.count(next)) {
            --next;
            ++used;
        }
        m.moved[b] = next;
        if (b < kMap1)
            pairs.emplace_back(b, next);
        --next;
        ++used;
    }
    u32 copy1 = kMap1;
    while (bad.count(copy1))
        ++copy1;
    u32 copy2 = kMap2;
    while (bad.count(copy2))
        --copy2;
    if (copy1 != kMap1)
        m.moved[copy1] = std::nullopt;
    if (copy2 != kMap2)
        m.moved[copy2] = std::nullopt;
    m.moved[kMap1] = copy1;
    m.moved[kMap2] = copy2;
    m.stream.assign(12 + 8 * bad.size(), 0x00);
    store_be32(m.stream.data(), 0x8192A5A7);
    store_be32(m.stream.data() + 4, used);
    store_be32(m.stream.data() + 8, next);
    for (std::size_t j = 0; j < pairs.size(); ++j) {
        store_be32(m.stream.data() + 12 + 8 * j, pairs[j].first);
        store_be32(m.stream.data() + 16 + 8 * j, pairs[j].second);
    }
    return m;
}
} // namespace

TEST(BcmWholeJob, ReplacementsTableCopiesAndWithheldBlocks)
{
    const BadSets bad = {{{5, 2047}, {1952, 1960}, {100, 1983, 2040}, {}}};
    EXPECT_EQ(*Model(bad[0]).moved.at(5), 2046u);
    EXPECT_EQ(*Model(bad[1]).moved.at(kMap1), 1953u);
    EXPECT_FALSE(Model(bad[1]).moved.at(1953).has_value());

    const Geometry g(kShape);
    Rig rig(job_config(193, kShape, bad));
    std::vector<u8> image = vuvtest::make_image(g, kProgBlocks, 193);
    // The scheme looks at the table area's image blocks at power-up.
    rig.host().set_image(image);
    const Results r = run_job(rig, g, image, kProgBlocks, true, 0xA5);
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    // Socket index 1: copy 1 moves to 1953, and 1960 is bad; index 2: copy 2 moves to 1982.
    const std::array<const char*, 4> lines = {
        nullptr, "Bad block table area 1952-1983: image block 1953 has no good block on DUT3 \n",
        "Bad block table area 1952-1983: image block 1982 has no good block on DUT2 \n", nullptr};
    for (std::size_t s = 0; s < 4; ++s) {
        const SocketModel m = Model(bad[s]);
        if (lines[s]) {
            EXPECT_NE(std::find(rig.host().events().begin(), rig.host().events().end(), lines[s]),
                      rig.host().events().end())
                << lines[s];
            EXPECT_EQ(erased_device(rig, g, bad[s]).differences(rig.nand(static_cast<int>(s))), "")
                << "socket index " << s;
            EXPECT_FALSE(r.read[s].has_value());
            continue;
        }
        const auto at = [&](u32 k) -> std::optional<u32> { return m.moved.count(k) ? m.moved.at(k) : k; };
        const Page table = bcmtest::MainAreaTablePage(m.stream, 2048, 2048 + 128, bcmtest::kGenerator13, 52);
        ExpectedDevice d = erased_device(rig, g, bad[s]);
        for (u32 k = 0; k < kBlocks - 64; ++k) { // the reserve is not programmed
            if (!at(k))
                continue;
            for (u32 p = 0; p < g.pages; ++p) {
                const bool table_page = p == 0 && (k == kMap1 || k == kMap2);
                d.program(*at(k), p, table_page ? table.data() : vuvtest::image_page(image, g, k, p).data());
            }
        }
        EXPECT_EQ(d.differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;
        ASSERT_TRUE(r.read[s].has_value());
        EXPECT_EQ(r.read_result[s], 0u);
        EXPECT_TRUE(*r.read[s] == expected_read(d, g, kProgBlocks, at, 0xA5)) << "read-back " << s;
    }
    EXPECT_EQ(rig.host().failures(),
              (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}, {AlgorithmTypes::READ, 0x4, 0, 1}}));
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
}
