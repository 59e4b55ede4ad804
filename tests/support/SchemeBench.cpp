#include "support/SchemeBench.h"

#include <map>
#include <stdexcept>

#include "core/LM_Phapi.h"

namespace testsupport {

namespace {
// Benches alive: the module has one host and one aligned pool, so a second bench would take
// them from the first, whose schemes would then be freed into the wrong pool.
int g_live_benches = 0;

sim::Settings&& FirstBench(sim::Settings&& settings)
{
    if (g_live_benches != 0)
        throw std::logic_error("a second SchemeBench while one is alive: keep one bench at a time");
    return std::move(settings);
}
} // namespace

SchemeBench::SchemeBench(sim::Settings settings) : prog_(FirstBench(std::move(settings)))
{
    ++g_live_benches;
    BadBlockMgr::BBSchemesReset();
    LM_Phapi::LMRegisterAPI(&prog_.host());
}

SchemeBench::~SchemeBench()
{
    BadBlockMgr::BBSchemesReset();
    --g_live_benches;
}

BadBlockMgr::BB_SCHEME_PARAMS SchemeBench::params(const Geometry& g)
{
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = g.dev_blocks;
    p.img_blocks = g.img_blocks;
    p.pages_per_blk = g.pages_per_blk;
    p.blk_bad_max = g.blk_bad_max;
    p.page_size = g.page_size;
    p.spare_words = g.spare_words;
    p.prog_api_p = &prog_.host();
    p.dev_width_bits = g.dev_width_bits;
    return p;
}

SchemePtr<> SchemeBench::construct(u32 id, const Geometry& g)
{
    settings().set_number("Bad block handling type", id);
    BadBlockMgr::BB_SCHEME_PARAMS p = params(g);
    return SchemePtr<>(BadBlockMgr::Construct(&p, nullptr));
}

void SchemeBench::report(BadBlockMgr& scheme, const BadBlocks& bad)
{
    std::map<u32, u16> masks;
    for (int s = 0; s < 4; ++s)
        for (u32 b : bad[static_cast<std::size_t>(s)])
            masks[b] |= static_cast<u16>(1u << s);
    scheme.NewDevicesNotify();
    for (const auto& [block, mask] : masks)
        scheme.ReportBadBlock(mask, block);
}

} // namespace testsupport
