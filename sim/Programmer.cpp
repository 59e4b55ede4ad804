#include "sim/Programmer.h"

#include "core/LM_Phapi.h"
#include "platform/cpu.h"
#include "sim/AddressMap.h"

namespace sim {
namespace {
Programmer* g_current = nullptr;
SimController* g_controller = nullptr;

u32 spr(u32 n) { return n == 638 && g_controller ? g_controller->immr() : 0; }
} // namespace

Programmer::Programmer(Settings settings)
{
    FpgaConfig fc;
    fc.populated = settings.number_or("sim.populated", 0xF);
    fc.version = settings.number_or("sim.fpga_version", fc.version);
    fc.revision = settings.number_or("sim.fpga_revision", fc.revision);
    controller_ = std::make_unique<SimController>(static_cast<int>(settings.number_or("sim.board_type", 1)),
                                                  settings.number_or("sim.wait_states", 3));
    fpga_ = std::make_unique<SimFpga>(fc);
    host_ = std::make_unique<SimHost>(std::move(settings));
    bus_.map(addr::IMMR, addr::IMMR_SIZE, controller_.get(), "controller");
    bus_.map(addr::FPGA_BASE, addr::FPGA_SIZE, fpga_.get(), "FPGA");

    LM_Phapi::Reset();
    g_current = this;
    g_controller = controller_.get();
    hw::attach(&bus_);
    cpu::set_spr_handler(spr);
}

Programmer::~Programmer()
{
    if (g_current == this) {
        hw::attach(nullptr);
        cpu::set_spr_handler(nullptr);
        g_controller = nullptr;
        g_current = nullptr;
    }
    LM_Phapi::Reset();
}

} // namespace sim
