/*
 * Settles the mark's column by precedence; a scheme offset of 0 counts as unset, and only its low
 * byte is kept.
 */
#include "schemes/bbt/mark_byte.h"

namespace bbt {

u32 MarkSpareByte(BadBlockMgr& scheme)
{
    const u32 own = scheme.GetBadBlockMarkOffset();
    if (own != 0)
        return own & 0xFF;
    u32 position = 0;
    if (scheme.m_prog_api_p->SFValueGet("BB: mark position", &position) && position < scheme.m_spare_words)
        return position;
    return 0;
}

} // namespace bbt
