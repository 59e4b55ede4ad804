// The catalogue: every scheme that runs on this build's device, as a whole job (and a second
// job on its devices where it reads its tables back), with the properties of catalogue_job.h
// checked after each job. One suite a family, so that they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue_job.h"
#include "core/DeviceDefinition.h"
#include "tools/job/SchemeList.h"

using catalogue::Finding;
using catalogue::Property;
using catalogue::Record;

namespace {

// Breaches the jobs show today, each with the property it breaks. A finding listed here does
// not fail the test; every other finding does. Take an entry out once its scheme is mended.
struct KnownBreach {
    u32 id;
    Property property;
};
const KnownBreach kKnownBreaches[] = {
    // Re-programming with "bad block detection" 1: the scheme takes no table and every socket is
    // failed at power-up, or the job is refused at Initialize where it names no table page.
    {257, Property::NonePassed},
    {257, Property::LateFailure},
    {284, Property::NonePassed},
    {284, Property::LateFailure},
    {289, Property::NonePassed},
    {304, Property::NonePassed},
    {318, Property::NonePassed},
};

// Ids that run on this device and have no record, with the reason.
struct LeftOut {
    u32 id;
    const char* why;
};
const std::vector<LeftOut> kLeftOut = {};

bool known(u32 id, Property p)
{
    return std::any_of(std::begin(kKnownBreaches), std::end(kKnownBreaches),
                       [&](const KnownBreach& k) { return k.id == id && k.property == p; });
}

class CatalogueJob : public ::testing::TestWithParam<Record> {};

TEST_P(CatalogueJob, WholeJobs)
{
    const Record& record = GetParam();
    const std::vector<Finding> found = catalogue::run_record(record);
    std::set<Property> shown;
    for (const Finding& f : found) {
        shown.insert(f.property);
        if (!known(record.id, f.property))
            ADD_FAILURE() << "id " << record.id << ", " << f.job << ": " << catalogue::property_name(f.property) << ": "
                          << f.what;
    }
    for (const KnownBreach& k : kKnownBreaches)
        if (k.id == record.id && !shown.count(k.property))
            std::printf("id %u: the known breach \"%s\" no longer shows: take it out of the table\n", record.id,
                        catalogue::property_name(k.property));
}

std::string IdName(const ::testing::TestParamInfo<Record>& info)
{
    return "Id" + std::to_string(info.param.id);
}

INSTANTIATE_TEST_SUITE_P(Skip, CatalogueJob, ::testing::ValuesIn(catalogue::skip_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Partition, CatalogueJob, ::testing::ValuesIn(catalogue::partition_records()), IdName);
INSTANTIATE_TEST_SUITE_P(PartitionOther, CatalogueJob, ::testing::ValuesIn(catalogue::partition_other_records()),
                         IdName);
INSTANTIATE_TEST_SUITE_P(ControllerEcc, CatalogueJob, ::testing::ValuesIn(catalogue::controller_ecc_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Table, CatalogueJob, ::testing::ValuesIn(catalogue::table_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Boot, CatalogueJob, ::testing::ValuesIn(catalogue::boot_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Reserve, CatalogueJob, ::testing::ValuesIn(catalogue::reserve_records()), IdName);
INSTANTIATE_TEST_SUITE_P(Ftl, CatalogueJob, ::testing::ValuesIn(catalogue::ftl_records()), IdName);

// Every id that runs on this device has one record, or is named as left out with its reason.
TEST(CatalogueCoverage, EveryIdThatRunsOnThisDeviceHasARecord)
{
    std::map<u32, int> records;
    for (const auto family :
         {catalogue::skip_records(), catalogue::partition_records(), catalogue::partition_other_records(),
          catalogue::controller_ecc_records(), catalogue::table_records(), catalogue::boot_records(),
          catalogue::reserve_records(), catalogue::ftl_records()})
        for (const Record& r : family)
            ++records[r.id];
    for (const LeftOut& l : kLeftOut)
        ++records[l.id];
    std::set<u32> runs;
    for (const nandjob::SchemeListing& s : nandjob::scheme_listing(build_device()))
        if (!s.fit)
            runs.insert(s.id);
    for (u32 id : runs)
        EXPECT_EQ(records[id], 1) << "id " << id;
    for (const auto& [id, n] : records)
        EXPECT_TRUE(runs.count(id)) << "id " << id << " has a record but does not run on this device";
}

} // namespace
