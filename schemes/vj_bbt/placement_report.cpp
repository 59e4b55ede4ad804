/*
 * Logs a placement fault and fails its socket, leaving a clash with a table block to the shared
 * helper.
 */
#include "schemes/vj_bbt/placement_report.h"

#include "bbm/two_bit_table.h"

namespace vjbbt {

int FailPlacement(FlashProgAPI& host, int s, const bbm::PlacementFault& fault, bool on_table, u32 host_socket)
{
    if (fault.kind == bbm::PlacementFault::Shared && on_table)
        return bbm::FailImageOnTableBlock(host, s, fault.other, fault.block, host_socket);
    host.EventLogPost(bbm::PlacementLine(fault, static_cast<int>(host_socket)).c_str());
    // The mask takes s, not host_socket: s = 2 gives 0x04.
    return host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

} // namespace vjbbt
