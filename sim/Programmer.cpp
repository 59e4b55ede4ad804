/*
 * Assembles the simulated programmer: controller, FPGA, host and one chip model per die of each
 * fitted socket. The constructor builds the parts, fits the devices, maps the register ranges on
 * the bus, resets state kept outside the object, and only then attaches the bus and the register
 * handler. That attachment is global, so hardware accesses reach the programmer built last.
 */
#include "sim/Programmer.h"

#include <algorithm>

#include "core/LM_Phapi.h"
#include "ecc/Hamming512.h"
#include "core/NANDHardwareAPI.h"
#include "core/VuvAraz.h"
#include "platform/cpu.h"
#include "sim/AddressMap.h"

namespace sim {
namespace {
Programmer* g_current = nullptr;
// The register handler is a plain function without an object, so it finds the controller here.
SimController* g_controller = nullptr;

u32 spr(u32 n) { return n == 638 && g_controller ? g_controller->immr() : 0; }

// The OTP pages that lie on a die whose first block is `first`, with the device's entry sequence.
OtpArea otp_area(const NAND_OTP_Info& otp, u32 first, const NandGeometry& g)
{
    OtpArea area;
    // Capped at the array's size, so that a larger length field cannot read past the commands.
    const std::size_t n = std::min<std::size_t>(otp.otp_cmd_len, sizeof otp.otp_cmds);
    area.entry.assign(otp.otp_cmds, otp.otp_cmds + n);
    for (u32 i = 0; i < otp.otp_count && otp.otp_sectors_p; ++i) {
        const NAND_OTP_Sector& s = otp.otp_sectors_p[i];
        // The first test keeps the subtraction from wrapping. With first 1024 and 64 pages per
        // block, block 1026 page 3 becomes row 2 x 64 + 3 = 131.
        if (s.otp_block >= first && s.otp_block - first < g.blocks && s.otp_page < g.pages)
            area.rows.push_back((s.otp_block - first) * g.pages + s.otp_page);
    }
    return area;
}

u32 die_count(const DeviceDefinition& d)
{
    // The field holds the count less one, so 1 means two dies; without a die table it is ignored.
    return d.dies ? ((d.parms->reserved4 & devopt::R4_DIES_MASK) >> devopt::R4_DIES_SHIFT) + 1 : 1;
}
} // namespace

std::vector<u32> bad_block_mark_pages(const DeviceDefinition& device)
{
    const u32 r4 = device.parms->reserved4;
    const u32 pages = device.alg->pages;
    std::vector<u32> marks;
    if (r4 & devopt::R4_MARK_PAGE0)
        marks.push_back(0);
    if (r4 & devopt::R4_MARK_PAGE1)
        marks.push_back(1);
    if (r4 & devopt::R4_MARK_LAST_BUT_ONE)
        marks.push_back(pages - 2);
    if (r4 & devopt::R4_MARK_LAST_PAGE)
        marks.push_back(pages - 1);
    // With no mark flag set, the first two pages carry the mark.
    if (marks.empty())
        marks = {0, 1};
    return marks;
}

Programmer::Programmer(Settings settings) : Programmer(std::move(settings), build_device()) {}

Programmer::Programmer(Settings settings, const DeviceDefinition& device, const HardwareSetup& setup)
    : timing_(setup.timing)
{
    FpgaConfig fc;
    fc.populated = settings.number_or("sim.populated", 0xF);
    fc.version = settings.number_or("sim.fpga_version", fc.version);
    fc.revision = settings.number_or("sim.fpga_revision", fc.revision);
    fc.cle_pin = device.alg->pin_cle;
    fc.ale_pin = device.alg->pin_ale;
    controller_ = std::make_unique<SimController>(static_cast<int>(settings.number_or("sim.board_type", 1)),
                                                  settings.number_or("sim.wait_states", 3));
    fpga_ = std::make_unique<SimFpga>(fc);
    // Moves the settings away, so every lookup above has to come before it.
    host_ = std::make_unique<SimHost>(std::move(settings));
    fpga_->attach_host(host_.get());
    fpga_->stratoflux().attach_stream(host_->stream());
    fit_devices(device, setup);
    bus_.map(addr::IMMR, addr::IMMR_SIZE, controller_.get(), "controller");
    bus_.map(addr::FPGA_BASE, addr::FPGA_SIZE, fpga_.get(), "FPGA");
    bus_.map(addr::SX_BASE, addr::SX_SIZE, &fpga_->stratoflux(), "Stratoflux");

    // This state outlives a programmer; without the resets a new one would start with what the
    // last one left.
    LM_Phapi::Reset();
    NANDHardwareAPI::ResetSelfTestPattern();
    VuvAraz::ResetUnitState();
    ecc::reset_ecc_gen();
    g_current = this;
    g_controller = controller_.get();
    hw::attach(&bus_);
    cpu::set_spr_handler(spr);
}

void Programmer::fit_devices(const DeviceDefinition& device, const HardwareSetup& setup)
{
    const std::vector<u32> mark_pages = bad_block_mark_pages(device);
    const u16 ready = ready_bit(device.parms->reserved2);
    for (int s = 0; s < 4; ++s) {
        const SocketSetup& socket = setup.sockets[static_cast<std::size_t>(s)];
        // Nothing is attached for an absent socket, and its list in nands_ stays empty.
        if (socket.faults.absent)
            continue;
        std::vector<FpgaDie> wiring;
        for (u32 d = 0; d < die_count(device); ++d) {
            const NandGeometry g = nand_geometry(device, d);
            const u16 device_id = static_cast<u16>(device.dies ? device.dies[d].die_device_id : device.parms->device_id);
            auto nand = std::make_unique<SimNand>(g, std::vector<u16>{device.parms->manufacturer_id, device_id}, ready,
                                                  timing_, socket.faults);
            const u32 first = device.dies ? device.dies[d].die_first_blk : 0;
            // Bad blocks are numbered across the whole device: with 2048 blocks per die, block
            // 2050 is marked as block 2 of the die that starts at 2048.
            for (u32 b : socket.factory_bad_blocks)
                if (b >= first && b - first < g.blocks)
                    nand->mark_bad(b - first, mark_pages);
            if (device.otp)
                nand->set_otp(otp_area(*device.otp, first, g));
            // The wiring borrows the chip while nands_ owns it; moving the unique_ptr below leaves
            // the chip's address unchanged.
            wiring.push_back(FpgaDie{nand.get(), device.dies ? device.dies[d].die_ce_pin : device.alg->pin_ce});
            nands_[static_cast<std::size_t>(s)].push_back(std::move(nand));
        }
        fpga_->attach_socket(s, std::move(wiring));
    }
}

Programmer::~Programmer()
{
    // If a newer programmer has attached itself since, its bus and handler must stay in place.
    if (g_current == this) {
        hw::attach(nullptr);
        cpu::set_spr_handler(nullptr);
        g_controller = nullptr;
        g_current = nullptr;
    }
    LM_Phapi::Reset();
}

u64 Programmer::device_time_ns(int socket) const
{
    // Bus cycles and engine cycles are each scaled by their own cycle time; the busy time of every
    // die in the socket is added on top.
    u64 ns = fpga_->cycles(socket) * timing_.cycle_ns + fpga_->engine_cycles(socket) * timing_.engine_cycle_ns;
    for (const auto& die : nands_[static_cast<std::size_t>(socket)])
        ns += die->usage().busy_ns;
    return ns;
}

} // namespace sim
