// The simulated programmer as a whole: the host, the controller and the FPGA on one bus, and a
// NAND device in each socket. While it lives, the module's register accesses and special-
// register reads go to it. Creating one is like loading the module on a freshly started
// programmer with fresh devices in its sockets.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/DeviceDefinition.h"
#include "sim/SimBus.h"
#include "sim/SimController.h"
#include "sim/SimFpga.h"
#include "sim/SimHost.h"
#include "sim/SimNand.h"

namespace sim {

// The device in one socket.
struct SocketSetup {
    // Blocks that leave the factory bad: the spare area of their mark pages reads 0x00. Blocks
    // are numbered over the whole device; faults use the numbers of the die they hit.
    std::vector<u32> factory_bad_blocks;
    Faults faults;
};

struct HardwareSetup {
    NandTiming timing;
    std::array<SocketSetup, 4> sockets; // by socket index
};

class Programmer {
public:
    // Programmer settings (besides those of SimHost):
    //   sim.board_type   1 (FPGA on chip select 3, default), 2 (chip select 0), 0 (neither)
    //   sim.wait_states  FPGA chip-select wait states found at start (default 3)
    //   sim.fpga_version, sim.fpga_revision  the FPGA's version register (default 12, 0: a
    //                    standard FPGA)
    // The devices are those of the build's device definition.
    explicit Programmer(Settings settings = {});
    // Devices made from `device` (copied: the definition need not outlive the programmer).
    Programmer(Settings settings, const DeviceDefinition& device, const HardwareSetup& setup = {});
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    SimHost& host() { return *host_; }
    SimBus& bus() { return bus_; }
    SimController& controller() { return *controller_; }
    SimFpga& fpga() { return *fpga_; }

    // The device in socket index `socket`; a die of a multi-die device by its index.
    bool has_device(int socket) const { return !nands_[static_cast<std::size_t>(socket)].empty(); }
    u32 dies(int socket) const { return static_cast<u32>(nands_[static_cast<std::size_t>(socket)].size()); }
    SimNand& nand(int socket, u32 die = 0) { return *nands_.at(static_cast<std::size_t>(socket)).at(die); }
    // Time the socket's device would have taken so far: its bus cycles (software and state
    // machine, each at its own speed) and busy times.
    u64 device_time_ns(int socket) const;
    const NandTiming& timing() const { return timing_; }

private:
    void fit_devices(const DeviceDefinition& device, const HardwareSetup& setup);

    std::unique_ptr<SimHost> host_;
    SimBus bus_;
    std::unique_ptr<SimController> controller_;
    std::unique_ptr<SimFpga> fpga_;
    std::array<std::vector<std::unique_ptr<SimNand>>, 4> nands_;
    NandTiming timing_;
};

// Pages of a block that carry the factory bad-block mark, as the device definition records them.
std::vector<u32> bad_block_mark_pages(const DeviceDefinition& device);

} // namespace sim
