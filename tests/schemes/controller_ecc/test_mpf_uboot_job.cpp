// A whole job of id 184 through the job runner on four simulated devices (bad blocks from the
// marks): erase, program and verify; every programmed page of every device against a model
// worked out here: the partitions' data blocks on their good blocks, and in the device's last
// two blocks the socket's main table and mirror in page 0, every other page erased. The image
// covers the whole device, table blocks included.
#include <gtest/gtest.h>

#include "tests/schemes/controller_ecc/table_page_models.h"

namespace {
const std::vector<slottest::Slot> kSlots = {{0, 19, 12}, {20, 59, 30}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 25}, {10, 11, 1500}, {19, 21, 2043}}};

testsupport::JobPages model(std::size_t s)
{
    const std::set<u32>& bad = kBad[s];
    testsupport::JobPages pages = tablemodel::slot_pages(kSlots, bad, [](std::size_t, u32, u32) {});
    const std::vector<u32> listed(bad.begin(), bad.end());
    // Pages 1 and up of the table blocks are handed as 0xFF: the algorithm leaves them erased.
    pages[{2047, 0}] = tablemodel::uboot_page(true, listed);
    pages[{2046, 0}] = tablemodel::uboot_page(false, listed);
    return pages;
}
} // namespace

TEST(MpfUbootWholeJob, EveryPageOfEveryDevice)
{
    nandjob::JobInput input = testsupport::JobOf(184, 2048, tablemodel::data_blocks(kSlots), kBad);
    slottest::set_slots(input.settings, kSlots);
    testsupport::RunAndCompare(std::move(input), model);
}

// With "bad block detection" 2 the scheme's page check decides which blocks are bad: page 0's
// bytes 512, 517 and 2048 compared whole with 0x00FF, the word an 8-bit device's erased byte
// reads as. On blank devices no block is bad; a block whose three bytes read 0x00 is bad in its
// socket only. Both FPGA models that take per-socket pages (the mass-storage engine is refused
// at Initialize: the table pages are per socket).
TEST(MpfUbootWholeJob, PageCheckOnBlankDevices)
{
    for (nandjob::FpgaModel fpga : {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine}) {
        SCOPED_TRACE(nandjob::fpga_model_name(fpga));
        nandjob::JobInput input;
        input.settings.set_number("Bad block handling type", 184);
        input.settings.set_number("bad block detection", 2);
        nandjob::select_fpga(input.settings, fpga);
        slottest::set_slots(input.settings, kSlots);
        nandjob::Job job(std::move(input));
        std::vector<u8> checked(testsupport::kJobPage, 0xFF);
        checked[512] = checked[517] = checked[2048] = 0x00;
        job.programmer().nand(1).load_page(7, 0, checked);
        const nandjob::JobOutcome out = job.run();
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        for (std::size_t s = 0; s < 4; ++s) {
            ASSERT_TRUE(out.sockets[s].bad_blocks.has_value()) << s;
            EXPECT_EQ(out.sockets[s].bad_blocks->listed, s == 1 ? std::vector<u32>{7} : std::vector<u32>{}) << s;
        }
    }
}
