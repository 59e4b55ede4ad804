// The registry: registration order, lookup by unique id, the debug list and Construct.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "bbm/BBSchemeRegistry.h"
#include "bbm/SchemeUnit.h"
#include "core/LM_Phapi.h"
#include "schemes/skip/BBMgr_Qualcomm.h"
#include "schemes/skip/BBMgr_Skip.h"
#include "support/SchemeBench.h"

using sim::HostError;
using testsupport::SchemeBench;
using testsupport::SchemePtr;

namespace {

// Every unique id in the order the schemes register.
const std::vector<u32> kRegistrationOrder = {
    0, 1, 6, 9, 11, 16, 21, 23, 26, 28, 33, 39, 43, 51, 53, 54, 56, 60, 65, 66, 72, 75, 76, 77, 84, 86, 88, 93,
    94, 95, 98, 99, 101, 105, 107, 108, 111, 112, 114, 115, 116, 117, 118, 120, 127, 129, 134, 136, 138, 139,
    140, 141, 142, 146, 148, 149, 150, 152, 153, 154, 156, 157, 160, 163, 166, 167, 169, 172, 173, 174, 176,
    177, 178, 181, 182, 183, 184, 185, 186, 190, 192, 193, 197, 201, 203, 206, 208, 209, 210, 212, 213, 214,
    215, 217, 218, 219, 220, 221, 222, 225, 227, 228, 230, 231, 232, 233, 234, 236, 237, 238, 240, 242, 243,
    244, 247, 248, 249, 250, 251, 252, 253, 254, 256, 257, 259, 260, 261, 262, 263, 265, 266, 267, 269, 270,
    272, 273, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 289, 290, 291, 292, 293, 294,
    295, 296, 298, 299, 300, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 313, 314, 315, 316, 317, 318,
    319, 322, 323, 325, 326, 327, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343,
    345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 358, 359, 362, 367, 369, 371, 372, 373, 374,
    379, 380, 381, 382,
};

// Has an id and a name but a null factory, so lookup and naming succeed and only construction
// fails. Ids 1000 and 1001 lie above the highest registered one, 382, and so clash with no scheme.
constexpr bbm::SchemeUnit kBrokenUnit{"Broken", "..\\Broken", 1000, nullptr};
bool BrokenQuery(BadBlockMgr::BB_SUPPORT_QUERY_E s, void** out) { return bbm::AnswerSchemeQuery(kBrokenUnit, s, out); }

// Answers its id but no name.
bool NamelessQuery(BadBlockMgr::BB_SUPPORT_QUERY_E s, void** out)
{
    // Only the name is refused; the other queries, the id among them, go on to the shared answer,
    // so a lookup by id still finds this entry.
    if (s == BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME)
        return false;
    static constexpr bbm::SchemeUnit unit{"", "..\\Nameless", 1001, nullptr};
    return bbm::AnswerSchemeQuery(unit, s, out);
}

// A refused query is recorded as a test failure but does not stop the caller, which then goes on
// with null.
void* Ask(BadBlockMgr::QueryFunc q, BadBlockMgr::BB_SUPPORT_QUERY_E s)
{
    void* out = nullptr;
    EXPECT_TRUE(q(s, &out));
    return out;
}

// The id is the pointer value itself, not something it points to: 299 comes back as address 299,
// and id 0 as a null pointer. The step through uintptr_t allows the narrowing to u32.
u32 IdOf(BadBlockMgr::QueryFunc q)
{
    return static_cast<u32>(reinterpret_cast<std::uintptr_t>(Ask(q, BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID)));
}

// Expects Construct to fail with 553 and the message.
void ExpectConstructError(SchemeBench& bench, const std::string& message, char* key = nullptr)
{
    // With a null key the id is looked up under "Bad block handling type"; a key given here
    // replaces that name both in the lookup and in the message.
    BadBlockMgr::BB_SCHEME_PARAMS p = bench.params();
    try {
        BadBlockMgr::Construct(&p, key);
        ADD_FAILURE() << message;
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.file(), "..\\BadBlockMgr");
        EXPECT_EQ(e.message(), message);
    }
}

} // namespace

// The table may hold places without a unit, marked by a null query. All places must match the list
// above, while the registry must hold just the built ones, in the same order. This needs a
// registry free of the extra entries that later tests add.
TEST(BBSchemeRegistry, RegistersInListOrderWithEveryIdOnce)
{
    SchemeBench bench;
    std::vector<u32> table_ids;
    std::vector<u32> built_ids;
    for (const bbm::SchemeSlot& slot : bbm::SchemeTable()) {
        table_ids.push_back(slot.id);
        if (slot.query) {
            built_ids.push_back(slot.id);
            EXPECT_EQ(IdOf(slot.query), slot.id) << "the unit in place " << slot.id << " answers another id";
        }
    }
    EXPECT_EQ(table_ids, kRegistrationOrder);

    std::vector<u32> registered;
    for (BadBlockMgr::QueryFunc q : BadBlockMgr::BBSchemeEntries())
        registered.push_back(IdOf(q));
    EXPECT_EQ(registered, built_ids);
    // A set drops duplicates, so equal sizes mean that no id was registered twice.
    EXPECT_EQ(std::set<u32>(registered.begin(), registered.end()).size(), registered.size());
    // The framework and the skip bases are in.
    for (u32 id : {0u, 1u, 6u, 181u, 278u, 299u, 315u, 322u, 329u})
        EXPECT_NE(std::find(registered.begin(), registered.end(), id), registered.end()) << id;
}

// Several units share the factory of BBMgr_Skip and differ in id, name and file, so each answer is
// checked per unit. The factories are only compared by address here; nothing is constructed.
TEST(BBSchemeRegistry, BuiltUnitsAnswerTheirNamesFilesAndFactories)
{
    SchemeBench bench;
    struct Unit {
        u32 id;
        const char* name;
        const char* file;
        BadBlockMgr::SchemeCtr factory;
    };
    const Unit units[] = {
        {0, "None", "..\\BBMgr_None", &BBMgr_None::Construct},
        {1, "Skip Bad Blocks", "..\\BBMgr_Skip", &BBMgr_Skip::Construct},
        {6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm", &BBMgr_Qualcomm::Construct},
        {181, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage", &BBMgr_Skip::Construct},
        {278, "Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC", &BBMgr_Skip::Construct},
        {299, "Skip Bad Blocks with ECC", "..\\BBMgr_SkipWithECC", &BBMgr_Skip::Construct},
        {315, "Skip BB With Hamming Ecc", "..\\BBMgr_Skip_BB_With_Hamming_Ecc", &BBMgr_Skip::Construct},
        {322, "Skip BB With BBT With BCH4 Ecc", "..\\BBMgr_Skip_BB_With_BBT_With_BCH4_Ecc", &BBMgr_Skip::Construct},
        {329, "Skip VJ BCH4 32B Spare", "..\\BBMgr_BBM_Skip_VJ_BCH4_32B_Spare", &BBMgr_Skip::Construct},
    };
    for (const Unit& u : units) {
        BadBlockMgr::QueryFunc q = nullptr;
        // Has to stop the test on a miss, since the lines below call through q.
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(u.id), &q)) << u.id;
        EXPECT_STREQ(static_cast<const char*>(Ask(q, BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME)), u.name);
        EXPECT_STREQ(static_cast<const char*>(Ask(q, BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME)), u.file);
        EXPECT_EQ(reinterpret_cast<BadBlockMgr::SchemeCtr>(Ask(q, BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR)), u.factory);
        // A refused query must leave the output alone. Starting from a non-null address makes even
        // a write of null show up.
        void* untouched = &q;
        EXPECT_FALSE(q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &untouched));
        EXPECT_EQ(untouched, &q);
    }
}

TEST(BBSchemeRegistry, ConstructsTheSelectedSchemeAfterPostingItsName)
{
    SchemeBench bench;
    {
        // The inner block destroys this scheme before the next one is made, so the buffer count of
        // 1 further down belongs to the second scheme alone.
        SchemePtr<> none = bench.construct(0);
        EXPECT_NE(dynamic_cast<BBMgr_None*>(none.get()), nullptr);
        EXPECT_EQ(bench.host().event_log(), "Bad blocking scheme = None");
    }
    bench.host().clear_records();
    {
        SchemePtr<> skip = bench.construct(1);
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(skip.get()), nullptr);
        // The cast above would also accept a class derived from BBMgr_Skip, so this one rules out
        // the Qualcomm scheme separately.
        EXPECT_EQ(dynamic_cast<BBMgr_Qualcomm*>(skip.get()), nullptr);
        EXPECT_EQ(bench.host().event_log(), "Bad blocking scheme = Skip Bad Blocks");
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);
    }
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);

    // The device definition may name another key.
    bench.settings().set_number("Other key", 6);
    BadBlockMgr::BB_SCHEME_PARAMS p = bench.params();
    // A writable array, because Construct takes the key as a plain char pointer, to which a string
    // literal does not convert.
    char key[] = "Other key";
    SchemePtr<> qualcomm(BadBlockMgr::Construct(&p, key));
    EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(qualcomm.get()), nullptr);
}

// The cases build on each other: first no setting at all, then ids that no scheme has. The id is
// printed in hex, padded to two places: 2 gives " 2", while 0x1FF keeps its three digits.
TEST(BBSchemeRegistry, ConstructReportsMissingAndUnsupportedIds)
{
    SchemeBench bench;
    ExpectConstructError(bench, "Missing parameter: Bad block handling type");
    bench.settings().set_number("Bad block handling type", 2);
    ExpectConstructError(bench, "Unsupported Bad block handling type ID=0x 2");
    bench.settings().set_number("Bad block handling type", 0x1FF);
    ExpectConstructError(bench, "Unsupported Bad block handling type ID=0x1FF");
    bench.settings().set_number("My key", 0x2A);
    char key[] = "My key";
    // The default key still holds 0x1FF, so 0x2A in the message shows that the value came from the
    // given key.
    ExpectConstructError(bench, "Unsupported My key ID=0x2A", key);
    // A scheme's name is posted only once its id has been found, so none of these failures leaves
    // an event.
    EXPECT_EQ(bench.host().event_log(), "");
}

// Follows the steps of Construct after a successful lookup: the name query fails for id 1001
// before anything is posted, and the factory fails for id 1000 after the name was posted.
TEST(BBSchemeRegistry, ConstructReportsQueryAndFactoryFailures)
{
    SchemeBench bench;
    EXPECT_GT(BadBlockMgr::AddBBScheme(&BrokenQuery), 0);
    EXPECT_GT(BadBlockMgr::AddBBScheme(&NamelessQuery), 0);

    bench.settings().set_number("Bad block handling type", 1001);
    ExpectConstructError(bench, "Error querying BadBlocking Scheme");
    EXPECT_EQ(bench.host().event_log(), "");

    // The name is posted before the factory is asked.
    bench.settings().set_number("Bad block handling type", 1000);
    ExpectConstructError(bench, "Error constructing BadBlocking Scheme");
    EXPECT_EQ(bench.host().event_log(), "Bad blocking scheme = Broken");

    BadBlockMgr::QueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(1000, &q));
    BadBlockMgr::BB_SCHEME_PARAMS p = bench.params();
    // The address of p serves only as a recognizable non-null value. It is compared and never
    // dereferenced, and a failed construction must leave it in place.
    BadBlockMgr* untouched = reinterpret_cast<BadBlockMgr*>(&p);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(q, &p, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<BadBlockMgr*>(&p));
    const char* name = "x";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&NamelessQuery, &name));
    // Unlike the failed construction above, a failed name query overwrites the output, here "x",
    // with null.
    EXPECT_EQ(name, nullptr);
}

TEST(BBSchemeRegistry, LookupHelpers)
{
    SchemeBench bench;
    // Starts non-null to show that a lookup that finds nothing, here for the unused id 2, sets the
    // output to null.
    BadBlockMgr::QueryFunc q = &BrokenQuery;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(2, &q));
    EXPECT_EQ(q, nullptr);

    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(299, &q));
    const char* name = nullptr;
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Skip Bad Blocks with ECC");
    BadBlockMgr::BB_SCHEME_PARAMS p = bench.params();
    BadBlockMgr* made = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &made));
    // Takes ownership straight away, so the scheme is freed even if the check below fails.
    SchemePtr<> owned(made);
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(made), nullptr);
}

// The same query goes in again and again, which also shows that the registry accepts repeated ids.
// Each successful add answers the new number of entries, so the last one gives 256; the refused
// add answers -1 and stores nothing.
TEST(BBSchemeRegistry, RefusesEntriesBeyond256)
{
    SchemeBench bench;
    int answer = 0;
    int last = 0;
    while ((answer = BadBlockMgr::AddBBScheme(&BrokenQuery)) > 0)
        last = answer;
    EXPECT_EQ(last, 256);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(BadBlockMgr::BBSchemeEntries().size(), 256u);
    EXPECT_NE(bench.dbg().text().find("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n"),
              std::string::npos);
}

TEST(BBSchemeRegistry, DebugListFormatsEveryEntry)
{
    SchemeBench bench;
    // Added last, so that its error line ends the list. The entry still counts in the number that
    // GetAllBBSchemes answers.
    BadBlockMgr::AddBBScheme(&NamelessQuery);
    bench.dbg().clear();
    const int n = BadBlockMgr::GetAllBBSchemes();
    EXPECT_EQ(n, static_cast<int>(BadBlockMgr::BBSchemeEntries().size()));
    const std::string text = bench.dbg().text();
    // "%-30s" pads "None" with 26 blanks, "ID=0x%2X" pads 0 with one, "%-20s" pads the file name.
    const std::string first = "Registered Bad Blocking schemes are:\n    None" + std::string(26, ' ') +
                              "\tID=0x 0  FileName=..\\BBMgr_None" + std::string(7, ' ') + "\n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    // The name has 22 characters and gets 8 blanks to reach 30. Id 329 is 0x149, wider than its
    // two places, and the file name is longer than 20, so both are printed in full without
    // padding.
    EXPECT_NE(text.find("    Skip VJ BCH4 32B Spare" + std::string(8, ' ') +
                        "\tID=0x149  FileName=..\\BBMgr_BBM_Skip_VJ_BCH4_32B_Spare\n"),
              std::string::npos);
    // The error text has 33 characters, 34 with its line end.
    EXPECT_EQ(text.substr(text.size() - 34), "Error querying BadBlocking Scheme\n");

    // A null entry is accepted when added and only trips the assertion when the list is walked.
    // This comes last because from here on every listing would throw.
    BadBlockMgr::AddBBScheme(nullptr);
    try {
        BadBlockMgr::GetAllBBSchemes();
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), 32u);
        EXPECT_EQ(e.message(), "assert failed: fpQuery!=NULL");
    }
}
