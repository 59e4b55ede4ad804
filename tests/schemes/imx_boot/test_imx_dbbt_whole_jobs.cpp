// Whole jobs of the iMX DBBT schemes 338, 346, 359, the J5 schemes 342, 353 and 374, 349, 325,
// 333, 372 and 281 ("iMX DBBT Create?" 1; 349, 325, 333, 372 and 281 also with the chip-ID page
// behind the last partition), 326 and 371 (their DBBT pages at pages 0 and 4 of every boot block;
// 371 also at its default page 256, where no DBBT page lands, with the chip-ID page) through the
// job runner on four simulated devices of this build with different factory bad blocks: erase,
// program and verify, then every page of every device against a model worked out here (the
// image's FCB and boot pages where a socket's boot block is good, each socket's DBBT page and
// list page in every DBBT-area block, the partitions on their blocks, the J5 schemes' ETFS tail
// in page 0 only). A
// second job on the devices the first one left, without their factory marks and with a fresh
// device in socket 4, takes each socket's bad blocks from its DBBT and fails the fresh device.
// 371's and 372's DBBT templates keep data in their last chunk (neither checks it). Re-programming
// 349 with the same factory bad blocks and a DBBT bounded by "iMX DBBT last partition included in
// DBBT" keeps the bad blocks past the bound bad by their marks.
#include <gtest/gtest.h>

#include <set>

#include "platform/strfmt.h"
#include "support/ChainedJobs.h"
#include "support/JobPages.h"
#include "tests/schemes/imx_boot/v3_model.h"
#include "tests/schemes/partition/slot_jobs.h"
#include "tools/job/Job.h"

using namespace testsupport;
using imxmodel::Page;

namespace {

constexpr u32 kMarker = 2018; // where the BCH-4 layout puts the marker on page byte 2048
using Rows = std::map<std::pair<u32, u32>, Page>;
using Bad = std::array<std::set<u32>, 4>;

struct Partition {
    u32 start, end, length;
    bool one_to_one;
};

struct SchemeJob {
    u32 id;
    u32 fcb_copies, fw_start;
    std::vector<Partition> partitions;
    u32 image_blocks;
    Bad bad;
    u32 etfs_block; // image block whose page 0 is the ETFS erased-block page; 0: none
    u32 chip_block = 0; // with "ChipID-Programming" and a "SIGNATURE": the chip-ID block; 0: none
    u32 dbbt_start = 0; // 371's "iMX DBBT Starting Page #"
    u32 chip_sector = 0; // "ChipID-Sector" without chip-ID programming; 0: not set
    bool blank_check = false; // a blank check between erase and program
    u32 dbbt_last_part = 0; // "iMX DBBT last partition included in DBBT"; 0: none
};

// 338: boot blocks 0..3 FCB, 4..7 DBBT, image from 8; a socket with block 5 bad finds its list
// in block 6, one with 6 and 7 bad in block 5.
const SchemeJob k338{338,
                     4,
                     8,
                     {{0, 15, 12, true}, {16, 31, 16, true}, {32, 99, 60, false}},
                     100,
                     {{{}, {5, 40}, {2, 50, 51, 700}, {6, 7, 33, 2047}}},
                     0};
// 342: boot blocks 0..7 FCB, 8..15 DBBT (block 9 holds the only DBBT page the read-back probes,
// block 10 the only list page), image from 16; the last partition's tail from block 140 on is
// the ETFS erased part.
const SchemeJob k342{342,
                     8,
                     16,
                     {{0, 31, 24, true}, {32, 63, 32, true}, {64, 149, 80, false}},
                     150,
                     {{{}, {12, 70}, {3, 80, 81, 700}, {14, 15, 65, 2047}}},
                     140};

// 349: boot blocks as 338's; the chip-ID page in block 110, past the image.
const SchemeJob k349{349,
                     4,
                     8,
                     {{0, 15, 12, true}, {16, 31, 16, true}, {32, 99, 60, false}},
                     100,
                     {{{}, {5, 40}, {2, 50, 51, 700}, {6, 7, 33, 2047}}},
                     0,
                     110};

// 281: 349's job with its own version-2 DBBT pages.
SchemeJob k281()
{
    SchemeJob job = k349;
    job.id = 281;
    return job;
}

// 372: 349's job with the version-3 DBBT under the iMX BCH-8 encoder's parity.
SchemeJob k372()
{
    SchemeJob job = k349;
    job.id = 372;
    return job;
}

// 326 with "iMX DBBT Starting Page #" 0: its DBBT pages at pages 0 and 4 of every boot block,
// the template image page 0 (no FCB, so no chip-ID page).
SchemeJob k326()
{
    SchemeJob job = k349;
    job.id = 326;
    job.chip_block = 0;
    return job;
}

// 371: 326's job; and with "iMX DBBT Starting Page #" 256, 281's job, whose template is image
// page 256 (block 4, page 0) and whose DBBT pages lie past the 64 pages of a block.
SchemeJob k371(u32 dbbt_start)
{
    SchemeJob job = dbbt_start == 0 ? k326() : k281();
    job.id = 371;
    job.dbbt_start = dbbt_start;
    return job;
}

// The schemes whose DBBT pages are of version 2.
bool v2(const SchemeJob& job) { return job.id == 281 || job.id == 326 || job.id == 371; }
// The schemes with the plain texts.
bool plain(const SchemeJob& job) { return v2(job) || job.id == 325 || job.id == 372; }
// Those with the DBBT pages and their template at image page 0, the pages in every boot block.
bool page_zero(const SchemeJob& job) { return job.id == 326 || (job.id == 371 && job.dbbt_start == 0); }

// 349's chip-ID bytes.
std::vector<u8> chip_signature()
{
    std::vector<u8> sig(32);
    for (std::size_t i = 0; i < sig.size(); ++i)
        sig[i] = static_cast<u8>(0xC0 + i);
    return sig;
}

// The schemes whose DBBT builds check the template's last chunk against the parity of an
// erased chunk; the templates of the others keep image data there.
bool erased_tail(const SchemeJob& job) { return job.id != 371 && job.id != 372; }

// The V3 schemes' DBBT template: an image page with "DBBT" at bytes 14 to 17 and, with
// `erased_tail`, its last chunk erased in either layout.
Page b8_template_page(bool erased_tail = true)
{
    Page p = ImagePage(4, 0);
    const u8 head[] = {'D', 'B', 'B', 'T'};
    std::copy(std::begin(head), std::end(head), p.begin() + 14);
    if (erased_tail)
        std::fill(p.begin() + 1585, p.begin() + 2136, u8{0xFF}); // and 333's last chunk, 1624..2135
    return p;
}

// 326's DBBT template, image page 0: "DBBT" at bytes 14 to 17, with `erased_tail` its last chunk
// erased.
Page g6_template_page(bool erased_tail = true)
{
    Page p = ImagePage(0, 0);
    const u8 head[] = {'D', 'B', 'B', 'T'};
    std::copy(std::begin(head), std::end(head), p.begin() + 14);
    if (erased_tail)
        std::fill(p.begin() + 1585, p.begin() + 2097, u8{0xFF});
    return p;
}

// 353: 342's job with at most one bad block per socket in partition index 0.
SchemeJob k353()
{
    SchemeJob job = k342;
    job.id = 353;
    job.bad[3] = {14, 65, 2047};
    return job;
}

// The schemes whose DBBT page comes from the image's template.
bool j5(const SchemeJob& job) { return job.id == 342 || job.id == 353 || job.id == 374; }
// The schemes whose DBBT page is the template with the version 00 00 00 01 behind "DBBT".
bool v3(const SchemeJob& job) { return job.id == 349 || job.id == 325 || job.id == 333; }

// A V3 scheme's raw page with its parity (and 372's, on this device's page without a tail).
Page v3_encoded(const SchemeJob& job, Page p)
{
    if (job.id == 325 || job.id == 372)
        return imxmodel::meta10_page(std::move(p));
    if (job.id == 333)
        return imxmodel::v3_bch16_page(std::move(p));
    return imxmodel::b8_page(std::move(p));
}

Page template_page()
{
    Page p = ImagePage(8, 0);
    const u8 head[] = {'D', 'B', 'B', 'T', 0, 0, 0, 1};
    std::copy(std::begin(head), std::end(head), p.begin() + 16);
    return p;
}

Page etfs_page()
{
    Page p(kJobPage, 0xFF);
    const char mark[] = "iwlufmbp";
    std::copy(mark, mark + 8, p.begin() + 8);
    return p;
}

// The image's page (block, page).
Page image_page(const SchemeJob& job, u32 block, u32 page)
{
    if (page_zero(job) && block == 0 && page == 0)
        return g6_template_page(erased_tail(job));
    if (block == 0 && page == 0)
        return imxmodel::fcb_page(kJobPage, kMarker, kMarker);
    if (j5(job) && block == job.fcb_copies && page == 0)
        return template_page();
    if ((v3(job) || job.id == 372 || job.id == 281 || job.id == 371) && block == job.fcb_copies && page == 0)
        return b8_template_page(erased_tail(job));
    if (job.etfs_block != 0 && block == job.etfs_block && page == 0)
        return etfs_page();
    return ImagePage(block, page);
}

nandjob::JobInput job_input(const SchemeJob& job, const Bad& factory_bad)
{
    nandjob::JobInput in;
    in.settings.set_number("Bad block handling type", job.id);
    in.settings.set_number("bad block detection", 2);
    if (j5(job) || v3(job) || v2(job) || job.id == 372)
        in.settings.set_number("iMX DBBT Create?", 1);
    if (job.id == 325 || job.id == 372)
        for (u32 n = 1; n <= 16; ++n)
            in.settings.set_number(strprintf("QMP Partition %u Attribute", n), n);
    if (job.id == 326 || job.id == 371)
        in.settings.set_number("iMX DBBT Starting Page #", job.dbbt_start);
    if (job.dbbt_last_part != 0)
        in.settings.set_number("iMX DBBT last partition included in DBBT", job.dbbt_last_part);
    // 371 at page 256: the template, programmed as image page 256 (block 4, page 0), is what the
    // power-down's read-back probes first; its count byte at the fixed place announces a table
    // that no list page follows, which fails every socket. The job leaves that check out.
    if (job.id == 371 && job.dbbt_start != 0)
        in.settings.set_number("Check BB Marker In DataFile", 0);
    if (job.id == 353)
        slottest::set_attributes(in.settings, {0x102, 3, 0x105}, 16);
    if (job.chip_block != 0) {
        in.settings.set_number("ChipID-Programming", 1);
        in.settings.set_number("ChipID-Sector", job.chip_block);
        in.settings.set_bytes("SIGNATURE", chip_signature());
    }
    if (job.chip_sector != 0)
        in.settings.set_number("ChipID-Sector", job.chip_sector);
    nandjob::select_fpga(in.settings, nandjob::FpgaModel::StateMachine);
    std::vector<slottest::Slot> slots;
    for (const Partition& p : job.partitions)
        slots.push_back({p.start, p.end, p.length});
    slottest::set_slots(in.settings, slots);
    std::vector<u8> image(std::size_t{job.image_blocks} * kJobPages * kJobPage);
    for (u32 b = 0; b < job.image_blocks; ++b)
        for (u32 p = 0; p < kJobPages; ++p) {
            const Page page = image_page(job, b, p);
            std::copy(page.begin(), page.end(), image.begin() + static_cast<long>((std::size_t{b} * kJobPages + p) * kJobPage));
        }
    in.image = std::move(image);
    for (std::size_t s = 0; s < 4; ++s)
        in.sockets[s].bad_blocks.assign(factory_bad[s].begin(), factory_bad[s].end());
    in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    if (job.blank_check)
        in.operations.insert(in.operations.begin() + 1, nandjob::Operation::BlankCheck);
    return in;
}

u32 nth_good(u32 first, u32 k, const std::set<u32>& bad)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// What a socket with bad blocks `bad` holds after the job, its factory marks left out.
Rows model(const SchemeJob& job, const std::set<u32>& bad)
{
    Rows rows;
    // The DBBT lists the bad blocks up to the End of the partition that bounds it.
    std::vector<u32> listed;
    for (u32 b : bad)
        if (job.dbbt_last_part == 0 || b <= job.partitions[job.dbbt_last_part - 1].end)
            listed.push_back(b);
    const u32 n = static_cast<u32>(listed.size());
    Page dbbt = imxmodel::bch4_dbbt_page(n, kJobMain, kMarker, kJobPage);
    Page list = imxmodel::bch4_list_page(listed, kJobMain, kMarker, kJobPage);
    if (job.id == 374) {
        dbbt = imxmodel::j5_bch16_dbbt_page(template_page(), n, kJobMain);
        list = imxmodel::j5_bch16_list_page(listed, kJobPage);
    } else if (j5(job)) {
        dbbt = imxmodel::j5_dbbt_page(template_page(), n, kJobMain);
        list = imxmodel::j5_list_page(listed, kJobPage);
    } else if (v3(job)) {
        const auto encode = [&job](Page p) { return v3_encoded(job, std::move(p)); };
        dbbt = imxmodel::v3_dbbt_page(b8_template_page(erased_tail(job)), n, kJobMain, encode);
        list = imxmodel::v3_list_page(listed, kJobPage, encode);
    } else if (job.id == 372) {
        dbbt = imxmodel::c8_dbbt_page(b8_template_page(erased_tail(job)), n, kJobMain);
        list = imxmodel::c8_list_page(listed, kJobPage, kJobMain);
    } else if (v2(job)) {
        const bool erased = erased_tail(job);
        dbbt = imxmodel::v2_dbbt_page(page_zero(job) ? g6_template_page(erased) : b8_template_page(erased), n);
        list = imxmodel::v2_list_page(listed, kJobPage, kJobMain);
    }
    // The J5 schemes build no chip-ID page: the chip-ID block is theirs like any other block.
    if (job.chip_block != 0 && !j5(job)) {
        // The window's page is erased past the image: the chip-ID bytes behind ten 0xFF bytes.
        Page chip(kJobPage, 0xFF);
        const std::vector<u8> sig = chip_signature();
        std::copy(sig.begin(), sig.end(), chip.begin() + 10);
        rows[{job.chip_block, 0}] = v2(job) ? imxmodel::meta10_page(chip) : v3_encoded(job, chip);
    }
    const u32 last_start = job.partitions.back().start;
    for (const Partition& part : job.partitions)
        for (u32 k = 0; k < part.length; ++k) {
            const u32 logical = part.start + k;
            const bool boot = logical < job.fw_start;
            if (boot && bad.count(logical))
                continue;
            const u32 block = part.one_to_one ? logical : nth_good(part.start, k, bad);
            for (u32 p = 0; p < kJobPages; ++p) {
                if (job.etfs_block != 0 && part.start == last_start && logical >= job.etfs_block && p != 0)
                    continue;
                Page page = image_page(job, logical, p);
                // 326 places its pages in the FCB blocks too; 371 at page 256 none.
                const bool placed = !(job.id == 371 && job.dbbt_start != 0);
                const bool dbbt_block = placed && boot && (logical >= job.fcb_copies || page_zero(job));
                if (dbbt_block && p == 0)
                    page = dbbt;
                if (dbbt_block && p == 4)
                    page = list;
                rows[{block, p}] = page;
            }
        }
    return rows;
}

void expect_device(const sim::SimNand& nand, const Rows& want, const Rows& marks, std::size_t s)
{
    const Page erased(kJobPage, 0xFF);
    for (const auto& [row, bytes] : nand.programmed()) {
        const std::pair<u32, u32> at{row / kJobPages, row % kJobPages};
        EXPECT_TRUE(want.count(at) || marks.count(at) || bytes == erased)
            << "socket index " << s << " block " << at.first << " page " << at.second << " programmed";
    }
    for (const auto& [at, bytes] : want)
        ASSERT_TRUE(nand.page(at.first, at.second) == bytes)
            << "socket index " << s << " block " << at.first << " page " << at.second;
}

// The first job on blank devices; with `second`, the job on the devices it left.
void run_both_jobs(const SchemeJob& job, bool second = true)
{
    Bad none{};
    std::array<Rows, 4> left;
    {
        nandjob::Job first(job_input(job, job.bad));
        const nandjob::JobOutcome out = first.run();
        ASSERT_FALSE(out.error) << out.error->what << "\n" << out.event_log;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        EXPECT_TRUE(out.failures.empty());
        // Blank devices carry no DBBT: the marks are scanned.
        EXPECT_NE(out.event_log.find("Use BBMARK_DEFAULT BB mark style As error met"), std::string::npos);
        EXPECT_EQ(out.event_log.find("Inconsistent Bad Block Info"), std::string::npos) << out.event_log;
        for (std::size_t s = 0; s < 4; ++s) {
            const Rows marks = [&] {
                Rows r;
                for (const auto& [at, bytes] : MarkedPages(job.bad[s]))
                    r[at] = bytes;
                return r;
            }();
            const sim::SimNand& nand = first.programmer().nand(static_cast<int>(s));
            expect_device(nand, model(job, job.bad[s]), marks, s);
            for (const auto& [row, bytes] : nand.programmed())
                if (!job.bad[s].count(row / kJobPages))
                    left[s][{row / kJobPages, row % kJobPages}] = bytes;
        }
    }

    if (!second)
        return;
    // The devices as the first job left them, without factory marks, and a fresh device in
    // socket 4 (index 3).
    nandjob::Job again(job_input(job, none));
    for (std::size_t s = 0; s < 3; ++s)
        for (const auto& [at, bytes] : left[s])
            again.programmer().nand(static_cast<int>(s)).load_page(at.first, at.second, bytes);
    const nandjob::JobOutcome out = again.run();
    ASSERT_FALSE(out.error) << out.error->what << "\n" << out.event_log;
    EXPECT_EQ(out.exit_status(), 1);
    ASSERT_EQ(out.failures.size(), 1u) << out.event_log;
    EXPECT_EQ(out.failures[0].report, (sim::FailRecord{AlgorithmTypes::READ, 0x08, 0x4242, 1}));
    const char* mixed = plain(job) ? "Fresh and Reprogram devices are mixed  skt:1 badDUT:8 2"
                                   : "Fresh and Reprogram\tdevices\tare\tmixed  skt:1 badDUT:8\t2";
    EXPECT_NE(out.event_log.find(mixed), std::string::npos) << out.event_log;
    EXPECT_EQ(out.event_log.find("Use BBMARK_DEFAULT"), std::string::npos);
    EXPECT_EQ(out.event_log.find("Inconsistent Bad Block Info"), std::string::npos) << out.event_log;
    for (std::size_t s = 0; s < 3; ++s) {
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(job.bad[s].begin(), job.bad[s].end()))
            << "socket index " << s;
        expect_device(again.programmer().nand(static_cast<int>(s)), model(job, job.bad[s]), {}, s);
    }
}

} // namespace

TEST(ImxDbbtWholeJob, Bch4Scheme338)
{
    run_both_jobs(k338);
}

// 346 with an image whose marker positions agree (bytes 136/137 and 156/157): 338's job, page
// for page.
TEST(ImxDbbtWholeJob, Mixed346AsScheme338)
{
    SchemeJob job = k338;
    job.id = 346;
    run_both_jobs(job);
}

// 359 writes 338's pages.
TEST(ImxDbbtWholeJob, B4Scheme359AsScheme338)
{
    SchemeJob job = k338;
    job.id = 359;
    run_both_jobs(job);
}

// 367 writes 338's pages: the job's image holds the same marker position at bytes 136/137.
TEST(ImxDbbtWholeJob, Etfs367AsScheme338)
{
    SchemeJob job = k338;
    job.id = 367;
    run_both_jobs(job);
}

TEST(ImxDbbtWholeJob, J5Scheme342WithDbbt)
{
    run_both_jobs(k342);
}

TEST(ImxDbbtWholeJob, J5Scheme353WithDbbt)
{
    run_both_jobs(k353());
}

TEST(ImxDbbtWholeJob, Bch16J5Scheme374WithDbbt)
{
    SchemeJob job = k342;
    job.id = 374;
    run_both_jobs(job);
}

TEST(ImxDbbtWholeJob, B8Scheme349WithDbbtAndChipId)
{
    run_both_jobs(k349);
}

TEST(ImxDbbtWholeJob, C8Scheme372WithDbbtAndChipId)
{
    run_both_jobs(k372());
}

// 325 writes 349's boot area with its own BCH-8 layout (no lead before the first chunk).
TEST(ImxDbbtWholeJob, Bch8Scheme325WithDbbtAndChipId)
{
    SchemeJob job = k349;
    job.id = 325;
    run_both_jobs(job);
}

// 333 writes the same boot area under BCH-16 parity; its gap deselection keeps the spare blocks
// out of the program list.
TEST(ImxDbbtWholeJob, Bch16Scheme333WithDbbtAndChipId)
{
    SchemeJob job = k349;
    job.id = 333;
    run_both_jobs(job);
}

TEST(ImxDbbtWholeJob, Gmpf281WithDbbtAndChipId)
{
    run_both_jobs(k281());
}

TEST(ImxDbbtWholeJob, Gmpf326WithDbbtAtPageZero)
{
    run_both_jobs(k326());
}

TEST(ImxDbbtWholeJob, Gmpf371WithDbbtAtPageZero)
{
    run_both_jobs(k371(0));
}

// At the default page 256 no DBBT page is placed (nothing to read back); the chip-ID page once
// the FCB matched.
TEST(ImxDbbtWholeJob, Gmpf371DefaultStartPageWithChipId)
{
    run_both_jobs(k371(256), false);
}

// 374 with chip-ID programming: its chip-ID block, past the image and the partitions, gets the
// whole block's data (blank) like any other block, not a page of its own.
TEST(ImxDbbtWholeJob, Bch16J5Scheme374WithChipIdBlock)
{
    SchemeJob job = k342;
    job.id = 374;
    job.chip_block = 160;
    run_both_jobs(job, false);
}

// With chip-ID programming, the blank check between erase and program passes on blank devices.
TEST(ImxDbbtWholeJob, B8Scheme349AndGmpf371BlankCheckWithChipId)
{
    for (SchemeJob job : {k349, k371(256)}) {
        SCOPED_TRACE(job.id);
        job.blank_check = true;
        run_both_jobs(job, false);
    }
}

// "ChipID-Sector" inside the image without chip-ID programming: block 50 is an image block of
// partition index 2 like the others.
TEST(ImxDbbtWholeJob, B8Scheme349ChipIdSectorInTheImageWithoutProgramming)
{
    SchemeJob job = k349;
    job.chip_block = 0;
    job.chip_sector = 50;
    run_both_jobs(job, false);
}

// "ChipID-Sector" past the device (its default, 4096) with chip-ID programming set: Initialize
// refuses it, before any device is erased.
TEST(ImxDbbtWholeJob, ChipIdSectorPastTheDeviceIsRefusedAtInitialize)
{
    for (SchemeJob job : {k349, k342}) {
        SCOPED_TRACE(job.id);
        job.chip_block = 4096;
        nandjob::Job run(job_input(job, job.bad));
        const nandjob::JobOutcome out = run.run();
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->code, 553u);
        EXPECT_EQ(out.error->line, 377);
        EXPECT_EQ(out.error->message, "ChipID-Sector 4096 lies past the device's 2048 blocks.");
        EXPECT_EQ(out.error->what.rfind("initialize: ", 0), 0u) << out.error->what;
        EXPECT_TRUE(out.results.empty());
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(run.programmer().nand(s).usage().erases, 0u) << s;
    }
}

// 349 with its DBBT bounded by partition 2's End (block 31): sockets with bad blocks past it (40;
// 35 and 44; 33 and the device's last block), in the boot area (5; 6 and 7) and in the image's
// partitions. Re-programmed with the same factory bad blocks and the DBBT read back (detection 1
// and 2), the blocks past the bound stay bad by their marks: no image data on them, the same
// placement in both jobs.
TEST(ImxDbbtWholeJob, B8Scheme349ReprogrammedPastTheDbbtBound)
{
    SchemeJob job{349, 4, 8, {{0, 15, 12, true}, {16, 31, 16, true}, {32, 49, 10, false}}, 50,
                  {{{}, {5, 40}, {2, 35, 44}, {6, 7, 33, 2047}}}, 0};
    job.dbbt_last_part = 2;
    ChainedJobs chain;
    chain.input = job_input(job, job.bad);
    chain.first_job = [&job](nandjob::Job& first, const nandjob::JobOutcome&) {
        for (std::size_t s = 0; s < 4; ++s) {
            Rows marks;
            for (const auto& [at, bytes] : MarkedPages(job.bad[s]))
                marks[at] = bytes;
            expect_device(first.programmer().nand(static_cast<int>(s)), model(job, job.bad[s]), marks, s);
        }
    };
    RunChained(chain);
}
