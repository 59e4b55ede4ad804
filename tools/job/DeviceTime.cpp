#include "tools/job/DeviceTime.h"

namespace nandjob {

u64 least_device_time_ns(const sim::NandUsage& u, const sim::NandGeometry& g, const sim::NandTiming& t)
{
    const u64 address = u64{g.column_cycles} + g.row_cycles;
    constexpr u64 kStatus = 2; // status command and one status read
    // 0x80, address, 0x10; 0x60, row address, 0xD0; 0x00, address and, on large pages, 0x30.
    const u64 program = 2 + address + kStatus;
    const u64 erase = 2 + g.row_cycles + kStatus;
    const u64 read = 1 + address + (g.large_page ? 1 : 0);
    const u64 cycles = u.programs * program + u.erases * erase + u.page_reads * read + u.words_in + u.words_out;
    return u.busy_ns + cycles * t.cycle_ns;
}

} // namespace nandjob
