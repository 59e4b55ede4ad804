// Generated whole jobs for the catalogue's records: per id, seeded draws of settings (each
// numeric setting the record holds at its value, at the ends of its range, one step past them
// and in range at random; the partitions' slot order), images (the record's, cut short,
// reaching the device's end, with blank blocks between data blocks, with data in the blocks
// the layout keeps for itself) and bad-block sets (runs at every area's first and last block,
// the device's last blocks, blocks the job leaves blank, exactly the limit and one past it, a
// socket short of blocks, block 0, blocks the job writes), each job checked for these
// properties:
//   1. Good devices are refused or pass: a job on devices without bad blocks is refused at
//      Initialize (553, 552 or 41, or the job runner's refusal, before any device is touched)
//      or passes every socket.
//   2. One socket never decides another's verdict: a socket without bad blocks ends as it ends
//      in the job on good devices, byte for byte; a socket with bad blocks ends as it ends alone
//      in the job (the other sockets absent); no error ends the job for one socket; a socket
//      short of blocks in a partition fails rather than pass with the partition's data behind
//      it.
//   3. A bad block the job never needs fails no socket: bad blocks, within the limit, on blocks
//      the job on good devices leaves blank and outside the areas the record keeps for itself,
//      change nothing but those blocks and the kept areas (a partition left short of its declared
//      Length may fail its socket: such a draw is not counted).
//   4. Image data the job does not write is named: every image block with data of which a
//      passed socket lacks a page is named in a warning line of the summary.
//   5. The catalogue's properties (no image data on a bad block, no page programmed twice, no
//      guard line, failures only at power-up), and the verdict of erase,program equal to that
//      of erase,program,verify on the same devices.
// Expected values come from the image, the dumps and the job on good devices.
#pragma once

#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue_job.h"

namespace catalogue {

// How many draws, from which seed, for which ids. From the environment:
//   CATALOGUE_SEED       the seed (default 1)
//   CATALOGUE_DRAWS      settings-and-image draws per id, the record's own first (default 2)
//   CATALOGUE_BAD_DRAWS  bad-block draws on each of them (default 1)
//   CATALOGUE_IDS        ids to run, comma-separated (default: all)
//   CATALOGUE_FINDINGS   a file to which every breach is appended with its reproduction
//   CATALOGUE_TRACE      print a line for each job: its sockets' results and its time
struct GeneratorConfig {
    u64 seed = 1;
    u32 draws = 2;
    u32 bad_draws = 1;
    std::set<u32> ids; // empty: all
    std::string findings_file;
    bool trace = false;

    static GeneratorConfig from_environment();
    bool selects(u32 id) const { return ids.empty() || ids.count(id) > 0; }
};

// A property a generated job broke, with the job that shows it.
struct Breach {
    int property = 0;  // 1 to 5, as above
    std::string kind;  // what broke, without the draw's numbers: breaches of one kind are grouped
    std::string what;  // what the job showed
    std::string reproduction; // id, seed and draw, changed settings, sockets, image, operations
};

struct GeneratedRun {
    std::vector<Breach> breaches;
    u32 draws = 0;   // settings-and-image draws
    u32 jobs = 0;    // jobs run
    u32 refused = 0; // draws refused at Initialize
};

GeneratedRun run_generated(const Record& record, const GeneratorConfig& config);

// A draw given in full: a case found before, run as the generator runs its draws (the job on
// good devices, then the job with the bad blocks, that socket alone, and the job with verify).
struct FixedDraw {
    u32 id;
    const char* what;     // the case, one line
    const char* settings; // settings lines set over the record's ("" none)
    const char* sockets;  // a sockets file's statements
    // The record's image cut or extended blank to this many blocks (0: as it is), then these
    // blocks given mkimage's data of their own.
    u32 image_blocks = 0;
    std::vector<Blocks> data = {};
};
std::span<const FixedDraw> fixed_draws();
void PrintTo(const FixedDraw& draw, std::ostream* os); // "id N: what"

GeneratedRun run_fixed(const FixedDraw& draw);

// A breach that a definition pins and that is not an obvious fault: kept, and not reported.
struct Accepted {
    u32 id;
    int property;
    const char* reason;
    const char* kind = nullptr; // only breaches whose kind holds this text; none: all of the property
};
std::span<const Accepted> accepted_breaches();

} // namespace catalogue
