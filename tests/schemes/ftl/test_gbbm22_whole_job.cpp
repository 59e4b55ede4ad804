// A whole job with scheme 77 through the job runner on four simulated devices of this build:
// erase, program, verify and a read of each socket, with bad blocks below the UBA, in the locked
// and unlocked areas and in the RBA, and a partition list given in bytes. Every page of every
// device, and every read-back, is checked against a model worked out here from the layouts.
#include <gtest/gtest.h>

#include "schemes/ftl/gbbm22_job_model.h"
#include "schemes/ftl/gbbm_reference.h"

using namespace gbbmtest::job;
using namespace gbbmtest::job22;

namespace {
constexpr u32 kBlockMainBytes = kPages * kMain;
// The spare group of a built page: FF FF FF FF FF FE FF FF, the complemented code of its sector
// with the parity byte (F0 even, A0 odd), FF FF FF FF.
Bytes spare_group(const Bytes& sector)
{
    Bytes g(16, 0xFF);
    g[5] = 0xFE;
    const auto code = gbbmtest::hamming512(std::span<const u8>(sector.data(), 512), true);
    std::copy(code.begin(), code.end(), g.begin() + 8);
    int ones = 0;
    for (std::size_t i = 0; i < 512; ++i)
        ones += __builtin_popcount(sector[i]);
    g[11] = ones % 2 ? 0xA0 : 0xF0;
    return g;
}

// The partition list of the job, in bytes, and the records it gives in blocks.
struct Partition {
    u32 id, attr, start, length;
};
const Partition kPartitions[] = {
    {1, 0x2, 0, 10 * kBlockMainBytes},
    {2, 0x0, 10 * kBlockMainBytes + 5, 20 * kBlockMainBytes},
    {0x33, 0x1, 30 * kBlockMainBytes, kBlockMainBytes + kBlockMainBytes / 2},
};
const Partition kRecords[] = {{1, 0x2, 0, 10}, {2, 0, 10, 20}, {0x33, 1, 30, 1}};

Bytes partition_sector()
{
    Bytes s(512, 0xFF);
    const std::string sig = "XSRPARTI";
    std::copy(sig.begin(), sig.end(), s.begin());
    le32(s, 8, 0x00011000);
    le32(s, 12, 3);
    for (std::size_t j = 0; j < 3; ++j) {
        le32(s, 16 + 16 * j, kRecords[j].id);
        le32(s, 20 + 16 * j, kRecords[j].attr);
        le32(s, 24 + 16 * j, kRecords[j].start);
        le32(s, 28 + 16 * j, kRecords[j].length);
    }
    return s;
}

// Every page a socket's device should hold that is not erased, by row (block x pages + page).
std::map<u32, Bytes> device_model(const SocketModel& m, const Bytes& image)
{
    std::map<u32, Bytes> rows = image_rows(image, kLogical, [&m](u32 k) { return m.place(k); });
    const Bytes upcb = control_sector("ULOCKPCH", m.special[3]);
    const Bytes lpcb = control_sector("LOCKPCHD", m.special[4]);
    const Bytes part = partition_sector();
    const Bytes ubmp = map_sector(m.ubmp);
    const Bytes lbmp = map_sector(m.lbmp);
    const Bytes gu = spare_group(upcb), gl = spare_group(lpcb), gp = spare_group(part);
    const Bytes gub = spare_group(ubmp), glb = spare_group(lbmp);
    Bytes uhead(512, 0xFF), lhead(512, 0xFF);
    std::copy(ubmp.begin(), ubmp.begin() + 4, uhead.begin());
    std::copy(lbmp.begin(), lbmp.begin() + 4, lhead.begin());
    rows[m.special[2] * kPages] = large_page({&upcb, &upcb, nullptr, nullptr}, {&gu, &gu, nullptr, nullptr});
    rows[m.special[2] * kPages + 1] = large_page({&ubmp, &ubmp, &uhead, &uhead}, {&gub, &gub, &gub, &gub});
    rows[m.special[4] * kPages] = large_page({&lpcb, &lpcb, &part, &part}, {&gl, &gl, &gp, &gp});
    rows[m.special[4] * kPages + 1] = large_page({&lbmp, &lbmp, &lhead, &lhead}, {&glb, &glb, &glb, &glb});
    return rows;
}

// The job's settings: the areas and the partition list.
sim::Settings job_settings()
{
    sim::Settings settings = gbbmtest::gbbm_settings(kAreas);
    settings.set_number("Bad block handling type", 77);
    for (std::size_t i = 0; i < std::size(kPartitions); ++i) {
        const std::string n = "Partition " + std::to_string(i + 1) + " ";
        settings.set_number(n + "ID", kPartitions[i].id);
        settings.set_number(n + "Attribute", kPartitions[i].attr);
        settings.set_number(n + "Start", kPartitions[i].start);
        settings.set_number(n + "Length", kPartitions[i].length);
    }
    settings.set_number("Partition Table Format start size", 1);
    return settings;
}

// The job with an image of `image_blocks` blocks: the host hands the image address space blank
// past the image, so the model is built over that; the read covers the special blocks too.
void Run77(u32 image_blocks)
{
    const Bytes image = make_image(image_blocks, 29);
    Bytes model = image;
    model.resize(static_cast<std::size_t>((kLogical + 6) * kBlockBytes), 0xFF);
    Expectation want;
    for (std::size_t s = 0; s < 4; ++s)
        want.bad[s] = kSockets[s].bad;
    want.pages = [&](int s) { return device_model(kSockets[static_cast<std::size_t>(s)], model); };
    want.place = [](int s, u32 k) { return kSockets[static_cast<std::size_t>(s)].place(k); };
    want.read_blocks = kLogical + 6;
    run_and_check(job_settings(), image, want);
}
} // namespace

TEST(GbbmWholeJob, Scheme77OnFourDevicesWithBadBlocksInEveryArea)
{
    Run77(kLogical + 6);
}

// An image of 4 blocks: the six special blocks, which the scheme selects past it, are written
// as with an image that reaches them, and the read covers them too.
TEST(GbbmWholeJob, Scheme77SpecialBlocksPastAFourBlockImage)
{
    Run77(4);
}
