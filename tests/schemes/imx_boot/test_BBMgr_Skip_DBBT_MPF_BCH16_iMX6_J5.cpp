// Scheme 374: its settings and build line, the program list trimmed to the partitions' data
// before the chip-ID block joins it, the maps by DBBT creation, each socket's DBBT pages with
// their BCH-16 parity byte for byte, the page sizes the layout needs, the refused settings, and
// the host memory it returns.
#include <gtest/gtest.h>

#include <cstring>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5.h"
#include "schemes/imx_boot/imx_rig.h"
#include "tests/schemes/imx_boot/bch16_j5_model.h"

using namespace imxtest;
using imxmodel::Page;
using testsupport::BadBlocks;
using testsupport::host_error;
using J5B16 = BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5;

namespace {

const std::vector<Slot> kThree = {{0, 99, 90}, {100, 199, 90}, {200, 299, 95}};
constexpr std::size_t kTemplateAt = std::size_t{8} * 64 * kPageBytes;

Page of(const HostBuffer<u8>& b) { return Page(b.get(), b.get() + b.size()); }

// The image's DBBT page, with bytes from 2112 on set apart from the erased value.
std::vector<u8> marked_image()
{
    std::vector<u8> image = j5_image();
    for (std::size_t i = 2112; i < kPageBytes; ++i)
        image[kTemplateAt + i] = static_cast<u8>(i);
    return image;
}
Page template_of(const std::vector<u8>& image)
{
    return Page(image.begin() + static_cast<long>(kTemplateAt), image.begin() + static_cast<long>(kTemplateAt + kPageBytes));
}

struct CreatingRig : Rig<J5B16> {
    explicit CreatingRig(const std::vector<Slot>& slots, std::vector<u8> image = marked_image(),
                         const testsupport::Geometry& g = {})
        : Rig<J5B16>(slots, std::move(image), g)
    {
        bench.settings().set_number("iMX DBBT Create?", 1);
        bench.settings().set_number("Debug Messages in Eventlog", 0);
    }
};

} // namespace

TEST(ImxBch16J5Settings, DefaultsAndBuildLine)
{
    Rig<J5B16> rig(kThree);
    rig.scheme->Initialize();
    const J5B16& s = *rig.scheme;
    EXPECT_EQ(rig.host().events(),
              std::vector<std::string>{"BBMgr_IMX28_BBT built\ton May 27 2021 09:38:43 - FW Blk:16 FCB:8\tDBBT:8\t0 0 "
                                       "4096 dbg:1"});
    const std::vector<std::string> first_keys(rig.host().keys_asked().begin(), rig.host().keys_asked().begin() + 3);
    EXPECT_EQ(first_keys, (std::vector<std::string>{"Debug Messages in Eventlog", "iMX FW Starting Block #",
                                                    "iMX DBBT Create?"}));
    EXPECT_EQ(s.m_FW_start_blk, 16u);
    EXPECT_EQ(s.m_FCB_copies, 8u);
    EXPECT_EQ(s.m_DBBT_create, 0u);
    EXPECT_EQ(s.m_ETFS_Erased_Block_Start, kNone);
    EXPECT_EQ(s.m_ETFS_scan, kNone);
    EXPECT_EQ(s.m_num_partitions, 3u);
    EXPECT_EQ(s.m_last_part_start, 200u);
    std::vector<u8> pattern(kPageBytes, 0xFF);
    std::memcpy(pattern.data() + 8, "iwlufmbp", 8);
    EXPECT_EQ(std::vector<u8>(s.m_ETFS_erased_page.span().begin(), s.m_ETFS_erased_page.span().end()), pattern);
    EXPECT_EQ(rig.scheme->NumBlocksProgGet(), kDev);
    EXPECT_EQ(rig.scheme->BB_TableGetNumPages(), 0); // no DBBT written, none read back
    EXPECT_EQ(rig.scheme->BB_QueryStyle(), 2);
}

// Partitions 1 to 3 in use: the tail after partition 3's data goes once, in the pass of index
// 3; the gaps below partitions 3 and 2; 16 commits, then the chip-ID block (in the trimmed
// tail) and the 17th.
TEST(ImxBch16J5Lists, TrimmedThenChipIdBlock)
{
    Rig<J5B16> rig(kThree);
    rig.bench.settings().set_number("ChipID-Programming", 1);
    rig.bench.settings().set_number("ChipID-Sector", 2000);
    rig.scheme->Initialize();
    std::vector<sim::ListCall> want = passes(12, {{2047, 295}, {199, 190}, {99, 90}, kNothing});
    want.push_back({1, 2000, true});
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.host().list_calls(), want);
    EXPECT_EQ(rig.host().commits(), 17);
    EXPECT_EQ(rig.host().events().back(), "iMX28\t- Enabled CHIP_ID Block: 2000");
    EXPECT_EQ(rig.scheme->NumBlocksProgGet(), kDev);
    EXPECT_EQ(rig.scheme->NumBlocksReadGet(), kDev);
    const sim::HostError e = host_error([&] { rig.at(kDev); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "Wrong Block # Passed\tIn");
}

// No partition in use: nothing trimmed, identity maps.
TEST(ImxBch16J5Lists, NoPartitionInUse)
{
    Rig<J5B16> rig({});
    rig.scheme->Initialize();
    EXPECT_EQ(rig.scheme->m_num_partitions, 0u);
    EXPECT_EQ(rig.host().list_calls(), std::vector<sim::ListCall>(17, sim::kCommit));
    ASSERT_FALSE(rig.power_up({{{}, {300}, {}, {}}}));
    EXPECT_EQ(rig.map(1, 300), 300u);
    EXPECT_EQ(rig.map(1, 301), 301u);
}

// Partition index 0 keeps its blocks in place; index 1 also while the scheme writes a DBBT; the
// others skip, the last one running past the device into the no-block value.
TEST(ImxBch16J5Map, KeptPartitionsByCreation)
{
    const BadBlocks bad = {{{250, 2040}, {150}, {5}, {}}};
    const std::vector<Slot> slots = {{0, 99, 90}, {100, 199, 90}, {200, 299, 95}, {2000, 2047, 48}};
    for (const u32 create : {0u, 1u}) {
        SCOPED_TRACE(create);
        Rig<J5B16> rig(slots, j5_image());
        rig.bench.settings().set_number("iMX DBBT Create?", create);
        rig.bench.settings().set_number("Debug Messages in Eventlog", 0);
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up(bad));
        EXPECT_TRUE(rig.host().failures().empty());
        EXPECT_EQ(rig.map(2, 5), 5u);
        EXPECT_EQ(rig.map(1, 150), create ? 150u : 151u);
        EXPECT_EQ(rig.map(0, 249), 249u);
        EXPECT_EQ(rig.map(0, 250), 251u);
        EXPECT_EQ(rig.map(0, 2046), 2047u);
        EXPECT_EQ(rig.map(0, 2047), kNone);
    }
}

// The pages of every socket against the model; the parity of each chunk at its place against the
// code computed here from the chunk, six 0xFF bytes after the last, the page's last six bytes
// as the template has them.
TEST(ImxBch16J5Pages, ByteForByte)
{
    const std::vector<u8> image = marked_image();
    const Page tmpl = template_of(image);
    const BadBlocks bad = {{{}, {5, 9, 100, 700}, {2047}, {12, 13, 14}}};
    CreatingRig rig(kThree, image);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up(bad));
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::vector<u32> listed(bad[s].begin(), bad[s].end());
        const Page dbbt = of(rig.scheme->m_DBBT_page[s]), list = of(rig.scheme->m_DBBT_BB_page[s]);
        EXPECT_EQ(dbbt, imxmodel::j5_bch16_dbbt_page(tmpl, static_cast<u32>(listed.size()), 2048));
        EXPECT_EQ(list, imxmodel::j5_bch16_list_page(listed, kPageBytes));
    }
    const Page dbbt = of(rig.scheme->m_DBBT_page[1]);
    EXPECT_EQ(imxmodel::Page(dbbt.begin() + 28, dbbt.begin() + 32), (Page{1, 0, 0, 0}));
    const std::pair<std::size_t, std::size_t> chunks[] = {{0, 524}, {550, 1062}, {1088, 1600}, {1626, 2138}};
    for (const auto& [from, parity_at] : chunks) {
        Page data(from == 0 ? 6 : 0, 0);
        for (std::size_t i = from; i < parity_at; ++i)
            data.push_back(dbbt[i]);
        EXPECT_EQ(Page(dbbt.begin() + static_cast<long>(parity_at), dbbt.begin() + static_cast<long>(parity_at + 26)),
                  imxmodel::bch16_parity(data))
            << parity_at;
    }
    EXPECT_EQ(Page(dbbt.begin() + 2164, dbbt.begin() + 2170), Page(6, 0xFF));
    EXPECT_EQ(Page(dbbt.begin() + 2170, dbbt.end()), Page(tmpl.begin() + 2170, tmpl.end()));
    // No bad block: no list page announced, an erased list page.
    EXPECT_EQ(of(rig.scheme->m_DBBT_BB_page[0]), Page(kPageBytes, 0xFF));
    EXPECT_EQ(of(rig.scheme->m_DBBT_page[0])[28], 0);
}

// "iMX DBBT last partition included in DBBT" 1: only the bad blocks up to partition 1's End.
TEST(ImxBch16J5Pages, ListBoundByTheLastIncludedPartition)
{
    const std::vector<u8> image = marked_image();
    CreatingRig rig(kThree, image);
    rig.bench.settings().set_number("iMX DBBT last partition included in DBBT", 1);
    rig.scheme->Initialize();
    EXPECT_EQ(rig.scheme->m_DBBT_last_blk, 99u);
    ASSERT_FALSE(rig.power_up({{{50, 200}, {}, {}, {}}}));
    EXPECT_EQ(of(rig.scheme->m_DBBT_BB_page[0]), imxmodel::j5_bch16_list_page({50}, kPageBytes));
    EXPECT_EQ(of(rig.scheme->m_DBBT_page[0]), imxmodel::j5_bch16_dbbt_page(template_of(image), 1, 2048));
}

// A 16-bit bus: the byte pairs exchanged after the parity.
TEST(ImxBch16J5Pages, SixteenBitBus)
{
    testsupport::Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    const std::vector<u8> image = marked_image();
    CreatingRig rig(kThree, image, g);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up({{{}, {7, 100}, {}, {}}}));
    EXPECT_EQ(of(rig.scheme->m_DBBT_page[1]), imxmodel::swapped(imxmodel::j5_bch16_dbbt_page(template_of(image), 2, 2048)));
    EXPECT_EQ(of(rig.scheme->m_DBBT_BB_page[1]), imxmodel::swapped(imxmodel::j5_bch16_list_page({7, 100}, kPageBytes)));
}

// Pages shorter than 550 + 538 (C - 1) + 6 bytes are refused while the scheme writes a DBBT.
TEST(ImxBch16J5Pages, PageTooShortForTheLayout)
{
    testsupport::Geometry small;
    small.page_size = 2048;
    small.spare_words = 64; // 2112 bytes: 2170 needed
    {
        CreatingRig refused(kThree, j5_image(), small);
        const sim::HostError e = host_error([&] { refused.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "DBBT page layout does not fit page size.");
        EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5");
    }
    Rig<J5B16> accepted(kThree, j5_image(), small);
    accepted.scheme->Initialize();
}

// The parity's page copy: refused by the host, error 553 with the page untouched.
TEST(ImxBch16J5Pages, ParityCopyRefused)
{
    CreatingRig rig(kThree);
    rig.scheme->Initialize();
    const std::size_t before = rig.host().live_allocations();
    Page page(kPageBytes, 0x3C);
    u8 parity[26] = {};
    rig.bench.settings().set_number("sim.alloc_fail_at", rig.host().alloc_count() + 1);
    const sim::HostError e = host_error([&] { rig.scheme->BCH16_ECC26_Page(page.data(), parity); });
    EXPECT_EQ(e.message(), "Malloc\tis not successful.");
    EXPECT_EQ(page, Page(kPageBytes, 0x3C));
    EXPECT_EQ(rig.host().live_allocations(), before);
    rig.bench.settings().set_number("sim.alloc_fail_at", 0);
    rig.scheme->BCH16_ECC26_Page(page.data(), parity);
    EXPECT_EQ(page, imxmodel::bch16_j5_page(Page(kPageBytes, 0x3C)));
    EXPECT_EQ(Page(parity, parity + 26), Page(page.begin() + 2138, page.begin() + 2164)); // the last chunk's
    EXPECT_EQ(rig.host().live_allocations(), before);
}

// Settings that name no partition or no descriptor entry are refused.
TEST(ImxBch16J5Settings, OutOfRangeSettingsRefused)
{
    struct Case {
        const char* key;
        u32 value;
        const char* message;
    };
    for (const Case& c : {Case{"iMX DBBT last partition included in DBBT", 17,
                               "iMX DBBT last partition included in DBBT exceeds 16."},
                          Case{"Bad Block\tMarker Offset", 63, "Bad Block\tMarker Offset exceeds 62."}}) {
        SCOPED_TRACE(c.key);
        Rig<J5B16> rig(kThree);
        rig.bench.settings().set_number("Special BB Mark Valid", 1);
        rig.bench.settings().set_number(c.key, c.value);
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST(ImxBch16J5Lifecycle, MemoryAndDestructor)
{
    expect_memory_returned<J5B16>(kThree, initialize_allocations<J5B16>(kThree),
                                  [](sim::Settings& job) { job.set_bytes("SIGNATURE", signature(0x12)); });
}
