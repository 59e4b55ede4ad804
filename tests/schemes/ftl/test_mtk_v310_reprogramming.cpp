// Scheme 232 with "bad block detection": its page check reads the BI words at bytes 512 and
// 513 of page 0, which a factory-bad block leaves erased (the factory marks it in the spare
// area). Chained jobs on devices with factory-bad blocks among the image's blocks, in the
// control information's list and on the last block: every factory-bad block keeps its mark and
// holds nothing else, on blank devices and on the devices a first job programmed, and every
// device passes with the first job's placement.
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
