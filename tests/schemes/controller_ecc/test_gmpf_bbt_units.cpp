// The units of the GMPF table schemes with controller parity: each id's display name and
// source file name; and what the schemes that write a table but never read one back (289, 291,
// 304, 318) share: no pre-programmed block, no table taken at power-up, and main table and
// mirror on the two highest good blocks of the table partition.
#include <gtest/gtest.h>

#include <string>

#include "tests/schemes/controller_ecc/gmpf_bench.h"

namespace {
struct Unit {
    u32 id;
    const char* name;
    const char* file;
};

const char* answer(BadBlockMgr::QueryFunc q, BadBlockMgr::BB_SUPPORT_QUERY_E selector)
{
    void* out = nullptr;
    EXPECT_TRUE(q(selector, &out));
    return static_cast<const char*>(out);
}
} // namespace

TEST(GmpfBbtUnits, NamesAndFiles)
{
    const Unit units[] = {
        {291, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_MPC8313_ECC_BBT"},
        {304, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_BCH24_45_ECC_BBT"},
        {318, "MPF DavinCi with Bbt", "..\\BBMgr_MPF_DaVinci_BBT"},
        {351, "Generic MPF NFC BBT ECC HLSWAP", "..\\BBMgr_GMPF_NFC_IMX35_BBT_HLSWAP"},
        {381, "Generic MPF NFC IMX25 BBT HW ECC", "..\\BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC"},
    };
    testsupport::SchemeBench bench;
    for (const Unit& u : units) {
        SCOPED_TRACE(u.id);
        BadBlockMgr::QueryFunc q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(u.id), &q));
        EXPECT_STREQ(answer(q, BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME), u.name);
        EXPECT_STREQ(answer(q, BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME), u.file);
        void* id = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &id));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(id), u.id);
    }
}

TEST(GmpfBbtUnits, TablesNeverReadBackAndTheTablePartition)
{
    gmpftest::Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    for (const u32 id : {289u, 291u, 304u, 318u}) {
        SCOPED_TRACE(id);
        const gmpftest::Geometry g = id == 291 ? small : gmpftest::Geometry{};
        {
            gmpftest::GmpfRig rig(id, {{0, 1999, 1000}, {2040, 2047, 2}}, {{"BBT Enabled", 0}}, g);
            rig.init();
            EXPECT_FALSE(rig.power_up({{{2047}, {2046}, {2046, 2047}, {}}}));
            EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2046, 2047, 2045, 2047}));
            EXPECT_EQ(rig.at(2046), (std::array<u32, 4>{2045, 2045, 2044, 2046}));
            EXPECT_TRUE(rig.bench.host().failures().empty());
            EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 0);
            gmpftest::ScanPages pages;
            std::vector<u8> info;
            int reads = 0;
            EXPECT_EQ(rig.scheme->BB_TableGetNumPages(), 0);
            EXPECT_FALSE(gmpftest::table_scan(*rig.scheme, g, pages, info, &reads));
            EXPECT_EQ(reads, 0);
        }
        // Two good blocks are not left in the partition: the socket fails for its shortage, and
        // with its bad count.
        gmpftest::GmpfRig rig(id, {{0, 1999, 1000}, {2045, 2047, 2}}, {{"BBT Enabled", 0}}, g);
        rig.init();
        EXPECT_FALSE(rig.power_up({{{}, {2046, 2047}, {}, {}}}));
        EXPECT_TRUE(rig.posted("Too many bad (2) blocks in partition 1 on DUT3"));
        EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1},
                                                                             {AlgorithmTypes::READ, 0x2, 2, 0x4444}}));
        EXPECT_EQ(rig.at(2047)[1], 2047u);
    }
}
