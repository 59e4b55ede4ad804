// Whole jobs of the skip schemes on four simulated devices. What a device should hold after a
// job is worked out here page by page from the image, the bad blocks and the scheme's rules,
// without the algorithm's or the schemes' code; the host's side of a job (image windows of a few
// whole blocks, reading each socket by itself) is the job runner's.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"

namespace jobtest {

using vuvtest::Geometry;
using Page = std::vector<u8>;

// What one device holds, page by page, as a job leaves it.
class ExpectedDevice {
public:
    // A fresh device: erased, with the spare area of each mark page of a factory bad block 0x00.
    ExpectedDevice(const Geometry& g, const std::set<u32>& factory_bad, const std::vector<u32>& mark_pages);

    // A page as it was before the job.
    void load(u32 block, u32 page, const Page& bytes);
    void erase(u32 block);
    // Programming clears bits only.
    void program(u32 block, u32 page, const u8* bytes);
    // Every page of `logical` block of the image onto device block `block`.
    void program_block(u32 block, const std::vector<u8>& image, u32 logical);
    const Page& page(u32 block, u32 page) const { return pages_.at(index(block, page)); }

    // Where `nand` differs first ("block 3 page 1 byte 2: 0x12, expected 0xFF"); "" when it
    // holds exactly this.
    std::string differences(const sim::SimNand& nand) const;

private:
    std::size_t index(u32 block, u32 page) const { return std::size_t{block} * g_.pages + page; }

    Geometry g_;
    std::vector<Page> pages_;
};

// A device of socket `bad`'s factory bad blocks as a job's erase leaves it: every block the scan
// did not find bad erased.
ExpectedDevice erased_device(vuvtest::Rig& rig, const Geometry& g, const std::set<u32>& bad);

// The k-th block (from 0) at or after `first` that is not in `bad`.
u32 nth_good(u32 first, u32 k, const std::set<u32>& bad);

// Sets up a rig for a scheme: the scheme's id and settings, the geometry, and the factory bad
// blocks of each socket index.
vuvtest::RigConfig job_config(u32 scheme, const sim::TestDeviceShape& shape, const std::array<std::set<u32>, 4>& bad,
                              sim::Settings settings = {});

// Reads logical blocks [0, blocks) of socket index `socket` by itself, as the host does: the
// other sockets are out of use meanwhile. Bytes the read leaves alone hold `fill`. Answers the
// window and Read's result.
std::pair<std::vector<u8>, u32> read_socket(vuvtest::Rig& rig, const Geometry& g, int socket, u32 blocks, u8 fill);

// What a read of logical blocks [0, blocks) fills in: block k from device block place(k), or
// `fill` where place(k) is none (the block is not read).
std::vector<u8> expected_read(const ExpectedDevice& device, const Geometry& g, u32 blocks,
                              const std::function<std::optional<u32>(u32 logical)>& place, u8 fill);

// The results of the operations of a job.
struct Results {
    u32 erase = ~0u, program = ~0u, verify = ~0u;
    std::array<std::optional<std::vector<u8>>, 4> read; // per socket index: its read-back, if read
    std::array<u32, 4> read_result{};
};

// Initialize, PowerUp, Erase, Program and Verify of image blocks [0, blocks) in windows, and
// with `read` a read of each socket still in use. PowerDown is the caller's, after its checks.
Results run_job(vuvtest::Rig& rig, const Geometry& g, std::vector<u8>& image, u32 blocks, bool read,
                u8 read_fill = 0xA5);

} // namespace jobtest
