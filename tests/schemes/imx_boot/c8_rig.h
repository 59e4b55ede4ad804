// A bench for scheme 372: the iMX rig with the fourth key of every partition slot, "QMP
// Partition N Attribute", which the scheme requires.
#pragma once

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C.h"
#include "schemes/imx_boot/imx_rig.h"

namespace imxtest {

using C8 = BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C;

struct C8Rig : Rig<C8> {
    explicit C8Rig(const std::vector<Slot>& slots, std::vector<u8> image = blank_image(),
                   const testsupport::Geometry& g = {}, sim::Settings programmer = {})
        : Rig<C8>(slots, std::move(image), g, std::move(programmer))
    {
        slottest::set_attributes(bench.settings(), {}, 16);
    }
    // With "iMX DBBT Create?" 1 and the debug level, initialised.
    void created(u32 level = 1)
    {
        bench.settings().set_number("iMX DBBT Create?", 1);
        bench.settings().set_number("Debug Messages in Eventlog", level);
        scheme->Initialize();
    }
};

} // namespace imxtest
