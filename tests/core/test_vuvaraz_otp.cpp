// VuvAraz OTP area on a test device that has one: two OTP sectors after the main array's
// sectors, addressed as pages 2 and 3 of block 0 behind the device's entry sequence.
#include <gtest/gtest.h>

#include <random>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

namespace {
const sim::TestDeviceShape kOtpShape{16, 8, 256, 16, 8, 4, true};
const Geometry kGeo(kOtpShape);
constexpr u32 kSectors = 19;         // 17 sectors of the main array's table, then sectors 17 and 18
constexpr u32 kOtpPages[2] = {2, 3}; // of block 0

// The image of every sector: 17 blocks, then one page per OTP sector.
std::vector<u8> otp_image()
{
    std::vector<u8> image = make_image(kGeo, 17, 31);
    std::mt19937 gen(32);
    for (u32 i = 0; i < 2 * kGeo.page_bytes; ++i)
        image.push_back(static_cast<u8>(gen()));
    return image;
}

std::vector<u8> otp_part(const std::vector<u8>& image, u32 k)
{
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(17 * kGeo.block_bytes() + u64{k} * kGeo.page_bytes);
    return std::vector<u8>(at, at + kGeo.page_bytes);
}

ImagePageInfo whole(std::vector<u8>& image, u32 sectors = kSectors)
{
    ImagePageInfo w;
    w.beg_data_p = image.data();
    w.buf_last = image.data() + image.size() - 1;
    w.start_sector = 0;
    w.num_sectors = sectors;
    return w;
}

RigConfig otp_config(std::initializer_list<std::pair<const char*, u32>> settings = {})
{
    RigConfig c;
    c.shape = kOtpShape;
    c.settings.set_number("Bad block handling type", 0);
    for (const auto& [key, value] : settings)
        c.settings.set_number(key, value);
    return c;
}

} // namespace

TEST(VuvArazOtp, ProgramVerifyAndReadTakeTheOtpSectorsAfterTheMainArray)
{
    Rig rig(otp_config());
    power_up(rig);
    std::vector<u8> image = otp_image();
    ImagePageInfo w = whole(image);
    EXPECT_EQ(rig.alg().Program(w), 0u);
    for (int s = 0; s < 4; ++s) {
        for (u32 k = 0; k < 2; ++k)
            EXPECT_EQ(rig.nand(s).otp_page(0, kOtpPages[k]), otp_part(image, k)) << s;
        // The OTP pages are not the array's pages 2 and 3 of block 0.
        EXPECT_EQ(rig.nand(s).page(0, 2), image_page(image, kGeo, 0, 2));
        EXPECT_FALSE(rig.nand(s).in_otp_mode()); // the final reset leaves OTP mode
    }
    EXPECT_EQ(rig.alg().Verify(w), 0u);
    EXPECT_TRUE(rig.host().failures().empty());

    std::vector<u8> read(image.size(), 0xA5);
    ImagePageInfo r = whole(read);
    rig.host().clear_records();
    EXPECT_EQ(rig.alg().Read(r), 0u);
    EXPECT_EQ(otp_part(read, 0), otp_part(image, 0));
    EXPECT_EQ(otp_part(read, 1), otp_part(image, 1));
    const auto& calls = rig.host().calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DelayUs(50000)"), 1); // before the first sector only
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DelayMs(5)"), 2);

    // A word that differs in socket index 2, sector 17 (page 2), word 10.
    std::vector<u8> changed = otp_part(image, 0);
    changed[10] = static_cast<u8>(changed[10] ^ 0x80);
    rig.nand(2).load_otp_page(0, 2, changed);
    rig.host().clear_records();
    EXPECT_EQ(rig.alg().Verify(w), 0u);
    EXPECT_EQ(rig.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::OP_VERIFY, 0x4, ((0u << 12) | 2) + 10,
                                                               otp_part(image, 0)[10]}}));
}

TEST(VuvArazOtp, SectorsOutsideTheWindowOrNotSelectedAreLeftOut)
{
    struct Case {
        const char* name;
        u32 sectors;          // of the window, from sector 0
        bool deselect_second; // sector 18 not in the program list
        bool first, second;   // OTP pages programmed
    };
    const Case cases[] = {
        {"window ends before the OTP sectors", 17, false, false, false},
        {"second sector not selected", kSectors, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(otp_config());
        power_up(rig);
        if (c.deselect_second)
            rig.host().SectorSelectSet(vuvaraz::SECTLIST_PROGRAM, 18, false);
        std::vector<u8> image = otp_image();
        ImagePageInfo w = whole(image, c.sectors);
        EXPECT_EQ(rig.alg().Program(w), 0u);
        EXPECT_EQ(rig.nand(0).otp_page(0, 2) == otp_part(image, 0), c.first);
        EXPECT_EQ(rig.nand(0).otp_page(0, 3) == std::vector<u8>(kGeo.page_bytes, 0xFF), !c.second);
    }
}

TEST(VuvArazOtp, BlankCheckOfTheOtpSectors)
{
    struct Case {
        const char* name;
        u32 force;
        bool selected;
        bool reported;
    };
    const Case cases[] = {
        {"selected", 0, true, true},
        {"not selected", 0, false, false},
        {"not selected, forced", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(otp_config({{"Force OTP Blank Check", c.force}}));
        power_up(rig);
        EXPECT_EQ(rig.alg().BlankCheck(), 0u);
        EXPECT_NE(rig.dbg().text().find("VuvAraz::BlankCheck()  BlankCheck OTP pages finished\n"), std::string::npos);
        std::vector<u8> page(kGeo.page_bytes, 0xFF);
        page[5] = 0xEF;
        rig.nand(1).load_otp_page(0, 3, page);
        if (!c.selected)
            rig.host().SectorSelectSet(vuvaraz::SECTLIST_PROGRAM, 18, false);
        EXPECT_EQ(rig.alg().BlankCheck(), 0u);
        const std::vector<FailRecord> expected = {{AlgorithmTypes::OP_BLANK_CHECK, 0x2, 3u + 5, 0xFFFF}};
        EXPECT_EQ(rig.host().failures(), c.reported ? expected : std::vector<FailRecord>{});
    }
}
