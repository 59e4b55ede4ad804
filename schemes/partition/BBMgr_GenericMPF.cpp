/*
 * Sets up the partition scheme in one Initialize pass, which reads the slots, selects their blocks
 * for programming, checks their ends and then builds the maps and the descriptor.
 */
#include "schemes/partition/BBMgr_GenericMPF.h"

#include "bbm/SchemeUnit.h"
#include "platform/build_stamp.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace {
constexpr u16 kLineStartInvalid = 171;
constexpr u16 kLineLengthInvalid = 176;
constexpr const char* kUnitTime = "10:02:51";
} // namespace

BB_SCHEME_UNIT(BBMgr_GenericMPF, "Generic Multiple Partition", partition::kGenericMPF.file, 116)

BBMgr_GenericMPF::~BBMgr_GenericMPF() { dbgputs("BBMgr_GenericMPF: dtor\n"); }

void BBMgr_GenericMPF::Initialize()
{
    // Names BBMgr_Qualcomm directly, passing over SlotPartitionScheme in between, so the slot
    // steps are run one by one below.
    BBMgr_Qualcomm::Initialize();
    FlashProgAPI& host = *m_prog_api_p;
    host.EventLogPost(
        strprintf("Generic Multiple Partition was built on %s %s", build::stamp_date(), build::stamp_time(kUnitTime))
            .c_str());
    // Must come before the selection, which works on the slots read here.
    m_slots.ReadSlots(*this);
    SelectDataBlocks();
    m_slots.CheckEndsOnDevice(m_prog_api_p, m_dev_blocks);
    m_slots.AllocateMaps(host, m_dev_blocks);
    m_slots.BuildDescriptor(*this);
}

void BBMgr_GenericMPF::SelectDataBlocks()
{
    // The two line constants keep a bad Start and a bad Length distinguishable.
    m_slots.SelectDataBlocks(*m_prog_api_p, m_dev_blocks, kLineStartInvalid, kLineLengthInvalid);
}
