// Whole jobs with schemes 95 and 112 through the job runner on four simulated devices of this
// build (2048-byte pages on an 8-bit bus): erase, program, verify and a read of each socket, with
// bad blocks below the UBA, in the locked and unlocked areas and in the RBA. Every page of every
// device, and every read-back, is checked against a model worked out here from the layouts.
#include <gtest/gtest.h>

#include "schemes/ftl/gbbm22_job_model.h"
#include "schemes/ftl/gbbm_reference.h"

using namespace gbbmtest::job;
using namespace gbbmtest::job22;

namespace {
constexpr u32 kEpiaId = 0x5A5A0102;
constexpr u32 kEpiaSize = 0x00012345;

const gbbmtest::Partition kPartitions[] = {{1, 0x2, 0, 10}, {2, 0x0, 10, 20}, {0x33, 0x1, 30, 0x12345678}};

Bytes epia_info(u8 salt)
{
    Bytes b(260);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<u8>(i * 5 + salt);
    return b;
}

// The spare group of a device page's sector: FF FF FF FF FF FE FF FF with the sector's inverted
// 3-byte code at bytes 8 to 10.
Bytes coded_group(const Bytes& sector)
{
    Bytes g(16, 0xFF);
    g[5] = 0xFE;
    const auto code = gbbmtest::hamming512(std::span<const u8>(sector.data(), 512), true);
    std::copy(code.begin(), code.end(), g.begin() + 8);
    return g;
}

Bytes partition_sector()
{
    Bytes s(512, 0xFF);
    const std::string sig = "XSRPARTI";
    std::copy(sig.begin(), sig.end(), s.begin());
    le32(s, 8, 0x00011000);
    le32(s, 12, static_cast<u32>(std::size(kPartitions)));
    for (std::size_t j = 0; j < std::size(kPartitions); ++j) {
        le32(s, 16 + 16 * j, kPartitions[j].id);
        le32(s, 20 + 16 * j, kPartitions[j].attr);
        le32(s, 24 + 16 * j, kPartitions[j].start);
        le32(s, 28 + 16 * j, kPartitions[j].length);
    }
    return s;
}

Bytes epia_sector()
{
    Bytes s(512, 0xFF);
    le32(s, 0, kEpiaId);
    le32(s, 4, kEpiaSize);
    const Bytes a = epia_info(1), b = epia_info(2);
    std::copy_n(a.begin(), 252, s.begin() + 8);
    std::copy_n(b.begin(), 252, s.begin() + 260);
    return s;
}

// Sectors x, x, y, y with their codes.
Bytes coded_page(const Bytes& x, const Bytes& y)
{
    const Bytes gx = coded_group(x), gy = coded_group(y);
    return large_page({&x, &x, &y, &y}, {&gx, &gx, &gy, &gy});
}

std::map<u32, Bytes> device_model(const SocketModel& m, const Bytes& image)
{
    std::map<u32, Bytes> rows = image_rows(image, kLogical, [&m](u32 k) { return m.place(k); });
    Bytes header(512, 0xFF);
    const u8 h[] = {0xFE, 0xFC, 0x01, 0x00};
    std::copy(std::begin(h), std::end(h), header.begin());
    const Bytes epia = epia_sector();
    const Bytes ubmp = coded_page(map_sector(m.ubmp), header);
    rows[m.special[2] * kPages] = coded_page(control_sector("ULOCKPCH", m.special[3]), epia);
    rows[m.special[2] * kPages + 1] = ubmp;
    rows[m.special[3] * kPages] = coded_page(control_sector("ULOCKPCH", m.special[2]), epia);
    rows[m.special[3] * kPages + 1] = ubmp;
    rows[m.special[4] * kPages] = coded_page(control_sector("LOCKPCHD", m.special[5]), partition_sector());
    rows[m.special[4] * kPages + 1] = coded_page(map_sector(m.lbmp), header);
    return rows;
}

void run_scheme(u32 id)
{
    sim::Settings settings = gbbmtest::gbbm_settings(kAreas);
    settings.erase("OS: Start block");
    settings.erase("OS: Number of blocks");
    settings.set_number("Bad block handling type", id);
    settings.set_number("NumOfPartEntry", static_cast<u32>(std::size(kPartitions)));
    gbbmtest::set_partitions(settings, {std::begin(kPartitions), std::end(kPartitions)});
    settings.set_number("EPIAID", kEpiaId);
    settings.set_number("EPIASize", kEpiaSize);
    settings.set_bytes("EPIAInf1", epia_info(1));
    settings.set_bytes("EPIAInf2", epia_info(2));
    const Bytes image = make_image(kLogical + 6, 31);
    Expectation want;
    for (std::size_t s = 0; s < 4; ++s)
        want.bad[s] = kSockets[s].bad;
    want.pages = [&](int s) { return device_model(kSockets[static_cast<std::size_t>(s)], image); };
    want.place = [](int s, u32 k) { return kSockets[static_cast<std::size_t>(s)].place(k); };
    want.read_blocks = kLogical; // the read leaves the special blocks out
    run_and_check(settings, image, want);
}
} // namespace

TEST(GbbmWholeJob, Scheme95OnFourDevicesWithBadBlocksInEveryArea) { run_scheme(95); }

TEST(GbbmWholeJob, Scheme112OnFourDevicesWithBadBlocksInEveryArea) { run_scheme(112); }
