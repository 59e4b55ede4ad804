// Whole jobs of the flash-translation-layer schemes whose own pages take the place of image pages
// in blocks the job programs: the GBBM special blocks (the control and empty blocks after the
// logical blocks), the MTK block-0 header, partition table, list, block-table and pattern pages,
// the JNV boot record, Ex-Header, list and block-table pages, and the PocketMory context page. On
// the settings and image of the scheme's catalogue record (data in every image block) and good
// devices, every socket passes and the summary names exactly the image blocks of the record's own
// pages as written over. Erase and program, and with verify.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue_job.h"
#include "support/JobPages.h"

using namespace testsupport;

namespace {

constexpr const char* kReplaced = "that the layout writes pages of its own over, or leaves out: not programmed";

// "image block(s) N, A-B hold(s) data ..." for the blocks, in runs.
std::string NamedLine(const std::set<u32>& blocks)
{
    std::string runs;
    for (auto it = blocks.begin(); it != blocks.end();) {
        auto last = it;
        while (std::next(last) != blocks.end() && *std::next(last) == *last + 1)
            ++last;
        runs += (runs.empty() ? "" : ", ") + std::to_string(*it) + (last == it ? "" : "-" + std::to_string(*last));
        it = std::next(last);
    }
    const bool one = blocks.size() == 1;
    return std::string(one ? "image block " : "image blocks ") + runs + (one ? " holds data " : " hold data ") +
           kReplaced;
}

void ExpectOwnPagesNamed(u32 id)
{
    const auto records = catalogue::ftl_records();
    const auto record = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == id; });
    ASSERT_NE(record, records.end()) << id;
    std::set<u32> own;
    for (const catalogue::Pages& p : record->own_pages)
        own.insert(p.block);
    ASSERT_FALSE(own.empty());
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(testing::Message() << "id " << id << (verify ? ", with verify" : ""));
        nandjob::JobInput input = catalogue::record_input(*record);
        input.sockets = {}; // four good devices
        input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
        if (verify)
            input.operations.push_back(nandjob::Operation::Verify);
        const std::unique_ptr<nandjob::Job> job =
            catalogue::job_of(std::move(input), catalogue::image_of(*record, build_device()));
        const nandjob::JobOutcome out = job->run();
        ExpectPassed(out);
        std::vector<std::string> replaced;
        std::copy_if(out.warnings.begin(), out.warnings.end(), std::back_inserter(replaced),
                     [](const std::string& w) { return w.find(kReplaced) != std::string::npos; });
        EXPECT_EQ(replaced, std::vector<std::string>{NamedLine(own)});
    }
}

} // namespace

// GBBM2 UPCB: the three control blocks; GBBM 2.2 (PIA file, SMD image format, QOLT): the six
// special blocks.
TEST(FtlOwnPagesJobs, GbbmSpecialBlocksNamed)
{
    for (const u32 id : {28u, 77u, 95u, 112u})
        ExpectOwnPagesNamed(id);
}

// MTK file transfer and FDM 4.5: the block-0 header, the partition table or FOTA list pages,
// the block table and the regions' pattern pages. JNV and JNV V306: the boot record, the
// Ex-Header pages, the list pages and the block tables.
TEST(FtlOwnPagesJobs, MtkBuiltPagesNamed)
{
    for (const u32 id : {99u, 157u, 178u, 185u})
        ExpectOwnPagesNamed(id);
}

// PocketMory: the VFL context page on partition 5's first block.
TEST(FtlOwnPagesJobs, PocketMoryContextPageNamed)
{
    ExpectOwnPagesNamed(111);
}
