// A bus access object on a simulated programmer whose FPGA has the page state machine, set up
// as the NAND algorithm sets it up before it programs or verifies: legacy pins, chip enable
// low, defaults, the device's parameters, the data lines switched to the machine, bits 0..7
// compared.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/LM_Phapi.h"
#include "core/NANDHardwareAPI.h"
#include "platform/debug.h"
#include "sim/AddressMap.h"
#include "sim/Programmer.h"
#include "sim/TestDevice.h"
#include "tests/support/HostErrors.h"

namespace smtest {

inline sim::Settings fpga(u32 version, u32 revision)
{
    sim::Settings s;
    s.set_number("sim.fpga_version", version);
    s.set_number("sim.fpga_revision", revision);
    return s;
}

// The build's device (2048 + 128 bytes, 64 pages, 5 address cycles), or a small one.
class SmRig {
public:
    explicit SmRig(sim::Settings settings = smtest::fpga(0xF116, 4), const sim::HardwareSetup& hw = {})
        : prog_(std::move(settings), build_device(), hw), pages_(64)
    {
        attach();
    }
    SmRig(sim::Settings settings, const sim::TestDeviceShape& shape, const sim::HardwareSetup& hw = {})
        : device_(std::make_unique<sim::TestDevice>(shape)), prog_(std::move(settings), device_->definition(), hw),
          pages_(shape.pages)
    {
        attach();
    }
    ~SmRig()
    {
        try {
            api_->DeleteObj();
        } catch (...) {
            // a test that made the restore fail has seen its error already
        }
    }

    // Initialize (with its self-test), pins, and the state machine set up for `page_words` bus
    // words of `width` bits per page.
    void start(u32 page_words = 2048 + 128, u32 width = 8)
    {
        ASSERT_EQ(api_->Initialize(&prog_.host(), true), 0);
        api_->InitPins(PIN_CE_LEGACY, PIN_WE, PIN_RE, PIN_ALE, PIN_CLE);
        api_->PinSet(PIN_CE_LEGACY, PIN_LOW);
        api_->SetFPGADefaults();
        NAND_API_PARMS p{page_words, 5, width, 0, true, 0};
        api_->SM_InitNandParameters(&p);
        api_->SM_SetSwitchMask(2, 1);
        hw::Reg16(sim::addr::COMPARE_MASK).write(width == 8 ? 0xFF00 : 0x0000);
    }

    NANDHardwareAPI& api() { return *api_; }
    sim::Programmer& prog() { return prog_; }
    sim::SimFpga& fpga() { return prog_.fpga(); }
    sim::SimNand& nand(int socket) { return prog_.nand(socket); }

    // The state machine's address words of page `page` of `block` in every socket: two column
    // cycles of 0, then the row's three bytes, the same byte for each socket.
    void address(u32 block, u32 page, bool second = false)
    {
        const u32 row = block * pages_ + page;
        const u32 words[5] = {0, 0, (row & 0xFF) * 0x01010101u, ((row >> 8) & 0xFF) * 0x01010101u,
                              ((row >> 16) & 0xFF) * 0x01010101u};
        api_->SM_SetNandAddr(words, second);
    }
    // Program transfer of `page` to (block, page), its result.
    u8 program(u32 block, u32 page, std::vector<u8> bytes)
    {
        address(block, page);
        api_->CopyData2BRAM(bytes.data(), false, static_cast<u32>(bytes.size()));
        api_->SM_DataWriteBuff8(static_cast<u32>(bytes.size()), false);
        return api_->SM_ProgData_GetResult();
    }
    u8 compare(u32 block, u32 page, std::vector<u8> bytes)
    {
        address(block, page);
        api_->CopyData2BRAM(bytes.data(), false, static_cast<u32>(bytes.size()));
        EXPECT_EQ(api_->SM_DataCompareBuff8(static_cast<u32>(bytes.size()), false, true), 0u);
        return api_->SM_VerData_GetResult();
    }

private:
    void attach()
    {
        LM_Phapi::LMRegisterAPI(&prog_.host());
        api_ = NANDHardwareAPI::CreateObj();
    }

    debug::Capture quiet_;
    std::unique_ptr<sim::TestDevice> device_;
    sim::Programmer prog_;
    u32 pages_;
    NANDHardwareAPI* api_ = nullptr;
};

inline std::vector<u8> pattern(u32 bytes, u32 seed)
{
    std::vector<u8> p(bytes);
    for (u32 i = 0; i < bytes; ++i)
        p[i] = static_cast<u8>(i * 29 + seed);
    return p;
}

inline std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace smtest
