// The catalogue: every scheme that runs on this build's device, as a whole job (and a second
// job on its devices where it reads its tables back), with the properties of catalogue_job.h
// checked after each job. One suite a family, so that they run side by side.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue_job.h"
#include "core/DeviceDefinition.h"
#include "tools/job/SchemeList.h"

using catalogue::Finding;
using catalogue::Record;

namespace {

// The fixture holds no state: it exists to carry a Record as the parameter and to give the suite
// its name, so that each family below can instantiate the same test body.
class CatalogueJob : public ::testing::TestWithParam<Record> {};

TEST_P(CatalogueJob, WholeJobs)
{
    const Record& record = GetParam();
    // ADD_FAILURE does not end the test, so one run reports each finding of the record; a record
    // with no findings passes.
    for (const Finding& f : catalogue::run_record(record))
        ADD_FAILURE() << "id " << record.id << ", " << f.job << ": " << catalogue::property_name(f.property) << ": "
                      << f.what;
}

// Kept apart from CatalogueJob because every TEST_P of a fixture runs for each of its
// instantiations; with a suite of its own, this check can be filtered and run by itself.
class CatalogueShortImageJobs : public ::testing::TestWithParam<Record> {};

TEST_P(CatalogueShortImageJobs, OwnPagesWrittenWhateverTheImagesLength)
{
    const Record& record = GetParam();
    for (const Finding& f : catalogue::own_pages_with_a_short_image(record))
        ADD_FAILURE() << "id " << record.id << ", " << f.job << ": " << catalogue::property_name(f.property) << ": "
                      << f.what;
}

// googletest accepts only letters, digits and underscores here, and wants names unique within one
// instantiation, so a family must not hold the same id twice. Id 1 of the skip records becomes
// Skip/CatalogueJob.WholeJobs/Id1.
std::string IdName(const ::testing::TestParamInfo<Record>& info)
{
    return "Id" + std::to_string(info.param.id);
}

// A new family needs a line here, one in the short-image group below, and its records in the list
// of the coverage test, which is kept by hand.
INSTANTIATE_TEST_SUITE_P(Skip, CatalogueJob, ::testing::ValuesIn(catalogue::skip_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Partition, CatalogueJob, ::testing::ValuesIn(catalogue::partition_records()), IdName);
INSTANTIATE_TEST_SUITE_P(PartitionOther, CatalogueJob, ::testing::ValuesIn(catalogue::partition_other_records()),
                         IdName);
INSTANTIATE_TEST_SUITE_P(ControllerEcc, CatalogueJob, ::testing::ValuesIn(catalogue::controller_ecc_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Table, CatalogueJob, ::testing::ValuesIn(catalogue::table_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Boot, CatalogueJob, ::testing::ValuesIn(catalogue::boot_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Reserve, CatalogueJob, ::testing::ValuesIn(catalogue::reserve_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Ftl, CatalogueJob, ::testing::ValuesIn(catalogue::ftl_records()), IdName);

INSTANTIATE_TEST_SUITE_P(Skip, CatalogueShortImageJobs, ::testing::ValuesIn(catalogue::skip_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Partition, CatalogueShortImageJobs, ::testing::ValuesIn(catalogue::partition_records()),
                         IdName);
INSTANTIATE_TEST_SUITE_P(PartitionOther, CatalogueShortImageJobs,
                         ::testing::ValuesIn(catalogue::partition_other_records()), IdName);
INSTANTIATE_TEST_SUITE_P(ControllerEcc, CatalogueShortImageJobs,
                         ::testing::ValuesIn(catalogue::controller_ecc_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Table, CatalogueShortImageJobs, ::testing::ValuesIn(catalogue::table_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Boot, CatalogueShortImageJobs, ::testing::ValuesIn(catalogue::boot_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Reserve, CatalogueShortImageJobs, ::testing::ValuesIn(catalogue::reserve_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Ftl, CatalogueShortImageJobs, ::testing::ValuesIn(catalogue::ftl_records()), IdName);

// Every id that runs on this device has one record.
TEST(CatalogueCoverage, EveryIdThatRunsOnThisDeviceHasARecord)
{
    // Counts rather than a set, so that an id held by two families shows as 2 and fails.
    std::map<u32, int> records;
    for (const auto family :
         {catalogue::skip_records(), catalogue::partition_records(), catalogue::partition_other_records(),
          catalogue::controller_ecc_records(), catalogue::table_records(), catalogue::boot_records(),
          catalogue::reserve_records(), catalogue::ftl_records()})
        for (const Record& r : family)
            ++records[r.id];
    std::set<u32> runs;
    // An entry whose fit is empty is one that runs; one with fit set is left out.
    for (const nandjob::SchemeListing& s : nandjob::scheme_listing(build_device()))
        if (!s.fit)
            runs.insert(s.id);
    // For an id without a record, operator[] inserts a 0, which fails against 1. The inserted key
    // is in runs, so the loop below does not report it a second time.
    for (u32 id : runs)
        EXPECT_EQ(records[id], 1) << "id " << id;
    // The other direction: a record whose id the listing leaves out.
    for (const auto& [id, n] : records)
        EXPECT_TRUE(runs.count(id)) << "id " << id << " has a record but does not run on this device";
}

} // namespace
