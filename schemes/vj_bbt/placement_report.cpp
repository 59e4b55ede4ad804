#include "schemes/vj_bbt/placement_report.h"

#include <string>

#include "bbm/two_bit_table.h"
#include "platform/strfmt.h"

namespace vjbbt {

int FailPlacement(FlashProgAPI& host, int s, const bbt::PlacementFault& fault, bool on_table, u32 host_socket)
{
    if (fault.kind == bbt::PlacementFault::Shared && on_table)
        return bbm::FailImageOnTableBlock(host, s, fault.other, fault.block, host_socket);
    const int dut = static_cast<int>(host_socket), logical = static_cast<int>(fault.logical);
    const int block = static_cast<int>(fault.block);
    std::string line;
    switch (fault.kind) {
    case bbt::PlacementFault::Shared:
        line = strprintf("Image block %d lands on block %d, which image block %d takes, on SKT %d \n", logical, block,
                         static_cast<int>(fault.other), dut);
        break;
    case bbt::PlacementFault::OnBad:
        line = strprintf("Image block %d lands on bad block %d on SKT %d \n", logical, block, dut);
        break;
    case bbt::PlacementFault::Outside:
        line = strprintf("Image block %d has no device block on SKT %d \n", logical, dut);
        break;
    }
    host.EventLogPost(line.c_str());
    return host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

} // namespace vjbbt
