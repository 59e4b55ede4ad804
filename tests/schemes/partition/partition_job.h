// Whole jobs of the partition schemes through the job runner on four simulated devices: erase,
// program, verify and read of an image whose partitions' data blocks each scheme places on the
// good blocks of their partition. What each device should hold is worked out by the test from
// the partitions and the bad blocks, without the scheme's code.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "schemes/skip/whole_job.h"
#include "sim/Settings.h"

namespace partitionjob {

// A run of image blocks and where they land: image block image + j on the j-th good block from
// device block `first` on, for j < count.
struct Placement {
    u32 image;
    u32 first;
    u32 count;
};

// A page a device holds before the job: the job leaves it as it is where it neither erases nor
// programs its block (as in a block found bad).
struct LoadedPage {
    u32 block;
    u32 page;
    std::vector<u8> bytes; // main and spare area
};

struct JobSpec {
    sim::Settings settings;        // the scheme's settings
    u32 image_blocks;              // of the modelled geometry
    u32 seed;                      // of the image's contents
    std::array<std::set<u32>, 4> bad; // factory bad blocks per socket index
    std::vector<Placement> placed; // the same in every socket
    std::array<std::vector<LoadedPage>, 4> loaded{}; // per socket index
    // Where socket index s holds image block b besides `placed`: none where it holds nothing
    // of it; each image block of the job is asked.
    std::function<std::optional<u32>(std::size_t s, u32 b)> where{};
    // Image blocks of which each socket index reads nothing.
    std::array<std::set<u32>, 4> unread{};
    // Changes the image's generated contents before the job.
    std::function<void(std::vector<u8>& image)> edit_image{};
};

// Runs the job (windows of 4 blocks) and checks that it passes without a failure, that every
// device holds exactly its loaded pages and the image's placed blocks (nothing else written,
// nothing behind the modelled blocks) and that each socket's read-back holds the image at every
// placed block, and nothing read (the blank window) at its `unread` blocks.
void run_and_check(JobSpec spec);

} // namespace partitionjob
