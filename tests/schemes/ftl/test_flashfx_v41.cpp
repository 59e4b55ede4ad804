// The FlashFX Pro 4.1 schemes on the FlashFX Pro 3.0 layout: the status byte and the two header
// code copies of id 210, and the cleared spare byte and on-chip ECC answers of id 212.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "schemes/ftl/BBMgr_Datalight_v3.h"
#include "schemes/ftl/flashfx_bench.h"

using namespace flashfxtest;

namespace {
constexpr u32 kMapBlock = 2000;
constexpr u32 kMain = 2048;

using Settings = NumberSettings;

// A 2048 + 64-byte device on an 8-bit bus, or the same main area on a 16-bit bus.
Geometry Spare64(bool wide = false)
{
    // Only the spare size, and for the wide bus the width and page size, are set; the other fields
    // keep the build's defaults. Sizes count bus words, so 1024 x 2 bytes is again a 2048-byte
    // main area.
    Geometry g;
    g.spare_words = 64;
    if (wide) {
        g.dev_width_bits = 16;
        g.page_size = 1024;
        g.spare_words = 64; // 128 spare bytes
    }
    return g;
}

// Scheme `id` on geometry g with settings, initialized and powered up without bad blocks.
struct Powered {
    // Settings go into the bench before the scheme is constructed, so they are in place for both
    // the constructor and Initialize().
    Powered(u32 id, const Geometry& g, const Settings& values = {}) : bench(With(values)), scheme(bench.construct(id, g))
    {
        scheme->Initialize();
        EXPECT_FALSE(PowerUp(*scheme, {}));
    }
    std::vector<u8> MapPage(int s, u32 copy = 0)
    {
        return PageOf(*scheme, kMapBlock + copy, 0, s, scheme->m_page_sz_bytes);
    }
    // The bench must be declared before the scheme: members are built in this order and destroyed
    // in reverse, and the scheme uses the bench from its construction to its destructor.
    SchemeBench bench;
    testsupport::SchemePtr<> scheme;
};

// What the FlashFX Pro 3.0 scheme builds on the same device without bad blocks: copies 0 and 1,
// the same for every socket. (One bench at a time: built before the scheme under test.)
std::array<std::vector<u8>, 2> BasePages(const Geometry& g)
{
    Powered p(76, g);
    return {p.MapPage(0, 0), p.MapPage(0, 1)};
}

// Where and how many sector codes a page receives.
struct Stamp {
    // Empty means that no status byte is written. A default Stamp, with no status, copies or
    // sectors, leaves the base page unchanged.
    std::optional<u32> status; // spare offset of the status byte
    std::vector<u32> copies;   // spare offsets of the code copies
    u32 sectors = 0;
};

// The base page with the stamp; on a 16-bit bus the codes are those of the page in built byte
// order and each code byte lands at its offset XOR 1.
std::vector<u8> Stamped(std::vector<u8> page, const Stamp& stamp, bool wide)
{
    // Codes are computed from this copy in built byte order, while the stamp goes into the page,
    // which keeps bus order.
    std::vector<u8> natural = page;
    if (wide)
        for (std::size_t i = 0; i + 1 < natural.size(); i += 2)
            std::swap(natural[i], natural[i + 1]);
    // The status offset is used as it stands even on a wide bus; only code bytes get the XOR 1
    // below.
    if (stamp.status)
        page.at(kMain + *stamp.status) = 0x0F;
    for (u32 k = 0; k < stamp.sectors; ++k) {
        const std::array<u8, 3> code = SectorCode(natural.data() + 512 * k);
        for (u32 from : stamp.copies)
            for (u32 j = 0; j < 3; ++j) {
                const u32 at = from + 3 * k + j;
                // Code bytes past the spare area are dropped. With a copy at 61 in 64 spare bytes,
                // sector 0 takes 61 to 63 and sectors 1 to 3 of that copy fall away, while the
                // copy at 8 keeps all four.
                if (kMain + at < page.size())
                    page.at(kMain + (wide ? at ^ 1 : at)) = code[j];
            }
    }
    return page;
}
} // namespace

// Checks the helper that the expected pages rest on. The code is stored inverted, so sectors with
// even parity throughout, all zeros or all ones, both give 0xFF 0xFF 0xFF.
TEST(FlashfxV41, SectorCodeReference)
{
    std::vector<u8> sector(512, 0x00);
    EXPECT_EQ(SectorCode(sector.data()), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    sector.assign(512, 0xFF);
    EXPECT_EQ(SectorCode(sector.data()), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    sector.assign(512, 0x00);
    // 'a' and 'b' have an odd number of ones and 'c' an even one. Bytes 0 and 1 differ only in
    // address bit 0, so just the lowest two line parities are set: 0xFC after inversion. The three
    // bytes XOR to 0x60, which sets the lowest four column parities, bits 2 to 5 of the last byte:
    // 0xC3.
    sector[0] = 'a', sector[1] = 'b', sector[2] = 'c';
    EXPECT_EQ(SectorCode(sector.data()), (std::array<u8, 3>{0xFF, 0xFC, 0xC3}));
}

// Each page is compared whole with the 3.0 page plus its stamp, so a byte written anywhere else
// fails too.
TEST(FlashfxV41, StatusByteAndHeaderCodes)
{
    struct Case {
        const char* what;
        Settings settings;
        Stamp stamp;
    };
    // The sector count follows the distance between the copies, 3 bytes a sector and at most four:
    // 12 - 8 = 4 gives one, 32 - 8 = 24 gives four, 12 - 0 = 12 gives four and 0 gives none. A
    // start of 61 still fits one code, as 61 + 3 = 64; 62 does not, and the default 12 is used. In
    // the rows with codes and a status byte, that byte lies just before the copy at 8.
    const Case cases[] = {
        {"defaults", {}, {7, {12, 8}, 1}},
        {"distance 24 covers four sectors", {{"ECC1 store from", 32}, {"ECC2 store from", 8}}, {7, {32, 8}, 4}},
        {"equal positions write no code", {{"ECC1 store from", 8}, {"ECC2 store from", 8}}, {7, {}, 0}},
        {"spare - 2 is ignored", {{"ECC1 store from", 62}}, {7, {12, 8}, 1}},
        {"spare - 3 is taken", {{"ECC1 store from", 61}}, {7, {61, 8}, 4}},
        {"hardware ECC", {{"Hardware ECC", 1}}, {3, {}, 0}},
        {"hardware ECC with a status position", {{"Hardware ECC", 1}, {"Block Status Position", 5}}, {5, {}, 0}},
        {"other hardware ECC values change nothing", {{"Hardware ECC", 2}}, {7, {12, 8}, 1}},
        {"status position past the spare area", {{"Block Status Position", 64}}, {std::nullopt, {12, 8}, 1}},
        {"ECC2 store from 0 puts the status byte nowhere", {{"ECC2 store from", 0}}, {std::nullopt, {12, 0}, 4}},
        {"header ECC off", {{"FlashFX: Header ECC", 0}}, {}},
        {"header ECC 1 changes nothing", {{"FlashFX: Header ECC", 1}}, {7, {12, 8}, 1}},
    };
    const Geometry g = Spare64();
    // Built before the loop because each Powered holds a bench of its own and only one may exist
    // at a time.
    const auto base = BasePages(g);
    for (const Case& c : cases) {
        Powered p(210, g, c.settings);
        for (int s = 0; s < 4; ++s)
            for (u32 copy = 0; copy < 2; ++copy)
                ASSERT_EQ(p.MapPage(s, copy), Stamped(base[copy], c.stamp, false))
                    << c.what << ", socket " << s << " copy " << copy;
        // A repeated request must give the same bytes; stamping the page again must not alter it.
        EXPECT_EQ(p.MapPage(2), Stamped(base[0], c.stamp, false)) << c.what << ": asked again";
        // Only page 0 of a map block carries the map and the stamp; page 1 is 2048 + 64 = 2112
        // bytes of 0xFF.
        EXPECT_EQ(PageOf(*p.scheme, kMapBlock, 1, 0, p.scheme->m_page_sz_bytes), std::vector<u8>(2112, 0xFF));
    }
}

TEST(FlashfxV41, EventLogLines)
{
    {
        Powered p(210, Spare64());
        EXPECT_TRUE(Posted(p.bench, "Two copies of ECC result stored from #12 and #8 of spare area, 0 based."));
        EXPECT_TRUE(Posted(p.bench, "Block Status is stored at #7th byte of spare area, 0 based. will be updated"));
    }
    {
        // The lines come before the header-code setting is read.
        Powered p(210, Spare64(), {{"Hardware ECC", 1}, {"FlashFX: Header ECC", 0}});
        EXPECT_TRUE(Posted(p.bench, "HW ECC will be used for the header."));
        EXPECT_TRUE(Posted(p.bench, "Block Status is stored at #3th byte of spare area, 0 based. will be updated"));
    }
    // Offset 64 is the first one past this spare area. No status byte is written then, and no
    // event may announce one.
    Powered p(210, Spare64(), {{"Block Status Position", 64}});
    for (const std::string& e : p.bench.host().events())
        EXPECT_EQ(e.find("Block Status"), std::string::npos) << e;
}

// With XOR 1 the code bytes for 8, 9 and 10 land at 9, 8 and 11, and those for 12, 13 and 14 at
// 13, 12 and 15. The status byte stays at 7.
TEST(FlashfxV41, SixteenBitPlacement)
{
    const Geometry g = Spare64(true);
    const auto base = BasePages(g);
    Powered p(210, g);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(p.MapPage(s), Stamped(base[0], {7, {12, 8}, 1}, true)) << s;
}

TEST(FlashfxV41, LifeLines)
{
    SchemeBench bench;
    {
        auto scheme = bench.construct(210, Spare64());
        scheme->Initialize();
        // rfind with start position 0 can match only at the very beginning, so this tests a prefix
        // and lets further lines follow.
        EXPECT_EQ(bench.dbg().text().rfind("BBMgrDatalight_v41 construct\nBBMgrDatalight_v41 Initialize()\n", 0), 0u)
            << bench.dbg().text();
        bench.dbg().clear();
    }
    // The 3.0 destructor line between the other two shows the class chain: 4.1, then 3.0, then the
    // common base.
    EXPECT_EQ(bench.dbg().text(), "BBMgrDatalight_v41 Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n");
}

TEST(FlashfxV41Omap, ClearsSpareByte3)
{
    for (const bool wide : {false, true}) {
        const Geometry g = Spare64(wide);
        const auto base = BasePages(g);
        Powered p(212, g);
        for (int s = 0; s < 4; ++s)
            for (u32 copy = 0; copy < 2; ++copy) {
                std::vector<u8> want = base[copy];
                // Spare byte 3 lands at 3 XOR 1 = 2 when byte pairs are exchanged for the wide
                // bus.
                want.at(kMain + (wide ? 2 : 3)) = 0x00;
                ASSERT_EQ(p.MapPage(s, copy), want) << "wide " << wide << " socket " << s << " copy " << copy;
            }
        EXPECT_EQ(PageOf(*p.scheme, kMapBlock + 1, 5, 0, p.scheme->m_page_sz_bytes),
                  std::vector<u8>(p.scheme->m_page_sz_bytes, 0xFF));
    }
    Powered p(212, Spare64());
    // Compared with literal bytes, so this check does not depend on what the 3.0 scheme builds.
    const std::vector<u8> page = p.MapPage(0);
    EXPECT_EQ(std::vector<u8>(page.begin() + kMain, page.begin() + kMain + 6),
              (std::vector<u8>{0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}));
}

// Blocks below the count answer 0 and those from the count on answer 15. Without the setting the
// count is 4, so block 3 gives 0 and block 4 gives 15.
TEST(FlashfxV41Omap, OnChipEccByBlockCount)
{
    struct Case {
        std::optional<u32> count;
        std::vector<std::pair<int, int>> answers; // block, answer
    };
    // The comparison is signed: 0x80000000 counts as negative, so even block 0 is not below it and
    // answers 15. For the same reason block -1 lies below 10 and answers 0; an unsigned comparison
    // would reverse both results.
    const Case cases[] = {
        {std::nullopt, {{0, 0}, {3, 0}, {4, 15}, {2000, 15}}},
        {0, {{0, 15}, {1, 15}}},
        {0x80000000u, {{0, 15}, {2000, 15}}}, // negative as a signed number
        {10, {{9, 0}, {10, 15}, {-1, 0}}},
    };
    for (const Case& c : cases) {
        Settings values;
        // An absent setting is left out of the map rather than stored as 0, because 0 is a valid
        // count with a different result.
        if (c.count)
            values["OMAP ECC Block Cnt"] = *c.count;
        Powered p(212, Spare64(), values);
        for (auto [block, answer] : c.answers)
            EXPECT_EQ(p.scheme->QueryExpOnChipECCState(block), answer) << "count " << c.count.value_or(4) << " block "
                                                                       << block;
    }
}

TEST(FlashfxV41Omap, EccStoreFrom)
{
    {
        Powered p(212, Spare64());
        EXPECT_TRUE(Posted(p.bench, "OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    }
    {
        // 64 spare bytes less 3 for each of the four sectors: 52.
        Powered p(212, Spare64(), {{"ECC store from", 51}});
        EXPECT_TRUE(Posted(p.bench, "OMAP ECC result store from #51 byte of spare area, 0 based.\n"));
    }
    // The computed limit of 52 is itself excluded, so 51 is the largest start taken. A refused
    // value is reported and the default 2 is used, which is why both lines are expected.
    Powered p(212, Spare64(), {{"ECC store from", 52}});
    EXPECT_TRUE(Posted(p.bench, "WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(Posted(p.bench, "OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
}

TEST(FlashfxV41Omap, LifeLines)
{
    SchemeBench bench;
    {
        auto scheme = bench.construct(212, Spare64());
        scheme->Initialize();
        EXPECT_EQ(
            bench.dbg().text().rfind("BBMgrDatalight_v41_OMAP construct\nBBMgrDatalight_v41_OMAP Initialize()\n", 0), 0u)
            << bench.dbg().text();
        bench.dbg().clear();
    }
    EXPECT_EQ(bench.dbg().text(), "BBMgrDatalight_v41_OMAP Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n");
}

// Looks up each scheme by id alone and asks its query function for the names, without constructing
// a scheme. The ASSERTs matter for order: q may be called only after the lookup succeeded, and out
// may be read only after the query did.
TEST(FlashfxRegistration, Units)
{
    SchemeBench bench;
    struct Unit {
        int id;
        const char* name;
        const char* file;
    };
    for (const Unit& u : {Unit{76, "Datalight FlashFX Pro 3.0", "..\\BBMgr_Datalight_v3"},
                          Unit{210, "Datalight FlashFX Pro 4.1", "..\\BBMgr_Datalight_v41"},
                          Unit{212, "FlashFX Pro 4.1 with OMAP", "..\\BBMgr_Datalight_v41_OMAP"}}) {
        BadBlockMgr::QueryFunc q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(u.id, &q)) << u.id;
        void* out = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), u.name);
        ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), u.file);
    }
    BadBlockMgr::QueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(76, &q));
    void* factory = nullptr;
    ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR, &factory));
    // The factory comes back as a void pointer, so it is cast to the constructor function type and
    // compared by address; it is not called.
    EXPECT_EQ(reinterpret_cast<BadBlockMgr::SchemeCtr>(factory), &BBMgrDatalight_v3::Construct);
}
