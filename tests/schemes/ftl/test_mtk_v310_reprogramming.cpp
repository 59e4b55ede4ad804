// Scheme 232 with "bad block detection": its page check reads the BI words at bytes 512 and
// 513 of page 0, which a factory-bad block leaves erased (the factory marks it in the spare
// area). Chained jobs on devices with factory-bad blocks among the image's blocks, in the
// control information's list and on the last block: every factory-bad block keeps its mark and
// holds nothing else, on blank devices and on the devices a first job programmed, and every
// device passes with the first job's placement; also where the image's data lands on the mark
// byte of every block the scheme writes.
#include <gtest/gtest.h>

#include <utility>

#include "schemes/ftl/mtk_v310_image.h"
#include "support/ChainedJobs.h"

using namespace testsupport;

namespace {

// The first job on blank devices with detection `first_detection`, the second on its devices
// with `second`.
ChainedJobs Chain(u32 first_detection, u32 second)
{
    v310test::Geo g;
    g.blocks = 24;
    g.pages = kJobPages;
    v310test::ImSpec spec = v310test::StandardSpec();
    spec.regions[0].second.data_bytes = kJobMain * kJobPages + 100;
    ChainedJobs chain;
    chain.input = JobOf(232, 1, {}, {});
    chain.input.image = v310test::BuildIm(g, spec);
    chain.input.settings.set_number("bad block detection", first_detection);
    chain.detections = {second};
    // Socket index 3 (the host's socket 1): boot and code blocks, and a block of the list past
    // the images; index 1: a factory-bad last block, so that its remark block is 2046.
    const std::array<std::vector<u32>, 4> bad = {{{9}, {2047}, {}, {2, 12, 30}}};
    for (std::size_t s = 0; s < 4; ++s)
        chain.input.sockets[s].bad_blocks = bad[s];
    return chain;
}

} // namespace

TEST(MtkV310Reprogramming, FactoryMarksCountOnBlankAndProgrammedDevices)
{
    for (const auto& [first, second] : {std::pair<u32, u32>{1, 2}, {2, 1}}) {
        SCOPED_TRACE(first);
        RunChained(Chain(first, second));
    }
}

// The sector layout puts image bytes on the device's mark byte (2048) of every block it writes,
// so a device this scheme programmed reads bad by its mark nearly everywhere. The scheme tells
// its own pages: the image's pages in the sector layout, and its control pages by their sector
// parity; the factory-bad blocks (12 and 30 in the host's socket 1) hold nothing, stay bad
// and keep their marks. The second job lays the image as the first did, with either detection,
// with and without verify.
TEST(MtkV310Reprogramming, ItsOwnDataOnTheMarkIsNotABadBlock)
{
    v310test::Geo g;
    g.blocks = 40;
    g.pages = kJobPages;
    const v310test::ImSpec spec = v310test::DataAtMarkSpec(40);
    for (const bool verify : {true, false}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ChainedJobs chain;
        chain.input = JobOf(232, 1, {}, {});
        chain.input.image = v310test::BuildIm(g, spec);
        chain.input.settings.set_number("Check BB Marker In DataFile", 0);
        if (!verify)
            chain.input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        chain.input.sockets[3].bad_blocks = {12, 30};
        RunChained(chain);
    }
}
