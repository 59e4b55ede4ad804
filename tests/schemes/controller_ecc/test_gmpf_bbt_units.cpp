// The units of the GMPF table schemes with controller parity: each id's display name, source
// file name and the class its factory makes.
#include <gtest/gtest.h>

#include <string>

#include "support/SchemeBench.h"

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
