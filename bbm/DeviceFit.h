// What a scheme needs of the device it is constructed for, as one check that both its Initialize
// and the scheme list ask.
//
// A scheme class whose page layout, bus handling or fixed block layout fits only some devices
// declares
//
//     static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device);
//
// answering nothing when the device fits, else the error its Initialize raises and a short text
// of what it needs. Its Initialize raises that error with bbm::RefuseUnfit; the unit's
// registration (BB_SCHEME_UNIT) hands the same function to the registry's table, where the job
// runner's scheme list asks it about this build's device. A class without DeviceNeeds takes any
// device (derived classes inherit their base's, as they run its Initialize).
#pragma once

#include <optional>

#include "bbm/BadBlockMgr.h"
#include "core/LM_Phapi.h"
#include "platform/types.h"

namespace bbm {

// The geometry a scheme is constructed with.
struct DeviceShape {
    u32 blocks;          // device blocks
    u32 pages_per_block; // pages per block
    u32 main_bytes;      // main-area bytes per page
    u32 spare_bytes;     // spare-area bytes per page
    u32 width_bits;      // bus width, 8 or 16
    u32 blk_bad_max;     // maximum bad blocks per socket

    u32 page_bytes() const { return main_bytes + spare_bytes; }
    u32 main_words() const { return width_bits ? main_bytes * 8 / width_bits : 0; }
    u32 spare_words() const { return width_bits ? spare_bytes * 8 / width_bits : 0; }
};

// A device a scheme refuses: the error of its Initialize and what it needs instead.
struct DeviceRefusal {
    u32 code;          // the error code (553 for nearly all)
    u16 line;          // the source line named with it
    const char* text;  // the message, exactly as raised
    const char* needs; // what the scheme needs, for the scheme list
};

using DeviceFit = std::optional<DeviceRefusal>;
using DeviceCheck = DeviceFit (*)(const DeviceShape&);

// The shape of the device a scheme was constructed for.
inline DeviceShape ShapeOf(const BadBlockMgr& scheme)
{
    return {scheme.m_dev_blocks,         scheme.m_pages_per_blk,  scheme.m_mainarea_sz_bytes,
            scheme.m_spare_sz_bytes,     scheme.m_dev_width_bits, scheme.m_blk_bad_max};
}

// The shape of the device a scheme would be constructed for from `params`.
inline DeviceShape ShapeOf(const BadBlockMgr::BB_SCHEME_PARAMS& params)
{
    // Bytes as the scheme's constructor counts them.
    return {params.dev_blocks,
            params.pages_per_blk,
            (params.page_size * params.dev_width_bits) >> 3,
            (params.spare_words * params.dev_width_bits) >> 3,
            params.dev_width_bits,
            params.blk_bad_max};
}

// Raises the refusal, if there is one, in the scheme's source file `file`.
inline void RefuseUnfit(const BadBlockMgr& scheme, const DeviceFit& fit, const char* file)
{
    if (!fit)
        return;
    if (scheme.m_prog_api_p)
        scheme.m_prog_api_p->ExceptionThrow(fit->code, fit->line, file, fit->text);
    ExcErrorMsg(fit->code, fit->line, file, fit->text);
}

// The check of the schemes laid out for one page geometry of an 8-bit bus: the bus first, then
// `main_words` + `spare_words` words a page, each refused at its own line.
inline DeviceFit NeedsPage8Bit(const DeviceShape& device, u32 main_words, u32 spare_words, u16 width_line,
                               u16 page_line, const char* page_text, const char* needs)
{
    if (device.width_bits != 8)
        return DeviceRefusal{553, width_line, "Current only support 8 bit device.", needs};
    if (device.main_words() != main_words || device.spare_words() != spare_words)
        return DeviceRefusal{553, page_line, page_text, needs};
    return std::nullopt;
}

// The DeviceNeeds of scheme class S, or NULL when it has none.
template <class S>
constexpr DeviceCheck DeviceCheckOf()
{
    if constexpr (requires(const DeviceShape& d) { S::DeviceNeeds(d); })
        return &S::DeviceNeeds;
    else
        return nullptr;
}

} // namespace bbm
