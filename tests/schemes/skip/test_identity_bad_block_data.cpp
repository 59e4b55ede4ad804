// The layouts that keep image block b on device block b (the identity scheme 0, the identity
// that leaves a bad block out of its socket 273, and the skip scheme that keeps logical block 0
// on device block 0, 254): a listed bad block whose image block holds data fails its socket
// alone at power-up, before anything is erased, as the data would go onto the bad block or
// nowhere, and so does one the list leaves out past "BB: max allowed"; a blank image block on a
// bad block fails nothing. With and without verify.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {

// Socket index 2 has `bad_block` bad; the others a bad block past the image, but for the
// identity scheme, whose erase takes every mark with it (the power-down would fail them).
nandjob::JobInput Input(u32 id, u32 bad_block, std::vector<u32> data, bool verify)
{
    std::array<std::set<u32>, 4> bad{{{2047}, {2046}, {bad_block, 2045}, {2044}}};
    if (id == 0)
        bad = {{{}, {}, {bad_block}, {}}};
    nandjob::JobInput in = JobOf(id, 8, data, bad);
    in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    if (verify)
        in.operations.push_back(nandjob::Operation::Verify);
    return in;
}

} // namespace

TEST(IdentityBadBlockData, ASocketWhoseBadBlockWouldTakeImageDataFailsAlone)
{
    struct Case {
        u32 id;
        u32 bad_block;
    };
    for (const Case c : {Case{0, 5}, Case{273, 5}, Case{273, 0}, Case{254, 0}})
        for (bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(c.id) + (verify ? ", verify" : ""));
            const auto job = ExpectSocketFailedAlone(Input(c.id, c.bad_block, {0, 1, 5, 7}, verify), 2,
                                                     "Bad block " + std::to_string(c.bad_block) +
                                                         " cannot take its image data on Skt2");
            // Nothing was erased or programmed in the failed socket.
            EXPECT_EQ(job->programmer().nand(2).usage().erases, 0u);
        }
}

// "BB: max allowed" = 2: socket index 2's list holds 3, 4 and 5, whose image blocks are blank,
// and leaves out 6, whose image block holds data.
TEST(IdentityBadBlockData, ABadBlockPastTheListsMaximumFailsItsSocketToo)
{
    for (u32 id : {0u, 273u})
        for (bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(id) + (verify ? ", verify" : ""));
            nandjob::JobInput in = Input(id, 3, {0, 1, 2, 6, 7}, verify);
            in.sockets[2].bad_blocks = {3, 4, 5, 6};
            in.settings.set_number("BB: max allowed", 2);
            ExpectSocketFailedAlone(in, 2, "Bad block 6 cannot take its image data on Skt2");
        }
}

TEST(IdentityBadBlockData, ABlankImageBlockOnABadBlockFailsNothing)
{
    // The identity scheme's erase takes the bad block's mark, so that its power-down fails the
    // socket: only 273 passes every socket.
    for (u32 id : {0u, 273u})
        for (bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(id) + (verify ? ", verify" : ""));
            nandjob::Job job(Input(id, 5, {0, 1, 7}, verify));
            const nandjob::JobOutcome out = job.run();
            EXPECT_EQ(out.event_log.find("cannot take its image data"), std::string::npos);
            EXPECT_FALSE(out.error);
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(out.sockets[static_cast<std::size_t>(s)].result,
                          id == 0 && s == 2 ? nandjob::SocketOutcome::Result::Failed
                                            : nandjob::SocketOutcome::Result::Passed)
                    << "socket index " << s << "\n" << out.event_log;
            if (id == 0) {
                ASSERT_EQ(out.failures.size(), 1u);
                EXPECT_EQ(out.failures[0].during, "power-down");
            }
        }
}
