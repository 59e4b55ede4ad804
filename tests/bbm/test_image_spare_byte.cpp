// Where a page handed to the devices takes its spare byte from, as the base class answers it
// from the page's replacement: the image's byte wherever some socket gets it, none where every
// socket's page is left out or carries the layout's own byte there.
#include <gtest/gtest.h>

#include "bbm/BadBlockMgr.h"
#include "support/PureScheme.h"
#include "support/SchemeBench.h"

using testsupport::PureScheme;
using testsupport::SchemeBench;

namespace {

// Answers one replacement for every page.
class Replacing : public PureScheme {
public:
    using PureScheme::PureScheme;
    bbm::PageReplacement ImagePageReplacement(u32, u32) override { return replacement; }
    bbm::PageReplacement replacement;
};

bbm::PageReplacement Of(u8 left_out, u8 own, u8 either, std::initializer_list<bbm::PageBytes> bytes = {})
{
    bbm::PageReplacement r;
    r.left_out = left_out;
    r.own = own;
    r.either = either;
    for (const bbm::PageBytes& b : bytes)
        r.Take(b.first, b.last);
    return r;
}

} // namespace

TEST(ImageSpareByte, TheImagesByteWhereSomeSocketGetsIt)
{
    struct Case {
        const char* what;
        bbm::PageReplacement replacement;
        u32 spare_byte;
        bool image;
    };
    const Case cases[] = {
        {"the page as it is", Of(0, 0, 0), 0, true},
        {"replaced in every socket, not told how", Of(0, 0, 0x0F), 0, false},
        {"left out in every socket", Of(0x0F, 0, 0), 0, false},
        {"left out in three sockets", Of(0x07, 0, 0), 0, true},
        {"the layout's whole page in every socket", Of(0, 0x0F, 0), 0, false},
        {"own bytes beside the mark", Of(0, 0x0F, 0, {{2048 + 12, 2048 + 19}}), 0, true},
        {"own bytes over the mark", Of(0, 0x0F, 0, {{0, 7}, {2048 + 12, 2048 + 19}}), 15, false},
        {"own page in two sockets, left out in the others", Of(0x0C, 0x03, 0), 0, false},
        {"own bytes over the mark in two sockets, one socket as it is", Of(0x04, 0x03, 0, {{2048, 2048}}), 0, true},
    };
    SchemeBench bench;
    auto scheme = bench.make<Replacing>();
    scheme->Initialize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scheme->replacement = c.replacement;
        u64 at = 0;
        EXPECT_EQ(scheme->ImageSpareByte(5, 63, c.spare_byte, at), c.image);
        // The spare byte of image block 5 page 63: pages of 2048 + 128 bytes.
        if (c.image) {
            EXPECT_EQ(at, (5u * 64u + 63u) * 2176u + 2048u + c.spare_byte);
        }
    }
}
