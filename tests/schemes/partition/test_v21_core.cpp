// The v2.1 partition core through id 115 (and 266, 293): settings and their refusals, program
// list 1 behind a data offset, the maps, the shortage report and the mark descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schemes/partition/BBMgr_QualcommMPF_21.h"
#include "schemes/partition/v21_jobs.h"
#include "support/HostErrors.h"

using namespace v21test;
using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::Geometry;

namespace {
// Deselections of list 1 of blocks [first, last].
void deselect(std::vector<sim::ListCall>& calls, u32 first, u32 last)
{
    for (u32 b = first; b <= last; ++b)
        calls.push_back({1, b, false});
}

void expect_refused(Rig& rig, u32 code, const std::string& message)
{
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), code);
    EXPECT_EQ(e.message(), message);
}
} // namespace

TEST(V21Core, InitializeRefusals)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        u32 offset;
        std::vector<std::pair<std::string, u32>> extra;
        const char* message;
    };
    const Case cases[] = {
        {"no partitions", {}, 0, {}, "Image Error: Number of Partitions set to 0."},
        {"more partitions than blocks", {}, 0, {{"QMP Max Partitions", kDev + 1}},
         "Image Error: Number of Partitions exceeds device size."},
        {"offset of a block and a half", {{0, 99, 90}}, kBlockWords + kBlockWords / 2, {},
         "This algorithm only supports data beginning at a block offset."},
        {"End past the device", {{0, 99, 90}, {100, kDev + 1, 5}}, 0, {},
         "Partition End Address exceeds device size."},
        {"Length past End behind an offset", {{0, 99, 100}}, kBlockWords, {},
         "Partition length exceeds partition size."},
        {"Length above Size with offset 0", {{0, 99, 150}}, 0, {}, "Partition length exceeds partition size."},
        {"Start above End", {{0, 99, 90}, {300, 200, 0}}, 0, {}, "Partition Start address exceeds end address."},
        {"End at the device's block count", {{0, kDev, 90}}, 0, {},
         "Partition 0 End 2048 lies past the device."},
        {"no End", {{0, 99, 90}, {100, kNone, 5}}, 0, {},
         "Partition 1 End 4294967295 lies past the device."},
        {"missing key", {{0, 99, 90}}, 0, {{"QMP Max Partitions", 2}}, "Missing parameter: QMP Partition 1 Start"},
        {"mark at the end code", {{0, 99, 90}}, 0, {{"BB Mark position", 63}},
         "the value of 'BB Mark position' is over range!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(115, c.parts, c.offset, {}, c.extra);
        expect_refused(rig, 553, c.message);
    }
}

// What Initialize accepts that the refusals above might be mistaken for.
TEST(V21Core, InitializeAccepts)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        u32 offset;
        std::vector<std::pair<std::string, u32>> extra;
    };
    const Case cases[] = {
        {"End at the device's last block", {{0, kDev - 1, 90}}, 0, {}},
        {"Length = Size with offset 0", {{0, 99, 100}}, 0, {}},
        {"Length = Size - k", {{0, 99, 98}, {100, 199, 98}}, 2 * kBlockWords, {}},
        {"unused partition behind an offset", {{0, 99, 90}, kUnusedPart}, kBlockWords, {}},
        {"last mark entry", {{0, 99, 90}}, 0, {{"BB Mark position", 62}}},
        {"as many partitions as blocks", {}, 0, {{"QMP Max Partitions", kDev}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(115, c.parts, c.offset, {}, c.extra);
        if (c.parts.empty()) {
            for (u32 i = 0; i < kDev; ++i)
                for (const char* key : {" Start", " End", " Length"})
                    rig.bench.settings().set_number("QMP Partition " + std::to_string(i) + key, kNone);
            rig.bench.settings().set_number("QMP Partition 0 Start", 0);
            rig.bench.settings().set_number("QMP Partition 0 End", 9);
            rig.bench.settings().set_number("QMP Partition 0 Length", 5);
        }
        rig.scheme->Initialize();
    }
}

// "QMP Max Partitions" 3 reads the keys of partitions 0, 1 and 2 only, each after the count
// and the offset.
TEST(V21Core, ReadsTheCountedKeys)
{
    Rig rig(115, {{0, 9, 5}, {10, 19, 5}, {20, 29, 5}});
    rig.bench.settings().set_number("QMP Partition 3 Start", 30);
    rig.scheme->Initialize();
    std::vector<std::string> asked = rig.bench.host().keys_asked();
    const auto first = std::find(asked.begin(), asked.end(), "QMP Max Partitions");
    ASSERT_NE(first, asked.end());
    asked.erase(asked.begin(), first);
    const std::vector<std::string> want = {
        "QMP Max Partitions",     "QMP Data Offset",      "QMP Partition 0 Start", "QMP Partition 0 End",
        "QMP Partition 0 Length", "QMP Partition 1 Start", "QMP Partition 1 End",  "QMP Partition 1 Length",
        "QMP Partition 2 Start",  "QMP Partition 2 End",  "QMP Partition 2 Length", "BB Mark position"};
    EXPECT_EQ(asked, want);
}

// List 1: blocks 0 .. k-1 first, then every block outside each partition's data range
// [Start + k, Start + k + Length - 1], one commit; nothing is selected.
TEST(V21Core, ProgramList)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        u32 k;
        std::vector<std::pair<u32, u32>> out; // deselected ranges after blocks 0 .. k-1
    };
    const Case cases[] = {
        {"offset 0", {{0, 99, 90}, {100, 199, 95}}, 0, {{90, 99}, {195, kDev - 1}}},
        {"offset one block", {{0, 99, 90}, {100, 199, 95}}, 1, {{0, 0}, {91, 100}, {196, kDev - 1}}},
        {"unused partition", {{10, 99, 90}, kUnusedPart}, 0, {{0, 9}, {100, kDev - 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(115, c.parts, c.k * kBlockWords);
        rig.scheme->Initialize();
        std::vector<sim::ListCall> want;
        if (c.k > 0)
            deselect(want, 0, c.k - 1);
        for (const auto& [first, last] : c.out)
            deselect(want, first, last);
        want.push_back(sim::kCommit);
        EXPECT_EQ(rig.bench.host().list_calls(), want);
    }
}

TEST(V21Core, Maps)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        u32 k;
        BadBlocks bad;
        std::vector<std::pair<u32, Socket4>> expect; // image block, device block per socket
    };
    const Case cases[] = {
        {"two bad blocks at Start", {{10, 40, 20}}, 0, {{{10, 11}, {}, {11}, {30}}},
         {{9, all(kNone)}, {10, {12, 10, 10, 10}}, {11, {13, 11, 12, 11}}, {29, {31, 29, 30, 29}},
          {30, {32, 30, 31, 31}}, {40, {42, 40, 41, 41}}, {41, all(kNone)}}},
        {"bad blocks inside and below", {{100, 199, 90}}, 0, {{{100, 150}, {50}, {}, {}}},
         {{100, {101, 100, 100, 100}}, {148, {149, 148, 148, 148}}, {149, {151, 149, 149, 149}},
          {199, {201, 199, 199, 199}}, {200, all(kNone)}}},
        {"offset of two blocks", {{100, 199, 90}}, 2, {{{100, 150}, {98}, {}, {}}},
         {{99, all(kNone)}, {100, {98, 98, 98, 98}}, {101, {99, 99, 99, 99}}, {102, {101, 100, 100, 100}},
          {199, {199, 197, 197, 197}}}},
        {"offset one block from block 0", {{0, 20, 10}}, 1, {{{}, {1}, {}, {}}},
         {{0, all(kNone)}, {1, all(0)}, {2, {1, 2, 1, 1}}, {20, {19, 20, 19, 19}}, {21, all(kNone)}}},
        {"unused partition", {kUnusedPart, {10, 19, 5}}, 0, {},
         {{0, all(kNone)}, {9, all(kNone)}, {10, all(10)}, {kDev - 1, all(kNone)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(115, c.parts, c.k * kBlockWords);
        rig.scheme->Initialize();
        EXPECT_FALSE(rig.power_up(c.bad));
        EXPECT_EQ(rig.bench.host().event_log(), "");
        for (const auto& [logical, device] : c.expect)
            EXPECT_EQ(rig.at(logical), device) << "image block " << logical;
    }
}

// Partitions in use whose ranges share a block would put image blocks of both on one device
// block wherever the first holds bad blocks: refused, in any order, data apart or not. Ranges
// back to back and partitions not in use pass; for 182 partition 0's pass stops below its End.
TEST(V21Core, OverlappingPartitionsAreRefused)
{
    struct Case {
        u32 id;
        std::vector<Part> parts;
        bool refused;
    };
    const Case cases[] = {
        {115, {{0, 9, 8}, {4, 20, 2}}, true},                   // data overlapping
        {115, {{0, 9, 3}, {5, 12, 3}}, true},                   // data apart, ranges not
        {115, {{20, 29, 3}, {0, 99, 3}}, true},                  // one inside the other, out of order
        {115, {{0, 9, 3}, kUnusedPart, {9, 12, 3}}, true},      // behind an unused partition
        {115, {{0, 9, 10}, {10, 19, 3}}, false},                // back to back
        {115, {{0, 9, 3}, {kNone, 5, 3}, {10, 19, 3}}, false},  // Start 0xFFFFFFFF: not in use
        {182, {{0, 9, 3}, {9, 19, 3}}, false},                  // 182's partition 0 maps 0 .. 8
        {182, {{0, 9, 3}, {8, 19, 3}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " " << c.parts[1].start);
        Rig rig(c.id, c.parts);
        if (c.refused) {
            expect_refused(rig, 553, "Partition overlap.");
            EXPECT_TRUE(rig.bench.host().list_calls().empty());
        } else {
            EXPECT_NO_THROW(rig.scheme->Initialize());
        }
    }
}

// count + Length > Size fails the socket (signed), once per partition; the mapping goes on.
TEST(V21Core, Shortage)
{
    Rig rig(115, {{0, 99, 98}, kUnusedPart, {200, 209, 10}});
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{50}, {50, 60, 70}, {}, {205, 300}}}));
    // Partition 0 fails the socket with 3 bad blocks, partition 2 (no spare block) the one with 1.
    const std::vector<std::string> want = {"Not enough blocks in partition 0 on DUT3 \n",
                                           "Not enough blocks in partition 2 on DUT1 \n"};
    EXPECT_EQ(rig.events(), want);
    const std::vector<sim::FailRecord> fails = {{AlgorithmTypes::READ, 2, 0, 1}, {AlgorithmTypes::READ, 8, 0, 1}};
    EXPECT_EQ(rig.bench.host().failures(), fails);
    // The failed sockets are mapped all the same, past End.
    EXPECT_EQ(rig.at(99), (Socket4{100, 102, 99, 99}));
    EXPECT_EQ(rig.at(209), (Socket4{209, 209, 209, 210}));
}

// A Start that the walk would take as negative lies past the device: refused at Initialize.
TEST(V21Core, NegativeStartRefused)
{
    Rig negative(115, {{0x80000000u, 100, 1}});
    const sim::HostError refused = host_error([&] { negative.scheme->Initialize(); });
    EXPECT_EQ(refused.code(), 553u);
    EXPECT_EQ(refused.message(), "Partition Start Address exceeds device size.");
}

namespace {
Geometry bus(u32 page_words, u32 spare_words, u8 width)
{
    Geometry g;
    g.page_size = page_words;
    g.spare_words = spare_words;
    g.dev_width_bits = width;
    return g;
}

// 64 entries, 15 at the end, the given codes, 0 elsewhere.
std::vector<u16> codes(std::initializer_list<std::pair<u32, u16>> set)
{
    std::vector<u16> v(64, 0);
    v[63] = 15;
    for (const auto& [at, code] : set)
        v.at(at) = code;
    return v;
}
} // namespace

TEST(V21Core, Descriptor)
{
    struct Case {
        const char* name;
        Geometry g;
        std::optional<u32> position;
        std::vector<u16> want;
    };
    const Case cases[] = {
        {"8-bit 2048, absent", Geometry{}, std::nullopt, codes({{0, 3}})},
        {"8-bit 2048, 5", Geometry{}, 5, codes({{0, 3}, {5, 3}})},
        {"8-bit 512, absent", bus(512, 16, 8), std::nullopt, codes({{5, 3}})},
        {"8-bit 512, 0", bus(512, 16, 8), 0, codes({{0, 3}, {5, 3}})},
        {"16-bit, 5", bus(1024, 64, 16), 5, codes({{0, 1}, {2, 1}})},
        {"16-bit, 10", bus(1024, 64, 16), 10, codes({{0, 1}, {5, 1}})},
        {"16-bit, 125", bus(1024, 64, 16), 125, codes({{0, 1}, {62, 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, u32>> extra;
        if (c.position)
            extra.push_back({"BB Mark position", *c.position});
        Rig rig(115, {{0, 99, 90}}, 0, c.g, extra);
        EXPECT_TRUE(rig.scheme->HasSpecialBBmark());
        EXPECT_EQ(rig.scheme->GetSpecialBBmark(), nullptr);
        rig.scheme->Initialize();
        const u16* d = rig.scheme->GetSpecialBBmark();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::vector<u16>(d, d + 64), c.want);
        // A second Initialize keeps the descriptor, whatever the key says by then.
        rig.bench.settings().set_number("BB Mark position", 7);
        rig.scheme->Initialize();
        EXPECT_EQ(rig.scheme->GetSpecialBBmark(), d);
        EXPECT_EQ(std::vector<u16>(d, d + 64), c.want);
    }
    Rig wide(115, {{0, 99, 90}}, 0, bus(1024, 64, 16), {{"BB Mark position", 126}});
    expect_refused(wide, 553, "the value of 'BB Mark position' is over range!");
    EXPECT_EQ(wide.bench.host().live_allocations(), 4u); // the maps; no descriptor
}

TEST(V21Core, DescriptorBusWidth)
{
    Rig rig(115, {{0, 99, 90}}, 0, bus(512, 16, 32));
    expect_refused(rig, 553, "device data width specified niether 16 nor 8!?");
}

// A host without memory for a map or for the descriptor.
TEST(V21Core, RefusedMemory)
{
    u32 last = 0;
    {
        Rig rig(115, {{0, 99, 90}});
        rig.scheme->Initialize();
        last = rig.bench.host().alloc_count();
    }
    for (u32 failing : {last - 4, last}) {
        Rig rig(115, {{0, 99, 90}}, 0, {}, {{"sim.alloc_fail_at", failing}});
        expect_refused(rig, 553, "Malloc is not successful.");
    }
}

// The three ids are one scheme: the same host calls, maps and descriptor on the same job; the
// destructor returns the host's memory and writes its line before the bases'.
TEST(V21Core, RegisteredIds)
{
    const std::vector<Part> parts = {{0, 99, 90}, {100, 199, 95}};
    const BadBlocks bad = {{{3, 120}, {}, {150, 151}, {0}}};
    struct Seen {
        std::vector<sim::ListCall> list;
        std::vector<std::string> events;
        std::vector<u32> maps;
        std::vector<u16> descriptor;
        bool stop;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (u32 id : {115u, 266u, 293u}) {
        SCOPED_TRACE(id);
        Rig rig(id, parts, kBlockWords);
        rig.scheme->Initialize();
        Seen s;
        s.list = rig.bench.host().list_calls();
        s.stop = rig.power_up(bad);
        s.events = rig.events();
        for (u32 b = 0; b < kDev; ++b)
            for (u32 p : rig.at(b))
                s.maps.push_back(p);
        s.descriptor.assign(rig.scheme->GetSpecialBBmark(), rig.scheme->GetSpecialBBmark() + 64);
        seen.push_back(s);
        rig.bench.dbg().clear();
        rig.scheme.reset();
        EXPECT_EQ(rig.bench.host().live_allocations(), 0u);
        EXPECT_EQ(rig.bench.dbg().text(),
                  "BBMgr_QualcommMPF_21: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    }
    EXPECT_TRUE(seen[1] == seen[0]);
    EXPECT_TRUE(seen[2] == seen[0]);
}

namespace {
void* Ask(BadBlockMgr::QueryFunc q, BadBlockMgr::BB_SUPPORT_QUERY_E selector)
{
    void* out = nullptr;
    EXPECT_TRUE(q(selector, &out));
    return out;
}
} // namespace

TEST(V21Core, RegistryEntries)
{
    struct Unit {
        u32 id;
        const char* name;
        const char* file;
    };
    const Unit units[] = {
        {115, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21"},
        {266, "QMP v2.1 Enhance", "..\\BBMgr_QualcommMPF_21_Enhance"},
        {293, "QMP with Partial OOB Region", "..\\BBMgr_QMP_with_Partial_OOB_Region"},
    };
    testsupport::SchemeBench bench;
    for (const Unit& u : units) {
        BadBlockMgr::QueryFunc q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(u.id), &q)) << u.id;
        EXPECT_STREQ(static_cast<const char*>(Ask(q, BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME)), u.name);
        EXPECT_STREQ(static_cast<const char*>(Ask(q, BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME)), u.file);
        EXPECT_EQ(reinterpret_cast<BadBlockMgr::SchemeCtr>(Ask(q, BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR)),
                  &BBMgr_QualcommMPF_21::Construct);
    }
}

// A scheme that builds id 115 through the registry with a parameter record of its own and
// drives its operations itself, without "Bad block handling type" naming it.
TEST(V21Core, DrivenByAnotherScheme)
{
    testsupport::SchemeBench bench;
    v21test::set_partitions(bench.settings(), {{0, 49, 40}, {50, 99, 45}}, kBlockWords);
    BadBlockMgr::QueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(115, &q));
    const auto factory = reinterpret_cast<BadBlockMgr::SchemeCtr>(Ask(q, BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR));
    testsupport::Geometry g;
    g.img_blocks = 101;
    g.blk_bad_max = 10;
    BadBlockMgr::BB_SCHEME_PARAMS params = bench.params(g);
    testsupport::SchemePtr<> scheme(factory(&params));
    ASSERT_NE(dynamic_cast<BBMgr_QualcommMPF_21*>(scheme.get()), nullptr);

    scheme->Initialize();
    scheme->NewImageDataNotify();
    scheme->NewDevicesNotify();
    scheme->ReportBadBlock(0b0001, 10);
    scheme->ReportBadBlock(0b1001, 60);
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().failures().size(), 0u);
    EXPECT_EQ(scheme->NumBlocksProgGet(), kDev);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kDev);

    u32 p[4];
    scheme->BlockNumTranslate(11, p); // partition 0's data block 10
    EXPECT_EQ((Socket4{p[0], p[1], p[2], p[3]}), (Socket4{11, 10, 10, 10}));
    scheme->BlockNumTranslate(61, p); // partition 1's data block 10
    EXPECT_EQ((Socket4{p[0], p[1], p[2], p[3]}), (Socket4{61, 60, 60, 61}));

    // Pages come from the image position of the logical block, in every socket alike.
    constexpr u32 kPage = 2048 + 128;
    std::vector<u8> window(3 * 64 * kPage);
    ImagePageInfo info;
    info.beg_data_p = window.data();
    info.buf_last = &window.back();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    u8* data[4] = {};
    scheme->PageDataGet(2, 5, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], window.data() + (2 * 64 + 5) * kPage);
    EXPECT_EQ(data[3], data[0]);
}
