// Device dumps in the layout that `nanddump --oob` writes, so that public NAND tools can read
// them: every page's main bytes followed by its spare bytes, pages in order, blocks in order,
// the dies of a device one after the other. The same layout is read back as a device's
// starting content.
#pragma once

#include <functional>
#include <ostream>
#include <span>

#include "sim/Programmer.h"

namespace nandjob {

// Writes the first `blocks` blocks (counted over all dies) of the device in socket index
// `socket`; fewer when the device has fewer. `stop` is asked before each block: when it answers
// true the dump ends there, incomplete.
void write_dump(sim::Programmer& prog, int socket, u32 blocks, std::ostream& out,
                const std::function<bool()>& stop = {});

// Puts `dump` (whole pages, from the device's first page on) into the device's page store.
// Pages that are all 0xFF stay erased.
void load_dump(sim::Programmer& prog, int socket, std::span<const u8> dump);

} // namespace nandjob
