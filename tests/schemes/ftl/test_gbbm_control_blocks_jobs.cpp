// Scheme 28's control blocks as whole jobs (erase, program, verify) on four devices with bad
// blocks below the UBA, in both areas and in the RBA: the UBA from block 2, the unlocked area
// from 30, the RBA on 2016 to 2047, so that the three control blocks are logical blocks 2014 to
// 2016, past a short image's blocks. Every socket gets its control blocks, programmed and
// verified, whatever the image's length; the LPCB's page from the last image block is taken, not
// refused; and the summary names only the image bytes the control pages are laid over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/ftl/gbbm_job.h"
#include "support/JobPages.h"

using gbbmtest::job::Bytes;
using gbbmtest::job::control_over;
using gbbmtest::job::map_page;
using testsupport::ImagePage;
using testsupport::JobOf;
using testsupport::kJobPage;
using testsupport::kJobPages;

namespace {

constexpr u32 kLogical = 2048 - 32 - 2; // logical blocks of the image, before the control blocks

// One socket's control blocks and maps, worked out by hand from the replacement rules: the
// LPCB on the highest good block, the two UPCBs on the two lowest good RBA blocks, a locked
// area's bad block (below 30) replaced from the top down, an unlocked area's from above the
// UPCBs up, an RBA block by itself.
struct Socket {
    std::set<u32> bad;
    u32 upcb1, upcb2, lpcb;
    std::vector<std::pair<u32, u32>> ubmp, lbmp; // {bad block, replacement - 2016}
};

// By socket index (host socket 4 first).
const std::array<Socket, 4> kSockets{{
    {{12, 40, 2020, 2040}, 2016, 2017, 2047, {{40, 2}}, {{12, 30}}},
    {{3, 2018, 2045, 2046}, 2016, 2017, 2047, {}, {{3, 28}}},
    {{29, 30, 65, 2017, 2030}, 2016, 2018, 2047, {{30, 3}, {65, 4}}, {{29, 30}}},
    {{1, 5, 31, 2016, 2047}, 2017, 2018, 2046, {{31, 3}}, {{1, 29}, {5, 28}}},
}};

nandjob::JobInput Job28(u32 location, u32 image_blocks, const std::vector<u32>& data)
{
    std::array<std::set<u32>, 4> bad;
    for (std::size_t s = 0; s < 4; ++s)
        bad[s] = kSockets[s].bad;
    nandjob::JobInput input = JobOf(28, image_blocks, data, bad);
    const std::pair<const char*, u32> settings[] = {
        {"UBA area: Start block", 2},   {"Unlocked area: Start block", 30}, {"RBA area: Start block", 2016},
        {"RBA area: Number of blocks", 32}, {"OS: Start block", 0},         {"OS: Number of blocks", 0},
        {"LPCB location in image file", location}};
    for (const auto& [key, value] : settings)
        input.settings.set_number(key, value);
    // The empty image blocks go by quickly.
    input.settings.set_number("Skip Free Pages", 1);
    input.window_blocks = 64;
    return input;
}

// Page 0 of image block `block` where the image holds it, else erased.
Bytes SourcePage(const nandjob::JobInput& input, u32 block)
{
    const std::size_t at = std::size_t{block} * kJobPages * kJobPage;
    if (at >= input.image->size())
        return Bytes(kJobPage, 0xFF);
    return Bytes(input.image->begin() + static_cast<std::ptrdiff_t>(at),
                 input.image->begin() + static_cast<std::ptrdiff_t>(at + kJobPage));
}

} // namespace

TEST(GbbmControlBlocksJobs, ProgrammedAndVerifiedWhateverTheImagesLength)
{
    const std::string kEvery = " in sockets 4, 3, 2, 1: ";
    const std::string kPage0 = " hold data in bytes 0-1023 and spare bytes 0-31 of page 0 that the layout writes "
                               "bytes of its own over" + kEvery + "those bytes are not programmed there";
    const std::string kPages = " hold data in pages 1-63 that the layout writes pages of its own over, or leaves out," +
                               kEvery + "those pages are not programmed there";
    const struct {
        const char* what;
        u32 location;
        u32 image_blocks;
        std::vector<u32> data;
        bool last_page0; // page 0 of image block 2047 holds data
        std::vector<std::string> warnings;
    } cases[] = {
        {"a short image, the control blocks past it", 0, 98, {0, 27, 28, 63, 66}, false, {}},
        {"a device-sized image", 0, 2048, {0, 28, 2014, 2015, 2016}, false,
         {"image blocks 2014-2016" + kPage0, "image blocks 2014-2016" + kPages}},
        {"a device-sized image, the LPCB over page 0 of its last block", 1, 2048, {0, 2014, 2015, 2016}, true,
         {"image blocks 2014-2015, 2047" + kPage0, "image blocks 2014-2015" + kPages,
          "image block 2016 holds data that the layout writes pages of its own over, or leaves out," + kEvery +
              "not programmed there"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nandjob::JobInput input = Job28(c.location, c.image_blocks, c.data);
        if (c.last_page0) {
            const Bytes page = ImagePage(2047, 0);
            std::copy(page.begin(), page.end(), input.image->begin() + std::ptrdiff_t{2047} * kJobPages * kJobPage);
        }
        const Bytes sources[3] = {SourcePage(input, kLogical), SourcePage(input, kLogical + 1),
                                  SourcePage(input, c.location == 1 ? 2047 : kLogical + 2)};
        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome out = job.run();
        testsupport::ExpectPassed(out);
        EXPECT_EQ(out.warnings, c.warnings);
        for (std::size_t s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            const Socket& k = kSockets[s];
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            // Each UPCB names the other, the LPCB itself.
            EXPECT_EQ(nand.page(k.upcb1, 0), control_over(sources[0], "ULOCKPCH", k.upcb2));
            EXPECT_EQ(nand.page(k.upcb2, 0), control_over(sources[1], "ULOCKPCH", k.upcb1));
            EXPECT_EQ(nand.page(k.lpcb, 0), control_over(sources[2], "LOCKPCHD", k.lpcb));
            for (const u32 b : {k.upcb1, k.upcb2})
                EXPECT_EQ(nand.page(b, 1), map_page(k.ubmp)) << b;
            EXPECT_EQ(nand.page(k.lpcb, 1), map_page(k.lbmp));
        }
    }
}

// The control blocks are in the verify's list too: a verify alone of a blank short image on blank
// devices meets each socket's first UPCB, which should hold its control page, and fails there.
TEST(GbbmControlBlocksJobs, AVerifyAloneComparesTheControlBlocks)
{
    nandjob::JobInput input = Job28(0, 98, {});
    input.operations = {nandjob::Operation::Verify};
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ASSERT_FALSE(out.error) << out.error->what;
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Failed) << s;
        ASSERT_TRUE(out.sockets[s].first_failure) << s;
        EXPECT_EQ(out.sockets[s].first_failure->during, "verify") << s;
    }
}

// Image data of the last block that no page of the layout takes is refused, as data the program
// never reaches: with the LPCB from its own image block, page 0 too.
TEST(GbbmControlBlocksJobs, TheLastBlocksOtherDataIsRefused)
{
    const struct {
        u32 location;
        u32 page;
        const char* why;
    } cases[] = {
        {1, 1,
         "image block 2047 holds data outside page 0, which the layout takes into pages of its own, but the scheme "
         "programs only image blocks below 2017: nothing was erased or programmed"},
        {0, 0,
         "image block 2047 holds data, but the scheme programs only image blocks below 2017: nothing was erased or "
         "programmed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        nandjob::JobInput input = Job28(c.location, 2048, {0});
        const Bytes page = ImagePage(2047, c.page);
        std::copy(page.begin(), page.end(),
                  input.image->begin() + (std::ptrdiff_t{2047} * kJobPages + c.page) * kJobPage);
        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome out = job.run();
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->what, c.why);
    }
}
