// The generator's re-programming jobs (generator.h, properties 7 to 9): on the devices a passed
// draw left, a second job, erase,program, with the same image, a changed image, a new mark on
// a block the first job wrote or on one it left blank (as marks are made, the maker's mark at
// spare byte 0 alone, or 0x00 at byte 0 and other spare bytes), or the mark byte alone, or it
// with byte 0 and others, set over image pages it wrote or over one of the scheme's own pages
// it wrote; a new mark on a blank block or over the scheme's own page at times with a changed
// image; its "bad block detection" and "Check BB Marker In DataFile" drawn. Each is checked
// against the first job and, for a new mark, against a fresh device with that block bad.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/generated_checks.h"

namespace catalogue {

enum class Again { SameImage, ChangedImage, MarkOnWritten, MarkOnBlank, MarkByteOnly, MarkOnOwnPage };
inline constexpr u32 kAgainVariants = 6;

// The image with the main bytes after each page's header changed where the page is as mkimage
// writes it (the pages of an image's own form stay), and each byte other than 0xFF at one of
// the `marks` (spare bytes) of a mark page changed to 0x5A: a firmware update.
std::vector<u8> changed_image(const std::vector<u8>& image, const DeviceDefinition& device,
                              const std::vector<u32>& marks);

// Whether a job of the record's scheme with these settings reads back the table it wrote
// ("bad block detection" 1 or 2, its table switches as the record has them): that table then
// decides where a byte at a mark cannot be told from data. Otherwise the marks decide, in every
// socket.
bool reads_table_back(const Record& record, const sim::Settings& settings);

// A second job on the devices a first job left (the sockets that passed it), as properties 7 and 9
// judge it.
struct SecondJob {
    const Ran& first;
    const Ran& second;
    const std::vector<u8>& image; // the first job's
    bool changed;                 // the second job's image is another
    const std::vector<u32>& marks; // the spare bytes the scan reads as marks
    Shape shape;
    bool table; // the second job reads back the table the first wrote
    // The scheme writes the image's pages otherwise than they are (sectors, codes in the main
    // area): an earlier image's page is not told from the scheme's own by its bytes.
    bool transformed = false;
};

// Property 7 for socket index s, but for its blocks `made` bad since (property 8's): where the
// first job passed it, the second passes it and lists no block the first did not, but for
// those it may fairly lose: a block whose earlier page at a mark page reads as marks are made,
// or holds a byte other than 0xFF where the mark is read with the check of the data file's marks
// on, or, with a changed image, held 0x00 at a byte the mark is read from (the settings' place,
// the maker's spare byte 0), or, with no table read back, held the earlier image's byte other
// than 0xFF there (any byte a job wrote there, where the layout writes the image's pages
// otherwise than they are); each of the last two named by a line of the event log. Breaches without a
// reproduction.
std::vector<Breach> again_breaches(const SecondJob& j, std::size_t s, const std::set<u32>& made);
// Property 9 with the same image: socket index s, where it passed and lost no block, holds the
// first job's bytes.
std::optional<Breach> other_bytes(const SecondJob& j, std::size_t s);
// Property 9 with a changed image (`changed`): no page of the earlier image stays in socket
// index s but on its bad blocks.
std::optional<Breach> earlier_pages_left(const SecondJob& j, const std::vector<u8>& changed, std::size_t s);

class Reprogramming {
public:
    // Runs a job (the generator's), checked for properties 5 and 6 with the reproduction.
    using RunJob = std::function<Ran(const JobRun&, const std::string& repro)>;

    Reprogramming(const Record& record, const DeviceDefinition& device, std::vector<Breach>& breaches, RunJob run)
        : record_(record), device_(device), shape_(shape_of(device)), breaches_(breaches), run_(std::move(run))
    {
    }

    // Re-programs the sockets that passed `first`, a job of `base` and `image` (of `length`
    // bytes, blank past the vector) that `first_repro` tells; `marks` are the spare bytes the
    // scheme's scan reads as marks. With `changed`, a new mark on a blank block or over the
    // scheme's own page goes with a changed image. Answers the jobs it ran.
    u32 run(Again what, bool changed, Rng& rng, const Ran& first, const nandjob::JobInput& base,
            const std::vector<u8>& image, u64 length, const std::vector<u32>& marks, const std::string& first_repro);

private:
    struct Draw;

    const Record& record_;
    const DeviceDefinition& device_;
    Shape shape_;
    std::vector<Breach>& breaches_;
    RunJob run_;

    std::optional<Draw> draw(Again what, bool changed, Rng& rng, const Ran& first, const sim::Settings& base,
                             const std::vector<u8>& image, const std::vector<u32>& marks);
    void passes_again(const Draw& d, const Ran& first, const Ran& second, const std::vector<u8>& image,
                      const std::vector<u32>& marks, const std::string& repro);
    // Property 8: the new mark's block is on the host's list where the socket passed.
    void mark_listed(const Draw& d, const Ran& second, const std::string& repro);
    void new_mark(const Draw& d, const Ran& second, const Ran& fresh, const std::string& repro);
    // A mark made over a page a job wrote, the same image's or the scheme's own: the block is
    // kept bad.
    void mark_byte_alone(const Draw& d, const Ran& second, const std::string& repro);
    void breach(int property, std::string kind, std::string what, const std::string& repro);
};

} // namespace catalogue
