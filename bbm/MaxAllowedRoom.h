// A scheme that writes each socket's bad-block list into a page of its own has room there for
// a fixed number of entries. A "BB: max allowed" above that room would have the list written
// past the page, so Initialize refuses it: the event log first names the setting, its value and
// the room, then the scheme's own refusal follows, in its own words.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "core/LM_Phapi.h"
#include "platform/strfmt.h"
#include "platform/types.h"

namespace bbm {

// The most entries of `entry_bytes` each that fit between byte `first` and byte `limit`.
constexpr u64 EntryRoom(u64 first, u64 limit, u64 entry_bytes)
{
    return limit > first && entry_bytes != 0 ? (limit - first) / entry_bytes : 0;
}

// The event-log line that names the setting beside the scheme's refusal.
inline std::string MaxAllowedRoomLine(u32 max_allowed, u64 room)
{
    return strprintf("\"BB: max allowed\" = %u: the page holds a list of %llu bad blocks at most.", max_allowed,
                     static_cast<unsigned long long>(room));
}

// Refuses the scheme's "BB: max allowed" where its list would outgrow `room` entries: the line
// above, then error 553 with `text` at `line` of `file`.
inline void RequireMaxAllowedRoom(const BadBlockMgr& scheme, u64 room, u16 line, const char* file, const char* text)
{
    if (scheme.m_blk_bad_max <= room)
        return;
    if (scheme.m_prog_api_p) {
        scheme.m_prog_api_p->EventLogPost(MaxAllowedRoomLine(scheme.m_blk_bad_max, room).c_str());
        scheme.m_prog_api_p->ExceptionThrow(553, line, file, text);
    }
    ExcErrorMsg(553, line, file, text);
}

} // namespace bbm
