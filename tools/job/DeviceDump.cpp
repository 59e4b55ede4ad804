/*
 * Converts between a simulated device's page store and one flat run of bytes, walking the dies in
 * order and taking the page size from each die's own geometry. The store is sparse, so writing
 * fills in 0xFF for rows it lacks, and loading passes over pages that hold nothing else.
 */
#include "tools/job/DeviceDump.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace nandjob {

void write_dump(sim::Programmer& prog, int socket, u32 blocks, std::ostream& out, const std::function<bool()>& stop)
{
    for (u32 die = 0; die < prog.dies(socket) && blocks > 0; ++die) {
        const sim::SimNand& nand = prog.nand(socket, die);
        const sim::NandGeometry& g = nand.geometry();
        // `blocks` is what remains for this die and the later ones: with 1024-block dies, a
        // request for 1500 writes 1024 here and 476 from the next.
        const u32 rows = std::min(blocks, g.blocks) * g.pages;
        const std::vector<u8> blank(g.page_bytes(), 0xFF);
        const auto& programmed = nand.programmed(); // by row; the rows not in it are erased
        // Moves in step with `row`, which relies on the store being in ascending row order.
        auto next = programmed.begin();
        for (u32 row = 0; row < rows; ++row) {
            if (row % g.pages == 0 && stop && stop())
                return;
            const std::vector<u8>* page = &blank;
            if (next != programmed.end() && next->first == row)
                page = &(next++)->second;
            out.write(reinterpret_cast<const char*>(page->data()), static_cast<std::streamsize>(page->size()));
        }
        blocks -= std::min(blocks, g.blocks);
    }
}

void load_dump(sim::Programmer& prog, int socket, std::span<const u8> dump)
{
    for (u32 die = 0; die < prog.dies(socket) && !dump.empty(); ++die) {
        sim::SimNand& nand = prog.nand(socket, die);
        const sim::NandGeometry& g = nand.geometry();
        const std::size_t page_bytes = g.page_bytes();
        if (dump.size() % page_bytes != 0)
            throw std::invalid_argument("a device dump holds whole pages");
        for (u32 row = 0; row < g.blocks * g.pages && !dump.empty(); ++row) {
            const std::span<const u8> page = dump.first(page_bytes);
            if (std::any_of(page.begin(), page.end(), [](u8 b) { return b != 0xFF; }))
                nand.load_page(row / g.pages, row % g.pages, std::vector<u8>(page.begin(), page.end()));
            dump = dump.subspan(page_bytes);
        }
    }
    // Excess shows only once every die is full, so the leading pages are already loaded when this
    // throws.
    if (!dump.empty())
        throw std::invalid_argument("a device dump larger than the device");
}

} // namespace nandjob
