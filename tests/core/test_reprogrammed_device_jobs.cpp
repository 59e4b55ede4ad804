// Whole jobs that program a device a job of the same scheme wrote before (rework, a firmware
// update), with "Check BB Marker In DataFile" = 0, so that a byte at a block's bad-block mark may
// be the first job's data: a device that comes back as it left passes again, whatever image the
// second job brings, a block marked bad since stays bad, and every block found bad is on the
// host's list and in the table the scheme writes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceDefinition.h"
#include "platform/strfmt.h"
#include "sim/Programmer.h"
#include "support/JobPages.h"
#include "tests/schemes/bbt/mp_bbt_model.h"
#include "tests/schemes/partition/slot_jobs.h"
#include "tools/job/Job.h"
#include "tools/job/SampleImage.h"

using namespace testsupport;

namespace {

using Devices = std::array<std::map<u32, JobPage>, 4>; // programmed pages by row, per socket index
using Op = nandjob::Operation;

const std::vector<u32>& MarkPages()
{
    static const std::vector<u32> pages = sim::bad_block_mark_pages(build_device());
    return pages;
}

// mkimage's image of `blocks` blocks, with `mark` at spare byte 0 of block 6's mark pages
// (none: as mkimage writes it, 0xFF there).
std::vector<u8> Image(u32 blocks, std::optional<u8> mark)
{
    std::vector<u8> image = nandjob::sample_image(build_device(), blocks);
    if (mark)
        for (u32 p : MarkPages())
            image[(std::size_t{6} * kJobPages + p) * kJobPage + kJobMain] = *mark;
    return image;
}

nandjob::JobInput Input(const sim::Settings& settings, std::vector<u8> image, std::vector<Op> ops)
{
    nandjob::JobInput input;
    input.settings = settings;
    input.settings.set_number("Check BB Marker In DataFile", 0);
    input.image = std::move(image);
    input.operations = std::move(ops);
    return input;
}

sim::Settings Settings(u32 id) { return sim::Settings::from_text("Bad block handling type = " + std::to_string(id)); }

sim::Settings Example(const char* file)
{
    sim::Settings s = sim::Settings::from_file(std::string(EXAMPLES_DIR) + "/schemes/" + file);
    s.set_number("bad block detection", 0);
    return s;
}

// The first job on fresh devices (the scan of the factory marks): every socket passes.
Devices First(nandjob::JobInput input)
{
    input.settings.set_number("bad block detection", 0);
    nandjob::Job job(std::move(input));
    ExpectPassed(job.run());
    Devices left;
    for (std::size_t s = 0; s < 4; ++s)
        left[s] = job.programmer().nand(static_cast<int>(s)).programmed();
    return left;
}

struct Again {
    nandjob::JobOutcome out;
    Devices left;
};

// The second job on those devices, reading the scheme's table back ("bad block detection" 1);
// `change` alters the devices before it runs.
Again Second(nandjob::JobInput input, const Devices& devices,
             const std::function<void(std::array<sim::SimNand*, 4>&)>& change = {})
{
    input.settings.set_number("bad block detection", 1);
    nandjob::Job job(std::move(input));
    std::array<sim::SimNand*, 4> nands{};
    for (std::size_t s = 0; s < 4; ++s) {
        nands[s] = &job.programmer().nand(static_cast<int>(s));
        for (const auto& [row, bytes] : devices[s])
            nands[s]->load_page(row / kJobPages, row % kJobPages, bytes);
    }
    if (change)
        change(nands);
    Again a{job.run(), {}};
    for (std::size_t s = 0; s < 4; ++s)
        a.left[s] = nands[s]->programmed();
    return a;
}

std::string Line(const char* format, int socket) { return strprintf(format, socket); }

const std::vector<std::vector<Op>> kWithAndWithoutVerify = {{Op::Erase, Op::Program, Op::Verify},
                                                            {Op::Erase, Op::Program}};

} // namespace

// A firmware update: the first image carries 0xA5 at block 6's mark, the second 0x5A there, or
// nothing. Either way the pages are the first job's and not the second's, nor the second's with a
// mark made over them (a mark is made as 0x00): the mark cannot be told from that data, so the
// answer read back stands (285's table; 302's page checks, which take the marks its earlier
// programming left at main byte 512 where its table markers show), every socket passes, and the
// event log names the block in each socket. Where the first image carried 0x00 there, the pages
// are the second image's with a mark made over them: the block is bad, kept as it is, and every
// socket passes. An update whose data of block 6 changes, over a first image whose spare areas
// there were all 0x00, leaves pages no job lays with 0x00 where the mark is read: a mark, whatever
// the answer read back says (a table written before cannot know of a mark made since), so the
// block is bad, kept as it is, the event log names its pages, and every socket passes.
TEST(ReprogrammedDeviceJobs, AChangedImageKeepsTheTablesVerdict)
{
    struct Scheme {
        u32 id;
        const char* answer;
        std::function<void(sim::Settings&)> settings;
        // The images' main byte 512 of block 0 page 0 (mkimage's 0x00, which 302's page check
        // reads as a mark of its own) changed to this; none: as mkimage writes it.
        std::optional<u8> byte512 = std::nullopt;
    };
    const Scheme schemes[] = {
        {285, "the bad block table read back", [](sim::Settings&) {}},
        {302, "the page check", [](sim::Settings& s) { mpbbttest::SetPartitions(s); }, 0x01},
        // Table schemes that write the image's pages as they are, on QMP partitions.
        {272, "the bad block table read back",
         [](sim::Settings& s) {
             slottest::set_slots(s, {{0, 15, 10}});
             slottest::set_attributes(s, {0}, 16);
         }},
        {335, "the bad block table read back",
         [](sim::Settings& s) {
             slottest::set_slots(s, {{0, 15, 10}}, 256);
             slottest::set_attributes(s, {0}, 256);
         }},
        {75, "the bad block table read back",
         [](sim::Settings& s) { slottest::set_slots(s, {{0, 9, 8}, {10, 19, 6}, {20, 29, 6}}); }},
    };
    struct Case {
        const char* name;
        u8 first;                // the first image's byte at the mark
        std::optional<u8> mark;  // the second's
        bool marked_over; // the device's page is this image's with a mark made over it, or 0x00 at the mark
        bool first_spare = false; // the first image's whole spare area of those pages at `first`
        bool new_data = false;    // the second image's block 6: main bytes 8 on XOR 0x5A
    };
    const Case cases[] = {{"0x5A at the mark", 0xA5, 0x5A, false},
                          {"nothing at the mark", 0xA5, std::nullopt, false},
                          {"nothing at the mark over the first image's 0x00", 0x00, std::nullopt, true},
                          {"new data over the first image's spare areas of 0x00", 0x00, std::nullopt, true, true, true}};
    for (const Scheme& scheme : schemes) {
        sim::Settings st = Settings(scheme.id);
        scheme.settings(st);
        const auto image_of = [&scheme](std::optional<u8> mark, bool whole_spare, bool new_data) {
            std::vector<u8> image = Image(16, mark);
            if (scheme.byte512)
                image[512] = *scheme.byte512;
            if (whole_spare && mark)
                for (u32 p : MarkPages()) {
                    const std::size_t at = (std::size_t{6} * kJobPages + p) * kJobPage;
                    std::fill(image.begin() + at + kJobMain, image.begin() + at + kJobPage, *mark);
                }
            if (new_data)
                for (u32 p = 0; p < kJobPages; ++p)
                    for (u32 i = 8; i < kJobMain; ++i)
                        image[(6 * kJobPages + p) * kJobPage + i] ^= 0x5A;
            return image;
        };
        const std::string line = strprintf("Block 6 reads bad by its mark on Skt%%d over data a job wrote there, and "
                                           "the two cannot be told apart: %s calls it good, and it is taken as good\n",
                                           scheme.answer);
        for (const Case& c : cases)
            for (const auto& ops : kWithAndWithoutVerify) {
                SCOPED_TRACE(std::to_string(scheme.id) + ", " + c.name + (ops.size() == 3 ? ", with verify" : ""));
                const Devices first =
                    First(Input(st, image_of(c.first, c.first_spare, false), kWithAndWithoutVerify[1]));
                const std::vector<u8> image = image_of(c.mark, false, c.new_data);
                const Again a = Second(Input(st, image, ops), first);
                ExpectPassed(a.out);
                for (int socket = 1; socket <= 4; ++socket) {
                    EXPECT_EQ(a.out.event_log.find(Line(line.c_str(), socket)) != std::string::npos, !c.marked_over)
                        << a.out.event_log;
                    EXPECT_EQ(a.out.event_log.find(Line("Block 6 page 0 on Skt%d is neither a mark as marks are made "
                                                        "nor a page a job lays there, and reads 0x00 at spare bytes 0",
                                                        socket)) != std::string::npos,
                              c.new_data)
                        << a.out.event_log;
                }
                for (std::size_t s = 0; s < 4; ++s) {
                    if (c.marked_over) {
                        // Bad, and as the first job left it.
                        ASSERT_TRUE(a.out.sockets[s].bad_blocks);
                        const std::vector<u32>& listed = a.out.sockets[s].bad_blocks->listed;
                        EXPECT_NE(std::find(listed.begin(), listed.end(), 6u), listed.end()) << "socket index " << s;
                        for (u32 p = 0; p < kJobPages; ++p)
                            EXPECT_EQ(a.left[s].at(6 * kJobPages + p), first[s].at(6 * kJobPages + p)) << "page " << p;
                        continue;
                    }
                    // The update's pages stand where the first job's were: block 6 page 0 is the new image's.
                    EXPECT_EQ(a.left[s].at(6 * kJobPages), JobPage(image.begin() + 6 * kJobPages * kJobPage,
                                                                   image.begin() + (6 * kJobPages + 1) * kJobPage))
                        << "socket index " << s;
                }
            }
    }
}

// Id 220 reads its mark with a descriptor from the spare area's first word: the image of the
// case above, for both jobs, is the image's own data at the mark; a mark byte set over the first
// job's data where the second image carries the same byte is taken for that data, and the event
// log names the block; with "Fill00 to Initial BB" no zeros go over block 6, which holds data.
TEST(ReprogrammedDeviceJobs, MarkByteOverDataThatIsTheImagesIsNamed)
{
    struct Case {
        const char* name;
        std::optional<u8> first_mark;
        bool set_mark_byte; // spare byte 0 of block 6's mark pages set to 0x00 on the device
        bool fill00;
    };
    const Case cases[] = {
        {"the same image with 0x00 at the mark", 0x00, false, false},
        {"a mark byte set over data, the new image has it", std::nullopt, true, false},
        {"the same, with the zero fill of initially bad blocks", 0x00, false, true},
    };
    for (const Case& c : cases)
        for (const auto& ops : kWithAndWithoutVerify) {
            SCOPED_TRACE(std::string(c.name) + (ops.size() == 3 ? ", with verify" : ""));
            sim::Settings st = Example("gmpf-flash-table.txt");
            if (c.fill00)
                st.set_number("Fill00 to Initial BB", 1);
            const Devices first = First(Input(st, Image(16, c.first_mark), kWithAndWithoutVerify[1]));
            const Again a = Second(Input(st, Image(16, 0x00), ops), first, [&](std::array<sim::SimNand*, 4>& nands) {
                if (!c.set_mark_byte)
                    return;
                for (sim::SimNand* nand : nands)
                    for (u32 p : MarkPages()) {
                        JobPage page = nand->page(6, p);
                        page[kJobMain] = 0x00;
                        nand->load_page(6, p, page);
                    }
            });
            ExpectPassed(a.out);
            for (int socket = 1; socket <= 4; ++socket)
                EXPECT_NE(a.out.event_log.find(Line("Block 6 on Skt%d reads bad by its mark where its pages are the image's "
                                                    "own, byte for byte: taken as the image's data\n",
                                                    socket)),
                          std::string::npos)
                    << a.out.event_log;
            const std::vector<u8> image = Image(16, 0x00);
            for (std::size_t s = 0; s < 4; ++s)
                for (u32 p : MarkPages())
                    EXPECT_EQ(a.left[s].at(6 * kJobPages + p),
                              JobPage(image.begin() + (6 * kJobPages + p) * kJobPage,
                                      image.begin() + (6 * kJobPages + p + 1) * kJobPage))
                        << "socket index " << s << " page " << p;
        }
}

// A block marked bad since the first job, in socket 4 (index 0), as marks are made: its mark
// pages' spare areas read 0x00, whatever the image holds at the mark. Under the image (block 6)
// and outside it (block 100) the block is bad: on the host's list, left as it is, mapped around,
// and in the table written again, which a third job reads with the marks wiped.
TEST(ReprogrammedDeviceJobs, ABlockMarkedSinceIsInTheTableWrittenAgain)
{
    const sim::Settings st = Settings(285);
    const Devices first = First(Input(st, Image(16, 0x00), kWithAndWithoutVerify[1]));
    for (const u32 block : {6u, 100u})
        for (const auto& ops : kWithAndWithoutVerify) {
            SCOPED_TRACE(std::to_string(block) + (ops.size() == 3 ? ", with verify" : ""));
            std::vector<JobPage> before;
            const Again a = Second(Input(st, Image(16, 0x00), ops), first, [&](std::array<sim::SimNand*, 4>& nands) {
                nands[0]->mark_bad(block, MarkPages());
                for (u32 p = 0; p < kJobPages; ++p)
                    before.push_back(nands[0]->page(block, p));
            });
            ExpectPassed(a.out);
            ASSERT_TRUE(a.out.sockets[0].bad_blocks);
            EXPECT_EQ(a.out.sockets[0].bad_blocks->listed, std::vector<u32>{block});
            for (u32 p = 0; p < kJobPages; ++p) {
                const auto it = a.left[0].find(block * kJobPages + p);
                EXPECT_EQ(it == a.left[0].end() ? JobPage(kJobPage, 0xFF) : it->second, before[p]) << "page " << p;
            }

            Devices wiped = a.left;
            for (u32 p = 0; p < kJobPages; ++p)
                wiped[0].erase(block * kJobPages + p);
            const Again third = Second(Input(st, Image(16, 0x00), {Op::Erase, Op::Program}), wiped);
            ExpectPassed(third.out);
            ASSERT_TRUE(third.out.sockets[0].bad_blocks);
            EXPECT_EQ(third.out.sockets[0].bad_blocks->listed, std::vector<u32>{block});
        }
}

// Id 43's boot partition: socket 1's bad blocks 5-9 leave device blocks 5-7 out of its layout,
// and the scheme takes them off the shared erase list, while socket 2 (bad 1 and 2) puts boot
// image block 3 on its device block 5. A second job with another image erases block 5 in socket 2
// before it programs it: without verify its pages are the new image's, as with verify.
TEST(ReprogrammedDeviceJobs, EveryBlockASocketProgramsIsErasedFirst)
{
    sim::Settings st = Settings(43);
    st.set_number("EFS: Boot/Code Partition Size", 4);
    st.set_number("EFS: Image Start block", 8);
    st.set_number("EFS: Device Start block", 10);
    std::vector<u8> changed = Image(30, std::nullopt);
    for (std::size_t page = 0; page < changed.size() / kJobPage; ++page)
        for (std::size_t i = 8; i < kJobMain; ++i)
            changed[page * kJobPage + i] ^= 0x5A;
    nandjob::JobInput input = Input(st, changed, kWithAndWithoutVerify[1]);
    input.sockets[2].bad_blocks = {1, 2};          // the host's socket 2
    input.sockets[3].bad_blocks = {5, 6, 7, 8, 9}; // the host's socket 1
    const Devices first = First(input);
    std::array<Devices, 2> left;
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "with verify" : "without verify");
        nandjob::JobInput again = Input(st, Image(30, std::nullopt), kWithAndWithoutVerify[k]);
        again.settings.set_number("bad block detection", 0);
        nandjob::Job job(again);
        for (std::size_t s = 0; s < 4; ++s)
            for (const auto& [row, bytes] : first[s])
                job.programmer().nand(static_cast<int>(s)).load_page(row / kJobPages, row % kJobPages, bytes);
        ExpectPassed(job.run());
        for (std::size_t s = 0; s < 4; ++s)
            left[k][s] = job.programmer().nand(static_cast<int>(s)).programmed();
    }
    EXPECT_EQ(left[1], left[0]);
}
