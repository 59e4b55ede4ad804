// Whole jobs on the judge of blocks whose bad-block mark reads bad while the data file's marks
// are not checked ("Check BB Marker In DataFile" = 0): a page that reads as marks are made is a
// mark whoever claims it, a mark made over the image's page is a mark, an image whose spare
// areas are zero is data, a fresh page marked at spare byte 0 alone is bad whatever the mark
// settings read, and a mark the job wiped fails its socket whatever that setting says.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue_job.h"
#include "core/DeviceDefinition.h"
#include "schemes/partition/slot_jobs.h"
#include "support/OwnPageJobs.h"
#include "tests/schemes/bbt/mp_bbt_model.h"
#include "tests/schemes/ftl/mtk_v310_image.h"
#include "tools/job/SampleImage.h"

using namespace testsupport;

namespace {

using Op = nandjob::Operation;

const std::vector<u32>& MarkPages()
{
    static const std::vector<u32> pages = sim::bad_block_mark_pages(build_device());
    return pages;
}

const catalogue::Record& RecordOf(u32 id)
{
    for (const auto& family :
         {catalogue::skip_records(), catalogue::partition_records(), catalogue::partition_other_records(),
          catalogue::controller_ecc_records(), catalogue::table_records(), catalogue::boot_records(),
          catalogue::reserve_records(), catalogue::ftl_records()})
        for (const catalogue::Record& r : family)
            if (r.id == id)
                return r;
    ADD_FAILURE() << "no record of id " << id;
    return catalogue::skip_records().front();
}

// The record's job on this build's device, with its image, erase, program and (with `verify`)
// verify, on the FPGA `model`, on devices without factory bad blocks.
nandjob::JobInput RecordJob(u32 id, bool verify, nandjob::FpgaModel model)
{
    const catalogue::Record& r = RecordOf(id);
    nandjob::JobInput input = catalogue::record_input(r);
    input.image = catalogue::image_of(r, build_device());
    input.operations = verify ? std::vector<Op>{Op::Erase, Op::Program, Op::Verify} : std::vector<Op>{Op::Erase, Op::Program};
    nandjob::select_fpga(input.settings, model);
    for (auto& socket : input.sockets)
        socket.bad_blocks.clear();
    return input;
}

// The record's job with the mark read where "Special BB Mark Valid" (`valid`, 0: not set) and
// "Bad Block Marker Offset" (`offset`) put it, the data file's marks not checked and "bad block
// detection" 0: with verify on the state-machine model, without on the software one.
nandjob::JobInput MovedMarkJob(u32 id, u32 valid, u32 offset, bool verify)
{
    nandjob::JobInput input =
        RecordJob(id, verify, verify ? nandjob::FpgaModel::StateMachine : nandjob::FpgaModel::Software);
    input.settings.erase("Special BB Mark Valid");
    input.settings.erase("Bad Block Marker Offset");
    if (valid)
        input.settings.set_number("Special BB Mark Valid", valid);
    input.settings.set_number("Bad Block Marker Offset", offset);
    SetReprogramming(input, 0);
    return input;
}

// A fresh page the device's maker marked bad: 0x00 at spare byte 0, every other byte erased.
JobPage MakersMark()
{
    JobPage page(kJobPage, 0xFF);
    page[kJobMain] = 0x00;
    return page;
}

struct MarkedRun {
    nandjob::JobOutcome out;
    std::vector<JobPage> pages; // the marked block's, as the job left them
};

// `input` on devices whose block `block` in socket index `socket` carries the maker's mark.
MarkedRun RunOverMakersMark(nandjob::JobInput input, int socket, u32 block)
{
    nandjob::Job job(std::move(input));
    sim::SimNand& nand = job.programmer().nand(socket);
    for (u32 p : MarkPages())
        nand.load_page(block, p, MakersMark());
    MarkedRun run{job.run(), {}};
    for (u32 p = 0; p < kJobPages; ++p)
        run.pages.push_back(nand.page(block, p));
    return run;
}

bool AllZero(const JobPage& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](u8 v) { return v == 0x00; });
}

std::string Skt(int socket) { return "Skt" + std::to_string(4 - socket); }

} // namespace

// The device's maker marks a bad block at spare byte 0 of its mark pages, and promises nothing
// else there. Where the settings read the mark elsewhere ("Special BB Mark Valid" with both
// places to show it; "Bad Block Marker Offset"), a fresh block marked so is bad all the same:
// listed, named with the mark that reads it good (the setting's, or the scheme's own place),
// given zeros over its mark pages (the mark as the settings read it) and neither erased nor
// programmed otherwise. The other sockets are as they would be.
TEST(MarkJudgeJobs, AMakersMarkAtSpareByteZeroCountsWhateverTheSettingsRead)
{
    struct Case {
        u32 id;
        u32 valid, offset;
        const char* mark;  // as the line names it
        u32 position = 0; // "BB: mark position", where set
    };
    const Case cases[] = {{66, 1, 4, "the mark \"Special BB Mark Valid\" reads"},
                          {256, 1, 4, "the mark \"Special BB Mark Valid\" reads"},
                          {284, 1, 4, "the mark \"Special BB Mark Valid\" reads"},
                          {153, 1, 62, "the mark \"Special BB Mark Valid\" reads"},
                          {21, 0, 1, "the mark \"Bad Block Marker Offset\" reads"},
                          {16, 0, 0, "the scheme's mark at spare byte 2"},
                          {84, 0, 0, "the scheme's mark at spare bytes 0, 53"},
                          {105, 0, 0, "the scheme's mark at spare bytes 0, 5"},
                          // The VJ schemes read their mark at spare byte 48 whatever the position says.
                          {272, 0, 0, "the scheme's mark at spare byte 48", 5}};
    constexpr int kSocket = 0;
    constexpr u32 kBlock = 13; // no image block needs it: every scheme here can go without it
    for (const Case& c : cases)
        for (const bool verify : {true, false}) {
            SCOPED_TRACE("id " + std::to_string(c.id) + (verify ? ", with verify" : ", without verify"));
            nandjob::JobInput input = MovedMarkJob(c.id, c.valid, c.offset, verify);
            if (c.position)
                input.settings.set_number("BB: mark position", c.position);
            const MarkedRun run = RunOverMakersMark(std::move(input), kSocket, kBlock);
            const nandjob::JobOutcome& out = run.out;
            ASSERT_FALSE(out.error) << out.error->what;
            EXPECT_EQ(out.exit_status(), 0) << out.event_log;
            EXPECT_TRUE(Listed(out, kSocket, kBlock)) << out.event_log;
            EXPECT_NE(out.event_log.find("Block 13 on " + Skt(kSocket) + " is marked bad at spare byte 0, where " +
                                         c.mark + " shows none: taken as bad\n"),
                      std::string::npos)
                << out.event_log;
            const std::set<u32> marks(MarkPages().begin(), MarkPages().end());
            for (u32 p = 0; p < kJobPages; ++p)
                EXPECT_EQ(run.pages[p], marks.count(p) ? JobPage(kJobPage, 0x00) : JobPage(kJobPage, 0xFF)) << "page " << p;
            for (int s = 1; s < 4; ++s)
                EXPECT_FALSE(Listed(out, s, kBlock)) << "socket index " << s;
        }
}

// A block all 0x00, every byte of every page, on a fresh device: it reads as marks are made,
// whatever the scheme's own-page check says of such a page (232's sector parity of zeros is
// zero). It is bad and left as it is; with "Fill00 to Initial BB" the first job lists and
// fills it, and the same job again still does.
TEST(MarkJudgeJobs, AnAllZeroBlockIsAMarkWhoeverClaimsIt)
{
    struct Case {
        u32 id;
        u32 block;
    };
    const Case cases[] = {{232, 5}, {1, 5}, {285, 5}};
    constexpr int kSocket = 1;
    for (const Case& c : cases)
        for (const bool fill : {false, true}) {
            SCOPED_TRACE("id " + std::to_string(c.id) + (fill ? ", zero fill" : ""));
            nandjob::JobInput input = JobOf(c.id, 16, {0, 1, 2, 3, 4, 5, 6, 7}, {});
            if (c.id == 232) {
                v310test::Geo g;
                g.blocks = 24;
                g.pages = kJobPages;
                input.image = v310test::BuildIm(g, v310test::DataAtMarkSpec(24));
            }
            if (fill)
                input.settings.set_number("Fill00 to Initial BB", 1);
            const auto zeros = [&c](int s, sim::SimNand& nand) {
                if (s == kSocket)
                    for (u32 p = 0; p < kJobPages; ++p)
                        nand.load_page(c.block, p, JobPage(kJobPage, 0x00));
            };
            nandjob::JobOutcome out;
            const Devices first = RunJob(input, 0, nullptr, out, zeros);
            ASSERT_FALSE(out.error) << out.error->what;
            EXPECT_EQ(out.exit_status(), 0) << out.event_log;
            EXPECT_TRUE(Listed(out, kSocket, c.block)) << out.event_log;
            for (u32 p = 0; p < kJobPages; ++p)
                EXPECT_TRUE(AllZero(first[kSocket].at(c.block * kJobPages + p))) << "page " << p;
            // The same job again on what the first left.
            const Devices again = RunJob(input, 0, &first, out);
            ASSERT_FALSE(out.error) << out.error->what;
            EXPECT_EQ(out.exit_status(), 0) << out.event_log;
            EXPECT_TRUE(Listed(out, kSocket, c.block)) << out.event_log;
            for (u32 p = 0; p < kJobPages; ++p)
                EXPECT_TRUE(AllZero(again[kSocket].at(c.block * kJobPages + p))) << "page " << p;
        }
}

// A mark made over the image's page the way a driver marks a worn block: 0x00 at spare byte 0 of
// block 6's mark pages, the rest of each page the first job's data, with 0xFF at the mark. The
// second job's image is the first's, or holds another byte there (0x5A): either way the page is
// this job's page but for bits cleared at the mark, a mark, also where the table read back (285,
// 220) calls the block good. The block stays bad and as it is.
TEST(MarkJudgeJobs, AMarkMadeOverTheImagesPageIsAMark)
{
    struct Case {
        u32 id;
        const char* example; // a settings file of examples/schemes; none: the id alone
        u8 image_byte;       // the second job's image at the mark of the marked pages
    };
    const Case cases[] = {{285, nullptr, 0xFF}, {220, "gmpf-flash-table.txt", 0xFF}, {220, "gmpf-flash-table.txt", 0x5A}};
    constexpr int kSocket = 2;
    constexpr u32 kBlock = 6;
    for (const Case& c : cases)
        for (const bool verify : {true, false}) {
            // The other image on both models: without verify on the software one.
            const auto model = c.image_byte != 0xFF && !verify ? nandjob::FpgaModel::Software
                                                               : nandjob::FpgaModel::StateMachine;
            SCOPED_TRACE("id " + std::to_string(c.id) + (verify ? ", with verify" : ", without verify") +
                         ", the image's byte at the mark " + std::to_string(c.image_byte));
            nandjob::JobInput input = JobOf(c.id, 16, {}, {});
            if (c.example)
                input.settings = sim::Settings::from_file(std::string(EXAMPLES_DIR) + "/schemes/" + c.example);
            nandjob::select_fpga(input.settings, model);
            input.image = nandjob::sample_image(build_device(), 16);
            if (!verify)
                input.operations = {Op::Erase, Op::Program};
            const Devices first = FirstJob(input);
            nandjob::JobInput again = input;
            for (u32 p : MarkPages())
                (*again.image)[(std::size_t{kBlock} * kJobPages + p) * kJobPage + kJobMain] = c.image_byte;
            std::vector<JobPage> marked;
            nandjob::JobOutcome out;
            const Devices left = RunJob(again, 1, &first, out, [&](int s, sim::SimNand& nand) {
                if (s != kSocket)
                    return;
                for (u32 p : MarkPages()) {
                    JobPage page = nand.page(kBlock, p);
                    ASSERT_EQ(page[kJobMain], 0xFF) << "the image's page " << p << " holds a byte at the mark";
                    page[kJobMain] = 0x00;
                    nand.load_page(kBlock, p, page);
                }
                for (u32 p = 0; p < kJobPages; ++p)
                    marked.push_back(nand.page(kBlock, p));
            });
            ASSERT_FALSE(out.error) << out.error->what;
            EXPECT_EQ(out.event_log.find(kUntoldLine), std::string::npos) << out.event_log;
            EXPECT_TRUE(Listed(out, kSocket, kBlock)) << out.event_log;
            for (u32 p = 0; p < kJobPages; ++p) {
                const auto it = left[kSocket].find(kBlock * kJobPages + p);
                EXPECT_EQ(it == left[kSocket].end() ? JobPage(kJobPage, 0xFF) : it->second, marked[p]) << "page " << p;
            }
            EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        }
}

// An image whose spare areas are all 0x00 (out-of-band data padded with zeros) behind data in
// every main area: every mark page the first job wrote reads bad, and is this job's page byte
// for byte. The same job again passes with no block listed, with the table read back (220) and
// without (1).
TEST(MarkJudgeJobs, AZeroPaddedImageIsData)
{
    struct Case {
        u32 id;
        const char* example;
        u32 detection;
    };
    const Case cases[] = {{1, nullptr, 0}, {220, "gmpf-flash-table.txt", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        nandjob::JobInput input = JobOf(c.id, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {});
        if (c.example) {
            input.settings = sim::Settings::from_file(std::string(EXAMPLES_DIR) + "/schemes/" + c.example);
            nandjob::select_fpga(input.settings, nandjob::FpgaModel::StateMachine);
        }
        for (std::size_t at = 0; at < input.image->size(); at += kJobPage)
            std::fill_n(input.image->begin() + static_cast<std::ptrdiff_t>(at + kJobMain), kJobPage - kJobMain, u8{0x00});
        const Devices first = FirstJob(input);
        nandjob::JobOutcome out;
        const Devices left = RunJob(input, c.detection, &first, out);
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        for (int s = 0; s < 4; ++s) {
            const auto& report = out.sockets[static_cast<std::size_t>(s)].bad_blocks;
            ASSERT_TRUE(report);
            EXPECT_TRUE(report->listed.empty()) << "socket index " << s << "\n" << out.event_log;
        }
        EXPECT_TRUE(left == first);
    }
}

// Scheme 0's full erase erases initially bad blocks, as its setting asks, and wipes their marks:
// the power-down finds the mark gone and fails the socket, with the data file's marks checked
// or not.
TEST(MarkJudgeJobs, AWipedMarkFailsItsSocketWhateverTheMarkCheckSays)
{
    for (const u32 check : {1u, 0u}) {
        SCOPED_TRACE("Check BB Marker In DataFile " + std::to_string(check));
        nandjob::JobInput input = JobOf(0, 16, {0, 1}, {{{100}, {}, {}, {}}});
        input.settings.set_number("Check BB Marker In DataFile", check);
        input.settings.set_number("bad block detection", 0);
        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome out = job.run();
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_NE(out.event_log.find("Inconsistent Bad Block Info: Block 100 was 0x1, now it's 0x0\n"),
                  std::string::npos)
            << out.event_log;
        EXPECT_EQ(out.sockets[0].result, nandjob::SocketOutcome::Result::Failed);
        for (std::size_t s = 1; s < 4; ++s)
            EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Passed) << "socket index " << s;
    }
}

// Id 220 with "BBT Enabled" not set writes no table; a later job that takes the bad blocks only
// from a table ("bad block detection" 1) finds none and says so for each socket.
TEST(MarkJudgeJobs, NoTableReadBackIsNamedPerSocket)
{
    nandjob::JobInput input = JobOf(220, 16, {}, {});
    input.settings = sim::Settings::from_file(std::string(EXAMPLES_DIR) + "/schemes/gmpf-flash-table.txt");
    input.settings.erase("BBT Enabled");
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::StateMachine);
    input.image = nandjob::sample_image(build_device(), 16);
    const Devices first = FirstJob(input);
    nandjob::JobOutcome out;
    RunJob(input, 1, &first, out);
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_NE(out.exit_status(), 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_NE(out.event_log.find("No bad block table was read back on " + Skt(s) + "\n"), std::string::npos)
            << out.event_log;
}

namespace {

// A job whose image holds data at the mark (spare bytes 0 to 2 of every page, where the schemes
// keep their marks): every mark page the first job writes reads bad.
nandjob::JobInput DataAtTheMarkJob(u32 id)
{
    nandjob::JobInput input = ImageJob(id, 16, false);
    for (std::size_t at = 0; at < input.image->size(); at += kJobPage)
        for (std::size_t i = 0; i < 3; ++i)
            (*input.image)[at + kJobMain + i] = static_cast<u8>(0x40 | ((at / kJobPage + i) % 0x3F));
    return input;
}

} // namespace

// The image's pages a job laid are data where the layout the job used puts them: a block marked
// bad since, over the first job's data, moves every later image block of a skip layout one
// block up, and the same job again still passes, the marked block listed, the blocks above it
// taken for what they hold. An image block's page copied into a page of another block, where no
// job lays it, is not taken as data: with no table to read back the block is bad, and named.
TEST(MarkJudgeJobs, ImagePagesAreDataOnlyWhereTheLayoutPutsThem)
{
    constexpr u32 kMarked = 5, kCopiedTo = 20, kCopiedFrom = 3;
    for (const u32 id : {1u, 16u}) {
        SCOPED_TRACE("id " + std::to_string(id));
        const nandjob::JobInput input = DataAtTheMarkJob(id);
        const Devices first = FirstJob(input);
        ExpectSameJobAgain(input, first, {0});
        // A mark made over block 5's data in socket index 1 (its mark pages' spare areas zero);
        // block 3's page 0 copied into the erased block 20 in socket index 2.
        nandjob::JobOutcome out;
        RunJob(input, 0, &first, out, [&](int s, sim::SimNand& nand) {
            if (s == 1)
                nand.mark_bad(kMarked, MarkPages());
            if (s == 2)
                nand.load_page(kCopiedTo, 0, nand.page(kCopiedFrom, 0));
        });
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        EXPECT_TRUE(Listed(out, 1, kMarked)) << out.event_log;
        EXPECT_EQ(out.event_log.find(UntoldLine(kMarked, 1, 0)), std::string::npos) << out.event_log;
        EXPECT_TRUE(Listed(out, 2, kCopiedTo)) << out.event_log;
        EXPECT_NE(out.event_log.find(UntoldLine(kCopiedTo, 2, 0)), std::string::npos) << out.event_log;
        for (int s : {0, 3})
            EXPECT_FALSE(Listed(out, s, kMarked) || Listed(out, s, kCopiedTo)) << "socket index " << s;
    }
}

// 302's page checks read a 0x00 at main byte 512 of pages 0 and 1 as a controller's mark; this
// image holds 0x00 there on page 0 of image block 0. Re-programmed with the same image, the
// page check has read the first job's data, byte for byte the image's page: the job passes with
// the table read back by the page checks and without. A 0x00 set there since over another
// block's data is a mark.
TEST(MarkJudgeJobs, APageCheckOverTheImagesOwnPageReadsData)
{
    nandjob::JobInput input = ImageJob(302, 16, false);
    mpbbttest::SetPartitions(input.settings);
    input.settings.set_number("BB: mark position", 84);
    ASSERT_EQ(ImagePage(0, 0)[512], 0x00);
    const Devices first = FirstJob(input);
    ExpectSameJobAgain(input, first, {2, 0});
    constexpr u32 kBlock = 6;
    nandjob::JobOutcome out;
    RunJob(input, 2, &first, out, [](int s, sim::SimNand& nand) {
        if (s != 3)
            return;
        JobPage page = nand.page(kBlock, 1);
        ASSERT_NE(page[512], 0x00);
        page[512] = 0x00;
        nand.load_page(kBlock, 1, page);
    });
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 0) << out.event_log;
    EXPECT_TRUE(Listed(out, 3, kBlock)) << out.event_log;
    for (int s = 0; s < 3; ++s)
        EXPECT_FALSE(Listed(out, s, kBlock)) << "socket index " << s;
}

// 323 writes its markers over spare bytes 12 to 19 of page 0 of every block it programs, with
// the mark read at spare byte 12. A changed image (spare areas blank) over a device the first
// job wrote: the markers tell the page as the scheme's whatever image lies under them, and the
// job passes with no block taken as bad; a mark made over them since is a mark.
TEST(MarkJudgeJobs, MarkersTellTheSchemesPageUnderAChangedImage)
{
    nandjob::JobInput input = ImageJob(323, 24, true);
    slottest::set_slots(input.settings, {{0, 9, 6}, {12, 21, 6}}, 16);
    slottest::set_attributes(input.settings, std::vector<u32>(16, 0), 16);
    input.settings.set_number("Spare area size in data file", 12);
    input.settings.set_number("BB: mark position", 12);
    const Devices first = FirstJob(input);
    nandjob::JobInput changed = input;
    for (std::size_t at = 0; at < changed.image->size(); at += kJobPage)
        for (std::size_t i = 0; i < kJobMain; i += 97)
            (*changed.image)[at + i] ^= 0x5A;
    for (const u32 detection : {1u, 0u}) {
        SCOPED_TRACE("detection " + std::to_string(detection));
        nandjob::JobOutcome out;
        RunJob(changed, detection, &first, out, [](int s, sim::SimNand& nand) {
            if (s != 0)
                return;
            JobPage page = nand.page(3, 0);
            page[kJobMain + 12] = 0x00;
            nand.load_page(3, 0, page);
        });
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        EXPECT_EQ(out.event_log.find(kUntoldLine), std::string::npos) << out.event_log;
        EXPECT_TRUE(Listed(out, 0, 3)) << out.event_log;
        for (int s = 0; s < 4; ++s) {
            const auto& report = out.sockets[static_cast<std::size_t>(s)].bad_blocks;
            ASSERT_TRUE(report);
            EXPECT_EQ(report->listed.size(), s == 0 ? 1u : 0u) << "socket index " << s << "\n" << out.event_log;
        }
    }
}

// A driver that marks a worn block at the device maker's place, spare byte 0, over pages a job
// wrote, while the settings read the mark elsewhere: the image's pages as the layout laid them
// (227 reads spare byte 48; 118 with "BB: mark position" 1; 146 with "Special BB Mark Valid"),
// or the scheme's own table page (227's on block 2046, one of the two highest blocks with
// "BB: max allowed" 0; 252's mirror and 351's main table, whose chunk parity covers that byte;
// 234's mirror and 160's table page, which leave that byte 0xFF behind their chunks; 156's map
// page, whose last sector's parity covers it; with "BB: mark position" 5, pages whose spare area
// is blank and which the scheme lays from the bad-block list they carry: 53's table page and
// 118's system-block page on block 0, 65's management page on block 65, 76's map page on block
// 2047; with position 1, 141's map page on block 2047, which its FlashFX 3.0 area lays alike).
// Each page is what a job writes there but for bits cleared at a mark place: a mark, with the
// data file's marks checked or not, by the marks or the table read back. The block is listed
// bad and keeps what it held (a mark or the zero fill may go over it); the other sockets pass
// as they were (227 and 156 with no block to spare, and 53 and 118 with block 0 bad, fail that
// socket at power-up instead).
TEST(MarkJudgeJobs, AMakersMarkOverAWrittenPageIsAMark)
{
    struct Case {
        u32 id;
        const char* setting; // a setting set to `value` for both jobs; none: the record's
        u32 value;
        u32 block;
        bool own; // the scheme's own page 0, else the image's pages at the mark pages
        u32 check, detection;
        nandjob::FpgaModel model;
        bool fails = false; // the socket fails at power-up: its layout has no room without the block
    };
    using M = nandjob::FpgaModel;
    const Case cases[] = {
        {227, nullptr, 0, 7, false, 1, 0, M::StateMachine},
        {118, "BB: mark position", 1, 5, false, 0, 2, M::Software},
        {146, "Special BB Mark Valid", 1, 6, false, 1, 1, M::Software},
        {227, "BB: max allowed", 0, 2046, true, 1, 2, M::Software, true},
        {252, nullptr, 0, 2046, true, 0, 1, M::StateMachine},
        {234, nullptr, 0, 2046, true, 0, 1, M::StateMachine},
        {160, nullptr, 0, 2041, true, 1, 1, M::Software},
        {156, "BB: mark position", 1, 22, true, 1, 0, M::Software, true},
        {351, nullptr, 0, 2047, true, 0, 2, M::StateMachine},
        {53, "BB: mark position", 5, 0, true, 0, 0, M::Software, true},
        {65, "BB: mark position", 5, 65, true, 0, 0, M::Software},
        {118, "BB: mark position", 5, 0, true, 0, 0, M::Software, true},
        {76, "BB: mark position", 5, 2047, true, 0, 0, M::Software},
        {141, "BB: mark position", 1, 2047, true, 0, 2, M::Software},
    };
    constexpr int kSocket = 1;
    bool verify = false;
    for (const Case& c : cases) {
        verify = !verify;
        SCOPED_TRACE("id " + std::to_string(c.id) + (c.own ? ", own page" : ", image's pages") +
                     (verify ? ", with verify" : ", without verify"));
        nandjob::JobInput input = RecordJob(c.id, verify, c.model);
        if (c.setting) {
            input.settings.set_number(c.setting, c.value);
        }
        const Devices first = FirstJob(input);
        const std::vector<u32> pages = c.own ? std::vector<u32>{0} : MarkPages();
        nandjob::JobInput again = input;
        SetReprogramming(again, c.detection);
        again.settings.set_number("Check BB Marker In DataFile", c.check);
        nandjob::Job job(std::move(again));
        std::map<u32, JobPage> marked;
        for (int s = 0; s < 4; ++s) {
            sim::SimNand& nand = job.programmer().nand(s);
            for (const auto& [row, bytes] : first[static_cast<std::size_t>(s)])
                nand.load_page(row / kJobPages, row % kJobPages, bytes);
            if (s != kSocket)
                continue;
            for (u32 p : pages) {
                JobPage page = nand.page(c.block, p);
                ASSERT_NE(page[kJobMain], 0x00) << "page " << p;
                page[kJobMain] = 0x00;
                nand.load_page(c.block, p, page);
            }
            for (u32 p = 0; p < kJobPages; ++p)
                marked[p] = nand.page(c.block, p);
        }
        const nandjob::JobOutcome out = job.run();
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), c.fails ? 1 : 0) << out.event_log;
        EXPECT_EQ(out.sockets[kSocket].result,
                  c.fails ? nandjob::SocketOutcome::Result::Failed : nandjob::SocketOutcome::Result::Passed);
        EXPECT_TRUE(Listed(out, kSocket, c.block)) << out.event_log;
        for (u32 p = 0; p < kJobPages; ++p) {
            const JobPage now = job.programmer().nand(kSocket).page(c.block, p);
            bool kept = true;
            for (u32 i = 0; i < kJobPage; ++i)
                kept = kept && (now[i] & marked[p][i]) == now[i];
            EXPECT_TRUE(kept && (now == marked[p] || AllZero(now))) << "page " << p << " written again";
        }
        for (int s = 0; s < 4; ++s) {
            if (s == kSocket)
                continue;
            EXPECT_TRUE(job.programmer().nand(s).programmed() == first[static_cast<std::size_t>(s)])
                << "socket index " << s;
        }
    }
}

// A maker's mark at spare byte 0 over an image page the first job wrote, where a changed image
// follows (227 reads its mark at spare byte 48, the data file's marks not checked): the page is
// no page a job lays there. A mark is made as 0x00, so 0x00 there is a mark: the block is listed
// and the event log names its page and the byte. Another byte there proves nothing: the settings'
// mark, which reads good, stands, and the event log says what could not be told. The price: the
// first image's own 0x00 at spare byte 0 of block 5 reads as a mark under the changed image too,
// in every socket, and its line says so.
TEST(MarkJudgeJobs, AMakersMarkOverAnEarlierImagesPageIsAMarkWhereItReadsZero)
{
    constexpr int kSocket = 1;
    constexpr u32 kBlock = 6;
    constexpr u32 kPrice = 5;
    struct Case {
        u8 byte; // set at spare byte 0 of block 6's mark pages in socket index 1 since the first job
        bool bad;
    };
    for (const Case c : {Case{0x00, true}, Case{0x5A, false}}) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        nandjob::JobInput input = RecordJob(227, false, nandjob::FpgaModel::StateMachine);
        for (u32 p : MarkPages()) {
            u8* page = &(*input.image)[(std::size_t{kPrice} * kJobPages + p) * kJobPage];
            page[kJobMain] = 0x00;
            page[kJobMain + 48] = 0xFF;
        }
        const Devices first = FirstJob(input);
        nandjob::JobInput changed = input;
        for (std::size_t at = 0; at < changed.image->size(); at += kJobPage)
            for (std::size_t i = 8; i < kJobMain; ++i)
                (*changed.image)[at + i] ^= 0x5A;
        nandjob::JobOutcome out;
        RunJob(
            changed, 0, &first, out,
            [&](int s, sim::SimNand& nand) {
                if (s != kSocket)
                    return;
                for (u32 p : MarkPages()) {
                    JobPage page = nand.page(kBlock, p);
                    ASSERT_NE(page[kJobMain], 0x00);
                    page[kJobMain] = c.byte;
                    nand.load_page(kBlock, p, page);
                }
            },
            true);
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        const std::string skt = Skt(kSocket);
        EXPECT_EQ(Listed(out, kSocket, kBlock), c.bad) << out.event_log;
        const std::string zero = " is neither a mark as marks are made nor a page a job lays there, and reads 0x00 at "
                                 "spare bytes 0, where the mark is read: taken as a mark, whatever a table read back "
                                 "says (0x00 that an earlier image left there reads the same)";
        EXPECT_EQ(out.event_log.find("Block 6 page 0 on " + skt + zero) != std::string::npos, c.bad) << out.event_log;
        EXPECT_EQ(out.event_log.find("Block 6 on " + skt + " is marked bad at spare byte 0, where the scheme's mark at "
                                     "spare byte 48 shows none: taken as bad") != std::string::npos,
                  c.bad)
            << out.event_log;
        EXPECT_EQ(out.event_log.find("Block 6 reads bad by its mark on " + skt + " over bytes that are not a mark as "
                                     "marks are made, at spare byte 0, and the two cannot be told apart: where the "
                                     "scheme's mark at spare byte 48 shows none, it is taken as good") !=
                      std::string::npos,
                  !c.bad)
            << out.event_log;
        for (int s = 0; s < 4; ++s) {
            EXPECT_TRUE(Listed(out, s, kPrice)) << "socket index " << s << "\n" << out.event_log;
            EXPECT_NE(out.event_log.find("Block 5 page 0 on " + Skt(s) + zero), std::string::npos) << out.event_log;
        }
    }
}

// A driver's mark of several bytes, 0x00 at spare bytes 0, 48 and 53 of page 0, made since the
// first job of 272 and 303 (which read the mark at spare byte 48 and their table back): over a
// block the job wrote (the image's page but for bits cleared), over a blank block (an erased
// main area with bytes at the mark), and over the table's header page on block 2046 (the page its
// main area shows, but for bits cleared in the spare area). Each is a mark, whatever the table
// read back says: the block is listed bad and keeps what it held, and the socket passes.
TEST(MarkJudgeJobs, AMarkOfSeveralBytesIsAMarkOnWrittenBlankAndTablePages)
{
    struct Marked {
        int socket;
        u32 block;
    };
    const Marked marked[] = {{0, 5}, {1, 1500}, {2, 2046}};
    constexpr u32 kMarkBytes[] = {0, 48, 53};
    for (const u32 id : {272u, 303u}) {
        SCOPED_TRACE("id " + std::to_string(id));
        nandjob::JobInput input = ImageJob(id, 16, false);
        slottest::set_slots(input.settings, {{0, 99, 90}, {100, 1999, 1800}, {2000, 2045, 40}});
        slottest::set_attributes(input.settings, std::vector<u32>(16, 0), 16);
        nandjob::select_fpga(input.settings, id == 272 ? nandjob::FpgaModel::StateMachine : nandjob::FpgaModel::Software);
        const Devices first = FirstJob(input);
        std::array<std::vector<JobPage>, 4> before;
        nandjob::JobOutcome out;
        const Devices left = RunJob(input, 1, &first, out, [&](int s, sim::SimNand& nand) {
            for (const Marked& m : marked) {
                if (m.socket != s)
                    continue;
                JobPage page = nand.page(m.block, 0);
                for (const u32 at : kMarkBytes)
                    page[kJobMain + at] = 0x00;
                ASSERT_NE(page, nand.page(m.block, 0)) << "block " << m.block << " already holds the mark";
                nand.load_page(m.block, 0, page);
                for (u32 p = 0; p < kJobPages; ++p)
                    before[static_cast<std::size_t>(s)].push_back(nand.page(m.block, p));
            }
        });
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        EXPECT_EQ(out.event_log.find(kUntoldLine), std::string::npos) << out.event_log;
        for (const Marked& m : marked) {
            const std::size_t s = static_cast<std::size_t>(m.socket);
            EXPECT_TRUE(Listed(out, m.socket, m.block)) << "block " << m.block << "\n" << out.event_log;
            for (u32 p = 0; p < kJobPages; ++p) {
                const auto it = left[s].find(m.block * kJobPages + p);
                EXPECT_EQ(it == left[s].end() ? JobPage(kJobPage, 0xFF) : it->second, before[s][p])
                    << "block " << m.block << " page " << p;
            }
        }
        EXPECT_TRUE(left[3] == first[3]) << "socket index 3";
    }
}

// The settings' mark over a maker's mark (66, 256, 284, 153 and 296 with "Special BB Mark Valid",
// the mark read where "Bad Block Marker Offset" puts it) on a factory-bad block that refuses every
// program, as a bad block may: the block stays listed bad, the event log names it and says that
// the mark could not be written, nothing else goes onto it, and every socket passes, the
// power-down included.
TEST(MarkJudgeJobs, ABadBlockThatRefusesTheSettingsMarkFailsNothing)
{
    struct Case {
        u32 id;
        u32 valid, offset;
        const char* setting; // as the event log names it
    };
    const Case cases[] = {{66, 1, 4, "\"Special BB Mark Valid\""},
                          {256, 1, 4, "\"Special BB Mark Valid\""},
                          {284, 1, 4, "\"Special BB Mark Valid\""},
                          {153, 1, 62, "\"Special BB Mark Valid\""},
                          {296, 1, 4, "\"Special BB Mark Valid\""}};
    constexpr int kSocket = 3;
    constexpr u32 kBlock = 13;
    bool verify = false;
    for (const Case& c : cases) {
        verify = !verify;
        SCOPED_TRACE("id " + std::to_string(c.id) + (verify ? ", with verify" : ", without verify"));
        nandjob::JobInput input = MovedMarkJob(c.id, c.valid, c.offset, verify);
        input.sockets[kSocket].faults.program_fail = {{kBlock, sim::kAnyPage}};
        const MarkedRun run = RunOverMakersMark(std::move(input), kSocket, kBlock);
        const nandjob::JobOutcome& out = run.out;
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        EXPECT_TRUE(Listed(out, kSocket, kBlock)) << out.event_log;
        EXPECT_NE(out.event_log.find("Block 13 on Skt1 is marked bad at spare byte 0, and the mark " +
                                     std::string(c.setting) + " reads could not be written there: it stays bad\n"),
                  std::string::npos)
            << out.event_log;
        EXPECT_EQ(out.event_log.find("Inconsistent Bad Block Info"), std::string::npos) << out.event_log;
        const std::set<u32> marks(MarkPages().begin(), MarkPages().end());
        for (u32 p = 0; p < kJobPages; ++p)
            EXPECT_EQ(run.pages[p], marks.count(p) ? MakersMark() : JobPage(kJobPage, 0xFF)) << "page " << p;
    }
}
