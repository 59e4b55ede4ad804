// Schemes that behave in every operation as the plain skip scheme, id 1: ids 23 and 345, and
// the MLC and variant schemes without a rule of their own (ids 192 and 251).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/skip/skip_checks.h"
#include "support/SchemeBench.h"

using sim::FailRecord;
using skiptest::Blocks;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
constexpr auto READ = AlgorithmTypes::READ;
} // namespace

TEST(PlainSkipEquivalents, TranslateCountEvaluateAndHandPagesAsId1)
{
    const std::pair<u32, const char*> units[] = {
        {1, "..\\BBMgr_Skip"},
        {23, "..\\BBMgr_Corvith_Nav_Skip"},
        {345, "..\\BBMgr_Skip"},
        {192, "..\\BBMgr_Skip_Monahans_ECC"},
        {251, "..\\BBMgr_Skip"},
    };
    for (const auto& [id, file] : units) {
        const std::string what = "id " + std::to_string(id);
        Geometry g;
        g.blk_bad_max = 4;
        SchemeBench bench;
        auto scheme = bench.construct(id, g);
        scheme->Initialize();
        EXPECT_EQ(scheme->NumBlocksProgGet(), 2044u) << what;
        EXPECT_EQ(scheme->NumBlocksReadGet(), 2044u) << what;

        // Socket index 1: block 0 bad; index 2: one bad block more than allowed.
        SchemeBench::report(*scheme, BadBlocks{{{2, 3}, {0, 9}, Blocks(10, 5), {2047}}});
        skiptest::ExpectTranslations(*scheme,
                                     {{0, {0, 1, 0, 0}},
                                      {1, {1, 2, 1, 1}},
                                      {2, {4, 3, 2, 2}},
                                      {3, {5, 4, 3, 3}},
                                      {9, {11, 11, 9, 9}},
                                      {10, {12, 12, 15, 10}}},
                                     what);
        bench.host().clear_records();
        EXPECT_FALSE(scheme->BadBlocksReadNotify()) << what;
        EXPECT_EQ(bench.host().events(),
                  (std::vector<std::string>{"Block 0 is bad on Skt3", "To many bad blocks on Skt2, need:6 blocks"}))
            << what;
        EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{READ, 0x2, 0, 1}, {READ, 0x4, 0, 1}})) << what;

        // Every page gets the image's data, in gang mode.
        skiptest::ImageWindow window(*scheme, 1);
        EXPECT_EQ(skiptest::PagesWithoutData(*scheme, window, 0), std::vector<u32>{}) << what;

        // Logical block 2047 lands past the device end in every socket with a bad block.
        for (int s = 0; s < 4; ++s)
            skiptest::ExpectPastDevice(*scheme, 2047, s, what + " " + file);
    }
}

TEST(PlainSkipEquivalents, RegistrationAndDestructorTexts)
{
    skiptest::ExpectUnit({23, "Corvith Navigation Skip", "..\\BBMgr_Corvith_Nav_Skip",
                          "BBMgr_Corvith_Nav_Skip: dtor\nBadBlockMgr: dtor\n"});
    skiptest::ExpectUnit({345, "BBM Skip Endian SWap", "..\\BBMgr_Skip_EndianSWap",
                          "BBMgr_Skip_EndianSwap: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
}
