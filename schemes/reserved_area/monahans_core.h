// The Monahans reserved-area scheme, shared by the units that differ only in the code of the
// table page's spare area (and, for some, one more setting or socket check): the settings
// "MON: ..." and "Spare area", the reserve of the device's last R blocks, replacements from the
// top of the reserve downwards, and the table page in the last page of logical block 0.
#pragma once

#include "schemes/reserved_area/relocation_core.h"

namespace reserved_area {

class MonahansCore : public RelocationCore {
public:
    // The base's Initialize, then the settings, checks, program-list deselection and buffers.
    void Initialize() override;

protected:
    // The unit's source file, the reserve's size at construction, then the 14 arguments of the
    // BadBlockMgr constructor.
    template <class... Args>
    MonahansCore(const char* file, u32 rba_blocks, Args... args) : RelocationCore(file, rba_blocks, args...)
    {
    }

    // A unit's setting read before all others (right after the base's Initialize).
    virtual void ReadLeadingSettings() {}
    // A unit's setting read right after "Spare area".
    virtual void ReadCodeSettings() {}

    // A 6-byte code of every sector, pairs exchanged on a 16-bit bus; by default the Monahans
    // code (ECC_Monahans_6BYTE).
    void PlaceMonahansCodes(std::span<u8> page, const SectorCode& code);
    void PlaceMonahansCodes(std::span<u8> page);
};

} // namespace reserved_area
