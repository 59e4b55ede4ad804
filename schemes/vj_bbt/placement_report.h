// The event-log line and failure report of a socket whose image placement the check of
// bbm/placement_check.h found at fault, as the table schemes of this folder give them.
#pragma once

#include "FlashProgAPI.h"
#include "platform/types.h"
#include "bbm/placement_check.h"

namespace vjbbt {

// Posts the line of `fault` for socket s (host socket number `host_socket`) and reports the socket
// failed (operation 6, address 0, data 1): an image block that shares its device block with one
// of the socket's table blocks (`on_table`: the fault's later block is a table block) gets
// bbm::FailImageOnTableBlock's line, another shared block, a bad block or none a line of its own.
// Answers the host's answer to the report.
int FailPlacement(FlashProgAPI& host, int s, const bbm::PlacementFault& fault, bool on_table, u32 host_socket);

} // namespace vjbbt
