// A bench for the iMX DBBT schemes: a job with a partition table and an image,
// a scheme of class S made by its factory on it, and the power-up's bad blocks.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/strfmt.h"
#include "schemes/partition/slot_jobs.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "support/TableWords.h"

namespace imxtest {

using slottest::Slot;
inline constexpr u32 kNone = 0xFFFFFFFF;
inline constexpr u32 kDev = 2048;
inline constexpr u32 kPageBytes = 2048 + 128;

// An image of `pages` erased device pages, but for the marker position of the BCH-4 DBBT pages
// in its first page (bytes 136/137 and 156/157): 2018, where the layout puts it on page byte
// 2048.
inline constexpr u32 kLayoutMarker = 2018;
inline std::vector<u8> blank_image(u32 pages = 1)
{
    std::vector<u8> image(std::size_t{pages} * kPageBytes, 0xFF);
    for (std::size_t at : {136u, 156u}) {
        image[at] = static_cast<u8>(kLayoutMarker);
        image[at + 1] = static_cast<u8>(kLayoutMarker >> 8);
    }
    return image;
}

// An image for scheme 342 with "iMX DBBT Create?": blank, with the DBBT template ("DBBT" at
// bytes 16 to 19 of page 0 of block `fcb_copies`) and the version 00 00 00 01 behind it.
inline std::vector<u8> j5_image(u32 fcb_copies = 8)
{
    std::vector<u8> image = blank_image(fcb_copies * 64 + 1);
    const std::size_t at = std::size_t{fcb_copies} * 64 * kPageBytes;
    const u8 head[] = {'D', 'B', 'B', 'T', 0, 0, 0, 1};
    std::copy(std::begin(head), std::end(head), image.begin() + static_cast<long>(at + 16));
    return image;
}

// An image for scheme 349 with "iMX DBBT Create?": blank, with the DBBT template in page 0 of
// block `fcb_copies`: "DBBT" at bytes 14 to 17, other bytes of its own at 10 to 13, 18 to 21 and
// from 2112 on, its last chunk erased.
inline std::vector<u8> b8_image(u32 fcb_copies = 4)
{
    std::vector<u8> image = blank_image(fcb_copies * 64 + 1);
    const std::size_t at = std::size_t{fcb_copies} * 64 * kPageBytes;
    const u8 head[] = {0x11, 0x12, 0x13, 0x14, 'D', 'B', 'B', 'T', 0x21, 0x22, 0x23, 0x24, 0x31, 0x32};
    std::copy(std::begin(head), std::end(head), image.begin() + static_cast<long>(at + 10));
    for (std::size_t i = 2112; i < kPageBytes; ++i)
        image[at + i] = static_cast<u8>(i);
    return image;
}

// This build's device on a 16-bit bus: 1024 main and 64 spare words a page.
inline testsupport::Geometry wide_geometry()
{
    testsupport::Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    return g;
}

template <class S> struct Rig {
    // `programmer`: settings the simulated programmer starts with ("sim.populated", ...).
    explicit Rig(const std::vector<Slot>& slots, std::vector<u8> image = blank_image(),
                 const testsupport::Geometry& g = {}, sim::Settings programmer = {})
        : bench(std::move(programmer))
    {
        slottest::set_slots(bench.settings(), slots);
        bench.host().set_image(std::move(image));
        scheme = bench.make<S>(g);
    }
    sim::SimHost& host() { return bench.host(); }
    // The power-up's scan with these bad blocks and the scheme's evaluation; the
    // host's records start afresh.
    bool power_up(const testsupport::BadBlocks& bad)
    {
        host().clear_records();
        testsupport::SchemeBench::report(*scheme, bad);
        return scheme->BadBlocksReadNotify();
    }
    std::array<u32, 4> at(u32 logical)
    {
        std::array<u32, 4> p{};
        scheme->BlockNumTranslate(logical, p.data());
        return p;
    }
    u32 map(int s, u32 logical) { return at(logical)[static_cast<std::size_t>(s)]; }

    testsupport::SchemeBench bench;
    testsupport::SchemePtr<S> scheme;
};

// A BCH-8 scheme's parity with each of its two work buffers refused: 553, `page` unchanged, the
// granted buffer back with the host.
template <class S> void expect_parity_buffers_refused(Rig<S>& rig, std::vector<u8>& page)
{
    const std::size_t before = rig.host().live_allocations();
    const std::vector<u8> original = page;
    u8 parity[16] = {};
    for (const u32 refused : {1u, 2u}) {
        rig.bench.settings().set_number("sim.alloc_fail_at", rig.host().alloc_count() + refused);
        const sim::HostError e = testsupport::host_error([&] { rig.scheme->BCH8_ECC13_Page(page.data(), parity); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Malloc\tis not successful.");
        EXPECT_EQ(rig.host().live_allocations(), before);
        EXPECT_EQ(page, original);
    }
    rig.bench.settings().set_number("sim.alloc_fail_at", 0);
}

// The power-up's table detection: each of the scheme's probes, asked for its block and page,
// read from `page_of(socket index, block, page)` (on a 16-bit bus with `wide`); then
// BB_GetBadBlockInfo into `info` (kDev bytes, left 0xEE where it is not written), whose answer
// it answers. `probed` gets the (block, page) of each probe.
template <class S>
bool scan_probes(S& scheme, const std::function<std::vector<u8>(std::size_t, int, int)>& page_of, std::vector<u8>& info,
                 bool wide = false, std::vector<std::pair<int, int>>* probed = nullptr)
{
    scheme.BB_InitialHandleBBMark();
    for (int i = 0; i < scheme.BB_TableGetNumPages(); ++i) {
        int block = 0, page = 0;
        EXPECT_TRUE(scheme.BB_TableQueryPage(i, block, page));
        if (probed)
            probed->push_back({block, page});
        std::array<std::vector<be16>, 4> words;
        std::array<be16*, 4> p{};
        for (std::size_t s = 0; s < 4; ++s) {
            words[s] = testsupport::ReadWords(page_of(s, block, page), wide ? 16 : 8);
            p[s] = words[s].data();
        }
        if (!scheme.BB_TableAnalyzeResult(i, p.data()))
            break;
    }
    info.assign(kDev, 0xEE);
    return scheme.BB_GetBadBlockInfo(info.data());
}

// A socket's device pages by (block, page); erased elsewhere.
using DevicePages = std::map<std::pair<int, int>, std::vector<u8>>;

// scan_probes over the pages of four devices.
template <class S>
bool read_back(S& scheme, const std::array<DevicePages, 4>& devices, std::vector<u8>& info, bool wide = false,
               std::vector<std::pair<int, int>>* probed = nullptr)
{
    const std::vector<u8> erased(kPageBytes, 0xFF);
    const auto page_of = [&](std::size_t s, int block, int page) {
        const auto it = devices[s].find({block, page});
        return it == devices[s].end() ? erased : it->second;
    };
    return scan_probes(scheme, page_of, info, wide, probed);
}

// Deselections of list 1 from `top` down to `bottom`.
inline void deselect(std::vector<sim::ListCall>& calls, u32 top, u32 bottom)
{
    for (u32 b = top + 1; b-- > bottom;)
        calls.push_back({1, b, false});
}

// Program-list trimming: `empty` passes that take nothing out, then one pass per range (from
// `first` down to `last`; kNothing takes nothing out), each pass closed by a commit.
struct Pass {
    u32 first, last;
};
inline constexpr Pass kNothing{0, 1};
inline std::vector<sim::ListCall> passes(std::size_t empty, const std::vector<Pass>& ranges)
{
    std::vector<sim::ListCall> calls(empty, sim::kCommit);
    for (const Pass& p : ranges) {
        deselect(calls, p.first, p.last);
        calls.push_back(sim::kCommit);
    }
    return calls;
}

// A chip-ID "SIGNATURE" of 32 bytes: `first`, 0x34, 0x56, zeros, 0xAB at byte 30.
inline std::vector<u8> signature(u8 first)
{
    std::vector<u8> sig(32, 0);
    sig[0] = first;
    sig[1] = 0x34;
    sig[2] = 0x56;
    sig[30] = 0xAB;
    return sig;
}

// Scheme 349's line of a DBBT build: checksum field 0, the 13 parity bytes of the header's last
// chunk.
inline std::string b8_build_line(const std::vector<u8>& p)
{
    return strprintf("DBBT\tPage:%d\tAdded CRC: %2X %2X %2X %2X,\t ECC: %2X%2X%2X%2X\t%2X%2X%2X%2X  "
                     "%2X%2X%2X%2X %2X ",
                     0, 0, 0, 0, 0, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12]);
}

// The host allocations one Initialize of scheme S takes on these partitions.
template <class S> u32 initialize_allocations(const std::vector<Slot>& slots)
{
    Rig<S> rig(slots);
    const u32 before = rig.host().alloc_count();
    rig.scheme->Initialize();
    return rig.host().alloc_count() - before;
}

// Initialize with each of its first `allocations` host allocations refused in turn, and without
// Initialize: the destructor gives every buffer back and posts only "IMX6 dtor 0". `failed`
// sees each refusal's error.
template <class S>
void expect_memory_returned(const std::vector<Slot>& slots, u32 allocations,
                            const std::function<void(sim::Settings&)>& job = {},
                            const std::function<void(const sim::HostError&)>& failed = {})
{
    for (u32 fail_at = 0; fail_at <= allocations; ++fail_at) {
        SCOPED_TRACE(fail_at);
        Rig<S> rig(slots);
        if (job)
            job(rig.bench.settings());
        const std::size_t before = rig.host().live_allocations();
        if (fail_at > 0) {
            rig.bench.settings().set_number("sim.alloc_fail_at", rig.host().alloc_count() + fail_at);
            try {
                rig.scheme->Initialize();
            } catch (const sim::HostError& e) {
                if (failed)
                    failed(e);
            }
        }
        rig.host().clear_records();
        rig.scheme.reset();
        EXPECT_EQ(rig.host().live_allocations(), before);
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{"IMX6 dtor 0"});
    }
}

// Schemes 359 and 367: partitions 1 and 2 (0..4 and 5..9) keep their bad blocks in place without
// a line, partition 3 (10..19, 8 blocks of data) skips; a block past the device answers itself.
template <class S> void expect_one_to_one_and_translation()
{
    Rig<S> rig({{0, 4, 5}, {5, 9, 5}, {10, 19, 8}});
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{12}, {7}, {3}, {}}}));
    EXPECT_TRUE(rig.host().events().empty());
    EXPECT_EQ(rig.map(2, 3), 3u);
    EXPECT_EQ(rig.map(1, 7), 7u);
    std::vector<u32> got;
    for (u32 l = 10; l <= 19; ++l)
        got.push_back(rig.map(0, l));
    EXPECT_EQ(got, (std::vector<u32>{10, 11, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(rig.scheme->m_part_bad_cnt[0][2], 1u);
    EXPECT_EQ(rig.at(kDev), (std::array<u32, 4>{kDev, kDev, kDev, kDev}));
    EXPECT_EQ(rig.scheme->NumBlocksProgGet(), kDev);
    EXPECT_EQ(rig.scheme->NumBlocksReadGet(), kDev);
}

// The program range of a BCH-8 scheme: the device, a chip-ID block on it included; a chip-ID
// block at or past the device's end is refused with chip-ID programming on (error 553 naming
// the key, before any block is selected). The last block translated, the next one refused with
// error 552 and `wrong_block`, whose error is answered.
template <class S> sim::HostError expect_chip_bounds_and_translation(const std::vector<Slot>& slots, const char* wrong_block)
{
    struct Case {
        u32 prog, sector;
    };
    for (const Case& c : {Case{1, 100}, Case{1, kDev - 1}, Case{0, 4096}}) {
        Rig<S> rig(slots);
        rig.bench.settings().set_number("ChipID-Programming", c.prog);
        rig.bench.settings().set_number("ChipID-Sector", c.sector);
        rig.scheme->Initialize();
        EXPECT_EQ(rig.scheme->NumBlocksProgGet(), kDev);
        EXPECT_EQ(rig.scheme->NumBlocksReadGet(), kDev);
    }
    for (u32 sector : {kDev, 4096u}) {
        Rig<S> rig(slots);
        rig.bench.settings().set_number("ChipID-Programming", 1);
        rig.bench.settings().set_number("ChipID-Sector", sector);
        const sim::HostError e = testsupport::host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), 377);
        EXPECT_EQ(e.message(), strprintf("ChipID-Sector %u lies past the device's 2048 blocks.", sector));
        EXPECT_TRUE(rig.host().list_calls().empty());
    }
    Rig<S> rig(slots);
    rig.scheme->Initialize();
    rig.power_up({});
    EXPECT_EQ(rig.at(kDev - 1), (std::array<u32, 4>{kDev - 1, kDev - 1, kDev - 1, kDev - 1}));
    const sim::HostError e = testsupport::host_error([&] { rig.at(kDev); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), wrong_block);
    return e;
}

// After a chip-ID set-up: the signature line (when the signature was found), the build line
// with `fw_setup` ("FW Blk:… DBBT:…") and the programming state, the enabled-block line and the
// block's selection when programming is on, then the commit; every allocation given back.
template <class Rig>
void ExpectChipIdSetUp(Rig& rig, bool signature_line, const std::string& fw_setup, u32 want_prog,
                       std::size_t allocations_before)
{
    std::vector<std::string> lines;
    if (signature_line)
        lines.push_back("BBMgr_CHIP_ID Signature found blk#: 100  12 34 56...ab");
    lines.push_back("BBMgr_IMX28_BBT built\ton May 27 2021 09:38:43 - " + fw_setup + "\t0 " + std::to_string(want_prog) +
                    " 100 dbg:1");
    std::vector<sim::ListCall> calls = {sim::kCommit};
    if (want_prog != 0) {
        lines.push_back("iMX28\t- Enabled CHIP_ID Block: 100");
        calls.insert(calls.begin(), sim::ListCall{1, 100, true});
    }
    EXPECT_EQ(rig.host().events(), lines);
    EXPECT_EQ(rig.host().list_calls(), calls);
    rig.scheme.reset();
    EXPECT_EQ(rig.host().live_allocations(), allocations_before);
}

} // namespace imxtest
