// Skip schemes that stand on BadBlockMgr itself instead of deriving from BBMgr_Skip. They map
// and count exactly as the plain skip scheme; what sets them apart is their own unit, whose
// file name a translation past the device end reports.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "schemes/skip/skip_unit.h"

namespace skip {

class StandaloneSkip : public BadBlockMgr {
public:
    // The skip walk from block 0 on.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // min(image blocks, device blocks - maximum bad blocks), 32-bit unsigned.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;

protected:
    // The unit, then the 14 arguments of the BadBlockMgr constructor.
    template <class... Args>
    explicit StandaloneSkip(const SkipUnit& unit, Args... args) : BadBlockMgr(args...), m_unit(unit)
    {
    }

    // The skip walk from block `first` on, for all four sockets; a socket whose block lands at
    // or past the device end, active or not, is error 40 in the unit's name.
    void Walk(u32 logical, u32 physical[4], u32 first);

private:
    SkipUnit m_unit;
};

// A standalone skip that carries the three-argument translation as a virtual operation of its
// own, in the place BBMgr_Skip has it, and answers the two-argument form through it.
class SkipFromFirst : public StandaloneSkip {
public:
    // The three-argument form from block 0, asked through the table.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // The skip walk from block `first` on; error 40 in the unit's name.
    virtual void BlockNumTranslate(u32 logical, u32 physical[4], u32 first);

protected:
    using StandaloneSkip::StandaloneSkip;
};

} // namespace skip
