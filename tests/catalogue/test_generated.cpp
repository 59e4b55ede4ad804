// Generated whole jobs for every id that runs on this device (generator.h): one suite a family,
// so that they run side by side. The seed, the number of draws and the ids come from the
// environment (CATALOGUE_SEED, CATALOGUE_DRAWS, CATALOGUE_BAD_DRAWS, CATALOGUE_IDS).
#include <gtest/gtest.h>

#include "catalogue/catalogue_job.h"
#include "catalogue/generator.h"

using catalogue::Record;

namespace {

class GeneratedJobs : public ::testing::TestWithParam<Record> {};

TEST_P(GeneratedJobs, HoldTheProperties)
{
    const Record& record = GetParam();
    static const catalogue::GeneratorConfig config = catalogue::GeneratorConfig::from_environment();
    if (!config.selects(record.id))
        GTEST_SKIP() << "not among CATALOGUE_IDS";
    const catalogue::GeneratedRun run = catalogue::run_generated(record, config);
    RecordProperty("jobs", static_cast<int>(run.jobs));
    for (const catalogue::Breach& b : run.breaches)
        ADD_FAILURE() << "id " << record.id << ": property " << b.property << ": " << b.kind << "\n  " << b.what << "\n"
                      << b.reproduction;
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
    for (const catalogue::Breach& b : catalogue::run_fixed(draw).breaches)
        ADD_FAILURE() << "id " << draw.id << ", " << draw.what << ": property " << b.property << ": " << b.kind
                      << "\n  " << b.what << "\n"
                      << b.reproduction;
}

std::string CaseName(const ::testing::TestParamInfo<catalogue::FixedDraw>& info)
{
    return "Id" + std::to_string(info.param.id) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Generated, KnownCaseJobs, ::testing::ValuesIn(catalogue::fixed_draws()), CaseName);

} // namespace
