// VuvAraz: the program path's guard. Whatever a scheme's map says, a device never receives image
// data on a block its socket's bad-block list holds, never a second program of a page between two
// erases of its block, and data a socket has no device block for is never lost without a word.
// A socket that would fails there, before the page is written, and the other sockets go on. The
// power-up's walk of the program phase holds the same rules first, before anything is erased.
#include <string>

#include "core/VuvAraz.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

VuvAraz::SocketPageVerdict VuvAraz::JudgeSocketPage(u32 s, u32 block, bool outside, u32 last, bool holds,
                                                    bool program, bool inParts, const ProgrammedPages& written, u32 p)
{
    if (outside) {
        if (!holds)
            return {SocketPageVerdict::Leave, {}};
        return {SocketPageVerdict::Fail, block < 0xFFFFFFFF
                                             ? strprintf("its device block %u lies past the device", block)
                                             : std::string("it has no device block for it")};
    }
    // Data past its partition's End lies where no reader of the partition finds it: on the next
    // partition's blocks, or behind every partition. A blank page there is not written.
    if (block > last) {
        if (!holds)
            return {SocketPageVerdict::Leave, {}};
        return {SocketPageVerdict::Fail,
                strprintf("its device block %u lies past its partition's End, block %u", block, last)};
    }
    if (IsBlockBad(s, block)) {
        // A blank page is not written to a bad block, nor verified there: the block keeps its
        // mark and whatever else it holds.
        if (!holds)
            return {SocketPageVerdict::Leave, {}};
        return {SocketPageVerdict::Fail, strprintf("device block %u is bad", block)};
    }
    if (program && holds && !inParts && written.Programmed(static_cast<int>(s), block, p))
        return {SocketPageVerdict::Fail, strprintf("device block %u page %u is already programmed", block, p)};
    return {program && holds ? SocketPageVerdict::Write : SocketPageVerdict::Pass, {}};
}

void VuvAraz::PostPageFault(u32 b, u32 p, bool program, int s, const std::string& why)
{
    m_FlashProgApi_p->EventLogPost(strprintf("Image block %u page %u not %s in socket %d: %s\n", b, p,
                                             program ? "programmed" : "verified", socket_number(s), why.c_str())
                                       .c_str());
}

int VuvAraz::GuardPage(u32 b, u32 p, PageData& page, bool program)
{
    const u8 sockets = static_cast<u8>(page.keep & ActiveMask() & 0x0F);
    const bool gang = page.mode == BadBlockMgr::DATA_MODE_GANG;
    const u64 bytes = u64{page.words} * (m_DataWidth / 8u);
    const bool inParts = program && m_bb_mgr_p->PageProgrammedInParts(b, p);
    const u32 last = m_bb_mgr_p->LastDeviceBlockOf(b);
    bool gangData = false;
    if (gang)
        gangData = HoldsData(page.data[0], bytes);

    u8 failed = 0, left = 0, written = 0;
    for (int s = 0; s < 4; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        const u8* data = gang ? page.data[0] : page.data[s];
        if (!(sockets & bit) || !data)
            continue;
        const bool holds = gang ? gangData : HoldsData(data, bytes);
        const SocketPageVerdict v = JudgeSocketPage(static_cast<u32>(s), m_TranslatedBlocks[s],
                                                    (m_OutsideDuts & bit) != 0, last, holds, program, inParts,
                                                    m_ProgrammedPages, p);
        switch (v.kind) {
        case SocketPageVerdict::Pass: continue;
        case SocketPageVerdict::Write: written |= bit; continue;
        case SocketPageVerdict::Leave: left |= bit; continue;
        case SocketPageVerdict::Fail: break;
        }
        failed |= bit;
        PostPageFault(b, p, program, s, v.why);
    }
    for (int s = 0; s < 4; ++s)
        if (written & (1u << s))
            m_ProgrammedPages.Set(s, m_TranslatedBlocks[s], p);
    if (left != 0 || failed == sockets)
        page.keep = static_cast<u8>(sockets & ~failed & ~left);
    if (failed != 0 && !MisCompare(program ? OP_PROGRAM : OP_VERIFY, failed, DeviceAddrCompute(b, p), 0))
        return program ? static_cast<int>(RES_PROGRAM_FAIL) : static_cast<int>(RES_VERIFY_FAIL);
    return 0;
}
