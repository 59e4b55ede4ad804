// Whole jobs through the job runner with a scheme that selects blocks of its own past a short
// image: the host hands them in windows of their own (blank image data), the devices receive
// the scheme's pages there and the read-back covers them; a block the scheme selects where no
// program pass reaches fails every socket in use, with the block named.
#include <gtest/gtest.h>

#include "bbm/BBMgr_None.h"
#include "bbm/SchemeUnit.h"
#include "support/JobPages.h"
#include "tools/job/Report.h"

using namespace testsupport;

namespace {

constexpr u32 kSelectingId = 0x7A11;
constexpr u32 kImageBlocks = 4;
constexpr u32 kOwnBlock = 20; // past the image: selected, its pages the scheme's own
u32 g_unreachable = 0;        // selected past the scheme's block count; 0: none

// The scheme's own page `page` of its block.
JobPage OwnPage(u32 page) { return ImagePage(777, page); }

// The identity scheme, with block kOwnBlock (and g_unreachable) put into the program list and
// its own pages in kOwnBlock.
class SelectingScheme : public BBMgr_None {
public:
    using BBMgr_None::BBMgr_None;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return bbm::ConstructScheme<SelectingScheme>(p); }

    void Initialize() override
    {
        BBMgr_None::Initialize();
        m_prog_api_p->SectorSelectSet(1, kOwnBlock, true);
        if (g_unreachable != 0)
            m_prog_api_p->SectorSelectSet(1, g_unreachable, true);
        m_prog_api_p->SectorSelectCommit();
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BBMgr_None::PageDataGet(block, page, mode, data, info); // the page must lie in the window
        if (block != kOwnBlock)
            return;
        own_ = OwnPage(page);
        std::fill_n(data, 4, own_.data());
    }

private:
    JobPage own_;
};

constexpr bbm::SchemeUnit kUnit{"Selecting", "..\\Selecting", kSelectingId, &SelectingScheme::Construct};
bool QuerySelecting(BadBlockMgr::BB_SUPPORT_QUERY_E selector, void** out)
{
    return bbm::AnswerSchemeQuery(kUnit, selector, out);
}

class SelectedBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_unreachable = 0;
        BadBlockMgr::AddBBScheme(&QuerySelecting);
    }
    void TearDown() override { BadBlockMgr::BBSchemesReset(); }

    static nandjob::JobInput Input()
    {
        nandjob::JobInput in = JobOf(kSelectingId, kImageBlocks, {0, 1, 2, 3}, {});
        in.operations.push_back(nandjob::Operation::Read);
        return in;
    }
};

} // namespace

TEST_F(SelectedBlocks, ABlockPastTheImageIsHandedProgrammedAndReadBack)
{
    nandjob::Job job(Input());
    std::array<std::vector<u8>, 4> read_back;
    nandjob::Job::ReadBack rb;
    rb.data = [&](int s, u64 offset, std::span<const u8> data) {
        std::vector<u8>& r = read_back[static_cast<std::size_t>(s)];
        ASSERT_EQ(offset, r.size()); // in order, without a gap
        r.insert(r.end(), data.begin(), data.end());
    };
    const nandjob::JobOutcome out = job.run(rb);
    ExpectPassed(out);

    for (int s = 0; s < 4; ++s) {
        JobPages want;
        for (u32 b = 0; b < kImageBlocks; ++b)
            for (u32 p = 0; p < kJobPages; ++p)
                want[{b, p}] = ImagePage(b, p);
        for (u32 p = 0; p < kJobPages; ++p)
            want[{kOwnBlock, p}] = OwnPage(p);
        EXPECT_EQ(Differences(job.programmer().nand(s), want), "") << "socket index " << s;

        // The read-back: the image's blocks, blank up to the scheme's block, then its pages.
        const std::vector<u8>& r = read_back[static_cast<std::size_t>(s)];
        const std::size_t block = std::size_t{kJobPages} * kJobPage;
        ASSERT_EQ(r.size(), (kOwnBlock + 1) * block) << s;
        for (u32 b = 0; b <= kOwnBlock; ++b)
            for (u32 p = 0; p < kJobPages; ++p) {
                const JobPage page(r.begin() + static_cast<long>(b * block + p * kJobPage),
                                   r.begin() + static_cast<long>(b * block + (p + 1) * kJobPage));
                const JobPage expected = b < kImageBlocks ? ImagePage(b, p) : b == kOwnBlock ? OwnPage(p) : JobPage(kJobPage, 0xFF);
                ASSERT_TRUE(page == expected) << "socket index " << s << " block " << b << " page " << p;
            }
    }
}

TEST_F(SelectedBlocks, ABlockNoProgramPassReachesFailsEverySocketInUse)
{
    g_unreachable = 2048 + 5; // the identity scheme's count is the device's 2048 blocks
    nandjob::JobInput in = Input();
    in.sockets[1].populated = false; // socket number 3
    nandjob::Job job(std::move(in));
    const nandjob::JobOutcome out = job.run();

    EXPECT_FALSE(out.error);
    EXPECT_TRUE(out.failures.empty()); // the module reported nothing
    EXPECT_EQ(out.exit_status(), 1);
    const std::string why = "block 2053 of the program list was never handed to the module in a program pass";
    for (std::size_t s : {0u, 2u, 3u}) {
        EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Failed) << s;
        EXPECT_EQ(out.sockets[s].host_failure, why) << s;
    }
    EXPECT_EQ(out.sockets[1].result, nandjob::SocketOutcome::Result::NotPopulated);
    const std::string summary = nandjob::summary_text(nandjob::heading_of(job), out);
    EXPECT_NE(summary.find("socket 4 failed: " + why + "\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("result: socket 4, 2, 1 failed (exit 1)"), std::string::npos) << summary;
}
