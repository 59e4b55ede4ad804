// A scheme that gives a socket no device block for a logical block (0xFFFFFFFF, or a block past
// the device's end) and no data for it: erase, blank check, program, verify and read leave that
// socket out of the block and take it back after; data handed to such a socket fails that socket
// alone.
#include <gtest/gtest.h>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"

using namespace vuvtest;

namespace {
const sim::TestDeviceShape kShape{8, 8, 256, 16, 8, 2};
const Geometry kGeo(kShape);
constexpr u32 kNoBlock = 0xFFFFFFFF;
constexpr u8 kUntouched = 0xA5;

// Logical block 3 has no device block in socket index 2, logical block 5 none in socket index 1
// (a block past the device); the scheme hands those sockets no data there.
RigConfig outside_scheme(bool machine)
{
    RigConfig c;
    c.shape = kShape;
    c.settings.set_number("Bad block handling type", ScriptedScheme::kId);
    if (machine)
        set_fpga(c.settings, 0xF110, 6);
    c.script.bbm_erase = 1;
    c.script.translate = [](u32 logical, u32 physical[4]) {
        if (logical == 3)
            physical[2] = kNoBlock;
        if (logical == 5)
            physical[1] = kShape.blocks + 5;
    };
    c.script.per_socket_pages = [](u32 b, u32) { return b == 3 || b == 5; };
    c.script.page_sockets = [](u32 b, u32) { return b == 3 ? 0xBu : b == 5 ? 0xDu : 0xFu; };
    return c;
}

// The one-block window of block b within window `w` (whose buffer starts at its first block).
ImagePageInfo window(const ImagePageInfo& w, u32 b)
{
    ImagePageInfo one = w;
    one.start_sector = b;
    one.num_sectors = 1;
    one.beg_data_p = w.beg_data_p + u64{b - w.start_sector} * kGeo.block_bytes();
    one.set_img_offset(w.img_offset() + u64{b - w.start_sector} * kGeo.block_bytes());
    return one;
}

// What the device block itself held before the job, in every page.
std::vector<u8> old_page(u32 page) { return std::vector<u8>(kGeo.page_bytes, static_cast<u8>(0x30 + page)); }
} // namespace

TEST(VuvArazNoDeviceBlock, TheSocketIsLeftOutOfTheBlockAndTheJobPasses)
{
    for (bool machine : {false, true}) {
        SCOPED_TRACE(machine ? "state machine" : "software");
        Rig rig(outside_scheme(machine));
        // The device blocks that no logical block maps to in those sockets hold data of their own.
        for (u32 p = 0; p < kGeo.pages; ++p) {
            rig.nand(2).load_page(3, p, old_page(p));
            rig.nand(1).load_page(5, p, old_page(p));
        }
        power_up(rig);
        std::vector<u8> image = make_image(kGeo, 8, 21);
        ImagePageInfo w = window(image, kGeo, 0, 8);
        EXPECT_EQ(rig.alg().Erase(), 0u);
        EXPECT_EQ(rig.alg().BlankCheck(), 0u);
        EXPECT_EQ(rig.alg().Program(w), 0u);
        EXPECT_EQ(rig.alg().Verify(w), 0u);
        EXPECT_TRUE(rig.host().failures().empty());

        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(rig.host().socket_state(s), SKT_STATE_ACTIVE) << s;
            std::vector<u8> expected = image;
            const u32 kept = s == 2 ? 3 : s == 1 ? 5 : kNoBlock;
            if (kept != kNoBlock)
                for (u32 p = 0; p < kGeo.pages; ++p) {
                    const std::vector<u8> old = old_page(p);
                    std::copy(old.begin(), old.end(), expected.begin() + static_cast<std::ptrdiff_t>(kGeo.page_offset(kept, p)));
                }
            EXPECT_EQ(compare_device(rig.nand(s), kGeo, expected, identity_places(8), 0, 8, {}, {}), "") << s;
        }

        // A read from each socket alone fills the window except where the socket has no block.
        for (int reader = 0; reader < 4; ++reader) {
            for (int s = 0; s < 4; ++s)
                rig.host().SocketStateSet(s == reader ? SKT_STATE_ACTIVE : SKT_STATE_DISABLED, 4 - s);
            std::vector<u8> read(image.size(), kUntouched);
            ImagePageInfo r = window(read, kGeo, 0, 8);
            EXPECT_EQ(rig.alg().Read(r), 0u);
            std::vector<u8> expected = image;
            const u32 missing = reader == 2 ? 3 : reader == 1 ? 5 : kNoBlock;
            if (missing != kNoBlock)
                std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(kGeo.page_offset(missing, 0)),
                            kGeo.block_bytes(), kUntouched);
            EXPECT_TRUE(read == expected) << "read from socket index " << reader;
        }
    }
}

TEST(VuvArazNoDeviceBlock, DataForASocketWithoutADeviceBlockFailsThatSocketAlone)
{
    struct Case {
        const char* name;
        u8 op;
        std::function<u32(Rig&, ImagePageInfo&)> run;
    };
    const Case cases[] = {
        {"program", AlgorithmTypes::OP_PROGRAM, [](Rig& rig, ImagePageInfo& w) { return rig.alg().Program(w); }},
        {"verify", AlgorithmTypes::OP_VERIFY,
         [](Rig& rig, ImagePageInfo& w) {
             // The window holds the image in every socket but where socket index 2 has no block:
             // its blocks before that with the others, block 3 without it.
             ImagePageInfo before = w;
             before.num_sectors = 3;
             EXPECT_EQ(rig.alg().Program(before), 0u);
             ImagePageInfo third = window(w, 3);
             rig.host().SocketStateSet(SKT_STATE_DISABLED, socket_number(2));
             EXPECT_EQ(rig.alg().Program(third), 0u);
             rig.host().SocketStateSet(SKT_STATE_ACTIVE, socket_number(2));
             return rig.alg().Verify(w);
         }},
    };
    for (bool machine : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (machine ? ", state machine" : ", software"));
            RigConfig cfg = outside_scheme(machine);
            // Block 3 goes to every socket.
            cfg.script.page_sockets = [](u32 b, u32) { return b == 5 ? 0xDu : 0xFu; };
            Rig rig(cfg);
            power_up(rig);
            std::vector<u8> image = make_image(kGeo, 8, 22);
            ImagePageInfo w = window(image, kGeo, 0, 4);
            EXPECT_EQ(c.run(rig, w), 0u);
            const std::vector<sim::FailRecord> failed{{static_cast<AlgorithmTypes::DEV_OP_E>(c.op), 0x4, 3u << 12, 0}};
            EXPECT_EQ(rig.host().failures(), failed);
            EXPECT_EQ(rig.count_events(std::string("Image block 3 page 0 not ") +
                                       (c.op == AlgorithmTypes::OP_PROGRAM ? "programmed" : "verified") +
                                       " in socket 2: it has no device block for it"),
                      1);
            EXPECT_TRUE(rig.nand(2).erased(3, 0));
            for (int s : {0, 1, 3})
                EXPECT_EQ(rig.host().socket_state(s), SKT_STATE_ACTIVE) << s;
        }
    }
}
