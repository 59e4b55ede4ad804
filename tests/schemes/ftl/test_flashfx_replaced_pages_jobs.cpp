// Image data in the blocks whose pages the FlashFX layouts write themselves, as whole jobs with and
// without verify: the job passes and its summary names those image blocks, the pages or bytes and
// the sockets. The two map blocks of a FlashFX Pro 3.0 area (212 here; its map-block layer serves
// 76, 141, 142 and 210 as well) follow its user blocks (logical 2000 and 2001 with a whole
// device's 48 reserve blocks; 2001 and 2002 behind the v2.1 partitions of 279, whose FlashFX area
// starts at block 12 and reserves 2036 x 24 / 1024 = 47 blocks, where the map page takes page 0
// alone); FlashFX Pro 3.3 writes its header page over the main area of page 0 of image block 2046
// (208 adds its spare signature at bytes 1-5 and its sector codes and their code from byte 32),
// FlashFX Tera over that of 2047 (with its signature at spare bytes 0-5, its codes from "ECC store
// from" and two fixed bytes at 44-45).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/JobPages.h"

using namespace testsupport;

namespace {

struct Case {
    u32 id;
    std::vector<std::pair<const char*, u32>> settings;
    u32 image_blocks;
    std::vector<u32> data;
    std::string warning;
};

const std::string kEvery = " in sockets 4, 3, 2, 1: ";
const std::string kHeaderBytes = " of page 0 that the layout writes bytes of its own over" + kEvery +
                                 "those bytes are not programmed there, the rest of the block is";

} // namespace

TEST(FlashfxReplacedPagesJobs, NamedInTheWarning)
{
    const Case cases[] = {
        {212, {}, 2002, {0, 1999, 2000, 2001},
         "image blocks 2000-2001 hold data that the layout writes pages of its own over, or leaves out," + kEvery +
             "not programmed there"},
        {279,
         {{"QMP Max Partitions", 2},
          {"QMP Data Offset", 0},
          {"QMP Partition 0 Start", 0},
          {"QMP Partition 0 End", 9},
          {"QMP Partition 0 Length", 6},
          {"QMP Partition 1 Start", 12},
          {"QMP Partition 1 End", 21},
          {"QMP Partition 1 Length", 6}},
         2003,
         {0, 12, 2001},
         "image block 2001 holds data in page 0 that the layout writes pages of its own over" + kEvery +
             "that page is not programmed there, pages 1-63 are"},
        {206, {}, 2047, {0, 2046}, "image block 2046 holds data in bytes 0-2047" + kHeaderBytes},
        {208, {}, 2047, {0, 2046}, "image block 2046 holds data in bytes 0-2047 and spare bytes 1-5, 32-45" + kHeaderBytes},
        {263, {{"ECC store from", 32}}, 2048, {0, 2047},
         "image block 2047 holds data in bytes 0-2047 and spare bytes 0-5, 32-45" + kHeaderBytes},
    };
    for (const Case& c : cases)
        for (const bool verify : {false, true}) {
            SCOPED_TRACE("id " + std::to_string(c.id) + (verify ? ", with verify" : ""));
            nandjob::JobInput input = JobOf(c.id, c.image_blocks, c.data, {});
            for (const auto& [key, value] : c.settings)
                input.settings.set_number(key, value);
            // The empty image blocks go by quickly.
            input.settings.set_number("Skip Free Pages", 1);
            input.window_blocks = 64;
            if (!verify)
                input.operations.pop_back();
            nandjob::Job job(std::move(input));
            const nandjob::JobOutcome out = job.run();
            ExpectPassed(out);
            EXPECT_EQ(out.warnings, std::vector<std::string>{c.warning});
        }
}
