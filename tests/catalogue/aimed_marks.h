// Mark places aimed at the scheme's own bytes (the generator's properties 7 to 9 under every mark
// place a scheme's own pages make hard). From the record's own job on good devices: the spare
// bytes that its own pages at mark pages (own_pages_at_marks) hold as other than 0xFF. For each
// such byte in turn, each of "BB: mark position" and "Bad Block Marker Offset" that the scheme
// reads is set to put the mark there (the value whose power-up reads a mark at that byte), with
// "Check BB Marker In DataFile" = 0, and:
//   - the job on good devices is refused at Initialize, or passes (property 1);
//   - the same job again on the devices it left passes every socket, lists no block it did not
//     list, and leaves the same bytes;
//   - 0x00 made since over each of that job's own pages at mark pages, at the settings' place,
//     at the maker's spare byte 0 and at three spare bytes at once, with the same image and
//     with a changed one, is kept as a mark: a job that erases and programs lists its block and
//     writes none of its pages again (own_page_marks.h).
// The draws start from the record's settings, which the record's own job takes: a refusal at
// Initialize is the drawn setting's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalogue/own_page_marks.h"
#include "catalogue/reprogramming.h"

namespace catalogue {

inline constexpr const char* kAimedFails =
    "with the mark place on the scheme's own byte, a device that passed fails the same job again";
inline constexpr const char* kAimedNewBlock =
    "with the mark place on the scheme's own byte, the same job again lists a block it did not list";
inline constexpr const char* kAimedOtherBytes =
    "with the mark place on the scheme's own byte, the same job again leaves other bytes";

// The settings that move the mark's place, aimed at the scheme's own bytes.
inline constexpr const char* kAimedKeys[] = {"BB: mark position", "Bad Block Marker Offset"};

class AimedMarks {
public:
    struct Hooks {
        Reprogramming::RunJob run; // runs a job, checked for properties 5 and 6
        // Checks a job on good devices for property 1 and answers whether it passed.
        std::function<bool(const Ran&, const std::vector<u8>& image)> good;
        // The spare bytes the scheme's power-up scan reads as marks with these settings.
        std::function<const std::vector<u32>&(const nandjob::JobInput&)> marks;
    };

    AimedMarks(const Record& record, const DeviceDefinition& device, std::vector<Breach>& breaches, Hooks hooks,
               OwnPageMarks& own, bool trace)
        : record_(record), device_(device), shape_(shape_of(device)), breaches_(breaches), hooks_(std::move(hooks)),
          own_(own), trace_(trace)
    {
    }

    // The draws of the record's own job `first` (of `base` and `image`, `length` bytes, blank
    // past the vector; `text` tells it): those whose index among the id's `select` takes (its
    // index, the number of draws). `asked` are the keys the scheme read. Answers the jobs run.
    u32 run(const Ran& first, const nandjob::JobInput& base, const std::vector<u8>& image, u64 length,
            const std::vector<std::string>& asked, const std::function<bool(std::size_t, std::size_t)>& select,
            const JobText& text);

private:
    const Record& record_;
    const DeviceDefinition& device_;
    Shape shape_;
    std::vector<Breach>& breaches_;
    Hooks hooks_;
    OwnPageMarks& own_;
    bool trace_;

    // The value of `key` whose power-up reads a mark at spare byte `byte`, over `base`; none
    // where no value near it does, or only the record's own.
    std::optional<u32> value_for(const nandjob::JobInput& base, const std::string& key, u32 byte);
    // The same job again on the devices `first` left: every socket passes, lists nothing new and
    // leaves the same bytes.
    void again(const Ran& first, const Ran& second, const std::string& repro);
    void breach(int property, std::string kind, std::string what, const std::string& repro);
};

} // namespace catalogue
