/*
 * Holds the build's fixed data to literal values: the device's parameter, algorithm, pin and
 * sector records, the helpers that decode option words, and the layout of two load-module blocks.
 * build_device() hands out pointers to the records, while sim::TestDevice gives tests a smaller
 * set that they may change. A deliberate change to the device's data has to be repeated here.
 */
#include <gtest/gtest.h>

#include "core/DeviceDefinition.h"
#include "core/LoadModuleBlocks.h"
#include "platform/endian.h"
#include "sim/TestDevice.h"

TEST(DeviceDefinition, TheBuildsRecordsHoldTheirValues)
{
    const DeviceDefinition d = build_device();
    const DEVPARMS& p = *d.parms;
    EXPECT_EQ(p.first_word, 1u);
    EXPECT_EQ(p.adapter, 54u);
    EXPECT_EQ(p.manufacturer_id, 0x0001);
    EXPECT_EQ(p.device_id, 0x00DA);
    EXPECT_EQ(p.data_width, 8);
    EXPECT_EQ(p.image_size, 0x11022000u);
    EXPECT_EQ(p.sector_count, 2049u);
    EXPECT_EQ(p.pin_count, 48);
    EXPECT_EQ(p.voltage_vcc, 330);
    EXPECT_EQ(p.voltage_vpp, 0);
    EXPECT_EQ(p.voltage_vih, 315);
    EXPECT_EQ(p.erase_poll_count, 100000u);
    EXPECT_EQ(p.prog_poll_count, 1000u);
    EXPECT_EQ(p.reserved1, 0x8000u);
    EXPECT_EQ(p.reserved2, 0x1u);
    EXPECT_EQ(p.reserved3, 0u);
    EXPECT_EQ(p.reserved4, 0x2050u);
    // The image size counts every sector entry, the extra one included, as a block of pages.
    EXPECT_EQ(p.image_size, 2049u * 64u * 2176u);

    const VuvArazParamsPins& a = *d.alg;
    EXPECT_EQ(a.blocks, 2048u);
    EXPECT_EQ(a.image_blocks, 2048u);
    EXPECT_EQ(a.pages, 64u);
    EXPECT_EQ(a.max_bad_blocks, 40u);
    EXPECT_EQ(a.main_size, 2048u);
    EXPECT_EQ(a.spare_size, 128u);
    EXPECT_EQ(a.ale_style, 5u);
    EXPECT_EQ(a.read_timeout, 10000u);
    EXPECT_EQ(a.busy_timeout, 10000u);
    EXPECT_EQ(a.pin_we, 0xA6u);
    EXPECT_EQ(a.pin_re, 0xA7u);
    EXPECT_EQ(a.pin_ale, 0xA5u);
    EXPECT_EQ(a.pin_cle, 0xA4u);
    EXPECT_EQ(a.pin_ce, 8u);
    EXPECT_EQ(a.pin_se, 0xA9u);
    EXPECT_EQ(a.bb_scheme_key, nullptr);
    EXPECT_EQ(a.blk_offset, 0u);
    EXPECT_EQ(a.wait_states, 0);
    EXPECT_EQ(d.otp, nullptr);
    EXPECT_EQ(d.dies, nullptr);

    // A sample of the 48 pins. Pins 8, 16, 17 and 18 carry the signals named above as pin_re,
    // pin_cle, pin_ale and pin_we, so the two records have to agree.
    const struct {
        int pin;
        u32 signal, kind;
    } pins[] = {{1, 31, 0},    {7, 15, 1},     {8, 0xA7, 4},   {9, 0x100A0, 1}, {12, 1, 10}, {37, 1, 10},
                {13, 3, 11},   {36, 3, 11},    {16, 0xA4, 1},  {17, 0xA5, 1},   {18, 0xA6, 4}, {19, 12, 1},
                {29, 32, 4},   {32, 35, 4},    {41, 36, 4},    {44, 39, 4},     {48, 31, 0}, {20, 31, 0}};
    for (const auto& e : pins) {
        // Pin numbers start at 1 and the array at 0: pin 8 is entry 7.
        EXPECT_EQ(d.pins[e.pin - 1].signal, e.signal) << "pin " << e.pin;
        EXPECT_EQ(d.pins[e.pin - 1].kind, e.kind) << "pin " << e.pin;
    }
    EXPECT_EQ(d.sects[0].first, 0u);
    // last is inclusive: a block of 139264 bytes starting at 0 ends at 139263.
    EXPECT_EQ(d.sects[0].last, 139263u);
    // Entry 2048 is the extra one, directly behind the 2048 blocks.
    EXPECT_EQ(d.sects[2048].first, 2048u * 139264u);
    EXPECT_EQ(d.sects[2048].last, 2048u * 139264u + 139263u);
}

TEST(DeviceDefinition, OptionWordHelpers)
{
    EXPECT_EQ(busy_poll_delay_us(3u << 8), 350u);
    EXPECT_EQ(busy_poll_delay_us(0), 0u);
    // With 0x800000 set, the field at bit 20 gives the number of the status bit: 6 yields 1 << 6 =
    // 0x40 and 0 yields 0x01. Without that flag, as in the last case, the result is 0x40.
    EXPECT_EQ(ready_bit(0x800000 | (6u << 20)), 0x40);
    EXPECT_EQ(ready_bit(0x800000 | (0u << 20)), 0x01);
    EXPECT_EQ(ready_bit(0x1), 0x40);
}

TEST(DeviceDefinition, TestDevicesChangeOnlyTheGeometry)
{
    sim::TestDevice small;
    const DeviceDefinition d = small.definition();
    EXPECT_EQ(d.alg->blocks, 16u);
    EXPECT_EQ(d.parms->sector_count, 17u);
    EXPECT_EQ(d.sects[16].last, 17u * 139264u - 1u);
    EXPECT_EQ(d.parms->device_id, 0x00DA);
    small.parms().device_id = 0x99; // a test's change stays in its own copy
    EXPECT_EQ(build_device().parms->device_id, 0x00DA);
}

TEST(LoadModuleBlocks, LayoutAndTexts)
{
    const auto& cfg = LoadModuleConfigBlock();
    EXPECT_EQ(load_be32(&cfg[0]), 0x2BAD4ADAu);
    EXPECT_EQ(load_be32(&cfg[4]), 4096u);
    // The text's length without its terminator. The text starts at offset 68, so the zero byte
    // checked below sits at 68 + 270 = 338.
    EXPECT_EQ(load_be32(&cfg[8]), 270u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cfg[36])), "OSE load module");
    const std::string text(reinterpret_cast<const char*>(&cfg[68]));
    EXPECT_EQ(text.size(), 270u);
    // rfind() with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("OSE_LM_IDENTITY=6475038R\nOSE_LM_STACK_SIZES=", 0), 0u);
    EXPECT_NE(text.find("\nOSE_LM_MAIN_NAME=6475038R\n"), std::string::npos);
    EXPECT_EQ(cfg[68 + 270], 0);

    const auto& id = AlgorithmIdentificationBlock();
    const std::string idtext(reinterpret_cast<const char*>(&id[40]));
    EXPECT_EQ(idtext.rfind("OS=OSE 4.3.1\nCompiler=", 0), 0u);
    EXPECT_NE(idtext.find("\nEncryption=1\nSignature="), std::string::npos);
    // The 10 skips the characters of "Signature=" itself. The signature is the last entry, so the
    // rest of the string is all digits.
    const std::string sig = idtext.substr(idtext.find("Signature=") + 10);
    EXPECT_EQ(sig.size(), 58u);
    EXPECT_EQ(sig.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}
