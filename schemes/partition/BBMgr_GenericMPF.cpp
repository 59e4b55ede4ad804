#include "schemes/partition/BBMgr_GenericMPF.h"

#include "bbm/SchemeUnit.h"
#include "platform/build_stamp.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace {
constexpr int kProgramList = 1;
constexpr u16 kLineStartInvalid = 171;
constexpr u16 kLineLengthInvalid = 176;
constexpr const char* kUnitTime = "10:02:51";
} // namespace

BB_SCHEME_UNIT(BBMgr_GenericMPF, "Generic Multiple Partition", partition::kGenericMPF.file, 116)

BBMgr_GenericMPF::~BBMgr_GenericMPF() { dbgputs("BBMgr_GenericMPF: dtor\n"); }

void BBMgr_GenericMPF::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    FlashProgAPI& host = *m_prog_api_p;
    host.EventLogPost(
        strprintf("Generic Multiple Partition was built on %s %s", build::stamp_date(), build::stamp_time(kUnitTime))
            .c_str());
    m_slots.ReadSlots(*this);
    SelectDataBlocks();
    m_slots.AllocateMaps(host, m_dev_blocks);
    m_slots.BuildDescriptor(*this);
}

void BBMgr_GenericMPF::SelectDataBlocks()
{
    FlashProgAPI& host = *m_prog_api_p;
    const u32 d = m_dev_blocks;
    const char* file = m_slots.variant().file;
    for (u32 b = 0; b < d; ++b)
        host.SectorSelectSet(kProgramList, b, false);
    for (u32 k = 0; k < m_slots.variant().slots; ++k) {
        if (!IsPartitionUsed(k))
            continue;
        const u32 start = m_slots.m_PartStart[k];
        const u32 data_end = m_slots.DataEnd(k); // 32-bit, as the checks read it
        if (static_cast<s32>(start) < 0 || start > d)
            host.ExceptionThrow(553, kLineStartInvalid, file, "Partition Start Address is invalid value.");
        if (static_cast<s32>(data_end) < 0 || data_end > d)
            host.ExceptionThrow(553, kLineLengthInvalid, file, "Partition Length is invalid value.");
        for (u32 b = start; b < data_end; ++b)
            host.SectorSelectSet(kProgramList, b, true);
    }
    host.SectorSelectCommit();
}
