// Skip schemes that keep logical block 0 on device block 0 in every socket, bad or not; every
// other logical block is placed by the skip walk, which still counts a bad block 0.
#pragma once

#include "schemes/skip/BBMgr_Skip.h"
#include "schemes/skip/skip_unit.h"

namespace skip {

class Block0Skip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;
    // Logical block 0: device block 0, with no list lookup and no range check. Otherwise the
    // skip walk from block `first` on.
    void BlockNumTranslate(u32 logical, u32 physical[4], u32 first) override;

protected:
    // The unit, then the 14 arguments of the BadBlockMgr constructor.
    template <class... Args>
    explicit Block0Skip(const SkipUnit& unit, Args... args) : BBMgr_Skip(args...), m_unit(unit)
    {
    }

private:
    SkipUnit m_unit;
};

} // namespace skip
