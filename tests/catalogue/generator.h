// Generated whole jobs for the catalogue's records: per id, seeded draws of settings (each
// numeric setting the record holds at its value, at the ends of its range, one step past them
// and in range at random, an End at the device's end and all ones; a partition's "Attribute";
// the partitions' slot order; "Check BB Marker In DataFile", "bad block detection", "Bad Block
// Marker Offset", "BB: mark position" and the on/off switches the scheme reads), images (the
// record's, cut short, reaching the device's end, as long as the program count (the device
// less the limit) or one block longer, with blank blocks between data blocks, with a
// partition's blocks blank, with data in the blocks the layout keeps for itself; any of them
// with a byte other than 0xFF at a mark or with the spare areas of its pages 0x00), operations
// (erase,program, at times with the blank check) and bad-block sets (runs at every area's first
// and last block, the device's last blocks, blocks the job leaves blank, exactly the limit and
// one past it, on blank blocks or at the device's end, a partition with as many bad blocks as
// its size less its declared length or one more (most often the partition the image left
// blank), a socket short of blocks, block 0, blocks the job writes, blocks where it writes the
// scheme's own pages), their marks as the simulated device makes them, every byte
// of the block 0x00, or the maker's mark at spare byte 0 alone (more often where the settings
// move the mark's place), each job checked for these properties:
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
//      change nothing but those blocks and the kept areas, where they leave every partition at
//      least its declared length of good blocks (exactly its size less its length bad passes).
//      A partition's good blocks are counted whatever the image holds there: with more bad
//      blocks in it than its size less its declared length, its socket fails at power-up, and
//      nothing is erased on it or programmed but on its bad blocks (their marks, the zero fill).
//   4. Image data the job does not write is named: every image block with data of which a
//      passed socket lacks a page is named in a warning line of the summary.
//   5. The catalogue's properties (no image data on a bad block, no page programmed twice, no
//      guard line). A job with bad blocks verifies after it programs on an id's first draw
//      and every few draws after: its verdict is that of erase,program (no socket fails at
//      verify, property 6).
//   6. Nothing fails after the erase: on devices without injected faults a job is refused at
//      Initialize, before any device is touched, with a line that names a setting or an image
//      block (a line of its own: its message, or an event-log line that the record's own job
//      does not post), or each socket's verdict is decided at power-up; no socket fails and no
//      job ends at erase, program or verify.
// Each draw runs on an FPGA model of its own (software, state machine or mass storage), and a
// draw refused at Initialize is drawn again, a few times, so that every id gets draws that run.
// Re-programming: on the devices a passed draw left (the sockets that passed), a second job,
// erase,program, with the same image (always, for an image whose spare areas are 0x00), a
// changed image, a new mark on a block the first job wrote or on one it left blank (as marks
// are made, the maker's at spare byte 0 alone, or 0x00 at byte 0 and other spare bytes), or
// only the mark byte, or it with byte 0 and others (as 0, 48 and 53), set over an image page
// it wrote or over one of the scheme's own pages it wrote, with the same or a changed image;
// where the first job wrote pages of the scheme's own at mark pages, the id's first
// re-programming job has a changed image; its "bad block detection" and "Check BB Marker In
// DataFile" drawn:
//   7. A device that passed passes again when nothing on it went bad, and loses no block but
//      those an earlier page at a mark page lets it lose: one that reads as marks are made; with
//      the check of the data file's marks on, one with a byte other than 0xFF where the mark is
//      read; with a changed image, one that held 0x00 where the mark is read (the settings'
//      place, the maker's spare byte 0), whatever a table read back says, and, where no table is
//      read back, one whose earlier image's page held another byte there (any byte a job wrote
//      there, where the layout writes the image's pages otherwise than they are), each of these
//      two named in a line of the event log. The scheme's own pages, and the pages it codes from
//      image bytes, are the scheme's whatever image follows.
//   8. A new mark is kept, its block is on the host's list, and the socket ends as a fresh
//      device with that block bad ends, its scheme's own pages (its tables) those of that
//      device, unless property 7 lets the socket lose another block the first job wrote; a
//      mark byte, alone or with others, set over a page the job wrote (the image's,
//      one the scheme codes from image bytes, or one of its own), with the same or a changed
//      image, with or without the table read back, is a mark: its block is left as it is (a mark
//      or the zero fill may be written over it) and is listed bad, or its socket fails.
//   9. Every page is the image's or the scheme's own: no page is programmed over an earlier
//      job's page without an erase, no page of the earlier image stays where the changed image
//      goes, and the same image leaves the same bytes.
// A job's own pages are those of one walk (own_pages_at_marks): a written mark page not laid as
// the image's page. The aimed draw (aimed_marks.h), for every id and seed: the record's job with
// the mark's place on a byte of the scheme's own pages, its partitions moved apart (and in
// descending order where the id takes it), on devices with factory-bad blocks, then the same
// job again, and jobs with a changed image with and without the table read back, each with
// marks made since over image pages, pages coded from image bytes and the scheme's own pages:
// properties 7, 8, 9 and 11.
// Partition layouts: for each prefix of partition slots, its first two partitions in descending
// slot order, one inside the other, the two alike and partly overlapping, the places and sizes
// the record's own, each job on good devices on the software FPGA model (refused for another
// cause, a model that refuses the record's own job or a Length the core counts past its
// partition, drawn again with another model or a shorter Length):
//  10. Every partition's data is laid: the job is refused at Initialize, or every image block
//      with data that a partition's declared length covers is programmed on every socket that
//      passes; a warning does not excuse it.
// Every job that programs fresh devices:
//  11. The scheme's answers about the pages it wrote agree (hook_agreement.h): a page at a mark
//      page that is not the image's as laid there and shows a byte at a mark is one it lays
//      there (LayOwnPages); one of its own that is no image page, with a byte at the mark
//      place, makes OwnPageWithMarkByte answer true; an image page whose spare bytes it wrote
//      otherwise is named for those bytes by ImagePageReplacement in that socket, and where it
//      put a byte of its own at the mark place, ImageSpareByte does not answer the image's.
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
//   CATALOGUE_REPROGRAM_DRAWS  re-programming jobs per id, on the draws that passed, their
//                        variants in turn (default 1)
//   CATALOGUE_AIMED      aimed draws per id (aimed_marks.h), each from the next mark place
//                        and layout in turn (default 1; 0: none)
//   CATALOGUE_IDS        ids to run, comma-separated (default: all)
//   CATALOGUE_FINDINGS   a file to which every breach is appended with its reproduction
//   CATALOGUE_TRACE      print a line for each job: its sockets' results and its time
//   CATALOGUE_AWAITING   report the breaches awaiting a mend (awaiting_mends()) as breaches
struct GeneratorConfig {
    u64 seed = 1;
    u32 draws = 2;
    u32 bad_draws = 1;
    u32 reprogram_draws = 1;
    u32 aimed = 1;
    std::set<u32> ids; // empty: all
    std::string findings_file;
    bool trace = false;
    bool awaiting = false;

    static GeneratorConfig from_environment();
    bool selects(u32 id) const { return ids.empty() || ids.count(id) > 0; }
};

// A property a generated job broke, with the job that shows it.
struct Breach {
    int property = 0;  // 1 to 11, as above
    std::string kind;  // what broke, without the draw's numbers: breaches of one kind are grouped
    std::string what;  // what the job showed
    std::string reproduction; // id, seed and draw, changed settings, sockets, image, operations
};

struct GeneratedRun {
    std::vector<Breach> breaches;
    std::vector<Breach> awaiting; // breaches of awaiting_mends(), each kind once
    u32 draws = 0;    // settings-and-image draws
    u32 attempts = 0; // the same with the draws drawn again after a refusal
    u32 jobs = 0;     // jobs run
    u32 refused = 0;  // attempts refused at Initialize
    u32 refused_draws = 0; // draws refused at Initialize every time they were drawn
    u32 reprogrammed = 0;  // re-programming jobs run
};

GeneratedRun run_generated(const Record& record, const GeneratorConfig& config);

// A byte of an image page's spare area.
struct SpareByte {
    u32 block, page, byte;
    u8 value;
};

// A draw given in full: a case found before, run as the generator runs its draws (the job on
// good devices, then the job with the bad blocks and verify, and that socket alone).
struct FixedDraw {
    u32 id;
    const char* what;     // the case, one line
    const char* settings; // settings lines set over the record's ("" none)
    const char* sockets;  // a sockets file's statements
    // The record's image cut or extended blank to this many blocks (0: as it is), then these
    // blocks given mkimage's data of their own, then these spare bytes set.
    u32 image_blocks = 0;
    std::vector<Blocks> data = {};
    std::vector<SpareByte> spare = {};
    nandjob::FpgaModel fpga = nandjob::FpgaModel::StateMachine;
    // Image pages left blank (mkimage's data elsewhere): pages first..last of a block.
    std::vector<Pages> blank = {};
};
// The cases found before.
std::span<const FixedDraw> fixed_draws();
void PrintTo(const FixedDraw& draw, std::ostream* os); // "id N: what"

GeneratedRun run_fixed(const FixedDraw& draw);

// The catalogue's record of scheme `id`; NULL when it has none.
const Record* record_of(u32 id);

// Why a breach is kept and not reported.
enum class Kept {
    Definition, // the scheme's definition lays it so, and it is not an obvious fault
    Choice,     // the project chose it where the definition would do worse
};

// A breach kept: exactly this id, property and kind (the kind as the generator words it,
// without the "(N jobs)" count), so that it hides no other breach of the same id; with a
// `cause`, only a breach whose account (Breach::what) holds that text, the cause the reason
// names.
struct Accepted {
    u32 id;
    int property;
    const char* kind;
    Kept why;
    const char* reason;
    const char* cause = nullptr;
};
std::span<const Accepted> accepted_breaches();

// A breach that module code shows and whose mend is under way: told apart from the breaches
// and printed, not failed (unless CATALOGUE_AWAITING is set), until the mend lands and the
// entry goes. Matched as an accepted breach is.
struct Awaiting {
    u32 id;
    int property;
    const char* kind;
    const char* mend;            // what mends it
    const char* cause = nullptr; // as Accepted::cause
};
std::span<const Awaiting> awaiting_mends();

} // namespace catalogue
