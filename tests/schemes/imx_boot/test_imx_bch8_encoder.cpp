// The BCH-8 encoder component of the iMX boot schemes: its host-memory plan (sizes, order,
// buffers kept, the texts of refused requests), the mask of returned buffers, the first-use
// check, and chunk parities of a page buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/imx_boot/imx_bch8_encoder.h"
#include "sim/SimHost.h"
#include "tests/support/HostErrors.h"

namespace {

constexpr ImxBch8Site kSite{"..\\BBMgr_Test_iMX", 1201, 1377};

// A host that records the size of every MemAlloc.
class RecordingHost : public sim::SimHost {
public:
    void* MemAlloc(u32 bytes) override
    {
        sizes.push_back(bytes);
        return SimHost::MemAlloc(bytes);
    }
    std::vector<u32> sizes;
};

const std::vector<u32> kSetupSizes = {32768, 32768, 43268, 43268, 43268, 32768, 32768, 32764,
                                      32768, 32768, 32768, 32768, 32768, 32768, 32768, 32768};

TEST(ImxBch8Encoder, SetUpTakesTheMemoryPlanAndKeepsItsTables)
{
    RecordingHost host;
    ImxBch8Encoder enc(&host, kSite);
    enc.setup();
    EXPECT_EQ(host.sizes, kSetupSizes);
    EXPECT_EQ(host.live_allocations(), 11u); // index_of, TGR, dataBits, 8 lanes

    // A second set-up asks only for what went back, and the encoder still works.
    host.sizes.clear();
    enc.setup();
    EXPECT_EQ(host.sizes, (std::vector<u32>{32768, 43268, 43268, 32768, 32768}));
    EXPECT_EQ(host.live_allocations(), 11u);
    std::vector<u8> page(2112, 0xFF);
    std::array<u8, 13> parity{};
    enc.BCH_8bits_m13(page, 535, parity, 512);
    EXPECT_EQ(parity, (std::array<u8, 13>{0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}));

    EXPECT_EQ(enc.release(ImxBch8Encoder::LaneCount::WhenReturned), 0x65);
    EXPECT_EQ(host.live_allocations(), 0u);
    EXPECT_TRUE(host.memory_errors().empty());
    EXPECT_EQ(enc.release(ImxBch8Encoder::LaneCount::WhenReturned), 0);
    EXPECT_EQ(enc.release(ImxBch8Encoder::LaneCount::Always), 0x40);
}

TEST(ImxBch8Encoder, EachRefusedRequestGivesItsText)
{
    const char* texts[] = {
        "Malloc for index_of is not successful.",       "Malloc for alpah_to is not successful.",
        "Malloc for TG is not successful.",             "Malloc for TGR_Temp is not successful.",
        "Malloc for TGR is not successful.",            "Malloc for gen_roots is not successful.",
        "Malloc for gen_roots_true is not successful.", "Malloc for dataBits is not successful.",
    };
    for (u32 n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        sim::SimHost host;
        host.settings().set_number("sim.alloc_fail_at", n);
        ImxBch8Encoder enc(&host, kSite);
        const sim::HostError e = testsupport::host_error([&] { enc.setup(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), kSite.setup_line);
        EXPECT_EQ(e.file(), kSite.file);
        EXPECT_EQ(e.message(), n <= 8 ? texts[n - 1] : "Malloc for dataP[j] is not successful.");
        // What was granted is still held (the destructor's mask tells it), and goes back.
        // The root tables (requests 6 and 7) went back as the error unwound.
        constexpr u16 kHeld[] = {0, 0x04, 0x06, 0x0E, 0x1E, 0x3E, 0x3E, 0x24, 0x25};
        EXPECT_EQ(enc.release(ImxBch8Encoder::LaneCount::WhenReturned), n <= 9 ? kHeld[n - 1] : 0x65);
        EXPECT_EQ(host.live_allocations(), 0u);
        EXPECT_TRUE(host.memory_errors().empty());
    }
}

TEST(ImxBch8Encoder, EncodingWithoutTablesRaisesTheCheckText)
{
    sim::SimHost host;
    ImxBch8Encoder enc(&host, kSite);
    std::vector<u8> page(2112, 0);
    std::array<u8, 13> parity{};
    const sim::HostError e = testsupport::host_error([&] { enc.BCH_8bits_m13(page, 10, parity, 0); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), kSite.check_line);
    EXPECT_EQ(e.message(), "Malloc for dataBits/dataP/TGR was not successful.");
    EXPECT_EQ(host.live_allocations(), 0u);
}

TEST(ImxBch8Encoder, ChunksOfAPageBuffer)
{
    sim::SimHost host;
    ImxBch8Encoder enc(&host, kSite);
    enc.setup();
    // 10 metadata bytes and 512 data bytes of 0xFF, then 512 more 0xFF at 535.
    std::vector<u8> page(2112, 0xFF);
    std::array<u8, 13> parity;
    parity.fill(0x33);
    enc.BCH_8bits_m13(page, 10, parity, 0);
    EXPECT_EQ(parity, (std::array<u8, 13>{0xD4, 0x9D, 0x8B, 0x30, 0x8A, 0x8E, 0x08, 0xA2, 0x72, 0x32, 0xBF, 0x3C, 0xA4}));
    enc.BCH_8bits_m13(page, 535, parity, 512);
    EXPECT_EQ(parity, (std::array<u8, 13>{0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}));

    // The bytes in front of the chunk count for offset 0 only.
    page[534] = 0x00;
    std::array<u8, 13> again;
    enc.BCH_8bits_m13(page, 535, again, 1024);
    EXPECT_EQ(again, parity);
    page[3] = 0x00;
    enc.BCH_8bits_m13(page, 10, again, 0);
    EXPECT_NE(again[0], 0xD4);

    EXPECT_THROW(enc.BCH_8bits_m13(page, 9, parity, 0), std::out_of_range);
    EXPECT_THROW(enc.BCH_8bits_m13(page, 1601, parity, 512), std::out_of_range);
    enc.BCH_8bits_m13(page, 1600, parity, 512); // the last 512 bytes of the buffer
    EXPECT_EQ(enc.release(ImxBch8Encoder::LaneCount::Always), 0x65);
}

} // namespace
