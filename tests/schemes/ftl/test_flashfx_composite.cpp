// The composite FlashFX schemes: id 236 (Monahans boot area, FlashFX Pro 4.1 area, Monahans
// reserve) on a 2048 + 64-byte test geometry, and id 279 (v2.1 partitions, FlashFX Pro 4.1 in
// the last one) on this build's device: the split of the blocks, the map blocks and their stamp,
// where bad blocks land, the refusals, and the inner schemes' construction and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>

#include "core/LM_Phapi.h"
#include "schemes/ftl/flashfx_bench.h"
#include "schemes/ftl/flashfx_composite.h"
#include "support/BlockWindow.h"
#include "support/HostErrors.h"

using namespace flashfxtest;
using flashfx::CompositeCore;
using testsupport::host_error;

namespace {
constexpr u32 kMain = 2048;
using Settings = NumberSettings;

Geometry Spare64()
{
    Geometry g;
    g.spare_words = 64;
    return g;
}

// Partitions 0 to 3 of the 279 tests; the last one, from 1024 on, holds the FlashFX area.
Settings Qmp(u32 offset_blocks = 0, u32 third_end = 1023)
{
    Settings s = {{"QMP Max Partitions", 4}, {"QMP Data Offset", offset_blocks * 64 * (kMain + 128)}};
    const u32 parts[4][3] = {{0, 255, 250}, {256, 511, 250}, {512, third_end, 400}, {1024, 2047, 1000}};
    for (u32 i = 0; i < 4; ++i) {
        const std::string n = "QMP Partition " + std::to_string(i);
        s[n + " Start"] = parts[i][0];
        s[n + " End"] = parts[i][1];
        s[n + " Length"] = parts[i][2];
    }
    return s;
}

// A composite on a bench whose program list starts out with nothing selected, initialized.
struct Composite {
    Composite(u32 id, const Geometry& g, const Settings& values) : bench(With(values))
    {
        bench.host().select_all(false);
        scheme = bench.construct(id, g);
        scheme->Initialize();
    }
    CompositeCore& core() { return static_cast<CompositeCore&>(*scheme); }
    bool selected(u32 block) { return bench.host().SectorSelectGet(1, block) != 0; }
    // The blocks in socket index s's list of an inner scheme.
    static std::vector<u32> Listed(const BadBlockMgr& inner, int s)
    {
        std::vector<u32> out;
        for (u32 i = 0; i < inner.m_bad_blk_cnt[s]; ++i)
            out.push_back(inner.m_bad_blk_table_p[s][i].dwBadBlock);
        return out;
    }
    bool AnyEventStarting(const std::string& prefix)
    {
        const auto& e = bench.host().events();
        return std::any_of(e.begin(), e.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    }
    SchemeBench bench;
    testsupport::SchemePtr<> scheme;
};

// Page `page` of logical block `block` for socket index s, handed out over a window that holds
// that image block.
std::vector<u8> WindowPage(BadBlockMgr& scheme, const Geometry& g, u32 block, u32 page, int s)
{
    testsupport::BlockWindow window(g, block);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[4] = {};
    scheme.PageDataGet(block, page, mode, data, window.info());
    const u8* p = data[mode == BadBlockMgr::DATA_MODE_PER_SOCKET ? s : 0];
    const std::size_t bytes = testsupport::PageBytesOf(g);
    return p ? std::vector<u8>(p, p + bytes) : std::vector<u8>{};
}

struct Refusal {
    const char* name;
    Geometry g;
    Settings settings;
    std::string message;
};

// Initialize of scheme `id` stops with error 553 and the refusal's message, in `file`'s name.
void ExpectRefusals(u32 id, std::span<const Refusal> cases, const std::string& file)
{
    for (const Refusal& k : cases) {
        SchemeBench bench(With(k.settings));
        auto scheme = bench.construct(id, k.g);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u) << k.name;
        EXPECT_EQ(e.message(), k.message) << k.name;
        EXPECT_EQ(e.file(), file) << k.name;
    }
}

const Settings kMon = {{"MON: Number of Reserved blocks", 20}};

// Page 0 of a map block as FlashFX Pro 4.1 builds it, with the composite's stamp over spare 0-7.
void ExpectStampedMapPage(const std::vector<u8>& page, u32 spare_bytes)
{
    ASSERT_EQ(page.size(), kMain + spare_bytes);
    const std::array<u8, 3> code = SectorCode(page.data());
    std::vector<u8> spare(spare_bytes, 0xFF);
    const u8 stamp[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    std::copy(std::begin(stamp), std::end(stamp), spare.begin());
    std::copy(code.begin(), code.end(), spare.begin() + 8);
    std::copy(code.begin(), code.end(), spare.begin() + 12);
    EXPECT_EQ(std::vector<u8>(page.begin() + kMain, page.end()), spare);
}
} // namespace

TEST(MonahansFx41Mix, SplitsTheDeviceAndSelectsTheMapBlocks)
{
    Composite c(236, Spare64(), kMon);
    EXPECT_EQ(c.core().FlashfxScheme()->m_dev_blocks, 2022u);
    EXPECT_EQ(c.core().FlashfxScheme()->m_img_blocks, 2022u);
    EXPECT_EQ(c.core().FlashfxScheme()->NumBlocksProgGet(), 1977u); // 2022 - 47 + 2
    EXPECT_EQ(c.scheme->NumBlocksProgGet(), 1983u);
    EXPECT_EQ(c.scheme->NumBlocksReadGet(), 1983u);
    EXPECT_TRUE(c.selected(1981));
    EXPECT_TRUE(c.selected(1982));
    // The FlashFX scheme's own map blocks (1975, 1976 as the host counts) are left as they were.
    EXPECT_FALSE(c.selected(1975));
    EXPECT_FALSE(c.selected(1976));
    // The Monahans reserve stays out of the program list.
    EXPECT_FALSE(c.selected(2028));
    EXPECT_TRUE(Posted(c.bench, "Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #20 "
                                "blocks for BB(at the end of the chip)\n"));

    EXPECT_EQ(Translate(*c.scheme, 6), (std::array<u32, 4>{6, 6, 6, 6}));
    EXPECT_EQ(Translate(*c.scheme, 2027), (std::array<u32, 4>{2027, 2027, 2027, 2027}));
    const sim::HostError e = host_error([&] { Translate(*c.scheme, 2028); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "BlockNumTranslate() blk over range!");
    EXPECT_EQ(e.file(), "..\\BBMgr_Monahans_FX41_MIX");

    for (int b : {0, 5})
        EXPECT_EQ(c.scheme->QueryExpOnChipECCState(b), 0) << b;
    for (int b : {6, 2000})
        EXPECT_EQ(c.scheme->QueryExpOnChipECCState(b), 15) << b;
}

TEST(MonahansFx41Mix, BadBlocksReachTheInnerSchemesInTheirOwnNumbers)
{
    Composite c(236, Spare64(), kMon);
    EXPECT_FALSE(PowerUp(*c.scheme, {{{100, 2040}, {}, {}, {}}}));
    EXPECT_EQ(Composite::Listed(*c.core().FrontScheme(), 0), (std::vector<u32>{100, 2040}));
    EXPECT_EQ(Composite::Listed(*c.core().FlashfxScheme(), 0), (std::vector<u32>{94}));
    // Block 100 is replaced from the top of the FlashFX area's reserve, in device blocks.
    const std::array<u32, 4> phys = Translate(*c.scheme, 100);
    EXPECT_NE(phys[0], 100u);
    EXPECT_GE(phys[0], 6u + 2022 - 47);
    EXPECT_EQ(phys[1], 100u);

    for (int s = 0; s < 4; ++s)
        ExpectStampedMapPage(WindowPage(*c.scheme, Spare64(), 1981, 0, s), 64);
    // The other pages of a map block are image pages of the logical block.
    testsupport::BlockWindow window(Spare64(), 1981);
    EXPECT_EQ(WindowPage(*c.scheme, Spare64(), 1981, 1, 2),
              std::vector<u8>(window.page_p(Spare64(), 1), window.page_p(Spare64(), 2)));
}

TEST(MonahansFx41Mix, BadBlockAtTheFlashfxStartFailsTheSocket)
{
    Composite c(236, Spare64(), kMon);
    PowerUp(*c.scheme, {{{}, {6}, {}, {}}});
    EXPECT_TRUE(c.AnyEventStarting("Block 0 is bad on Skt"));
    ASSERT_EQ(c.bench.host().failures().size(), 1u);
}

TEST(MonahansFx41Mix, Refusals)
{
    const Refusal cases[] = {
        {"this build's 128-byte spare area", Geometry{}, kMon, "Only Large page devices supportted by this BBM now"},
        {"a 512-byte page", [] { Geometry g = Spare64(); g.page_size = 512; g.spare_words = 16; return g; }(), kMon,
         "Only 2048 page devices supportted by this BBM now"},
        {"M + R = D", Spare64(), {{"MONFX41_MIX: Monahans blocks", 2028}, {"MON: Number of Reserved blocks", 20}},
         "Monahans area settings exceed device size"},
        {"M + R wrapping", Spare64(),
         {{"MONFX41_MIX: Monahans blocks", 6}, {"MON: Number of Reserved blocks", 0xFFFFFFFF}},
         "Monahans area settings exceed device size"},
    };
    // The first refusal is the Monahans scheme's own.
    ExpectRefusals(236, std::span(cases).first(1), "..\\BBMgr_Monahans");
    ExpectRefusals(236, std::span(cases).subspan(1), "..\\BBMgr_Monahans_FX41_MIX");
}

TEST(MonahansFx41Mix, WithoutTheReserveSettingItNamesMMinusOneAndTheMonahansSchemeStops)
{
    SchemeBench bench(With({{"MONFX41_MIX: Monahans blocks", 9}}));
    auto scheme = bench.construct(236, Spare64());
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Missed Special Feature 'MON: Number of Reserved blocks'");
    EXPECT_TRUE(Posted(bench, "Monahans Managed Area takes #9 blocks(in the front of the chip) and reserved #8 "
                              "blocks for BB(at the end of the chip)\n"));
}

TEST(FlashfxComposite, ConstructByIdAndRelease)
{
    SchemeBench bench;
    BadBlockMgr::BB_SCHEME_PARAMS p = bench.params();
    for (const auto& [id, text] : {std::pair{2, "Unsupported  ID=0x 2"}, std::pair{0x1234, "Unsupported  ID=0x1234"}}) {
        const sim::HostError e = host_error([&] { CompositeCore::ConstructById(&p, id, "..\\BBMgr_X"); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), text);
        EXPECT_EQ(e.file(), "..\\BBMgr_X");
    }

    const int before = LM_Phapi::AlignedBufCount();
    BadBlockMgr* made = CompositeCore::ConstructById(&p, 279, "..\\BBMgr_X");
    EXPECT_TRUE(Posted(bench, "Bad blocking scheme = Qualcomm V2.1 FlashFXPro 4"));
    for (const auto& [key, value] : Qmp())
        bench.settings().set_number(key, value);
    made->Initialize();
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), before + 3);
    bench.dbg().clear();
    made->DeleteObj();
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), before);
    EXPECT_EQ(bench.dbg().text().rfind("BBMgr_QualcommMPF_21_FX4: dtor\n", 0), 0u);
}

TEST(QmpFx4, SplitsTheDeviceAndSelectsTheMapBlocks)
{
    // Partition 2 ends at 999: blocks 1000 to 1023 lie outside every partition.
    Composite c(279, Geometry{}, Qmp(0, 999));
    EXPECT_EQ(c.core().FlashfxScheme()->m_dev_blocks, 1024u);
    EXPECT_EQ(c.core().FlashfxScheme()->NumBlocksProgGet(), 1002u);
    EXPECT_EQ(c.scheme->NumBlocksProgGet(), 2026u);
    EXPECT_TRUE(c.selected(2024));
    EXPECT_TRUE(c.selected(2025));
    // The FlashFX scheme's own map blocks are outside the partitions and stay out.
    EXPECT_FALSE(c.selected(1000));
    EXPECT_FALSE(c.selected(1001));
    EXPECT_TRUE(Posted(c.bench, "m_FXstartBlock= #1024 \n"));

    EXPECT_FALSE(PowerUp(*c.scheme, {{{1023}, {1025}, {}, {}}}));
    EXPECT_EQ(Composite::Listed(*c.core().FrontScheme(), 0), (std::vector<u32>{1023}));
    EXPECT_TRUE(Composite::Listed(*c.core().FlashfxScheme(), 0).empty());
    EXPECT_EQ(Composite::Listed(*c.core().FlashfxScheme(), 1), (std::vector<u32>{1}));
    for (u32 b : {0u, 700u, 1023u}) {
        std::array<u32, 4> inner{};
        c.core().FrontScheme()->BlockNumTranslate(b, inner.data());
        EXPECT_EQ(Translate(*c.scheme, b), inner) << b;
    }
    EXPECT_EQ(Translate(*c.scheme, 1024), (std::array<u32, 4>{1024, 1024, 1024, 1024}));
    EXPECT_EQ(Translate(*c.scheme, 1025)[0], 1025u);
    EXPECT_GE(Translate(*c.scheme, 1025)[1], 2000u); // replaced from the reserve
    // The map copies sit in the top two good blocks of the reserve.
    EXPECT_EQ(Translate(*c.scheme, 2024), (std::array<u32, 4>{2046, 2046, 2046, 2046}));
    EXPECT_EQ(Translate(*c.scheme, 2025), (std::array<u32, 4>{2047, 2047, 2047, 2047}));
    EXPECT_EQ(host_error([&] { Translate(*c.scheme, 2048); }).message(), "BlockNumTranslate() blk over range!");

    for (int s = 0; s < 4; ++s)
        ExpectStampedMapPage(WindowPage(*c.scheme, Geometry{}, 2024, 0, s), 128);
    for (int b : {0, 1023, 1024, 2047})
        EXPECT_EQ(c.scheme->QueryExpOnChipECCState(b), 0) << b;
    const sim::HostError e = host_error([&] { WindowPage(*c.scheme, Geometry{}, 2026, 0, 0); });
    EXPECT_EQ(e.code(), 40u);
}

TEST(QmpFx4, DataOffsetShiftsTheFlashfxImageBlocks)
{
    Composite c(279, Geometry{}, Qmp(2));
    PowerUp(*c.scheme, {});
    EXPECT_EQ(c.scheme->NumBlocksProgGet(), 2026u);
    for (u32 b : {1024u, 1025u}) {
        std::array<u32, 4> inner{};
        c.core().FrontScheme()->BlockNumTranslate(b, inner.data());
        EXPECT_EQ(Translate(*c.scheme, b), inner) << b;
    }
    EXPECT_EQ(Translate(*c.scheme, 1026), (std::array<u32, 4>{1024, 1024, 1024, 1024}));
    EXPECT_EQ(Translate(*c.scheme, 2023), (std::array<u32, 4>{2021, 2021, 2021, 2021}));
    EXPECT_EQ(Translate(*c.scheme, 2024), (std::array<u32, 4>{2046, 2046, 2046, 2046}));
}

TEST(QmpFx4, BadBlockAtTheFlashfxStartFailsTheSocket)
{
    Composite c(279, Geometry{}, Qmp());
    PowerUp(*c.scheme, {{{}, {}, {1024}, {}}});
    EXPECT_TRUE(c.AnyEventStarting("Block 0 is bad on Skt"));
    EXPECT_EQ(c.bench.host().failures().size(), 1u);
}

TEST(QmpFx4, Refusals)
{
    Geometry tiny_spare;
    tiny_spare.spare_words = 4;
    Settings past = Qmp();
    past["QMP Partition 3 Start"] = 2048;
    Settings missing = Qmp();
    missing.erase("QMP Data Offset");
    const Refusal cases[] = {
        {"a 4-byte spare area", tiny_spare, Qmp(), "Spare area too small for the map page stamp"},
        {"S at the device end", Geometry{}, past, "FlashFX start block exceeds device size"},
        {"no data offset", Geometry{}, missing, "Missing parameter: QMP Data Offset"},
    };
    ExpectRefusals(279, cases, "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4");
}
