#include "sim/TestDevice.h"

namespace sim {

TestDevice::TestDevice(const TestDeviceShape& shape) : shape_(shape)
{
    // Start from the build's own records and change only the geometry.
    const DeviceDefinition build = build_device();
    parms_ = *build.parms;
    alg_ = *build.alg;
    pins_.assign(build.pins, build.pins + build.parms->pin_count);

    const u32 page_bytes = (shape.main_words + shape.spare_words) * (shape.data_width / 8u);
    const u32 sector_bytes = shape.pages * page_bytes;
    parms_.data_width = shape.data_width;
    parms_.sector_count = shape.blocks + 1;
    parms_.image_size = (shape.blocks + 1) * sector_bytes; // every sector entry, as the build's record counts it
    alg_.blocks = shape.blocks;
    alg_.image_blocks = shape.blocks;
    alg_.pages = shape.pages;
    alg_.main_size = shape.main_words;
    alg_.spare_size = shape.spare_words;
    alg_.max_bad_blocks = shape.max_bad_blocks;
    for (u32 i = 0; i <= shape.blocks; ++i)
        sects_.push_back(DEVSECTORS{i * sector_bytes, i * sector_bytes + sector_bytes - 1});

    if (shape.with_otp) {
        // Two OTP sectors after the main array's sectors, one page each, addressed as pages 2
        // and 3 of block 0 once the entry sequence 0x29 0x17 0x04 0x19 has been sent; reads and
        // programs end with their confirm commands.
        for (u32 k = 0; k < 2; ++k) {
            const u32 sector = static_cast<u32>(sects_.size());
            const u32 at = sects_.back().last + 1;
            sects_.push_back(DEVSECTORS{at, at + page_bytes - 1});
            otp_sectors_.push_back(NAND_OTP_Sector{sector, 0, 2 + k, 0});
        }
        otp_.otp_count = static_cast<u32>(otp_sectors_.size());
        otp_.otp_cmd_len = 4;
        otp_.otp_cmds[0] = 0x29;
        otp_.otp_cmds[1] = 0x17;
        otp_.otp_cmds[2] = 0x04;
        otp_.otp_cmds[3] = 0x19;
        otp_.otp_flags = 0x3;
        otp_.otp_read_confirm = 0x30;
        otp_.otp_prog_confirm = 0x10;
        otp_.otp_sectors_p = otp_sectors_.data();
        parms_.image_size = sects_.back().last + 1;
        parms_.sector_count = static_cast<u32>(sects_.size());
    }
}

DeviceDefinition TestDevice::definition()
{
    return DeviceDefinition{&parms_, pins_.data(), sects_.data(), &alg_, shape_.with_otp ? &otp_ : nullptr, nullptr};
}

} // namespace sim
