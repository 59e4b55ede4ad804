// The simulated programmer as a whole: the host, the controller and the FPGA on one bus. While
// it lives, the module's register accesses and special-register reads go to it. Creating one
// is like loading the module on a freshly started programmer.
#pragma once

#include <memory>

#include "sim/SimBus.h"
#include "sim/SimController.h"
#include "sim/SimFpga.h"
#include "sim/SimHost.h"

namespace sim {

class Programmer {
public:
    // Programmer settings (besides those of SimHost):
    //   sim.board_type   1 (FPGA on chip select 3, default), 2 (chip select 0), 0 (neither)
    //   sim.wait_states  FPGA chip-select wait states found at start (default 3)
    //   sim.fpga_version, sim.fpga_revision  the FPGA's version register
    explicit Programmer(Settings settings = {});
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    SimHost& host() { return *host_; }
    SimBus& bus() { return bus_; }
    SimController& controller() { return *controller_; }
    SimFpga& fpga() { return *fpga_; }

private:
    std::unique_ptr<SimHost> host_;
    SimBus bus_;
    std::unique_ptr<SimController> controller_;
    std::unique_ptr<SimFpga> fpga_;
};

} // namespace sim
