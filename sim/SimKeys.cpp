#include "sim/SimKeys.h"

namespace sim {
namespace {

constexpr u32 kAny = 0xFFFFFFFFu;

constexpr SimKey kKeys[] = {
    {"sim.populated", false, 0xF},        // socket-index mask
    {"sim.fail_policy", false, 1},        // 0 go on, 1 stop
    {"sim.work_space", false, kAny},
    {"sim.host_option_8", false, kAny},
    {"sim.abort_after", false, kAny},
    {"sim.alloc_fail_at", false, kAny},
    {"sim.pin_se_valid", false, 1},
    {"sim.job_type", false, kAny},
    {"sim.operation", false, kAny},
    {"sim.image_size_text", true, 0},
    {"sim.board_type", false, 2},         // 0, 1 or 2
    {"sim.wait_states", false, 0xF},      // a 4-bit field of the chip-select option register
    {"sim.fpga_version", false, 0xFFFF},  // version register bits 0..15
    {"sim.fpga_revision", false, 0xFF},   // version register bits 24..31
};

} // namespace

const SimKey* find_sim_key(std::string_view key)
{
    for (const SimKey& k : kKeys)
        if (k.key == key)
            return &k;
    return nullptr;
}

} // namespace sim
