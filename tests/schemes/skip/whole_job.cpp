#include "schemes/skip/whole_job.h"

#include <algorithm>

#include "platform/strfmt.h"

namespace jobtest {

ExpectedDevice::ExpectedDevice(const Geometry& g, const std::set<u32>& factory_bad, const std::vector<u32>& mark_pages)
    : g_(g), pages_(std::size_t{g.blocks} * g.pages, Page(g.page_bytes, 0xFF))
{
    for (u32 b : factory_bad)
        for (u32 p : mark_pages)
            std::fill(pages_[index(b, p)].begin() + g.main_bytes, pages_[index(b, p)].end(), u8{0x00});
}

void ExpectedDevice::load(u32 block, u32 page, const Page& bytes)
{
    Page& dst = pages_.at(index(block, page));
    std::fill(dst.begin(), dst.end(), u8{0xFF});
    std::copy_n(bytes.begin(), std::min(bytes.size(), dst.size()), dst.begin());
}

void ExpectedDevice::erase(u32 block)
{
    for (u32 p = 0; p < g_.pages; ++p)
        std::fill(pages_.at(index(block, p)).begin(), pages_.at(index(block, p)).end(), u8{0xFF});
}

void ExpectedDevice::program(u32 block, u32 page, const u8* bytes)
{
    Page& dst = pages_.at(index(block, page));
    for (u32 i = 0; i < g_.page_bytes; ++i)
        dst[i] &= bytes[i];
}

void ExpectedDevice::program_block(u32 block, const std::vector<u8>& image, u32 logical)
{
    for (u32 p = 0; p < g_.pages; ++p)
        program(block, p, image.data() + g_.page_offset(logical, p));
}

std::string ExpectedDevice::differences(const sim::SimNand& nand) const
{
    for (u32 b = 0; b < g_.blocks; ++b)
        for (u32 p = 0; p < g_.pages; ++p) {
            const Page held = nand.page(b, p);
            const Page& want = page(b, p);
            const auto [h, w] = std::mismatch(held.begin(), held.end(), want.begin());
            if (h != held.end())
                return strprintf("block %u page %u byte %u: 0x%02X, expected 0x%02X", b, p,
                                 static_cast<unsigned>(h - held.begin()), *h, *w);
        }
    return "";
}

ExpectedDevice erased_device(vuvtest::Rig& rig, const Geometry& g, const std::set<u32>& bad)
{
    ExpectedDevice d(g, bad, sim::bad_block_mark_pages(rig.device().definition()));
    for (u32 b = 0; b < g.blocks; ++b)
        if (!bad.count(b))
            d.erase(b);
    return d;
}

u32 nth_good(u32 first, u32 k, const std::set<u32>& bad)
{
    u32 b = first;
    for (;; ++b) {
        if (bad.count(b))
            continue;
        if (k == 0)
            return b;
        --k;
    }
}

vuvtest::RigConfig job_config(u32 scheme, const sim::TestDeviceShape& shape, const std::array<std::set<u32>, 4>& bad,
                              sim::Settings settings)
{
    vuvtest::RigConfig cfg;
    cfg.shape = shape;
    cfg.settings = std::move(settings);
    cfg.settings.set_number("Bad block handling type", scheme);
    for (std::size_t s = 0; s < 4; ++s)
        cfg.hardware.sockets[s].factory_bad_blocks.assign(bad[s].begin(), bad[s].end());
    return cfg;
}

namespace {
// Blocks per image window the host hands the algorithm.
constexpr u32 kWindowBlocks = 4;

// `op` on windows of kWindowBlocks blocks over blocks [0, blocks) of `image`, in order, until
// one answers nonzero; answers that result, or 0.
u32 in_windows(std::vector<u8>& image, const Geometry& g, u32 blocks, const std::function<u32(ImagePageInfo&)>& op)
{
    for (u32 first = 0; first < blocks; first += kWindowBlocks) {
        ImagePageInfo w = vuvtest::window(image, g, first, std::min(kWindowBlocks, blocks - first));
        if (const u32 r = op(w); r != 0)
            return r;
    }
    return 0;
}
} // namespace

std::pair<std::vector<u8>, u32> read_socket(vuvtest::Rig& rig, const Geometry& g, int socket, u32 blocks, u8 fill)
{
    sim::SimHost& host = rig.host();
    std::array<int, 4> saved{};
    for (int o = 0; o < 4; ++o) {
        saved[static_cast<std::size_t>(o)] = host.socket_state(o);
        if (o != socket)
            host.SocketStateSet(SKT_STATE_DISABLED, 4 - o);
    }
    std::vector<u8> read(static_cast<std::size_t>(g.block_bytes() * blocks), fill);
    const u32 r = in_windows(read, g, blocks, [&](ImagePageInfo& w) { return rig.alg().Read(w); });
    for (int o = 0; o < 4; ++o)
        if (o != socket)
            host.SocketStateSet(saved[static_cast<std::size_t>(o)], 4 - o);
    return {std::move(read), r};
}

std::vector<u8> expected_read(const ExpectedDevice& device, const Geometry& g, u32 blocks,
                              const std::function<std::optional<u32>(u32 logical)>& place, u8 fill)
{
    std::vector<u8> out(static_cast<std::size_t>(g.block_bytes() * blocks), fill);
    for (u32 k = 0; k < blocks; ++k) {
        const std::optional<u32> at = place(k);
        if (!at)
            continue;
        for (u32 p = 0; p < g.pages; ++p) {
            const Page& src = device.page(*at, p);
            std::copy(src.begin(), src.end(), out.begin() + static_cast<std::ptrdiff_t>(g.page_offset(k, p)));
        }
    }
    return out;
}

Results run_job(vuvtest::Rig& rig, const Geometry& g, std::vector<u8>& image, u32 blocks, bool read, u8 read_fill)
{
    Results r;
    VuvAraz& alg = rig.alg();
    rig.init();
    EXPECT_EQ(alg.PowerUp(), 0u);
    r.erase = alg.Erase();
    r.program = in_windows(image, g, blocks, [&](ImagePageInfo& w) { return alg.Program(w); });
    r.verify = in_windows(image, g, blocks, [&](ImagePageInfo& w) { return alg.Verify(w); });
    if (!read)
        return r;
    for (int s = 0; s < 4; ++s) {
        if (rig.host().socket_state(s) != SKT_STATE_ACTIVE)
            continue;
        auto [bytes, result] = read_socket(rig, g, s, blocks, read_fill);
        r.read[static_cast<std::size_t>(s)] = std::move(bytes);
        r.read_result[static_cast<std::size_t>(s)] = result;
    }
    return r;
}

} // namespace jobtest
