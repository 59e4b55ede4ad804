// Gen_Ecc_Page of the BCH-4 iMX schemes: the page laid out in place through host memory, the
// refused work buffers (granted ones go back, the page stays), the marker and geometry errors.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/imx_bch4.h"
#include "schemes/imx_boot/imx_bch4_page.h"
#include "sim/SimHost.h"
#include "tests/ecc/bch_reference.h"
#include "tests/support/HostErrors.h"

namespace {

// The three numbers are the source lines an error reports: 747 for a refused work buffer, 748 for
// a bad marker position, 310 for a layout that does not fit. The tests below tell the checks apart
// by them.
constexpr ImxBch4PageSite kSite{"..\\BBMgr_Test_BCH4", 747, 748, 310};
// With 512-byte chunks, the last chunk of 2048 main bytes starts at 1536, so marker 2018 lies
// inside it.
constexpr u32 kMain = 2048, kPage = 2112, kMarker = 2018;

std::vector<u8> built_page()
{
    std::vector<u8> page = bchref::pattern(kPage, 5);
    return page;
}

TEST(ImxBch4Page, LaysOutThePageInPlaceAndReturnsItsBuffers)
{
    sim::SimHost host;
    std::vector<u8> page = built_page();
    std::vector<u8> expected(kPage);
    // Must run before the call under test, which overwrites the page this layout is computed from.
    ecc::imx_bch4::layout_page(page, kMain, kMarker, expected);
    const u32 before = host.alloc_count();
    imx_bch4_gen_ecc_page(host, kSite, page, kMain, kMarker);
    EXPECT_EQ(page, expected);
    // Two work buffers per page, which is why the refusal test below tries exactly requests 1 and
    // 2.
    EXPECT_EQ(host.alloc_count() - before, 2u);
    EXPECT_EQ(host.live_allocations(), 0u);
    EXPECT_TRUE(host.memory_errors().empty());
}

TEST(ImxBch4Page, RefusedWorkBufferLeavesThePageAndNoMemory)
{
    for (const u32 refused : {1u, 2u}) {
        SCOPED_TRACE(refused);
        sim::SimHost host;
        // The setting counts requests from the host's creation, hence the offset by those already
        // made. With the second one refused, the first buffer is already granted and has to go
        // back.
        host.settings().set_number("sim.alloc_fail_at", host.alloc_count() + refused);
        std::vector<u8> page = built_page();
        const std::vector<u8> before = page;
        const sim::HostError e =
            testsupport::host_error([&] { imx_bch4_gen_ecc_page(host, kSite, page, kMain, kMarker); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), 747);
        EXPECT_EQ(e.file(), kSite.file);
        EXPECT_EQ(e.message(), "malloc rawBuffer failed.\n");
        EXPECT_EQ(page, before);
        EXPECT_EQ(host.live_allocations(), 0u);
        EXPECT_TRUE(host.memory_errors().empty());
    }
}

TEST(ImxBch4Page, MarkerAndGeometryErrors)
{
    // Each row breaks one rule: 1536 main bytes are 3 chunks, while 4096 are 8 with marker 4040 in
    // the last, so only the 8200-byte page is refused there.
    const struct {
        const char* name;
        u32 main, page_bytes, marker;
        u32 code;
        u16 line;
        const char* message;
    } cases[] = {
        {"marker before the last chunk", kMain, kPage, 1535, 552, 748, "Image: BB marker position incorrect"},
        {"marker on the last main byte", kMain, kPage, 2047, 552, 748, "Image: BB marker position incorrect"},
        {"odd number of chunks", 1536, kPage, 1100, 553, 310, "DBBT page layout does not fit page size."},
        {"spare too short for the stream", kMain, 2083, kMarker, 553, 310, "DBBT page layout does not fit page size."},
        {"page over 8192 bytes", 4096, 8200, 4040, 553, 310, "DBBT page layout does not fit page size."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimHost host;
        std::vector<u8> page(c.page_bytes, 0x3C);
        const sim::HostError e =
            testsupport::host_error([&] { imx_bch4_gen_ecc_page(host, kSite, page, c.main, c.marker); });
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(page, std::vector<u8>(c.page_bytes, 0x3C));
        // No request at all: marker and geometry are checked before the first work buffer is
        // taken.
        EXPECT_EQ(host.alloc_count(), 0u);
    }

    // The layout check alone: 4096 bytes (8 chunks) pass without an error, 2560 (5 chunks) fail on
    // the same page size.
    sim::SimHost host;
    imx_bch4_check_layout(host, kSite, 4096, 4224);
    const sim::HostError e = testsupport::host_error([&] { imx_bch4_check_layout(host, kSite, 2560, 4224); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "DBBT page layout does not fit page size.");
}

} // namespace
