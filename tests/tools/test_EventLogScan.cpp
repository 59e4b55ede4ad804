// What the host reads from the module's posts: bad-block lines and the ends of a power-up.
#include <gtest/gtest.h>

#include "tools/job/EventLogScan.h"

using nandjob::bad_block_reports;
using nandjob::power_up_failure;

TEST(EventLogScan, BadBlockLinesGiveEachSocketsCountAndBlocks)
{
    const std::vector<std::string> posts = {
        "FlashAlg:Initialize()\n",
        "Skt4 bad blocks= < 2> 100, 2047,",
        "Skt3 bad blocks= <disabled> ",
        // A long list goes on in posts that start with the item's blank.
        "Skt2 bad blocks= <41> found(only 41 listed) 1, 2, 3,",
        " 4, 5,",
        "Skt1 bad blocks= < 0>",
        "unexpected number or position of bad blocks see eventlog, line 4139, File ..\\vuvaraz\n",
    };
    const auto r = bad_block_reports(posts);
    ASSERT_TRUE(r[0] && r[1] && r[2] && r[3]);
    EXPECT_EQ(r[0]->found, 2u);
    EXPECT_EQ(r[0]->listed, (std::vector<u32>{100, 2047}));
    EXPECT_TRUE(r[1]->disabled);
    EXPECT_EQ(r[2]->found, 41u);
    EXPECT_EQ(r[2]->listed, (std::vector<u32>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r[3]->found, 0u);
    EXPECT_TRUE(r[3]->listed.empty());
}

TEST(EventLogScan, ALaterReportReplacesAnEarlierOneAndOtherTextIsNoReport)
{
    const auto r = bad_block_reports({"Skt4 bad blocks= < 1> 7,", "Skt4 bad blocks= < 0>", " 9,",
                                      "Skt3 bad blocks= garbled", " 12,"});
    ASSERT_TRUE(r[0]);
    EXPECT_EQ(r[0]->listed, (std::vector<u32>{9})); // the continuation belongs to the later report
    EXPECT_FALSE(r[1]);
    EXPECT_FALSE(r[2]);
}

TEST(EventLogScan, APowerUpEndsEarlyOnlyWithItsOwnPosts)
{
    const struct {
        std::vector<std::string> posts;
        const char* failure; // null: the power-up completed
    } cases[] = {
        {{"FlashAlg:Initialize()\n", "Skt4 bad blocks= < 0>"}, nullptr},
        {{"Unknown error calling ResetDie, line 4076, File ..\\vuvaraz\n"},
         "Unknown error calling ResetDie, line 4076, File ..\\vuvaraz\n"},
        {{"x", "Unknown error calling BadBlockMemUpdate, line 4091, File ..\\vuvaraz\n"},
         "Unknown error calling BadBlockMemUpdate, line 4091, File ..\\vuvaraz\n"},
        {{"To many bad blocks on Skt2, need:42 blocks",
          "unexpected number or position of bad blocks see eventlog, line 4139, File ..\\vuvaraz\n"},
         "unexpected number or position of bad blocks see eventlog, line 4139, File ..\\vuvaraz\n"},
        // A socket failed while the host said go on: the power-up goes on.
        {{"To many bad blocks on Skt2, need:42 blocks"}, nullptr},
    };
    for (const auto& c : cases) {
        const auto f = power_up_failure(c.posts);
        if (c.failure)
            EXPECT_EQ(f, std::string(c.failure));
        else
            EXPECT_FALSE(f) << *f;
    }
}

// The event log ends each post before the next begins: a post without a newline of its own gets
// one, the posts' texts stay as they are and an empty post adds nothing.
TEST(EventLogScan, EachPostEndsBeforeTheNextBegins)
{
    const std::vector<std::string> posts = {
        "Skt3 bad blocks= <1002> found(only 41 listed) 0, 1,", " 2046, 2047,", "To many bad blocks on Skt3, need:1002 blocks",
        "", "Image block 1047 page 0 not programmed in socket 3: device block 1047 is bad\n", "FlashAlg: done \n"};
    EXPECT_EQ(nandjob::event_log_text(posts), "Skt3 bad blocks= <1002> found(only 41 listed) 0, 1,\n"
                                              " 2046, 2047,\n"
                                              "To many bad blocks on Skt3, need:1002 blocks\n"
                                              "Image block 1047 page 0 not programmed in socket 3: device block 1047 "
                                              "is bad\n"
                                              "FlashAlg: done \n");
}
