// Generated whole jobs for every id that runs on this device (generator.h): one suite a family,
// so that they run side by side, each printing at its end the share of its draws refused at
// Initialize. The seed, the number of draws and the ids come from the environment
// (CATALOGUE_SEED, CATALOGUE_DRAWS, CATALOGUE_BAD_DRAWS, CATALOGUE_REPROGRAM_DRAWS,
// CATALOGUE_IDS).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "catalogue/catalogue_job.h"
#include "catalogue/generator.h"

using catalogue::Record;

namespace {

// What the draws of each family came to, printed once the suites have run.
struct FamilyShare {
    unsigned ids = 0, draws = 0, attempts = 0, refused = 0, refused_draws = 0, jobs = 0, reprogrammed = 0;
};

std::map<std::string, FamilyShare>& family_shares()
{
    static std::map<std::string, FamilyShare> shares;
    return shares;
}

class PrintFamilyShares : public ::testing::Environment {
public:
    void TearDown() override
    {
        for (const auto& [family, f] : family_shares())
            std::printf("%s: %u ids, %u draws (%u drawn, %u refused at Initialize: %.0f %%; %u draws refused every "
                        "time), %u jobs, %u re-programming\n",
                        family.c_str(), f.ids, f.draws, f.attempts, f.refused,
                        f.attempts ? 100.0 * f.refused / f.attempts : 0.0, f.refused_draws, f.jobs, f.reprogrammed);
    }
};

const auto* const kPrintFamilyShares = ::testing::AddGlobalTestEnvironment(new PrintFamilyShares);

void report(const catalogue::GeneratedRun& run, const std::string& case_name)
{
    for (const catalogue::Breach& b : run.breaches)
        ADD_FAILURE() << case_name << ": property " << b.property << ": " << b.kind << "\n  " << b.what << "\n"
                      << b.reproduction;
    for (const catalogue::Breach& b : run.awaiting)
        std::printf("%s: awaiting a mend: property %d: %s\n", case_name.c_str(), b.property, b.kind.c_str());
}

class GeneratedJobs : public ::testing::TestWithParam<Record> {};

TEST_P(GeneratedJobs, HoldTheProperties)
{
    const Record& record = GetParam();
    static const catalogue::GeneratorConfig config = catalogue::GeneratorConfig::from_environment();
    if (!config.selects(record.id))
        GTEST_SKIP() << "not among CATALOGUE_IDS";
    const catalogue::GeneratedRun run = catalogue::run_generated(record, config);
    RecordProperty("jobs", static_cast<int>(run.jobs));
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    FamilyShare& f = family_shares()[suite.substr(0, suite.find('/'))];
    ++f.ids;
    f.draws += run.draws;
    f.attempts += run.attempts;
    f.refused += run.refused;
    f.refused_draws += run.refused_draws;
    f.jobs += run.jobs;
    f.reprogrammed += run.reprogrammed;
    report(run, "id " + std::to_string(record.id));
}

std::string IdName(const ::testing::TestParamInfo<Record>& info)
{
    return "Id" + std::to_string(info.param.id);
}

INSTANTIATE_TEST_SUITE_P(Skip, GeneratedJobs, ::testing::ValuesIn(catalogue::skip_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Partition, GeneratedJobs, ::testing::ValuesIn(catalogue::partition_records()), IdName);
INSTANTIATE_TEST_SUITE_P(PartitionOther, GeneratedJobs, ::testing::ValuesIn(catalogue::partition_other_records()),
                         IdName);
INSTANTIATE_TEST_SUITE_P(ControllerEcc, GeneratedJobs, ::testing::ValuesIn(catalogue::controller_ecc_records()),
                         IdName);
INSTANTIATE_TEST_SUITE_P(Table, GeneratedJobs, ::testing::ValuesIn(catalogue::table_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Boot, GeneratedJobs, ::testing::ValuesIn(catalogue::boot_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Reserve, GeneratedJobs, ::testing::ValuesIn(catalogue::reserve_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Ftl, GeneratedJobs, ::testing::ValuesIn(catalogue::ftl_records()), IdName);

// The cases found before the generator, as fixed draws.
class KnownCaseJobs : public ::testing::TestWithParam<catalogue::FixedDraw> {};

TEST_P(KnownCaseJobs, HoldTheProperties)
{
    const catalogue::FixedDraw& draw = GetParam();
    report(catalogue::run_fixed(draw), "id " + std::to_string(draw.id) + ", " + draw.what);
}

std::string CaseName(const ::testing::TestParamInfo<catalogue::FixedDraw>& info)
{
    return "Id" + std::to_string(info.param.id) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Generated, KnownCaseJobs, ::testing::ValuesIn(catalogue::fixed_draws()), CaseName);

// Each kept or awaited breach is one id, one property and one kind, so that it hides no other
// breach of the same id; a kept one says why.
TEST(GeneratorBreachLists, EachEntryNamesOneIdPropertyAndKind)
{
    std::set<std::tuple<u32, int, std::string>> seen;
    const auto entry = [&](u32 id, int property, const char* kind) {
        ASSERT_NE(kind, nullptr) << "id " << id;
        EXPECT_FALSE(std::string(kind).empty()) << "id " << id << ", property " << property;
        EXPECT_GE(property, 1) << "id " << id;
        EXPECT_LE(property, 11) << "id " << id;
        EXPECT_EQ(std::string(kind).find(" jobs)"), std::string::npos) << "id " << id << ": a count in the kind";
        EXPECT_EQ(std::string(kind).find(" job)"), std::string::npos) << "id " << id << ": a count in the kind";
        EXPECT_TRUE(seen.emplace(id, property, kind).second) << "id " << id << ", property " << property << ": twice";
    };
    for (const catalogue::Accepted& a : catalogue::accepted_breaches()) {
        entry(a.id, a.property, a.kind);
        EXPECT_FALSE(std::string(a.reason).empty()) << "id " << a.id;
        EXPECT_TRUE(!a.cause || *a.cause) << "id " << a.id << ": an empty cause narrows nothing";
    }
    for (const catalogue::Awaiting& a : catalogue::awaiting_mends()) {
        entry(a.id, a.property, a.kind);
        EXPECT_TRUE(!a.cause || *a.cause) << "id " << a.id << ": an empty cause narrows nothing";
    }
}

} // namespace
