// Whole jobs of the GMPF table schemes over the table's read-back: a first job on fresh devices
// with bad blocks at the table's place, then the same job again on the devices it left with
// "bad block detection" 1, which takes the bad blocks from the table alone. A socket that passes
// the first job holds a table that the next job finds; a socket without room for its table where
// it is read back fails at the first job's power-up, before anything is erased, with a line
// naming it; where no table was written, the next job names each socket it finds none on, and no
// line leaves a failure unexplained.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/OwnPageJobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {

using Op = nandjob::Operation;

constexpr const char* kUnknown = "Unknown error";

std::string Skt(int socket) { return "Skt" + std::to_string(4 - socket); }

// Scheme `id` with the table written, on partitions `slots`, an image of 16 blocks with data in
// the first `data` of them; socket index s holds the factory bad blocks bad[s].
nandjob::JobInput TableJob(u32 id, const std::vector<slottest::Slot>& slots, u32 data,
                           const std::array<std::set<u32>, 4>& bad, bool verify, nandjob::FpgaModel model)
{
    std::vector<u32> blocks(data);
    for (u32 b = 0; b < data; ++b)
        blocks[b] = b;
    nandjob::JobInput input = JobOf(id, 16, blocks, bad);
    input.settings.set_number("BBT Enabled", 0);
    slottest::set_slots(input.settings, slots);
    nandjob::select_fpga(input.settings, model);
    input.operations = verify ? std::vector<Op>{Op::Erase, Op::Program, Op::Verify} : std::vector<Op>{Op::Erase, Op::Program};
    return input;
}

const std::vector<slottest::Slot> kLayout = {{0, 15, 12}, {2040, 2047, 2}};

// Rows of the device in blocks [from, to].
std::map<u32, JobPage> RowsIn(const std::map<u32, JobPage>& device, u32 from, u32 to)
{
    std::map<u32, JobPage> rows;
    for (const auto& [row, bytes] : device)
        if (row / kJobPages >= from && row / kJobPages <= to)
            rows.emplace(row, bytes);
    return rows;
}

} // namespace

// The i.MX25 table schemes read their table back from page 0 of the device's four last blocks.
// A socket whose four last blocks are bad would hold its table below them, where no job finds
// it: the first job fails it at power-up, naming it and the blocks, with page 0 of the last
// block in its failure record, and leaves its device as it was. The other sockets pass, and
// the same job again finds their tables.
TEST(GmpfTableReadBackJobs, ASocketWithoutRoomForItsTableFailsAtTheFirstJob)
{
    struct Case {
        u32 id;
        std::vector<slottest::Slot> slots;
        u32 data;
    };
    const Case cases[] = {{381, {{0, 15, 8}, {16, 2047, 16}}, 16}, {252, kLayout, 12}};
    constexpr int kSocket = 1; // the host's socket 3
    for (const Case& c : cases)
        for (const bool verify : {true, false}) {
            SCOPED_TRACE("id " + std::to_string(c.id) + (verify ? ", with verify" : ", without verify"));
            const auto model = verify ? nandjob::FpgaModel::StateMachine : nandjob::FpgaModel::Software;
            const nandjob::JobInput input =
                TableJob(c.id, c.slots, c.data, {{{}, {2044, 2045, 2046, 2047}, {}, {2047}}}, verify, model);
            nandjob::JobOutcome out;
            const Devices first = RunJob(input, 2, nullptr, out);
            ASSERT_FALSE(out.error) << out.error->what;
            EXPECT_NE(out.event_log.find("No room for the bad block table on " + Skt(kSocket) +
                                         ": blocks 2044-2047, where it is read back, are all bad"),
                      std::string::npos)
                << out.event_log;
            EXPECT_EQ(out.event_log.find(kUnknown), std::string::npos) << out.event_log;
            const nandjob::SocketOutcome& failed = out.sockets[kSocket];
            EXPECT_EQ(failed.result, nandjob::SocketOutcome::Result::Failed);
            ASSERT_TRUE(failed.first_failure);
            EXPECT_EQ(failed.first_failure->during, "power-up");
            EXPECT_EQ(failed.first_failure->report.address, 2047u << 12);
            // Nothing erased or programmed there: the factory marks alone.
            EXPECT_TRUE(RowsIn(first[kSocket], 0, 2043).empty());
            for (int s : {0, 2, 3})
                EXPECT_EQ(out.sockets[static_cast<std::size_t>(s)].result, nandjob::SocketOutcome::Result::Passed)
                    << Skt(s);

            // The same job again on those devices: every table written is found; the socket
            // that failed holds a fresh device among programmed ones and fails for that alone.
            nandjob::JobOutcome again;
            RunJob(input, 1, &first, again);
            ASSERT_FALSE(again.error) << again.error->what;
            EXPECT_EQ(again.event_log.find(kUnknown), std::string::npos) << again.event_log;
            EXPECT_NE(again.event_log.find("No bad block table was read back on Skt3\nFresh and Reprogram devices are "
                                           "mixed 3"),
                      std::string::npos)
                << again.event_log;
            for (int s : {0, 2, 3})
                EXPECT_EQ(again.sockets[static_cast<std::size_t>(s)].result, nandjob::SocketOutcome::Result::Passed)
                    << Skt(s) << "\n"
                    << again.event_log;
        }
}

// 220 lays its two tables on two good blocks among its table partition's last four: a socket
// with three of them bad fails at power-up with a line that says so, though the partition has
// spare blocks for them (three bad blocks of its six), on the software and the state-machine
// models.
TEST(GmpfTableReadBackJobs, NoRoomForTheTwoTablesNamed)
{
    const std::array<std::set<u32>, 4> bad = {{{}, {2045, 2046, 2047}, {}, {}}};
    for (const auto model : {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine})
        for (const bool verify : {true, false}) {
            SCOPED_TRACE(std::string(nandjob::fpga_model_name(model)) + (verify ? ", with verify" : ""));
            nandjob::JobOutcome out;
            ExpectSocketFailedAlone(TableJob(220, kLayout, 12, bad, verify, model), 1,
                                    "No room for the two bad block tables in partition 1 on DUT3: fewer than two of "
                                    "its last blocks 2044-2047 are good \n",
                                    &out);
            EXPECT_EQ(out.event_log.find("Not enough blocks in partition"), std::string::npos) << out.event_log;
        }
}

// Every table scheme of the core that reads its table back, with bad blocks at the table's place
// in three sockets (the table moved down within the four blocks it is read back from): the first
// job passes, and the same job again, taking the bad blocks from the tables alone, passes every
// socket and leaves every device as the first job did, with and without verify. The table
// schemes that read no table back refuse such a job at Initialize, naming the setting.
TEST(GmpfTableReadBackJobs, TablesMovedDownAreFoundByTheSameJobAgain)
{
    const std::array<std::set<u32>, 4> bad = {{{2047}, {2046, 2047}, {2045, 2047}, {}}};
    for (const u32 id : {220u, 234u, 252u, 351u, 381u}) {
        SCOPED_TRACE("id " + std::to_string(id));
        const nandjob::JobInput input = TableJob(id, kLayout, 12, bad, true, nandjob::FpgaModel::StateMachine);
        const Devices first = FirstJob(input);
        ExpectSameJobAgain(input, first, {1, 1});
    }
    for (const u32 id : {257u, 284u, 289u, 304u, 318u}) {
        SCOPED_TRACE("id " + std::to_string(id));
        nandjob::JobInput input = TableJob(id, kLayout, 12, bad, true, nandjob::FpgaModel::Software);
        SetReprogramming(input, 1);
        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome out = job.run();
        ASSERT_TRUE(out.error);
        EXPECT_NE(out.error->what.find("\"bad block detection\" = 1 takes the bad blocks from the scheme's table, and "
                                       "this scheme reads none"),
                  std::string::npos)
            << out.error->what;
    }
}

// Id 220 without "BBT Enabled" writes no table. A job that takes the bad blocks from the table
// alone names each socket it finds none on, fails it at power-up with the first page it read,
// and ends the power-up with the line that sends the reader to those lines, not with an
// unknown error; with and without verify, on the software and the state-machine models.
TEST(GmpfTableReadBackJobs, NoTableWrittenIsNamedOnEverySocket)
{
    for (const bool verify : {true, false}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::JobInput input = TableJob(220, kLayout, 12, {}, verify,
                                           verify ? nandjob::FpgaModel::StateMachine : nandjob::FpgaModel::Software);
        input.settings.erase("BBT Enabled");
        const Devices first = FirstJob(input);
        nandjob::JobOutcome out;
        RunJob(input, 1, &first, out);
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 1);
        EXPECT_EQ(out.event_log.find(kUnknown), std::string::npos) << out.event_log;
        EXPECT_NE(out.stopped.find("unexpected number or position of bad blocks see eventlog"), std::string::npos)
            << out.stopped;
        for (int s = 0; s < 4; ++s) {
            EXPECT_NE(out.event_log.find("No bad block table was read back on " + Skt(s) + "\n"), std::string::npos)
                << out.event_log;
            const nandjob::SocketOutcome& socket = out.sockets[static_cast<std::size_t>(s)];
            EXPECT_EQ(socket.result, nandjob::SocketOutcome::Result::Failed);
            ASSERT_TRUE(socket.first_failure);
            // Page 0 of the first block the table is read back from.
            EXPECT_EQ(socket.first_failure->report.address, 2044u << 12);
        }
    }
}
