// The partition schemes that keep an attribute per partition without using it (ids 347 and
// 373): the required key, attributes without effect (id 358's lists and maps whatever they
// hold), the tighter PageDataGet, the blank check through PageDataGet, no mark list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/skip_checks.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using skiptest::ImageWindow;
using slottest::kUnused;
using slottest::set_attributes;
using slottest::set_slots;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
const char* const kFiles[] = {"..\\BBMgr_Skip_MPF_BCH4_7B", "..\\BBMgr_Skip_MPF_BCH4_Kesvarn"};
constexpr u32 kIds[] = {347, 373};

struct Outcome {
    std::vector<sim::ListCall> calls;
    std::vector<std::array<u32, 4>> maps;
    std::vector<std::string> events;
    bool operator==(const Outcome&) const = default;
};

// The job of two partitions (with these attributes where the scheme reads them), a power-up
// with bad blocks in three sockets.
Outcome run(u32 id, u32 attribute)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 99, 90}, {100, 199, 95}});
    set_attributes(bench.settings(), {attribute, attribute, attribute}, 16);
    auto scheme = bench.construct(id);
    bench.host().clear_records();
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{3, 4, 150}, {}, skiptest::Blocks(100, 6), {99}}});
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    Outcome o{bench.host().list_calls(), {}, bench.host().events()};
    for (u32 l = 0; l < 2048; ++l) {
        std::array<u32, 4> p{};
        scheme->BlockNumTranslate(l, p.data());
        o.maps.push_back(p);
    }
    return o;
}
} // namespace

TEST(KeptAttribute, AttributesWithoutEffect)
{
    const Outcome base = run(358, 0);
    for (const u32 id : kIds)
        for (const u32 attr : {0u, 1u, 4u, kUnused}) {
            SCOPED_TRACE(::testing::Message() << id << " attribute " << attr);
            EXPECT_EQ(run(id, attr), base);
        }
}

TEST(KeptAttribute, KeysAndChecks)
{
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(kIds[i]);
        {
            // Slot 16 not in use, but its attribute is required.
            SchemeBench bench;
            set_slots(bench.settings(), {{0, 99, 90}});
            set_attributes(bench.settings(), {2}, 15);
            auto scheme = bench.construct(kIds[i]);
            const sim::HostError e = host_error([&] { scheme->Initialize(); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 16 Attribute");
            EXPECT_EQ(e.file(), kFiles[i]);
        }
        {
            // End = device blocks is refused at once.
            SchemeBench bench;
            set_slots(bench.settings(), {{0, 2048, 90}});
            set_attributes(bench.settings(), {}, 16);
            slottest::expect_initialize(*bench.construct(kIds[i]), "Partition End Address exceeds device size.");
        }
        // A 1024-byte main area is taken; no mark setting is read and no list offered.
        Geometry g;
        g.page_size = 1024;
        g.spare_words = 32;
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        set_attributes(bench.settings(), {}, 16);
        auto scheme = bench.construct(kIds[i], g);
        bench.host().clear_records();
        scheme->Initialize();
        std::vector<std::string> want = {"Required good block area: Start block",
                                         "Required good block area: Number of blocks", "Spare area"};
        for (u32 n = 1; n <= 16; ++n)
            for (const char* what : {" Start", " End", " Length", " Attribute"})
                want.push_back("QMP Partition " + std::to_string(n) + what);
        EXPECT_EQ(bench.host().keys_asked(), want);
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(scheme->BBMDisturbBlankCheck(), 1);
    }
}

// Error 40 without a message at block D and at page m_pages_per_blk; else the image page for
// every socket.
TEST(KeptAttribute, PageRange)
{
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(kIds[i]);
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        set_attributes(bench.settings(), {}, 16);
        auto scheme = bench.construct(kIds[i]);
        scheme->Initialize();
        ImageWindow window(*scheme, 2);
        for (const auto& [block, page] : {std::pair<u32, u32>{2048, 0}, {1, 64}}) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            u8* data[4] = {};
            const sim::HostError e = host_error([&] { scheme->PageDataGet(block, page, mode, data, window.info()); });
            EXPECT_EQ(e.code(), 40u);
            EXPECT_EQ(e.file(), kFiles[i]);
            EXPECT_EQ(e.message(), "");
        }
        EXPECT_EQ(skiptest::PagesWithoutData(*scheme, window, 1), std::vector<u32>{});
    }
}

TEST(KeptAttribute, Registrations)
{
    sim::Settings settings;
    set_slots(settings, {{0, 99, 90}});
    set_attributes(settings, {}, 16);
    const std::string chain = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    skiptest::ExpectUnit({347, "Skip MPF BCH4 7B", kFiles[0], "BBMgr_Skip_BCH4_7B: dtor\n" + chain}, {}, settings);
    skiptest::ExpectUnit({373, "Skip MPF BCH4 Kesvarn", kFiles[1], "BBMgr_Skip_MPF_BCH4_Kesvarn: dtor\n" + chain}, {},
                         settings);
}
