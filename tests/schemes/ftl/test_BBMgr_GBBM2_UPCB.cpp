// Scheme 28, Samsung GBBM2_UPCB: what it does differently from scheme 33 — control pages laid
// over image pages on 2048-byte main areas, the second UPCB naming the first, the LPCB's image
// page by "LPCB location in image file", reads covering the control blocks, and spare values on
// 512-word pages of either bus width.
#include <gtest/gtest.h>

#include "schemes/ftl/gbbm_rig.h"

using namespace gbbmtest;
using testsupport::host_error;

namespace {
constexpr u32 kUpcb = 28;
// This build's page geometry on 64 blocks of 8 pages: UBA from 4, unlocked area from 20, RBA 48
// to 63. Logical blocks 44, 45 and 46 are the control blocks (device blocks 48, 49 and 63).
const Geometry kDevicePages{64, 64, 8, 40, 2048, 128, 8};
constexpr Areas kAreas{4, 20, 48, 16};

sim::Settings upcb_settings(u32 location, const Areas& a = kAreas)
{
    sim::Settings s = gbbm_settings(a);
    s.set_number("LPCB location in image file", location);
    return s;
}

// An image page with the control page in sectors 0 and 1 and the large-page spare values in
// spare groups 0 and 1.
Bytes over_image(Bytes page, const Bytes& control512)
{
    Bytes group(16, 0xFF);
    group[5] = 0xFE;
    for (std::size_t at : {0u, 512u})
        std::copy(control512.begin(), control512.end(), page.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t at : {2048u, 2064u})
        std::copy(group.begin(), group.end(), page.begin() + static_cast<std::ptrdiff_t>(at));
    return page;
}
} // namespace

TEST(BBMgr_GBBM2_UPCB, ControlPagesLieOverImagePages)
{
    GbbmRig rig(kUpcb, kDevicePages, upcb_settings(0));
    rig.host().select_all(false);
    rig.power_up();
    EXPECT_EQ(rig.scheme().NumBlocksReadGet(), 47u);
    // The three control blocks are selected in both lists, whatever the job selected.
    for (int list : {0, 1})
        for (u32 b = 43; b <= 47; ++b)
            EXPECT_EQ(rig.host().SectorSelectGet(list, b) != 0, b >= 44 && b <= 46) << list << " " << b;
    EXPECT_EQ(rig.host().commits(), 1);

    // First UPCB: page 0 of its own logical block under the control page naming the second UPCB;
    // image bytes 1024 to 2047 and from 2080 on stay.
    EXPECT_EQ(rig.page(44, 0, 0), over_image(rig.image_page(44, 0), control_main("ULOCKPCH", 49, 512)));
    // The second UPCB carries the first UPCB's number at 10-11 and 522-523.
    Bytes second = over_image(rig.image_page(45, 0), control_main("ULOCKPCH", 49, 512));
    for (std::size_t at : {10u, 522u}) {
        second[at] = 48;
        second[at + 1] = 0;
    }
    EXPECT_EQ(rig.page(45, 0, 3), second);
    // LPCB with location 0: its own logical block's image page.
    EXPECT_EQ(rig.page(46, 0, 1), over_image(rig.image_page(46, 0), control_main("LOCKPCHD", 63, 512)));

    // Page 1 starts from the blank page: past the four spare groups it is 0xFF, not what page 0
    // left there.
    const Bytes map1 = rig.page(45, 1, 3);
    EXPECT_EQ(Bytes(map1.begin(), map1.begin() + 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(map1.begin() + 1024, map1.begin() + 1028), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
    EXPECT_EQ(Bytes(map1.begin() + 2112, map1.end()), Bytes(2176 - 2112, 0xFF));
    EXPECT_EQ(map1[2096 + 5], 0xFE);

    const Got blank = rig.get(46, 2);
    EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(rig.bytes(blank.data[0]), Bytes(2176, 0xFF));
    EXPECT_EQ(host_error([&] { rig.get(47, 0); }).code(), 40u);
}

TEST(BBMgr_GBBM2_UPCB, ControlBlocksPerSocket)
{
    GbbmRig rig(kUpcb, kDevicePages, upcb_settings(0));
    rig.power_up(BadBlocks{{{48, 63}, {}, {}, {}}});
    // Socket index 0: UPCBs at 49 and 50, LPCB at 62; its second UPCB names 49.
    const Bytes s0 = rig.page(45, 0, 0);
    const Bytes s1 = rig.page(45, 0, 1);
    EXPECT_EQ(s0[10], 49);
    EXPECT_EQ(s1[10], 48);
    EXPECT_EQ(rig.page(44, 0, 0)[10], 50);
    EXPECT_EQ(rig.page(46, 0, 0)[10], 62);
}

TEST(BBMgr_GBBM2_UPCB, LpcbFromTheLastDeviceBlock)
{
    GbbmRig rig(kUpcb, kDevicePages, upcb_settings(1));
    rig.power_up();
    EXPECT_NE(rig.host().event_log().find("m_LPCB_Location=1, Last block of device image"), std::string::npos);
    const Bytes want = over_image(rig.image_page(63, 0), control_main("LOCKPCHD", 63, 512));
    EXPECT_EQ(rig.page(46, 0, 2), want);
    // Outside the window the page is fetched from the host.
    rig.window_over(40, 8);
    EXPECT_EQ(rig.page(46, 0, 2), want);

    // A read stores the LPCB's pages at the last device block's image place; a window without
    // that place takes none of them.
    u8* dest = rig.window().beg_data_p;
    rig.scheme().PageDataGetRead(46, 3, dest, rig.window());
    EXPECT_EQ(dest, nullptr);
    rig.window_over(0, 64);
    rig.scheme().PageDataGetRead(46, 3, dest, rig.window());
    EXPECT_EQ(dest, rig.window().beg_data_p + (63 * 8 + 3) * 2176);
    rig.scheme().PageDataGetRead(45, 3, dest, rig.window());
    EXPECT_EQ(dest, rig.window().beg_data_p + (45 * 8 + 3) * 2176);
}

TEST(BBMgr_GBBM2_UPCB, LocationsAboveOneActAsZero)
{
    const struct {
        u32 value;
        const char* line;
    } rows[] = {
        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)"},
        {3, "Error: m_LPCB_Location = 3 is larger than 2"},
    };
    for (const auto& r : rows) {
        GbbmRig rig(kUpcb, kDevicePages, upcb_settings(r.value));
        rig.power_up();
        EXPECT_NE(rig.host().event_log().find(r.line), std::string::npos) << r.value;
        EXPECT_EQ(rig.page(46, 0, 0), over_image(rig.image_page(46, 0), control_main("LOCKPCHD", 63, 512)));
        u8* dest = nullptr;
        rig.scheme().PageDataGetRead(46, 0, dest, rig.window());
        EXPECT_EQ(dest, rig.window().beg_data_p + 46 * 8 * 2176) << r.value;
    }
}

TEST(BBMgr_GBBM2_UPCB, SixteenBitBuses)
{
    sim::Settings s = upcb_settings(0, kSmallAreas);
    s.set_number("sim.host_option_8", 0);
    {
        // 512 words: spare values on every bus width (scheme 33 leaves them 0xFF here).
        GbbmRig small(kUpcb, small_geometry(512, 16, 16), s);
        small.power_up();
        const Bytes upcb = small.page(18, 0, 0);
        EXPECT_EQ(std::string(upcb.begin(), upcb.begin() + 8), "LUCOPKHC");
        // Page number 640 and FE, exchanged in pairs: 02 80 FE 00.
        EXPECT_EQ(Bytes(upcb.begin() + 1024, upcb.begin() + 1028), (Bytes{0x02, 0x80, 0xFE, 0x00}));
    }
    {
        // 1024 words, option 8 answering 0: the first UPCB's number high byte first.
        GbbmRig large(kUpcb, small_geometry(1024, 32, 16), s);
        large.power_up();
        const Bytes second = large.page(19, 0, 0);
        EXPECT_EQ(Bytes(second.begin() + 10, second.begin() + 12), (Bytes{0x00, 20}));
        EXPECT_EQ(Bytes(second.begin() + 522, second.begin() + 524), (Bytes{0x00, 20}));
        EXPECT_EQ(Bytes(second.begin(), second.begin() + 2), (Bytes{'L', 'U'}));
    }
    // 2048 words on a 16-bit bus would pass the page: refused.
    GbbmRig wide(kUpcb, small_geometry(2048, 64, 16), upcb_settings(0, kSmallAreas));
    const sim::HostError e = host_error([&] { wide.initialize(); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "Not defined spare area.");
    EXPECT_EQ(e.file(), "..\\BBMgr_GBBM2_UPCB");
}

TEST(BBMgr_GBBM2_UPCB, DestructorLine)
{
    GbbmRig rig(kUpcb, kDevicePages, upcb_settings(0));
    rig.bench().dbg().clear();
    testsupport::SchemePtr<> gone = rig.bench().construct(kUpcb, kDevicePages);
    gone.reset();
    EXPECT_EQ(rig.bench().dbg().text(), "BBMgr_GBBM2_UPCB: dtor\nBadBlockMgr: dtor\n");
}
