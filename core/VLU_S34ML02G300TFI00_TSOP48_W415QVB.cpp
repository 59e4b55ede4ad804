// Device unit: the definition records of a 2-Gbit NAND in a 48-pin TSOP package
// (2048 blocks of 64 pages, 2048 + 128 bytes per page, 8-bit bus, one die).
#include <array>

#include "core/DeviceDefinition.h"

namespace device_unit {

constexpr u32 kBlocks = 2048;
constexpr u32 kPages = 64;
constexpr u32 kPageBytes = 2048 + 128;
constexpr u32 kSectorBytes = kPages * kPageBytes; // 139264

DEVPARMS _parms = {
    1,          // first word
    54,         // adapter
    100, 0,
    0x0001,     // manufacturer_id
    0x00DA,     // device_id
    8,          // data_width
    0,
    0x11022000, // image_size
    2049,       // sector_count
    48,         // pin_count
    330,        // voltage_vcc
    0,          // voltage_vpp
    315,        // voltage_vih
    0,          // voltage_ref
    0,
    100000,     // erase_poll_count
    1000,       // prog_poll_count
    3,
    0x8000,     // reserved1: mark column 0 from this word, compare mask 0xFF00
    0x1,        // reserved2: large-page reads
    0,          // reserved3
    0x2050,     // reserved4: mark pages 0, 1 and 63; one die
    0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,
};

namespace {
constexpr std::array<DEVPINS, 48> make_pins()
{
    std::array<DEVPINS, 48> p{};
    for (auto& e : p)
        e = DEVPINS{31, 0};
    auto set = [&p](int pin, u32 signal, u32 kind) { p[static_cast<std::size_t>(pin - 1)] = DEVPINS{signal, kind}; };
    set(7, 15, 1);
    set(8, 0xA7, 4);
    set(9, 0x100A0, 1);
    set(12, 1, 10);
    set(37, 1, 10);
    set(13, 3, 11);
    set(36, 3, 11);
    set(16, 0xA4, 1);
    set(17, 0xA5, 1);
    set(18, 0xA6, 4);
    set(19, 12, 1);
    set(29, 32, 4);
    set(30, 33, 4);
    set(31, 34, 4);
    set(32, 35, 4);
    set(41, 36, 4);
    set(42, 37, 4);
    set(43, 38, 4);
    set(44, 39, 4);
    return p;
}

constexpr std::array<DEVSECTORS, kBlocks + 1> make_sectors()
{
    std::array<DEVSECTORS, kBlocks + 1> s{};
    for (u32 i = 0; i < s.size(); ++i)
        s[i] = DEVSECTORS{i * kSectorBytes, i * kSectorBytes + kSectorBytes - 1};
    return s;
}
} // namespace

std::array<DEVPINS, 48> _pins = make_pins();
std::array<DEVSECTORS, kBlocks + 1> _sects = make_sectors();

VuvArazParamsPins alg_params = {
    {
        kBlocks, // blocks
        kBlocks, // image_blocks
        kPages,  // pages
        40,      // max_bad_blocks
        2048,    // main_size
        128,     // spare_size
        5,       // ale_style
        10000,   // read_timeout
        10000,   // busy_timeout
    },
    0xA6,    // pin_we
    0xA7,    // pin_re
    0xA5,    // pin_ale
    0xA4,    // pin_cle
    8,       // pin_ce
    0xA9,    // pin_se
    nullptr, // bb_scheme_key
    0,       // blk_offset
    0,
    0,       // wait_states
    0,
    0,
};

} // namespace device_unit

DeviceDefinition build_device()
{
    using namespace device_unit;
    return DeviceDefinition{&_parms, _pins.data(), _sects.data(), &alg_params, nullptr, nullptr};
}

#include "core/AlgoFactory.h"
#include "core/VuvAraz.h"
#include "core/lm_main.h"

namespace {
AlgoFactory g_factory = nullptr;
} // namespace

AlgoFactory SetAlgoFactory(AlgoFactory f)
{
    AlgoFactory previous = g_factory;
    g_factory = f;
    return previous;
}

KXAlgorithm* AlgoCreate()
{
    if (g_factory)
        return g_factory();
    using namespace device_unit;
    VuvAraz* alg = VuvAraz::CreateObj(&_parms, _pins.data(), _sects.data(), &alg_params, 0, 0, 0, 0, 0, false);
    return alg; // the root part, or NULL
}
