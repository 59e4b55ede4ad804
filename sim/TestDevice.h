// Device definitions for tests and small jobs: the same records as the build's device, with
// fewer blocks or another page geometry, owned by the object so every test gets a fresh copy.
#pragma once

#include <vector>

#include "core/DeviceDefinition.h"

namespace sim {

struct TestDeviceShape {
    u32 blocks = 16;
    u32 pages = 64;
    u32 main_words = 2048;
    u32 spare_words = 128;
    u8 data_width = 8;
    u32 max_bad_blocks = 4;
    bool with_otp = false; // an OTP area of two sectors, one page each
};

class TestDevice {
public:
    explicit TestDevice(const TestDeviceShape& shape = {});
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    DeviceDefinition definition();
    DEVPARMS& parms() { return parms_; }
    VuvArazParamsPins& alg() { return alg_; }
    const TestDeviceShape& shape() const { return shape_; }

private:
    TestDeviceShape shape_;
    DEVPARMS parms_{};
    std::vector<DEVPINS> pins_;
    std::vector<DEVSECTORS> sects_;
    VuvArazParamsPins alg_{};
    NAND_OTP_Info otp_{};
    std::vector<NAND_OTP_Sector> otp_sectors_;
};

} // namespace sim
