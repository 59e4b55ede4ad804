// The special bad-block-mark descriptor of the slot-partition schemes: its length, codes and
// end code from the three mark settings on 8- and 16-bit buses, the page sizes each scheme takes,
// and what it does with an offset past the list or a host without memory for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using slottest::set_slots;
using testsupport::Geometry;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {

// Sizes count bus words, not bytes: bus(1024, 32, 16) is a page of 2048+64 bytes, so the
// spare-sized ids build 64 entries for it, as they do for bus(2048, 64, 8).
Geometry bus(u32 page_words, u32 spare_words, u8 width)
{
    Geometry g;
    g.page_size = page_words;
    g.spare_words = spare_words;
    g.dev_width_bits = width;
    return g;
}

// With `given` false the three keys are not written at all, which differs from writing them as 0.
struct MarkSettings {
    u32 valid = 0, offset = 0, masks = 0;
    bool given = false;
};
// Sets `given` even when `valid` is 0, so a case can store an offset and masks that the scheme
// must then ignore.
MarkSettings marks(u32 valid, u32 offset, u32 masks) { return {valid, offset, masks, true}; }

// A scheme of `id` on geometry g with the mark settings, initialised.
testsupport::SchemePtr<> initialised(SchemeBench& bench, u32 id, const Geometry& g, const MarkSettings& m = {})
{
    // One valid partition, because a job with no partition in use is refused at Initialize before
    // a descriptor could be looked at.
    set_slots(bench.settings(), {{0, 99, 90}});
    if (m.given) {
        // The keys must be in place before Initialize, which reads them while it builds the list.
        bench.settings().set_number("Special BB Mark Valid", m.valid);
        bench.settings().set_number("Bad Block Marker Offset", m.offset);
        bench.settings().set_number("Bad Block Mark Masks", m.masks);
    }
    auto scheme = bench.construct(id, g);
    scheme->Initialize();
    return scheme;
}

// `entries` codes, all 0 but the given ones.
std::vector<u16> codes(u32 entries, const std::map<u32, u16>& set)
{
    std::vector<u16> v(entries, 0);
    // at() throws on an index past `entries`, so a mistyped expectation fails instead of writing
    // outside the vector.
    for (const auto& [at, code] : set)
        v.at(at) = code;
    return v;
}

// The scheme hands out a bare pointer without a length, so `entries` must not exceed the list it
// built. A null pointer becomes an empty vector, which differs from every expected list.
std::vector<u16> descriptor(BadBlockMgr& scheme, u32 entries)
{
    const u16* d = scheme.GetSpecialBBmark();
    return d ? std::vector<u16>(d, d + entries) : std::vector<u16>{};
}

} // namespace

TEST(SlotPartitionDescriptor, CodesFromTheMarkSettings)
{
    struct Case {
        const char* name;
        std::vector<u32> ids;
        Geometry g;
        MarkSettings m;
        std::vector<u16> want;
    };
    const std::vector<u32> spare_sized = {26, 327, 358};
    // Entry 0 has the mark code, entry 5 too on 512-byte pages, then the configured offset; the
    // last entry is the end code 15. The mark code is 3 on an 8-bit bus whatever the masks. On a
    // 16-bit bus it is 1, or with the settings valid 3 for masks 1 and 5 for masks 2. So 256+8
    // words with offset 3 and masks 2 gives 16 entries: 5 at 0, 3 and 5, and 15 at 15.
    const Case cases[] = {
        {"8-bit 512+16", spare_sized, bus(512, 16, 8), {}, codes(16, {{0, 3}, {5, 3}, {15, 15}})},
        {"8-bit 2048+64", spare_sized, bus(2048, 64, 8), {}, codes(64, {{0, 3}, {63, 15}})},
        {"8-bit 2048+64 offset 1", spare_sized, bus(2048, 64, 8), marks(1, 1, 0),
         codes(64, {{0, 3}, {1, 3}, {63, 15}})},
        {"8-bit masks unused", spare_sized, bus(2048, 64, 8), marks(1, 6, 2), codes(64, {{0, 3}, {6, 3}, {63, 15}})},
        {"16-bit 256+8", spare_sized, bus(256, 8, 16), {}, codes(16, {{0, 1}, {5, 1}, {15, 15}})},
        {"16-bit 1024+32 offset 2 masks 2", spare_sized, bus(1024, 32, 16), marks(1, 2, 2),
         codes(64, {{0, 5}, {2, 5}, {63, 15}})},
        {"16-bit 1024+32 masks without valid", spare_sized, bus(1024, 32, 16), marks(0, 2, 2),
         codes(64, {{0, 1}, {63, 15}})},
        {"16-bit 256+8 offset 3 masks 2", spare_sized, bus(256, 8, 16), marks(1, 3, 2),
         codes(16, {{0, 5}, {3, 5}, {5, 5}, {15, 15}})},
        {"16-bit 1024+32 offset 4 masks 1", spare_sized, bus(1024, 32, 16), marks(1, 4, 1),
         codes(64, {{0, 3}, {4, 3}, {63, 15}})},
        {"16-bit other masks", spare_sized, bus(1024, 32, 16), marks(1, 4, 7), codes(64, {{0, 1}, {4, 1}, {63, 15}})},
        {"offset 0", spare_sized, bus(2048, 64, 8), marks(1, 0, 0), codes(64, {{0, 3}, {63, 15}})},
        {"this device", spare_sized, Geometry{}, {}, codes(128, {{0, 3}, {127, 15}})},
        {"this device, last offset", spare_sized, Geometry{}, marks(1, 126, 0), codes(128, {{0, 3}, {126, 3}, {127, 15}})},
        // Id 217 sizes its list by the main area.
        {"217 this device", {217}, Geometry{}, {}, codes(64, {{0, 3}, {63, 15}})},
        {"217 512+16", {217}, bus(512, 16, 8), {}, codes(16, {{0, 3}, {5, 3}, {15, 15}})},
        {"217 4096+224", {217}, bus(4096, 224, 8), marks(1, 200, 0), codes(224, {{0, 3}, {200, 3}, {223, 15}})},
        {"217 16-bit 1024+64", {217}, bus(1024, 64, 16), marks(1, 62, 1), codes(64, {{0, 3}, {62, 3}, {63, 15}})},
    };
    for (const Case& c : cases)
        for (u32 id : c.ids) {
            SCOPED_TRACE(::testing::Message() << c.name << ", id " << id);
            // A new bench for each id, so that keys written for one case cannot reach a later case
            // that leaves them unset.
            SchemeBench bench;
            auto scheme = initialised(bench, id, c.g, c.m);
            EXPECT_TRUE(scheme->HasSpecialBBmark());
            EXPECT_EQ(descriptor(*scheme, static_cast<u32>(c.want.size())), c.want);
        }
}

// A second Initialize keeps both the list's address and its contents. The contents are compared as
// well because a rewrite in place would keep the pointer: offset 9 would then show up as a 3 at
// entry 9.
TEST(SlotPartitionDescriptor, BuiltOncePerObject)
{
    SchemeBench bench;
    auto scheme = initialised(bench, 26, Geometry{}, marks(1, 1, 0));
    const u16* first = scheme->GetSpecialBBmark();
    bench.settings().set_number("Bad Block Marker Offset", 9);
    scheme->Initialize();
    EXPECT_EQ(scheme->GetSpecialBBmark(), first);
    EXPECT_EQ(descriptor(*scheme, 128), codes(128, {{0, 3}, {1, 3}, {127, 15}}));
}

// The offset must name an entry before the end code.
TEST(SlotPartitionDescriptor, OffsetOverRange)
{
    struct Case {
        u32 id;
        Geometry g;
        u32 offset;
    };
    // Each offset is at or past the end code's entry. On the default device the list has 128
    // entries for id 26, so 127 is the first one refused (126 passes above), while id 217 has 64
    // entries there and refuses from 63.
    const Case cases[] = {{26, Geometry{}, 127}, {358, Geometry{}, 5000}, {217, Geometry{}, 63},
                          {327, bus(256, 8, 16), 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeBench bench;
        const sim::HostError e = host_error([&] { initialised(bench, c.id, c.g, marks(1, c.offset, 0)); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "the value of 'Bad Block Marker Offset' is over range!");
        // The exception has already destroyed the scheme inside initialised(), so a count of 0
        // means that nothing allocated before the refusal was kept.
        EXPECT_EQ(bench.host().live_allocations(), 0u);
    }
    // Without "Special BB Mark Valid" the offset is not used.
    SchemeBench bench;
    auto scheme = initialised(bench, 26, Geometry{}, marks(0, 5000, 0));
    EXPECT_EQ(descriptor(*scheme, 128), codes(128, {{0, 3}, {127, 15}}));
}

// A host without memory for the list: no list, no error, and the mark settings are not read.
TEST(SlotPartitionDescriptor, RefusedMemory)
{
    // The descriptor is the last allocation Initialize makes, after the four maps. A trial run
    // with the same id and geometry therefore yields, as its total, the number of the allocation
    // to fail.
    u32 last = 0;
    {
        SchemeBench bench;
        initialised(bench, 26, Geometry{});
        last = bench.host().alloc_count();
    }
    SchemeBench bench;
    bench.settings().set_number("sim.alloc_fail_at", last);
    auto scheme = initialised(bench, 26, Geometry{}, marks(1, 1, 0));
    // The scheme still says it has a special mark although the list is null, so a caller has to
    // test the pointer and not rely on HasSpecialBBmark alone.
    EXPECT_TRUE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
    const auto& asked = bench.host().keys_asked();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "Special BB Mark Valid"), 0);
}

TEST(SlotPartitionDescriptor, PageSizesAndBusWidths)
{
    struct Case {
        u32 id;
        Geometry g;
        const char* message; // nullptr: accepted
    };
    const char* const kPage = "Page Size is not supported";
    const char* const kWidth = "device data width specified niether 16 nor 8!?";
    // Id 26 refuses 1024 words on an 8-bit bus but takes them on a 16-bit one, as the
    // CodesFromTheMarkSettings cases show, because the page is then 2048 bytes. Id 217 also
    // refuses 8192, which id 26 takes. Id 311 builds no descriptor and accepts both the 1024-byte
    // page and the 32-bit width.
    const Case cases[] = {
        {26, bus(1024, 32, 8), kPage},     {327, bus(1024, 32, 8), kPage},  {358, bus(1024, 32, 8), kPage},
        {340, bus(1024, 32, 8), kPage},    {217, bus(1024, 32, 8), kPage},  {311, bus(1024, 32, 8), nullptr},
        {354, bus(1024, 32, 8), nullptr},  {26, bus(8192, 448, 8), nullptr}, {217, bus(8192, 448, 8), kPage},
        {26, bus(512, 16, 32), kWidth},    {311, bus(512, 16, 32), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeBench bench;
        // The partition layout is a valid one, so a refusal can only come from the geometry.
        set_slots(bench.settings(), {{0, 99, 90}});
        slottest::expect_initialize(*bench.construct(c.id, c.g), c.message);
    }
}
