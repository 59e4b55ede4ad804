// A whole job with scheme 28 through the job runner on four simulated devices of this build:
// erase, program, verify and a read of each socket, with bad blocks below the UBA, in the locked
// and unlocked areas and in the RBA. Every page of every device, and every read-back, is checked
// against a model worked out here from the image and the layouts.
#include <gtest/gtest.h>


#include "schemes/ftl/gbbm_job.h"
#include "schemes/ftl/gbbm_reference.h"

using namespace gbbmtest::job;

namespace {
// UBA from 1980, unlocked area from 1990, RBA 2016 to 2047: 36 image blocks (device blocks 1980
// to 2015), then the three control blocks as logical blocks 36, 37 and 38.
constexpr gbbmtest::Areas kAreas{1980, 1990, 2016, 32};
constexpr u32 kLogical = 36;

// What the model expects of one socket.
struct SocketModel {
    std::set<u32> bad;
    std::map<u32, u32> replacement; // bad block -> replacement
    u32 upcb1, upcb2, lpcb;
    std::vector<std::pair<u32, u32>> ubmp, lbmp; // {bad block, replacement - RBA start}

    u32 place(u32 logical) const
    {
        if (logical == kLogical)
            return upcb1;
        if (logical == kLogical + 1)
            return upcb2;
        if (logical == kLogical + 2)
            return lpcb;
        const u32 b = logical + kAreas.uba_start;
        return replacement.count(b) ? replacement.at(b) : b;
    }
};

// Worked out by hand from the replacement rules for each socket's bad blocks.
const std::array<SocketModel, 4> kSockets{{
    {{1500, 1985, 2000, 2020}, {{1500, 2046}, {1985, 2045}, {2000, 2018}, {2020, 2020}}, 2016, 2017, 2047,
     {{2000, 2}}, {{1500, 30}, {1985, 29}}},
    {{2016, 2047}, {{2016, 2016}, {2047, 2047}}, 2017, 2018, 2046, {}, {}},
    {{}, {}, 2016, 2017, 2047, {}, {}},
    {{1982, 1995, 2030}, {{1982, 2046}, {1995, 2018}, {2030, 2030}}, 2016, 2017, 2047, {{1995, 2}}, {{1982, 30}}},
}};

// Every page a socket's device should hold that is not erased, by row (block x pages + page);
// page 0 of the LPCB lies over `lpcb_source`.
std::map<u32, Bytes> device_model(const SocketModel& m, const Bytes& image, const Bytes& lpcb_source)
{
    std::map<u32, Bytes> rows = image_rows(image, kLogical, [&m](u32 k) { return m.place(k); });
    Bytes second = control_over(image_page(image, kLogical + 1, 0), "ULOCKPCH", m.upcb1);
    std::copy(second.begin() + 10, second.begin() + 12, second.begin() + 522);
    rows[m.upcb1 * kPages] = control_over(image_page(image, kLogical, 0), "ULOCKPCH", m.upcb2);
    rows[m.upcb2 * kPages] = second;
    rows[m.lpcb * kPages] = control_over(lpcb_source, "LOCKPCHD", m.lpcb);
    rows[m.upcb1 * kPages + 1] = map_page(m.ubmp);
    rows[m.upcb2 * kPages + 1] = map_page(m.ubmp);
    rows[m.lpcb * kPages + 1] = map_page(m.lbmp);
    return rows;
}

// Scheme 28's job with "LPCB location in image file" `location`: page 0 of the LPCB lies over
// page 0 of its own image block (0) or of image block 2047 (1), which the image does not reach
// (blank); the read-back is checked over `read_blocks` logical blocks, then by `read_back`.
void Run28(u32 location, u32 read_blocks, std::function<void(int s, const Bytes& read_back)> read_back = {})
{
    sim::Settings settings = gbbmtest::gbbm_settings(kAreas);
    settings.set_number("Bad block handling type", 28);
    settings.set_number("LPCB location in image file", location);
    const Bytes image = make_image(kLogical + 3, 13);
    const Bytes lpcb_source = location == 1 ? Bytes(kPageBytes, 0xFF) : image_page(image, kLogical + 2, 0);
    Expectation want;
    for (std::size_t s = 0; s < 4; ++s)
        want.bad[s] = kSockets[s].bad;
    want.pages = [&](int s) { return device_model(kSockets[static_cast<std::size_t>(s)], image, lpcb_source); };
    want.place = [](int s, u32 k) { return kSockets[static_cast<std::size_t>(s)].place(k); };
    want.read_blocks = read_blocks;
    want.read_back = std::move(read_back);
    run_and_check(settings, image, want);
}
} // namespace

TEST(GbbmWholeJob, Scheme28OnFourDevicesWithBadBlocksInEveryArea)
{
    Run28(0, kLogical + 3);
}

// The LPCB from the last device block, with the default windows of 8 blocks: a read takes the
// LPCB's pages to that block's image place, which no window of the read holds: they stay out of
// the read-back, whose other blocks hold the devices' pages.
TEST(GbbmWholeJob, Scheme28WithTheLpcbFromTheLastDeviceBlock)
{
    Run28(1, kLogical + 2, [](int s, const Bytes& read_back) {
        for (u32 p = 0; p < kPages; ++p)
            EXPECT_TRUE(image_page(read_back, kLogical + 2, p) == Bytes(kPageBytes, 0xFF)) << s << " page " << p;
    });
}
