// VuvAraz: the pages of a block that carry the bad-block mark, and the evaluation of a special
// bad-block-mark descriptor against the words the devices of all sockets put out.
#include "core/VuvAraz.h"
#include "platform/debug.h"

using namespace vuvaraz;

int VuvAraz::GetBBMarkPages(int)
{
    const u32 r4 = m_DevParms_p->reserved4;
    int n = 0;
    for (u32 bit : {devopt::R4_MARK_PAGE0, devopt::R4_MARK_PAGE1, devopt::R4_MARK_LAST_BUT_ONE, devopt::R4_MARK_LAST_PAGE})
        if (r4 & bit)
            ++n;
    return n == 0 ? 2 : n;
}

int VuvAraz::GetRealBBMarkPage(int, int n)
{
    const u32 r4 = m_DevParms_p->reserved4;
    const int pages = static_cast<int>(m_PagesPerBlk);
    const struct {
        u32 bit;
        int page;
    } marks[4] = {{devopt::R4_MARK_PAGE0, 0},
                  {devopt::R4_MARK_PAGE1, 1},
                  {devopt::R4_MARK_LAST_BUT_ONE, pages - 2},
                  {devopt::R4_MARK_LAST_PAGE, pages - 1}};
    if (n > 3) {
        dbgputs("GetRealBBMarkPage non right condition met!\n");
        return n;
    }
    int k = 0;
    for (const auto& m : marks) {
        if (!(r4 & m.bit))
            continue;
        if (k == n)
            return m.page;
        ++k;
    }
    return n; // none of the bits set: pages 0 and 1
}

u16 VuvAraz::SpecialBBmarkCompare(const u16* descriptor, u32 limit)
{
    NANDHardwareAPI& bus = *m_NandApi_p;
    const u16 kept = m_CompareMaskPort.read();
    const bool match = m_BBFlagType != 0;
    if (match)
        m_ComparePort.write(static_cast<u16>(m_SpecialBBFlag));
    // In match mode a set bit means: the socket's word equals the flag value.
    auto read = [&] {
        const u16 m = bus.CompareRead();
        return match ? static_cast<u16>(~m & 0xF) : m;
    };
    auto compare = [&](u16 code) {
        m_CompareMaskPort.write(CompareMaskOf(code));
        return read();
    };
    auto activeSockets = [&] {
        u16 mask = 0;
        for (int i = 0; i < 4; ++i)
            if (m_FlashProgApi_p->SocketStateGet(static_cast<u16>(socket_number(i))) == SKT_STATE_ACTIVE)
                mask = static_cast<u16>(mask | (1u << i));
        return mask;
    };

    const std::optional<u16> result = WalkMarkDescriptor(
        descriptor, limit, [&](std::size_t, u16 code) { return compare(code); }, [&](std::size_t) { read(); },
        [&](u16 r) { return match ? static_cast<u16>(r & activeSockets()) : r; });
    m_CompareMaskPort.write(kept);
    if (!result)
        return 0;
    m_ComparePort.write(0xFFFF);
    return *result;
}
