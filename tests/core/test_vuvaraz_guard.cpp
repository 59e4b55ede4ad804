// The program path's guard, whatever a scheme's map says: a page with data never goes onto a
// block the socket lists as bad, no page is programmed twice between erases of its block, and
// data for a socket whose map gives it no device block is never dropped. A breach fails that
// socket alone, before the page reaches it, with a line naming the image block, the device block
// and the socket; the other sockets go on and end as they would without the breach.
#include <gtest/gtest.h>

#include <optional>

#include "bbm/BBMgr_None.h"
#include "bbm/SchemeUnit.h"
#include "core/ProgrammedPages.h"
#include "support/WithoutWalk.h"
#include "support/JobPages.h"

using namespace testsupport;

namespace {

// --- the record of programmed pages ---

TEST(ProgrammedPages, APageIsProgrammedUntilItsBlockIsErasedInItsSocket)
{
    ProgrammedPages pages;
    pages.Reset(4, 64);
    pages.Set(2, 3, 63);
    pages.Set(2, 1, 0);
    EXPECT_TRUE(pages.Programmed(2, 3, 63));
    EXPECT_TRUE(pages.Programmed(2, 1, 0));
    EXPECT_FALSE(pages.Programmed(1, 3, 63)); // another socket
    EXPECT_FALSE(pages.Programmed(2, 3, 62)); // another page
    EXPECT_FALSE(pages.Programmed(2, 2, 63)); // another block
    pages.Erased(1, 3);
    EXPECT_TRUE(pages.Programmed(2, 3, 63)); // the erase of another socket's block
    pages.Erased(2, 3);
    EXPECT_FALSE(pages.Programmed(2, 3, 63));
    EXPECT_TRUE(pages.Programmed(2, 1, 0));
    // Blocks and sockets the device does not have are never programmed, and change nothing.
    pages.Set(2, 4, 0);
    pages.Set(4, 0, 0);
    pages.Erased(-1, 0);
    EXPECT_FALSE(pages.Programmed(2, 4, 0));
    EXPECT_FALSE(pages.Programmed(4, 0, 0));
    pages.Reset(4, 64);
    EXPECT_FALSE(pages.Programmed(2, 1, 0));
}

TEST(ProgrammedPages, OnlyBytesOtherThan0xFFAreData)
{
    std::vector<u8> page(2112, 0xFF);
    EXPECT_FALSE(HoldsData(page.data(), page.size()));
    EXPECT_FALSE(HoldsData(nullptr, 16));
    for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{2111}}) {
        page[at] = 0xFE;
        EXPECT_TRUE(HoldsData(page.data(), page.size())) << at;
        EXPECT_EQ(HoldsData(page.data(), at), false) << at; // the bytes before it only
        page[at] = 0xFF;
    }
}

// --- whole jobs with a scheme whose map breaks a rule in one socket ---

constexpr u32 kBreachId = 0x7A12;
constexpr u32 kImageBlocks = 6;
constexpr int kBreaching = 1; // socket index (host socket 3)

enum class Breach { None, BadBlock, Twice, TwiceInParts, Nowhere, PastDevice };
Breach g_breach = Breach::None;

// The identity map, but for image block 3 in socket index kBreaching: on device block 2 (twice),
// on no device block, or past the device. A factory-bad block 3 in that socket makes the plain
// identity a breach too. Unlike the identity scheme, it fails no socket after the scan: what it
// would break reaches the program path.
class BreachScheme : public BBMgr_None {
public:
    using BBMgr_None::BBMgr_None;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return bbm::ConstructScheme<BreachScheme>(p); }

    bool BadBlocksReadNotify() override { return false; }

    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        BBMgr_None::BlockNumTranslate(logical, physical);
        if (logical != 3)
            return;
        u32& mine = physical[kBreaching];
        switch (g_breach) {
        case Breach::Twice:
        case Breach::TwiceInParts: mine = 2; break;
        case Breach::Nowhere: mine = 0xFFFFFFFF; break;
        case Breach::PastDevice: mine = m_dev_blocks + 3; break;
        default: break;
        }
    }
    bool PageProgrammedInParts(u32 block, u32) override { return g_breach == Breach::TwiceInParts && block == 3; }
};

constexpr bbm::SchemeUnit kUnit{"Breach", "..\\Breach", kBreachId, &BreachScheme::Construct};
bool QueryBreach(BadBlockMgr::BB_SUPPORT_QUERY_E selector, void** out) { return bbm::AnswerSchemeQuery(kUnit, selector, out); }

class ProgramGuardJob : public ::testing::Test {
protected:
    // The power-up's walk of the program phase finds every breach first; it is off here, where
    // the guard is the last line.
    void SetUp() override
    {
        g_breach = Breach::None;
        walk_.emplace();
        BadBlockMgr::AddBBScheme(&QueryBreach);
    }
    void TearDown() override
    {
        g_breach = Breach::None;
        walk_.reset();
        BadBlockMgr::BBSchemesReset();
    }
    std::optional<WithoutWalk> walk_;

    // Image blocks 0-4 hold data, block 5 is blank; every socket has a factory-bad block past the
    // image, the breaching socket `bad` as well.
    static nandjob::JobInput Input(nandjob::FpgaModel fpga, bool verify, std::set<u32> bad = {})
    {
        std::array<std::set<u32>, 4> sockets{{{100}, {101}, {102}, {103}}};
        sockets[kBreaching].insert(bad.begin(), bad.end());
        nandjob::JobInput in = JobOf(kBreachId, kImageBlocks, {0, 1, 2, 3, 4}, sockets);
        nandjob::select_fpga(in.settings, fpga);
        in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        if (verify)
            in.operations.push_back(nandjob::Operation::Verify);
        return in;
    }

    // Runs `input` with the breach: the breaching socket fails once, at program, with `line`; the
    // others pass and hold the pages of a run without the breach (and without `bad`). Answers the
    // breaching socket's device for a closer look.
    static std::map<u32, std::vector<u8>> ExpectFailedAtProgram(const nandjob::JobInput& input, Breach breach,
                                                                 const std::string& line,
                                                                 const std::string& during = "program")
    {
        g_breach = breach;
        nandjob::Job job(input);
        const nandjob::JobOutcome out = job.run();
        g_breach = Breach::None;
        EXPECT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 1) << out.event_log;
        EXPECT_NE(out.event_log.find(line), std::string::npos) << out.event_log;
        EXPECT_EQ(out.failures.size(), 1u) << out.event_log;
        for (const nandjob::FailureRecord& f : out.failures) {
            EXPECT_EQ(f.report.mask, 1u << kBreaching);
            EXPECT_EQ(f.during, during);
            EXPECT_EQ(f.report.address, (3u << 12) | 0u); // image block 3, page 0
        }
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(out.sockets[static_cast<std::size_t>(s)].result,
                      s == kBreaching ? nandjob::SocketOutcome::Result::Failed : nandjob::SocketOutcome::Result::Passed)
                << "socket index " << s;

        nandjob::JobInput clean = input;
        clean.sockets[kBreaching].bad_blocks = {101};
        nandjob::Job reference(std::move(clean));
        const nandjob::JobOutcome ref = reference.run();
        EXPECT_EQ(ref.exit_status(), 0) << ref.event_log;
        for (int s = 0; s < 4; ++s) {
            if (s != kBreaching) {
                EXPECT_EQ(job.programmer().nand(s).programmed(), reference.programmer().nand(s).programmed())
                    << "socket index " << s;
            }
        }
        return job.programmer().nand(kBreaching).programmed();
    }
};

struct Variant {
    nandjob::FpgaModel fpga;
    bool verify;
};
constexpr Variant kVariants[] = {
    {nandjob::FpgaModel::Software, false},     {nandjob::FpgaModel::StateMachine, false},
    {nandjob::FpgaModel::MassStorage, false},  {nandjob::FpgaModel::Software, true},
    {nandjob::FpgaModel::StateMachine, true},  {nandjob::FpgaModel::MassStorage, true},
};
std::string Name(const Variant& v) { return std::string(nandjob::fpga_model_name(v.fpga)) + (v.verify ? ", verify" : ""); }

// The row of page `page` of device block `block`, as the simulated device keys its pages.
u32 Row(u32 block, u32 page) { return block * kJobPages + page; }

} // namespace

TEST_F(ProgramGuardJob, ImageDataForAListedBadBlockFailsThatSocketBeforeThePageIsWritten)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(Name(v));
        const auto held = ExpectFailedAtProgram(Input(v.fpga, v.verify, {3}), Breach::None,
                                                "Image block 3 page 0 not programmed in socket 3: device block 3 is bad");
        // The bad block keeps its marks and nothing else; the blocks before it hold the image.
        for (u32 p = 0; p < kJobPages; ++p) {
            const auto it = held.find(Row(3, p));
            if (it != held.end()) {
                EXPECT_EQ(it->second, MarkedPages({3}).at({3, p})) << "page " << p;
            }
        }
        EXPECT_EQ(held.at(Row(2, 5)), ImagePage(2, 5));
    }
}

TEST_F(ProgramGuardJob, ASecondProgramOfAPageBetweenErasesFailsThatSocket)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(Name(v));
        const auto held = ExpectFailedAtProgram(
            Input(v.fpga, v.verify), Breach::Twice,
            "Image block 3 page 0 not programmed in socket 3: device block 2 page 0 is already programmed");
        // Device block 2 holds image block 2 alone, not the AND of two blocks.
        for (u32 p = 0; p < kJobPages; ++p)
            EXPECT_EQ(held.at(Row(2, p)), ImagePage(2, p)) << "page " << p;
        EXPECT_FALSE(held.count(Row(3, 0)));
    }
}

TEST_F(ProgramGuardJob, DataForASocketWithoutADeviceBlockFailsThatSocketAlone)
{
    const struct {
        Breach breach;
        const char* line;
    } cases[] = {
        {Breach::Nowhere, "Image block 3 page 0 not programmed in socket 3: it has no device block for it"},
        {Breach::PastDevice, "Image block 3 page 0 not programmed in socket 3: its device block 2051 lies past the device"},
    };
    for (const auto& c : cases)
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(Name(v) + ": " + c.line);
            const auto held = ExpectFailedAtProgram(Input(v.fpga, v.verify), c.breach, c.line);
            EXPECT_FALSE(held.count(Row(3, 0)));
        }
}

TEST_F(ProgramGuardJob, WithoutDataNothingIsBreached)
{
    // A blank image block 3 mapped nowhere, or onto a page programmed before, or a format that
    // programs block 3's pages in parts: every socket passes; the socket without a device block
    // is left out of the block (on the mass-storage engine the others take its pages one by one).
    for (Breach breach : {Breach::Nowhere, Breach::PastDevice, Breach::TwiceInParts}) {
        for (nandjob::FpgaModel fpga :
             {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine, nandjob::FpgaModel::MassStorage}) {
            SCOPED_TRACE(std::string(nandjob::fpga_model_name(fpga)) + " " + std::to_string(static_cast<int>(breach)));
            nandjob::JobInput in = Input(fpga, false);
            if (breach != Breach::TwiceInParts) {
                std::array<std::set<u32>, 4> sockets{{{100}, {101}, {102}, {103}}};
                in = JobOf(kBreachId, kImageBlocks, {0, 1, 2, 4}, sockets);
                nandjob::select_fpga(in.settings, fpga);
                in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
            }
            g_breach = breach;
            nandjob::Job job(in);
            const nandjob::JobOutcome out = job.run();
            g_breach = Breach::None;
            ExpectPassed(out);
            EXPECT_EQ(out.event_log.find("not programmed in socket"), std::string::npos) << out.event_log;
        }
    }
}

TEST_F(ProgramGuardJob, ThePowerUpsWalkFailsTheSocketWithTheGuardsLineBeforeTheErase)
{
    walk_.reset();
    const struct {
        Breach breach;
        std::set<u32> bad;
        const char* line;
    } cases[] = {
        {Breach::None, {3}, "Image block 3 page 0 not programmed in socket 3: device block 3 is bad"},
        {Breach::Twice, {}, "Image block 3 page 0 not programmed in socket 3: device block 2 page 0 is already programmed"},
        {Breach::Nowhere, {}, "Image block 3 page 0 not programmed in socket 3: it has no device block for it"},
        {Breach::PastDevice, {}, "Image block 3 page 0 not programmed in socket 3: its device block 2051 lies past the device"},
    };
    for (const auto& c : cases)
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(Name(v) + ": " + c.line);
            const auto held = ExpectFailedAtProgram(Input(v.fpga, v.verify, c.bad), c.breach, c.line, "power-up");
            // The socket failed before its device was erased or programmed: it holds its marks alone.
            for (const auto& [row, bytes] : held) {
                const JobPages marked = MarkedPages({row / kJobPages});
                const auto it = marked.find({row / kJobPages, row % kJobPages});
                EXPECT_TRUE(it != marked.end() && it->second == bytes) << "row " << row;
            }
        }
}
