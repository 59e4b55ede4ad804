// The generator's aimed draw, one an id and seed (properties 7, 8, 9 and 11 where marks are hard to
// tell from data). From the record's own job on good devices:
//   - the mark's place aimed at the scheme's own bytes: "BB: mark position" or "Bad Block Marker
//     Offset" (those the scheme reads) set to put the mark on a spare byte that its own pages at
//     mark pages (own_pages_at_marks) hold as other than 0xFF, the next such byte with each seed;
//     "Check BB Marker In DataFile" = 0;
//   - the record's partitions moved apart (a gap of a few blocks between them) and, where the id
//     takes it, in descending slot order (each seed tries one first);
//   - a first job, erase,program, on the software FPGA model, on devices two of which carry
//     factory-bad blocks among the blocks the record's job writes (properties 4 and 11);
//   - on the devices it left (the sockets that passed), jobs that erase and program with the same
//     image, with a changed image and the table read back, and with a changed image and the
//     marks alone (the first where the scheme reads no table), each with 0x00 made since at the
//     settings' place, at the maker's spare byte 0, and at three spare bytes, over an image page,
//     a page the scheme codes from image bytes and a page of its own, in some sockets: each such
//     block kept (on the host's list, none of its pages written again but for a mark or the zero
//     fill: property 8), and every socket passing with no block lost but those property 7 lets
//     it lose, the same image leaving the same bytes and a changed image no earlier page (9).
// A draw refused at Initialize is drawn again without its layout, then without its place.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalogue/reprogramming.h"

namespace catalogue {

// The settings that move the mark's place, aimed at the scheme's own bytes.
inline constexpr const char* kAimedKeys[] = {"BB: mark position", "Bad Block Marker Offset"};

class AimedMarks {
public:
    struct Hooks {
        Reprogramming::RunJob run; // runs a job, checked for properties 5, 6 and 11
        // The spare bytes the scheme's power-up scan reads as marks with these settings.
        std::function<const std::vector<u32>&(const nandjob::JobInput&)> marks;
        // Checks a first job for property 4.
        std::function<void(const Ran&, const std::vector<u8>& image)> laid;
    };

    AimedMarks(const Record& record, const DeviceDefinition& device, std::vector<Breach>& breaches, Hooks hooks,
               bool trace)
        : record_(record), device_(device), shape_(shape_of(device)), breaches_(breaches), hooks_(std::move(hooks)),
          trace_(trace)
    {
    }

    // Aimed draw `turn` of the seed from the record's own job `own` (of `base` and `image`,
    // `length` bytes, blank past the vector; `text` tells it); `asked` are the keys the scheme
    // read. Answers the jobs run.
    u32 run(const Ran& own, const nandjob::JobInput& base, const std::vector<u8>& image, u64 length,
            const std::vector<std::string>& asked, u32 turn, const JobText& text);

    struct Target; // a mark made since
private:
    struct First;

    const Record& record_;
    const DeviceDefinition& device_;
    Shape shape_;
    std::vector<Breach>& breaches_;
    Hooks hooks_;
    bool trace_;

    // The value of `key` whose power-up reads a mark at spare byte `byte`, over `base`; none
    // where no value near it does, or only the record's own.
    std::optional<u32> value_for(const nandjob::JobInput& base, const std::string& key, u32 byte);
    // The marks made since on a first job's devices: over pages of each kind, in the sockets
    // that passed it but one (where more than one did).
    std::vector<Target> targets(const First& first, Rng& rng) const;
    // A job on the first job's devices with `detection` (none: the first's), the image changed or
    // not, the marks made; answers the jobs run.
    u32 again(const First& first, std::optional<u32> detection, bool changed, Rng& rng);
    // Property 8 for the marks of a job; those whose socket failed with other marks beside them
    // go into `alone`, to be made again one a socket.
    void marks_kept(const First& first, const Ran& second, const std::vector<Target>& made, bool changed, bool table,
                    std::vector<Target>& alone, const std::string& repro);
    void breach(int property, std::string kind, std::string what, const std::string& repro);
};

} // namespace catalogue
