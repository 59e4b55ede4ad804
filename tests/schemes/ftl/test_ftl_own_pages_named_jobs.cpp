// Whole jobs of the flash-translation-layer schemes whose own pages take the place of image pages
// in blocks the job programs: the GBBM special blocks (the control and empty blocks after the
// logical blocks), the MTK block-0 header, partition table, list, block-table and pattern pages,
// the JNV boot record, Ex-Header, list and block-table pages, and the PocketMory context page. On
// the settings and image of the scheme's catalogue record (data in every image block) and good
// devices, every socket passes and the summary names exactly the image blocks of the record's own
// pages as written over, in every socket. Erase and program, and with verify.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue_job.h"
#include "platform/strfmt.h"
#include "support/JobPages.h"
#include "tools/job/SocketsFile.h"

using namespace testsupport;

namespace {

constexpr const char* kProgramList = "leaves out of the program list";
constexpr const char* kEverySocket = " in sockets 4, 3, 2, 1: ";

// The image blocks of "image block(s) N, A-B hold(s) data ..." lines.
std::set<u32> NamedBlocks(const std::vector<std::string>& lines)
{
    std::set<u32> blocks;
    for (const std::string& line : lines) {
        std::istringstream runs(line.substr(line.find(' ', 11), line.find(" hold") - line.find(' ', 11)));
        for (std::string run; std::getline(runs, run, ',');) {
            u32 first = 0, last = 0;
            const int n = std::sscanf(run.c_str(), " %u-%u", &first, &last);
            for (u32 b = first; n >= 1 && b <= (n == 2 ? last : first); ++b)
                blocks.insert(b);
        }
    }
    return blocks;
}

// The record's job on four good devices, or with the bad blocks of `sockets` (a sockets file's
// statements); the record's own pages, and the image blocks in `more`, are named.
void ExpectOwnPagesNamed(u32 id, const char* sockets = "", const std::set<u32>& more = {})
{
    const auto records = catalogue::ftl_records();
    const auto record = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == id; });
    ASSERT_NE(record, records.end()) << id;
    std::set<u32> own = more;
    for (const catalogue::Pages& p : record->own_pages)
        own.insert(p.block);
    ASSERT_FALSE(own.empty());
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(testing::Message() << "id " << id << (verify ? ", with verify" : ""));
        nandjob::JobInput input = catalogue::record_input(*record);
        input.sockets = nandjob::parse_sockets(sockets, "sockets", ".", nandjob::device_geometry(build_device()));
        input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
        if (verify)
            input.operations.push_back(nandjob::Operation::Verify);
        const std::unique_ptr<nandjob::Job> job =
            catalogue::job_of(std::move(input), catalogue::image_of(*record, build_device()));
        const nandjob::JobOutcome out = job->run();
        ExpectPassed(out);
        // Every line but the program list's names the own pages' blocks in all four sockets.
        std::vector<std::string> replaced;
        std::copy_if(out.warnings.begin(), out.warnings.end(), std::back_inserter(replaced),
                     [](const std::string& w) { return w.find(kProgramList) == std::string::npos; });
        EXPECT_EQ(NamedBlocks(replaced), own);
        for (const std::string& line : replaced)
            EXPECT_NE(line.find(kEverySocket), std::string::npos) << line;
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

// FDM 4.5, JNV and JNV V306: the FOTA list header writes its 31 characters over bytes 0-30 of its
// page and leaves the rest to the image: the summary names those bytes alone, and every device
// holds the image's other bytes there.
TEST(FtlOwnPagesJobs, MtkFotaHeaderNamedByItsBytes)
{
    const std::string header = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    const auto records = catalogue::ftl_records();
    for (const auto& [id, block] : {std::pair{157u, 4u}, {178u, 4u}, {185u, 5u}}) {
        SCOPED_TRACE(id);
        const auto record = std::find_if(records.begin(), records.end(), [id](const auto& r) { return r.id == id; });
        ASSERT_NE(record, records.end());
        const std::vector<u8> image = catalogue::image_of(*record, build_device());
        const std::unique_ptr<nandjob::Job> job = catalogue::job_of(catalogue::record_input(*record), image);
        const nandjob::JobOutcome out = job->run();
        ExpectPassed(out);
        const std::string line = strprintf("image block %u holds data in bytes 0-30 of page 0 that the layout writes "
                                           "bytes of its own over in sockets 4, 3, 2, 1: those bytes are not "
                                           "programmed there",
                                           block);
        EXPECT_TRUE(std::any_of(out.warnings.begin(), out.warnings.end(),
                                [&](const std::string& w) { return w.find(line) == 0; }))
            << testing::PrintToString(out.warnings);
        std::vector<u8> expected(image.begin() + static_cast<std::ptrdiff_t>(std::size_t{block} * kJobPages * kJobPage),
                                 image.begin() + static_cast<std::ptrdiff_t>((std::size_t{block} * kJobPages + 1) * kJobPage));
        std::copy(header.begin(), header.end(), expected.begin());
        // The one page of each device that starts with the header (the block's place is the
        // layout's) is the image's page with the header over it.
        for (int s = 0; s < 4; ++s) {
            std::vector<const std::vector<u8>*> headed;
            for (const auto& [row, bytes] : job->programmer().nand(s).programmed())
                if (std::equal(header.begin(), header.end(), bytes.begin()))
                    headed.push_back(&bytes);
            ASSERT_EQ(headed.size(), 1u) << "socket index " << s;
            EXPECT_TRUE(*headed[0] == expected) << "socket index " << s;
        }
    }
}

// JNV V306: a socket whose file-system data block 101 is bad has it replaced from the region's
// reserve, and the region's mapping table (image block 14) carries the replacement over the
// image's table.
TEST(FtlOwnPagesJobs, JnvMappingTableNamedWhereASocketReplacesABlock)
{
    ExpectOwnPagesNamed(185, "socket 2 bad 101\n", {14});
}

// PocketMory: the VFL context page on partition 5's first block.
TEST(FtlOwnPagesJobs, PocketMoryContextPageNamed)
{
    ExpectOwnPagesNamed(111);
}

// PocketMory: partition 7's first block (100) bad in socket 4 goes to the reserve's first block
// (72), where the image's own block 72 would go too. That socket takes block 100's pages there
// and leaves block 72's out; the other sockets hold both at their places. Block 72 is named; so
// it is where the reserve block itself is bad in a socket.
TEST(FtlOwnPagesJobs, PocketMoryReserveBlockTakenByAReplacement)
{
    ExpectOwnPagesNamed(111, "socket 3 bad 72\n", {72});
    ExpectOwnPagesNamed(111, "socket 4 bad 100\n", {72});
    const auto records = catalogue::ftl_records();
    const auto record = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.id == 111; });
    ASSERT_NE(record, records.end());
    nandjob::JobInput input = catalogue::record_input(*record);
    input.sockets = nandjob::parse_sockets("socket 4 bad 100\n", "sockets", ".", nandjob::device_geometry(build_device()));
    input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
    const std::vector<u8> image = catalogue::image_of(*record, build_device());
    const std::unique_ptr<nandjob::Job> job = catalogue::job_of(std::move(input), image);
    ExpectPassed(job->run());
    const std::size_t page_bytes = image.size() / record->image_blocks / kJobPages;
    const auto main_of = [&](u32 block, u32 page) {
        const auto at = image.begin() + static_cast<std::ptrdiff_t>((std::size_t{block} * kJobPages + page) * page_bytes);
        return std::vector<u8>(at, at + kJobMain);
    };
    for (int s = 0; s < 4; ++s)
        for (const u32 page : {0u, 1u, 63u}) {
            SCOPED_TRACE(testing::Message() << "socket index " << s << ", page " << page);
            const auto& programmed = job->programmer().nand(s).programmed();
            const auto main_at = [&](u32 block) {
                const auto it = programmed.find(block * kJobPages + page);
                return it == programmed.end() ? std::vector<u8>{}
                                              : std::vector<u8>(it->second.begin(), it->second.begin() + kJobMain);
            };
            EXPECT_EQ(main_at(72), main_of(s == 0 ? 100 : 72, page));
            if (s != 0) {
                EXPECT_EQ(main_at(100), main_of(100, page));
            }
        }
}
