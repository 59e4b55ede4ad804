// The checks the catalogue's jobs share: what a job left on the devices and in its outcome,
// against the image and the devices alone (catalogue_job.h lists them).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue_job.h"
#include "core/DeviceDefinition.h"
#include "sim/SimNand.h"
#include "tools/job/Job.h"

namespace catalogue {

struct Shape {
    u32 pages, main_bytes, page_bytes;
    std::size_t block_bytes() const { return std::size_t{pages} * page_bytes; }
};
Shape shape_of(const DeviceDefinition& device);

// Every byte 0xFF.
bool erased(const u8* bytes, std::size_t n);

// The page header mkimage writes: the image block and page, big-endian.
std::string header_text(const u8* main);

// The socket as the host numbers it, and its index.
std::string socket_text(std::size_t s);

// The first eight blocks of a list, and how many more: "3 5 9 and 4 more".
std::string first_blocks(const std::vector<u32>& blocks);

// A device's programmed pages found by their page header (the first eight bytes): whether an
// image page stands on the device with its main area unchanged.
class PageIndex {
public:
    PageIndex(const std::map<u32, std::vector<u8>>& programmed, const Shape& shape);
    bool holds(const u8* image_page) const;

private:
    std::multimap<u64, const std::vector<u8>*> by_header_;
    u32 main_bytes_;
};

// The pages whose spare areas carry a bad block's mark on this build's device.
const std::vector<u32>& mark_pages();

// The block a second job finds marked bad in a socket beside the factory-bad ones, with what
// it held when that job began.
struct InServiceMark {
    u32 block = 0;
    std::map<u32, std::vector<u8>> pages; // by page, as the job began
};

struct Checker {
    const Record& record;
    const std::vector<u8>& image;
    Shape shape;
    std::string job;
    std::vector<Finding>& found;
    // Look for the placed image pages on the sockets that passed (the record's own pages left
    // out), and want at least one socket to pass.
    bool look_for_placed = true;
    bool expect_a_pass = true;
    // Per socket, the block marked bad after the first job, where one was.
    std::array<std::optional<InServiceMark>, 4> in_service{};
    // Per socket, further blocks marked bad since the first job, where the caller checks them
    // kept itself: the zero fill or a mark written over them is no page programmed twice, listed
    // or not (a socket's list names its first bad blocks alone).
    std::array<std::set<u32>, 4> marked_since{};
    std::size_t sockets_looked_at = 0, pages_looked_for = 0;

    void add(Property p, std::string what) { found.push_back(Finding{p, job, std::move(what)}); }

    // The image blocks the module programs: below the scheme's program count, in the program
    // list.
    std::vector<u32> placed_blocks(nandjob::Job& j) const;
    bool own_page(u32 block, u32 page) const;
    void bad_blocks(const sim::SimNand& nand, const std::set<u32>& bad, std::size_t s);
    // Every mark page of a factory-bad block still shows its mark (the first spare byte 0x00).
    void marks_kept(const sim::SimNand& nand, const std::set<u32>& bad, std::size_t s);
    // The block marked in service holds what it held as the job began: its mark, and nothing
    // written, nothing erased, but the zero fill: pages of 0x00 alone, which "Fill00 to Initial
    // BB", "Fill bad block with zero" or a scheme's own definition write over the blocks the
    // job takes for bad.
    void in_service_kept(const sim::SimNand& nand, std::size_t s);
    // No page programmed twice between two erases, but the zero fill's on the blocks `marked`
    // bad.
    void double_programs(const sim::SimNand& nand, std::size_t s, const std::set<u32>& marked);
    // Every page with data of the placed image blocks must stand somewhere on the device, its
    // main area unchanged.
    void placed_pages(const sim::SimNand& nand, const std::vector<u32>& placed, std::size_t s);
    void verdict(const nandjob::JobOutcome& out);
    void check(nandjob::Job& j, const nandjob::JobOutcome& out);
};

} // namespace catalogue
