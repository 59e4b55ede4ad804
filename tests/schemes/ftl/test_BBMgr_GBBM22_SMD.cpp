// Schemes 95 (GBBM 2.2 for the SMD image format) and 112 (its QOLT variant): settings and their
// refusals, the built pages in the host's work space, the EPIA and partition pages, the block maps
// and their capacity, the pages handed out per geometry, and the QOLT rebuild at page 0 of block 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "schemes/ftl/gbbm_rig.h"

using namespace gbbmtest;
using testsupport::host_error;

namespace {
// Checks schemes 95 and 112 at two points: the pages built in the host's work space after the bad
// blocks are known, and the pages handed out for the special blocks. Helpers build the expected
// main areas, spare groups and codes from the same settings that go into the rig. The built pages
// come in seven kinds for four sockets, and the handed-out page is put together from them in a way
// that depends on page size and bus width. Other tests cover refused settings, the limit on map
// entries, and the rebuild that scheme 112 does when page 0 of block 0 is requested.
constexpr u32 kSmd = 95;
constexpr u32 kQolt = 112;
// kSmallAreas on 32 blocks: 18 image blocks, special blocks are logical 18 to 23; with no bad
// blocks they lie at 20, 21, 22, 23 (from the RBA start) and 31, 30 (from the top).
constexpr u32 kLogical = 18;
// The four bytes differ, so a wrong byte order shows: the page must hold 44 33 22 11.
constexpr u32 kEpiaId = 0x11223344;
constexpr u32 kEpiaSize = 0xA0B0C0D0;

// Byte i is 3 * i + salt modulo 256, so neighbouring bytes differ and a shifted or cut copy is
// noticed.
Bytes pattern(std::size_t n, u8 salt)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<u8>(i * 3 + salt);
    return b;
}

// The two OS settings are removed, so the scheme must initialize without them. The first
// information setting, 300 bytes, is longer than its 252-byte field and the second, 10 bytes, is
// shorter, so both cutting and filling are covered by default.
sim::Settings smd_settings(const Areas& a, const std::vector<Partition>& parts)
{
    sim::Settings s = gbbm_settings(a);
    s.erase("OS: Start block");
    s.erase("OS: Number of blocks");
    s.set_number("NumOfPartEntry", static_cast<u32>(parts.size()));
    set_partitions(s, parts);
    s.set_number("EPIAID", kEpiaId);
    s.set_number("EPIASize", kEpiaSize);
    s.set_bytes("EPIAInf1", pattern(300, 1));
    s.set_bytes("EPIAInf2", pattern(10, 7));
    return s;
}

const std::vector<Partition> kTwo{{1, 0x10, 0, 4}, {0xABCD, 0x20, 4, 6}};

void le32(Bytes& b, std::size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<u8>(v >> (8 * i));
}

// Records of 16 bytes follow a 16-byte header, so 31 records end at 16 + 31 * 16 = 512, exactly
// one sector. The rest of the main area stays 0xFF.
Bytes partition_main(const std::vector<Partition>& records, u32 main_bytes)
{
    Bytes m(main_bytes, 0xFF);
    const std::string sig = "XSRPARTI";
    std::copy(sig.begin(), sig.end(), m.begin());
    le32(m, 8, 0x00011000);
    le32(m, 12, static_cast<u32>(records.size()));
    for (std::size_t j = 0; j < records.size(); ++j) {
        le32(m, 16 + 16 * j, records[j].id);
        le32(m, 20 + 16 * j, records[j].attr);
        le32(m, 24 + 16 * j, records[j].start);
        le32(m, 28 + 16 * j, records[j].length);
    }
    return m;
}

// The EPIA page's main area for the two information settings (null: missing).
Bytes epia_main(const Bytes* inf1, const Bytes* inf2, u32 main_bytes)
{
    // After the two words the fields lie at 8 to 259 and 260 to 511, so the page's content fills
    // one sector exactly. A missing setting leaves its field 0xFF, while a short one is followed
    // by zeros up to 252 bytes.
    Bytes m(main_bytes, 0xFF);
    le32(m, 0, kEpiaId);
    le32(m, 4, kEpiaSize);
    for (const auto& [inf, at] : {std::pair{inf1, 8u}, std::pair{inf2, 260u}}) {
        if (!inf)
            continue;
        // The host hands the bytes followed by zeros.
        std::fill(m.begin() + at, m.begin() + at + 252, u8{0});
        std::copy_n(inf->begin(), std::min<std::size_t>(inf->size(), 252), m.begin() + at);
    }
    return m;
}

// A map over `sectors` sectors: each sector's header, entries 127 to a sector.
Bytes maps_main(const std::vector<std::pair<u32, u32>>& entries, u32 sectors, u32 main_bytes)
{
    // A sector holds a 4-byte header and 127 entries of 4 bytes, 512 in all. With 128 entries
    // sector 0 takes 0 to 126 and sector 1 takes entry 127; later sectors get the header alone,
    // because both bounds are held at the list's size. main_bytes must be at least 512 * sectors.
    Bytes m(main_bytes, 0xFF);
    for (u32 i = 0; i < sectors; ++i) {
        const std::size_t first = std::min<std::size_t>(entries.size(), 127 * i);
        const std::size_t last = std::min<std::size_t>(entries.size(), first + 127);
        const Bytes sector = map_main({entries.begin() + first, entries.begin() + last}, 512);
        std::copy(sector.begin(), sector.end(), m.begin() + 512 * i);
    }
    return m;
}

// The built pages in the host's work space: kind order[j] of socket s at buffer s + 4 j.
Bytes work_space_page(GbbmRig& rig, u32 kind, int s)
{
    // Kinds are not stored in numeric order, so the kind's position j is looked up first. Kind 6
    // is at position 5, which puts socket 2 at buffer 2 + 4 * 5 = 22 of the 28.
    static constexpr u32 kOrder[] = {0, 1, 3, 4, 2, 6, 5};
    void* start = nullptr;
    rig.host().WorkSpaceGet(&start);
    const u32 j = static_cast<u32>(std::find(std::begin(kOrder), std::end(kOrder), kind) - std::begin(kOrder));
    return rig.bytes(static_cast<const u8*>(start) + (s + 4 * j) * rig.page_bytes());
}

// The 2048-byte-main spare group of a built page, without or with a sector's inverted code.
Bytes large_group(const Bytes* sector = nullptr)
{
    // The marker 0xFE is at byte 5; the code, when wanted, starts at byte 8.
    Bytes g(16, 0xFF);
    g[5] = 0xFE;
    if (sector) {
        const auto code = hamming512(std::span<const u8>(sector->data(), 512), true);
        std::copy(code.begin(), code.end(), g.begin() + 8);
    }
    return g;
}

// A 2048 + 64 byte device page of sectors a, a, b, b (b blank when null), spare groups with the
// codes of their sectors, 0xFF after them.
Bytes coded_page(const Bytes& a, const Bytes* b, u32 page_bytes)
{
    // Each code is computed over the sector bytes exactly as passed in, so a caller with exchanged
    // words must exchange them before the call.
    Bytes p(page_bytes, 0xFF);
    for (u32 i = 0; i < 4; ++i) {
        const Bytes* sector = i < 2 ? &a : b;
        if (!sector)
            continue;
        std::copy_n(sector->begin(), 512, p.begin() + 512 * i);
        const Bytes g = large_group(sector);
        std::copy(g.begin(), g.end(), p.begin() + 2048 + 16 * i);
    }
    return p;
}

Bytes sector_of(const Bytes& main, u32 i) { return Bytes(main.begin() + 512 * i, main.begin() + 512 * (i + 1)); }

// The search goes on one character after each hit; what must not be empty.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// 1024 blocks of 4 pages: UBA 0, unlocked area from 100, RBA 724 to 1023 (up to 294 bad blocks).
constexpr Areas kWideAreas{0, 100, 724, 300};
Geometry wide_geometry(u32 page_words, u32 spare_words, u8 width)
{
    return Geometry{1024, 1024, 4, 300, page_words, spare_words, width};
}
// Blocks 200 upward lie in the unlocked area, 100 to 723, even for n = 255, which ends at 454. All
// of them therefore go into the UBMP of socket index 0.
BadBlocks unlocked_bad(u32 n)
{
    BadBlocks bad;
    for (u32 i = 0; i < n; ++i)
        bad[0].push_back(200 + i);
    return bad;
}
// The UBMP entries of unlocked_bad(n): replacements from the RBA start + 4 upward.
std::vector<std::pair<u32, u32>> unlocked_entries(u32 n)
{
    // The special blocks take the first four good RBA blocks, so bad block 200 gets number 4,
    // which is physical block 728.
    std::vector<std::pair<u32, u32>> e;
    for (u32 i = 0; i < n; ++i)
        e.emplace_back(200 + i, 4 + i);
    return e;
}
} // namespace

TEST(BBMgr_GBBM22_SMD, SettingsRefused)
{
    // The change is applied to settings and geometry that would otherwise be accepted, before the
    // rig is made from them.
    struct Case {
        const char* name;
        std::function<void(sim::Settings&, Geometry&)> change;
        u32 code;
        std::string text;
    };
    const u32 small_page = 2048 + 64;
    // Three partitions are claimed while two are set, so the third ID is the first key missed. An
    // RBA of 5 cannot hold six special blocks, and 13 image blocks are fewer than the 2 before the
    // UBA plus the 12 of the RBA. The last row is one byte short of 28 buffers of 2112 bytes, one
    // for each of seven kinds and four sockets.
    const Case cases[] = {
        {"32 partitions", [](sim::Settings& s, Geometry&) { s.set_number("NumOfPartEntry", 32); }, 553,
         "NumOfPartEntry exceeds 31 partitions."},
        {"missing entry", [](sim::Settings& s, Geometry&) { s.set_number("NumOfPartEntry", 3); }, 553,
         "Missing parameter: Partition 3 ID"},
        {"missing EPIAID", [](sim::Settings& s, Geometry&) { s.erase("EPIAID"); }, 553,
         "Missing parameter: EPIAID"},
        {"RBA of 5", [](sim::Settings& s, Geometry&) { s.set_number("RBA area: Number of blocks", 5); }, 553,
         "RBA area is too small for the special blocks."},
        {"image too small", [](sim::Settings&, Geometry& g) { g.img_blocks = 13; }, 553,
         "Image blks too few for UBA and RBA area"},
        {"RBA short of the end", [](sim::Settings& s, Geometry&) { s.set_number("RBA area: Start block", 19); },
         553, "RBA area is not at the end of the device"},
        {"work space of 27 pages",
         [=](sim::Settings& s, Geometry&) { s.set_number("sim.work_space", 28 * small_page - 1); }, 545,
         "Work space too small for the page buffers"},
    };
    for (const Case& c : cases) {
        Geometry g = small_geometry(2048, 64, 8);
        sim::Settings s = smd_settings(kSmallAreas, kTwo);
        c.change(s, g);
        GbbmRig rig(kSmd, g, s, false);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), c.code) << c.name;
        EXPECT_EQ(e.message(), c.text) << c.name;
        EXPECT_EQ(e.file(), "..\\BBMgr_GBBM22_SMDImageFormat") << c.name;
    }
    {
        // Refused before any entry is read.
        sim::Settings s = smd_settings(kSmallAreas, kTwo);
        s.set_number("NumOfPartEntry", 32);
        GbbmRig rig(kSmd, small_geometry(2048, 64, 8), s, false);
        host_error([&] { rig.initialize(); });
        // The host records the keys it was asked for, which shows that the count was refused
        // first.
        const auto& asked = rig.host().keys_asked();
        EXPECT_EQ(std::find(asked.begin(), asked.end(), "Partition 1 ID"), asked.end());
    }
    // Geometries without a layout.
    for (const Geometry& g : {small_geometry(512, 8, 8), small_geometry(512, 8, 16), small_geometry(512, 32, 16),
                              small_geometry(1024, 32, 8), small_geometry(2048, 64, 16), small_geometry(1024, 16, 16),
                              small_geometry(2048, 16, 8), small_geometry(4096, 128, 8)}) {
        // Scheme 112 is used here, so the refusal must carry that scheme's own file text.
        GbbmRig rig(kQolt, g, smd_settings(kSmallAreas, kTwo), false);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 552u) << g.page_size << "/" << g.spare_words << "/" << int{g.dev_width_bits};
        EXPECT_EQ(e.message(), "Not defined spare area.");
        EXPECT_EQ(e.file(), "..\\BBMgr_GBBM22_QOLT");
    }
}

TEST(BBMgr_GBBM22_SMD, BuiltPagesInTheWorkSpace)
{
    GbbmRig rig(kSmd, small_geometry(2048, 64, 8), smd_settings(kSmallAreas, kTwo));
    // Socket 1 has a bad block at the bottom of the RBA and socket 3 has two at the top, so the
    // two pairs of special blocks move separately.
    rig.power_up({{{}, {21}, {}, {30, 31}}});
    EXPECT_EQ(rig.scheme().NumBlocksProgGet(), kLogical + 6);
    EXPECT_EQ(rig.scheme().NumBlocksReadGet(), kLogical);
    const Bytes inf1 = pattern(300, 1), inf2 = pattern(10, 7);
    // The built pages of this geometry carry only the marker in the spare area; the sector codes
    // appear in the pages handed out.
    Bytes spare(64, 0xFF);
    spare[5] = 0xFE;
    for (int s = 0; s < 4; ++s) {
        // Special blocks 2 and 3 (UPCB) and 4 and 5 (LPCB) of the socket.
        const u32 up = s == 1 ? 23 : 22, lp = s == 3 ? 29 : 31;
        // Kind 0 carries the number of the second UPCB and kind 5 that of the first, so the two
        // pages differ only there. Kind 2 carries the second LPCB, one block below the first.
        const std::pair<u32, Bytes> want[] = {
            {0, control_main("ULOCKPCH", up + 1, 2048)},
            {1, partition_main(kTwo, 2048)},
            {2, control_main("LOCKPCHD", lp - 1, 2048)},
            {3, maps_main({}, 4, 2048)},
            {4, maps_main({}, 4, 2048)},
            {5, control_main("ULOCKPCH", up, 2048)},
            {6, epia_main(&inf1, &inf2, 2048)},
        };
        for (const auto& [kind, main] : want)
            EXPECT_EQ(work_space_page(rig, kind, s), concat(main, spare)) << "kind " << kind << " socket " << s;
        const auto& special = rig.core().m_special_blk;
        EXPECT_EQ(special[2][s], up);
        EXPECT_EQ(special[3][s], up + 1);
    }
}

TEST(BBMgr_GBBM22_SMD, EpiaAndPartitionPages)
{
    // 400 bytes are cut to 252, and 5 bytes are followed by 247 zeros.
    const Bytes longer = pattern(400, 9), shorter = pattern(5, 3);
    struct Case {
        const char* name;
        const Bytes* inf1;
        const Bytes* inf2;
    };
    for (const Case& c : {Case{"longer and shorter", &longer, &shorter}, Case{"missing", nullptr, nullptr},
                          Case{"second missing", &shorter, nullptr}}) {
        sim::Settings s = smd_settings(kSmallAreas, kTwo);
        // The defaults must go first, or the missing cases would still find the values of
        // smd_settings.
        s.erase("EPIAInf1");
        s.erase("EPIAInf2");
        if (c.inf1)
            s.set_bytes("EPIAInf1", *c.inf1);
        if (c.inf2)
            s.set_bytes("EPIAInf2", *c.inf2);
        GbbmRig rig(kSmd, small_geometry(512, 16, 8), s);
        rig.power_up();
        const Bytes main = epia_main(c.inf1, c.inf2, 512);
        EXPECT_EQ(work_space_page(rig, 6, 2), concat(main, spare512(main, std::nullopt))) << c.name;
    }
    // 31 is the largest count accepted and fills the 512-byte page to its last byte. Each record
    // has its own values, so swapped records or fields would be seen.
    std::vector<Partition> all(31);
    for (u32 i = 0; i < 31; ++i)
        all[i] = {i + 1, 0x100 + i, i * 3, 0x10000 + i};
    for (const std::vector<Partition>& parts : {std::vector<Partition>{}, all}) {
        GbbmRig rig(kSmd, small_geometry(512, 16, 8), smd_settings(kSmallAreas, parts));
        rig.power_up();
        // The partition page: pages 2 and 3 of the LPCB block, its spare area left 0xFF.
        EXPECT_EQ(rig.page(kLogical + 4, 3, 1), concat(partition_main(parts, 512), Bytes(16, 0xFF)));
    }
    {
        GbbmRig rig(kSmd, small_geometry(512, 16, 8), smd_settings(kSmallAreas, {}));
        rig.power_up();
        // The word 0x00011000 is stored as 00 10 01 00, the count is zero, and the 0xFF at byte 16
        // shows that no record follows.
        const Bytes want = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 0, 0, 0, 0, 0xFF};
        const Bytes page = work_space_page(rig, 1, 0);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 17), want);
    }
}

TEST(BBMgr_GBBM22_SMD, PagesOf512WordGeometries)
{
    {
        GbbmRig rig(kSmd, small_geometry(512, 16, 8), smd_settings(kSmallAreas, kTwo));
        // Blocks 15 and 5 lie in different areas and so go to different maps; their replacements
        // count as 24 - 20 = 4 and 29 - 20 = 9.
        rig.power_up({{{15, 5, 25}, {}, {}, {}}});
        const Bytes upcb = control_main("ULOCKPCH", 23, 512);
        const Bytes lpcb = control_main("LOCKPCHD", 30, 512);
        // 15 (unlocked) replaced by 24, 5 (locked) by 29; 25 in the RBA is its own and in no map.
        const Bytes ubmp = map_main({{15, 4}}, 512), lbmp = map_main({{5, 9}}, 512);
        const Bytes blank(528, 0xFF);
        // The spare area carries a page number: 20 * 32 = 640, the first page of the RBA, for the
        // UPCB, and 31 * 32 = 992, the first page of the last block, for the LPCB.
        for (u32 p : {0u, 1u}) {
            EXPECT_EQ(rig.page(kLogical + 2, p, 0), concat(upcb, spare512(upcb, 20 * 32)));
            EXPECT_EQ(rig.page(kLogical + 4, p, 0), concat(lpcb, spare512(lpcb, 31 * 32)));
        }
        for (u32 p : {2u, 3u})
            EXPECT_EQ(rig.page(kLogical + 2, p, 0), blank);
        // Pages 4 and 31 stand for the range filled with copies of the map. The UBMP's spare area
        // carries 642, two past the RBA start page, and the LBMP's has no page number.
        for (u32 p : {4u, 31u}) {
            EXPECT_EQ(rig.page(kLogical + 2, p, 0), concat(ubmp, spare512(ubmp, 20 * 32 + 2)));
            EXPECT_EQ(rig.page(kLogical + 4, p, 0), concat(lbmp, spare512(lbmp, std::nullopt)));
        }
        // The second UPCB and LPCB are handed out blank at page 0.
        for (u32 k : {3u, 5u})
            EXPECT_EQ(rig.page(kLogical + k, 0, 2), blank);
        for (u32 k : {0u, 1u}) {
            const Got g = rig.get(kLogical + k, 0);
            EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(rig.bytes(g.data[0]), blank);
        }
    }
    for (int option : {0, 1}) {
        sim::Settings s = smd_settings(kSmallAreas, kTwo);
        s.set_number("sim.host_option_8", static_cast<u32>(option));
        GbbmRig rig(kSmd, small_geometry(512, 16, 16), s);
        rig.power_up();
        // A 16-bit page of 512 words holds two sectors, so the marker stands once in each 16-byte
        // half of the spare area, at 5 and 21. The exchange covers the whole page and moves them
        // to 4 and 20.
        Bytes marks(32, 0xFF);
        marks[5] = marks[21] = 0xFE;
        auto doubled = [&](const Bytes& sector) {
            Bytes page = concat(concat(sector, sector), marks);
            return option == 0 ? swapped_pairs(page) : page;
        };
        const Bytes upcb = control_main("ULOCKPCH", 23, 512);
        EXPECT_EQ(rig.page(kLogical + 2, 0, 0), doubled(upcb)) << option;
        EXPECT_EQ(rig.page(kLogical + 2, 0, 0)[0], option == 0 ? 'L' : 'U');
        // Page 1 of the LPCB block holds the partition table and page 3 of the UPCB block the map,
        // so this layout uses fewer pages than the 8-bit one.
        EXPECT_EQ(rig.page(kLogical + 4, 1, 3), doubled(partition_main(kTwo, 512))) << option;
        EXPECT_EQ(rig.page(kLogical + 2, 3, 0), doubled(map_main({}, 512))) << option;
        EXPECT_EQ(rig.get(kLogical + 4, 4).mode, BadBlockMgr::DATA_MODE_GANG);
    }
}

TEST(BBMgr_GBBM22_SMD, LargePagesCarryACodePerSector)
{
    for (int option : {0, 1}) {
        sim::Settings s = smd_settings(kSmallAreas, kTwo);
        s.set_number("sim.host_option_8", static_cast<u32>(option));
        GbbmRig rig(kSmd, small_geometry(1024, 32, 16), s);
        rig.power_up();
        // Main areas are exchanged before they are cut into sectors, so the codes below are
        // computed over the bytes as they lie on the device.
        auto order = [&](const Bytes& b) { return option == 0 ? swapped_pairs(b) : b; };
        const Bytes upcb = order(control_main("ULOCKPCH", 23, 2048));
        const Bytes lpcb = order(control_main("LOCKPCHD", 30, 2048));
        const Bytes part = order(partition_main(kTwo, 2048));
        const Bytes ubmp = order(maps_main({}, 4, 2048));
        // The spare groups are those of the built page (exchanged with it) with the code bytes
        // as computed.
        auto page = [&](const Bytes& a, const Bytes* b) {
            // coded_page leaves its groups unexchanged. For option 0 only the marker is moved,
            // from byte 5 to byte 4 of each used group; exchanging the whole group would also
            // disturb the code bytes, which stay as computed.
            Bytes p = coded_page(sector_of(a, 0), b, 2048 + 64);
            if (option == 0)
                for (u32 g = 0; g < (b ? 4u : 2u); ++g)
                    std::swap(p[2048 + 16 * g + 4], p[2048 + 16 * g + 5]);
            return p;
        };
        // Page 0 of the LPCB block joins the control sector with the partition sector; page 1 of
        // the UPCB block joins map sectors 0 and 1. Each appears twice.
        const Bytes part0 = sector_of(part, 0), ubmp1 = sector_of(ubmp, 1);
        EXPECT_EQ(rig.page(kLogical + 2, 0, 0), page(upcb, nullptr)) << option;
        EXPECT_EQ(rig.page(kLogical + 4, 0, 1), page(lpcb, &part0)) << option;
        EXPECT_EQ(rig.page(kLogical + 2, 1, 2), page(ubmp, &ubmp1)) << option;
        for (u32 k : {3u, 5u})
            EXPECT_EQ(rig.page(kLogical + k, 0, 0), Bytes(2048 + 64, 0xFF));
        EXPECT_EQ(rig.page(kLogical + 2, 2, 0), Bytes(2048 + 64, 0xFF));
    }
}

TEST(BBMgr_GBBM22_SMD, MapSectorsAndTheirCapacity)
{
    {
        // 128 entries: 127 in sector 0, entry 127 after sector 1's header at main offset 516.
        GbbmRig rig(kSmd, wide_geometry(2048, 64, 8), smd_settings(kWideAreas, kTwo));
        rig.power_up(unlocked_bad(128));
        const Bytes ubmp = maps_main(unlocked_entries(128), 4, 2048);
        // The last bad block is 327, or 0x147, so its low byte 0x47 stands right after the 4-byte
        // header of sector 1.
        EXPECT_EQ(ubmp[516], static_cast<u8>(200 + 127));
        Bytes spare(64, 0xFF);
        spare[5] = 0xFE;
        EXPECT_EQ(work_space_page(rig, 3, 0), concat(ubmp, spare));
        const Bytes s0 = sector_of(ubmp, 0), s1 = sector_of(ubmp, 1);
        // The UBA starts at 0, so the image takes logical blocks 0 to 723 and the special blocks
        // begin at 724.
        const u32 logical = 1024 - 300;
        EXPECT_EQ(rig.page(logical + 2, 1, 0), coded_page(s0, &s1, 2048 + 64));
        // The map is also handed out in the second UPCB block, at the same page.
        EXPECT_EQ(rig.page(logical + 3, 1, 0), coded_page(s0, &s1, 2048 + 64));
    }
    struct Case {
        Geometry g;
        u32 bad;
        bool fails;
    };
    // A 2048-byte page hands out two different map sectors, each twice, so its limit is 2 * 127 =
    // 254 entries. With 512-word pages the limit is 127 on either bus, since the 16-bit page only
    // repeats one sector.
    for (const Case& c : {Case{wide_geometry(2048, 64, 8), 254, false}, Case{wide_geometry(2048, 64, 8), 255, true},
                          Case{wide_geometry(512, 16, 8), 127, false}, Case{wide_geometry(512, 16, 8), 128, true},
                          Case{wide_geometry(512, 16, 16), 128, true}}) {
        GbbmRig rig(kSmd, c.g, smd_settings(kWideAreas, kTwo));
        rig.power_up(unlocked_bad(c.bad));
        const std::string text = "Map table is too small for " + std::to_string(c.bad) + " blocks on DUT4 \n"; // socket index 0
        EXPECT_EQ(count(rig.host().event_log(), text), c.fails ? 1u : 0u) << c.g.page_size << " " << c.bad;
        EXPECT_EQ(rig.host().failures().size(), c.fails ? 1u : 0u);
        const Bytes map = work_space_page(rig, 3, 0);
        const u32 main = rig.main_bytes();
        if (c.fails) {
            // A map that does not fit is left blank as a whole; no first part of it is written.
            EXPECT_EQ(map, Bytes(rig.page_bytes(), 0xFF));
            EXPECT_EQ(rig.host().failures()[0], (sim::FailRecord{AlgorithmTypes::READ, 1, 0, 1}));
        } else {
            // The built main area has a header in each of its sectors, 4 for 2048 bytes and 1 for
            // 512, even where no entry falls in them.
            EXPECT_EQ(Bytes(map.begin(), map.begin() + main),
                      maps_main(unlocked_entries(c.bad), std::min(4u, main / 512), main));
        }
    }
}

TEST(BBMgr_GBBM22_QOLT, RebuildsAtPageZeroOfBlockZero)
{
    for (u32 id : {kSmd, kQolt}) {
        GbbmRig rig(id, small_geometry(512, 16, 8), smd_settings(kSmallAreas, kTwo));
        rig.power_up();
        // Page 4 holds the map, which is still empty at this point, so it shows whether a rebuild
        // took place.
        const Bytes before = rig.page(kLogical + 2, 4, 0);
        // The lists change (as a later scan would find); only a rebuild shows it.
        testsupport::SchemeBench::report(rig.scheme(), {{{15}, {}, {}, {}}});
        // Neither another page of block 0 nor page 0 of another block may start the rebuild.
        rig.get(0, 1);
        rig.get(1, 0);
        EXPECT_EQ(rig.page(kLogical + 2, 4, 0), before) << id;
        // The request itself still returns the image page; the rebuild is a side effect of it.
        // Afterwards scheme 112 shows the new entry {15, 4}, while scheme 95 keeps the old map.
        const Got g = rig.get(0, 0);
        EXPECT_EQ(rig.bytes(g.data[0]), rig.image_page(0, 0));
        const Bytes ubmp = map_main({{15, 4}}, 512);
        EXPECT_EQ(rig.page(kLogical + 2, 4, 0), id == kQolt ? concat(ubmp, spare512(ubmp, 20 * 32 + 2)) : before)
            << id;
    }
    {
        // A failing socket is reported again at each rebuild, and the request goes on.
        GbbmRig rig(kQolt, wide_geometry(2048, 64, 8), smd_settings(kWideAreas, kTwo));
        // 255 entries are one more than the map takes, so socket index 0 fails while the pages are
        // first built.
        rig.power_up(unlocked_bad(255));
        const std::string text = "Map table is too small for 255 blocks on DUT4 \n"; // socket index 0
        EXPECT_EQ(count(rig.host().event_log(), text), 1u);
        // The second build fails in the same way, adding one log line and one failure record, yet
        // the image page is still handed out.
        const Got g = rig.get(0, 0);
        EXPECT_EQ(rig.bytes(g.data[1]), rig.image_page(0, 0));
        EXPECT_EQ(count(rig.host().event_log(), text), 2u);
        EXPECT_EQ(rig.host().failures().size(), 2u);
    }
}
