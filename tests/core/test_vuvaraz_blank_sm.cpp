// VuvAraz blank check through the FPGA's page state machine: whole pages compared with a page of
// 0xFF, one report per page that is not blank, and "Verify Level" checking the first pages of
// each block only.
#include <gtest/gtest.h>

#include "core/vuvaraz_rig.h"

using namespace vuvtest;
using sim::FailRecord;

TEST(VuvArazBlankCheckSM, EachPageThatIsNotBlankIsReportedOnce)
{
    RigConfig cfg;
    cfg.shape = {8, 8, 256, 16, 8, 2};
    set_fpga(cfg.settings, 0xF111, 4);
    cfg.settings.set_number("Bad block handling type", 0);
    cfg.settings.set_number("Verify Level", 50); // pages 0 to 3 of each block
    Rig rig(cfg);
    rig.init();
    ASSERT_EQ(rig.alg().PowerUp(), 0u);
    rig.host().clear_records();

    std::vector<u8> two_words(256 + 16, 0xFF);
    two_words[10] = 0x00;
    two_words[20] = 0x7F;
    rig.nand(1).load_page(2, 3, two_words);
    std::vector<u8> last_spare_byte(256 + 16, 0xFF);
    last_spare_byte.back() = 0xFE;
    rig.nand(0).load_page(4, 0, last_spare_byte);
    rig.nand(3).load_page(5, 6, two_words); // beyond the pages checked

    EXPECT_EQ(rig.alg().BlankCheck(), 0u);
    const std::vector<FailRecord> expected = {
        {AlgorithmTypes::OP_BLANK_CHECK, 0x2, (2u << 12) | 3, 0xFFFF},
        {AlgorithmTypes::OP_BLANK_CHECK, 0x1, 4u << 12, 0xFFFF},
    };
    EXPECT_EQ(rig.host().failures(), expected);
    EXPECT_GT(rig.prog().fpga().engine_cycles(2), 0u);
}
