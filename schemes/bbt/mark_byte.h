// Where the algorithm looks for a block's bad-block mark in a page, with the job's settings, and
// so where a page the scheme composes itself must hold 0xFF when it lands on one of the pages
// the marks stand on.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "platform/types.h"

namespace bbt {

// The spare byte of the mark on an 8-bit device: the scheme's own mark offset where it sets one,
// else the setting "BB: mark position" where it lies in the spare area, else the device's own
// column, byte 0 of the spare area.
u32 MarkSpareByte(BadBlockMgr& scheme);

// Whether page `page` of a block of `pages` pages is one a manufacturer's mark stands on: the
// first two pages and the last.
constexpr bool MarkPage(u32 page, u32 pages) { return page < 2 || page + 1 == pages; }

} // namespace bbt
