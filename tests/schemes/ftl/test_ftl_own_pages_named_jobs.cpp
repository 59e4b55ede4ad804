// Whole jobs of the flash-translation-layer schemes whose own pages take the place of image pages
// in blocks the job programs: the GBBM special blocks (the control and empty blocks after the
// logical blocks), the MTK block-0 header, partition table, list, block-table and pattern pages,
// the JNV boot record, Ex-Header, list and block-table pages, and the PocketMory context page. On
// the settings and image of the scheme's catalogue record (data in every image block) and good
// devices, every socket passes and the summary names exactly the image blocks of the record's own
// pages as written over, in every socket. Erase and program, and with verify.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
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

// The catalogue record of `id` among the FTL records; null where there is none.
const catalogue::Record* FtlRecord(u32 id)
{
    const auto records = catalogue::ftl_records();
    const auto record = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == id; });
    return record == records.end() ? nullptr : &*record;
}

// The record's input with the bad blocks of `sockets` (a sockets file's statements).
nandjob::JobInput RecordInput(const catalogue::Record& record, const char* sockets)
{
    nandjob::JobInput input = catalogue::record_input(record);
    input.sockets = nandjob::parse_sockets(sockets, "sockets", ".", nandjob::device_geometry(build_device()));
    input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
    return input;
}

// The record's job on four good devices, or with the bad blocks of `sockets` (a sockets file's
// statements); the record's own pages, and the image blocks in `more`, are named.
void ExpectOwnPagesNamed(u32 id, const char* sockets = "", const std::set<u32>& more = {})
{
    const catalogue::Record* record = FtlRecord(id);
    ASSERT_TRUE(record) << id;
    std::set<u32> own = more;
    for (const catalogue::Pages& p : record->own_pages)
        own.insert(p.block);
    ASSERT_FALSE(own.empty());
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(testing::Message() << "id " << id << (verify ? ", with verify" : ""));
        nandjob::JobInput input = RecordInput(*record, sockets);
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
// Ex-Header pages, the list pages and the block tables; V306's record also the file-system
// region's mapping table (image block 14), whose spare codes every socket gets.
TEST(FtlOwnPagesJobs, MtkBuiltPagesNamed)
{
    for (const u32 id : {99u, 157u, 178u})
        ExpectOwnPagesNamed(id);
    ExpectOwnPagesNamed(185, "", {14});
}

// FDM 4.5, JNV and JNV V306: the FOTA list header writes its 31 characters over bytes 0-30 of its
// page and leaves the rest to the image: the summary names those bytes alone, and every device
// holds the image's other bytes there.
TEST(FtlOwnPagesJobs, MtkFotaHeaderNamedByItsBytes)
{
    const std::string header = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    for (const auto& [id, block] : {std::pair{157u, 4u}, {178u, 4u}, {185u, 5u}}) {
        SCOPED_TRACE(id);
        const catalogue::Record* record = FtlRecord(id);
        ASSERT_TRUE(record);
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

// JNV V306: the file-system region's mapping table, page 0 of image block 14, is written with
// the flagged codes of spare layout 2 in every socket: each sector's 16-byte chunk takes spare
// bytes 8 to 15. A socket whose data block 101 is bad has it replaced from the region's reserve,
// and its table carries the replacement over the image's table: the whole page there. The
// scheme answers so, the summary names it so, and the devices of the other sockets hold the
// image's page but for the codes.
TEST(FtlOwnPagesJobs, JnvMappingTableNamedByItsCodesAndWhereASocketReplacesABlock)
{
    const catalogue::Record* record = FtlRecord(185);
    ASSERT_TRUE(record);
    const std::vector<u8> image = catalogue::image_of(*record, build_device());
    const std::unique_ptr<nandjob::Job> job = catalogue::job_of(RecordInput(*record, "socket 2 bad 101\n"), image);
    bbm::PageReplacement answer;
    std::array<bool, 2> image_byte{}; // spare bytes 0 and 8 answered as the image's
    job->set_after_power_down([&](BadBlockMgr& scheme) {
        answer = scheme.ImagePageReplacement(14, 0);
        u64 at = 0;
        image_byte = {scheme.ImageSpareByte(14, 0, 0, at), scheme.ImageSpareByte(14, 0, 8, at)};
    });
    const nandjob::JobOutcome out = job->run();
    ExpectPassed(out);

    constexpr u8 kSocket2 = 1u << 2; // socket index 2
    EXPECT_EQ(answer.either, kSocket2);
    EXPECT_EQ(answer.own, bbm::PageReplacement::kEverySocket & ~kSocket2);
    EXPECT_EQ(answer.left_out, 0);
    std::vector<bbm::PageBytes> codes;
    for (u32 chunk = 0; chunk < 4; ++chunk)
        codes.push_back({kJobMain + 16 * chunk + 8, kJobMain + 16 * chunk + 15});
    EXPECT_EQ(std::vector<bbm::PageBytes>(answer.Bytes().begin(), answer.Bytes().end()), codes);
    EXPECT_TRUE(image_byte[0]);
    EXPECT_FALSE(image_byte[1]);

    for (const std::string line : {"image block 14 holds data in spare bytes 8-15, 24-31, 40-47, 56-63 of page 0 that the "
                                   "layout writes bytes of its own over in sockets 4, 3, 1: ",
                                   "image block 14 holds data in page 0 that the layout writes pages of its own over, or "
                                   "leaves out, in socket 2: "})
        EXPECT_TRUE(std::any_of(out.warnings.begin(), out.warnings.end(),
                                [&](const std::string& w) { return w.find(line) == 0; }))
            << line << "\n" << testing::PrintToString(out.warnings);

    const auto page = image.begin() + static_cast<std::ptrdiff_t>(std::size_t{14} * kJobPages * kJobPage);
    const std::vector<u8> table(page, page + kJobPage);
    for (const int s : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "socket index " << s);
        std::vector<const std::vector<u8>*> held;
        for (const auto& [row, bytes] : job->programmer().nand(s).programmed())
            if (std::equal(table.begin(), table.begin() + kJobMain, bytes.begin()))
                held.push_back(&bytes);
        ASSERT_EQ(held.size(), 1u);
        for (u32 i = kJobMain; i < kJobPage; ++i) {
            const auto coded = [i](const bbm::PageBytes& c) { return c.first <= i && i <= c.last; };
            if (std::none_of(codes.begin(), codes.end(), coded)) {
                EXPECT_EQ((*held[0])[i], table[i]) << "byte " << i;
            }
        }
    }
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
    const catalogue::Record* record = FtlRecord(111);
    ASSERT_TRUE(record);
    const std::vector<u8> image = catalogue::image_of(*record, build_device());
    const std::unique_ptr<nandjob::Job> job = catalogue::job_of(RecordInput(*record, "socket 4 bad 100\n"), image);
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
