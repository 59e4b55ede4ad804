// The generator's draws (generator.h): settings, images and bad-block sets for one record,
// each with the text that lets a developer run the same job again.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue_job.h"
#include "catalogue/checks.h"
#include "catalogue/generator.h"

namespace catalogue {

// A setting key's words, lower case: "qmp", "partition", "1", "start".
std::vector<std::string> words_of(const std::string& key);

// Blocks as "3 5 9".
std::string list_text(const std::vector<u32>& blocks);
// Sorts the numbers and drops the repeats.
void sort_unique(std::vector<u32>& numbers);

// A setting's key as a settings file gives it: in double quotes where it begins with '#' (a line
// that begins so is a comment) or holds a '=' (which ends a key without quotes).
std::string key_text(const std::string& key);

// Seeded draws: the same seed, id and draw give the same numbers on every host.
class Rng {
public:
    Rng(u64 seed, u32 id, u32 draw);
    u64 next();
    u32 below(u32 n); // 0 for n = 0
    u32 between(u32 lo, u32 hi); // inclusive
    bool chance(u32 percent) { return below(100) < percent; }

private:
    u64 state_;
};

// A device area the settings or the record name: a partition (with its declared length where
// the settings give one and the layout counts its bad blocks against it), an area of the
// layout, or one the record keeps for itself.
struct Area {
    u32 first, last;
    std::optional<u32> length; // blocks the layout reserves in it by a declared length
    std::string name;
    bool kept = false;
};

// Whether an area is a partition whose good blocks the layout counts: a declared length, not
// past its size.
inline bool declares_length(const Area& a)
{
    return a.length && *a.length > 0 && *a.length <= a.last - a.first + 1;
}

// The areas of the job's settings (partitions and areas given by a start and an end or a size)
// and the record's kept areas, within the device's `blocks`.
std::vector<Area> areas_of(const Record& record, const sim::Settings& settings, const Shape& shape, u32 blocks);

// The settings a draw changes.
struct SettingsDraw {
    struct Change {
        std::string key;
        std::optional<u32> value; // none: the key moves to `to` (slot order)
        std::string to;
    };
    std::vector<Change> changes;
    std::string text; // "    key = value (was v)" lines; empty: the record's settings
    // The draws among its changes that are the same each time they are drawn (a renumbering of
    // slots, a value at an end of a setting's range or past it, a switch or mark setting's
    // value): one that the id refuses at Initialize is not drawn again.
    std::vector<std::string> kinds;

    void apply(sim::Settings& settings) const;
    // Sets a number, with its line.
    void set(const std::string& key, u32 value, const std::string& why);
};

struct ImageDraw {
    std::vector<u8> image; // up to its last block with data, at least
    u64 length = 0;        // the image's size where it runs on blank past `image`; 0: none
    std::string text;
    bool mark_byte = false; // a byte other than 0xFF at a mark
    bool zero_spare = false; // every page with data has its spare area 0x00
    // Reaches the device less the job's limit of bad blocks (the skip schemes' program count),
    // or one block past it.
    bool program_count = false;

    u64 bytes() const { return std::max<u64>(length, image.size()); }
};

// Sets a spare byte of an image page, extending the image blank to its block.
void put_spare_byte(std::vector<u8>& image, const Shape& shape, const SpareByte& b);

// The spare bytes where a byte other than 0xFF on the mark pages is a mark, by the job's
// settings ("BB: mark position", then the device's first spare byte), where the generator has
// not found them by a power-up.
std::vector<u32> mark_bytes_of(const sim::Settings& settings, const Shape& shape);

// How a socket's bad blocks carry their marks: as the simulated device leaves the factory (the
// spare areas of its mark pages 0x00), every byte of the block 0x00, or the maker's mark alone
// (spare byte 0 of its mark pages 0x00, the rest of the block erased), which is all a device
// promises.
enum class MarkStyle { Factory, AllZero, MakerByte };
const char* mark_style_text(MarkStyle style);

// Puts the mark of `style` on a block of a device, over whatever the block holds.
void put_mark(sim::SimNand& nand, u32 block, MarkStyle style, const Shape& shape);

// The devices of a job by socket index.
struct SocketDraw {
    bool populated = true;
    std::vector<u32> bad;
    MarkStyle style = MarkStyle::Factory;
};
using SocketLayout = std::array<SocketDraw, 4>;

struct BadDraw {
    std::size_t socket = 0;
    std::vector<u32> blocks; // ascending
    std::string kind;
    MarkStyle style = MarkStyle::Factory;
};

// What a job is, for a reproduction.
struct JobText {
    u32 id;
    u64 seed;
    u32 draw;
    u32 again; // times the draw was drawn again after a refusal at Initialize
    nandjob::FpgaModel fpga;
    std::string settings, image;
    bool blank_check = false; // erase,blank-check,program

    std::string with(const SocketLayout& sockets, bool verify, const std::string& bad_kind) const;
};

class Draws {
public:
    Draws(const Record& record, const DeviceDefinition& device, Rng& rng);

    // One or two numeric settings changed, the partitions' slots renumbered, or one of the
    // settings of marks and detection or an on/off switch among the keys the scheme `asked`
    // for; none of the draws of kinds the id `refused` (SettingsDraw::kinds).
    SettingsDraw settings(const std::vector<std::string>& asked, const std::set<std::string>& refused);
    // For each prefix of partition slots: its first two used slots (or the one used and the
    // next, given its keys) swapped to descending order, one inside the other, the two alike,
    // and partly overlapping; the places and sizes the record's own, whole and on the device,
    // each Length within its partition, `shorter` blocks short of it where it can.
    std::vector<SettingsDraw> partition_layouts(u32 shorter = 0) const;
    // The record's partitions of each prefix with two or more, moved apart: each a gap of a few
    // blocks past the one below it, their sizes and lengths kept; with `descending`, the slots
    // take them in descending order of place. None where no prefix has room for it.
    std::optional<SettingsDraw> partitions_apart(bool descending) const;
    // An FPGA model, one of those not `refused` where there is one.
    nandjob::FpgaModel fpga(const std::set<nandjob::FpgaModel>& refused);
    ImageDraw record_image();
    // The record's image cut short, reaching the device's end, with blank blocks between data
    // blocks, with a partition's blocks blank, or with data in a block the layout keeps for
    // itself; `limit` is the job's limit of bad blocks, `count` the scheme's program count
    // with these settings where it is known: no data is drawn in a block past it. Any of them,
    // at times, with a byte other than 0xFF at one of the `marks` (the spare bytes the scan
    // reads as marks, asked only then) of a mark page of a block with data.
    ImageDraw image(const sim::Settings& settings, u32 limit, std::optional<u32> count,
                    const std::function<const std::vector<u32>&()>& marks);
    // Bad blocks of socket index `socket`, from its device in the job on good devices; `own`
    // are the blocks where that job wrote the scheme's own pages (its tables, headers,
    // markers). Their marks are drawn in a style, the maker's mark more often where the job's
    // settings move the place of the mark.
    BadDraw bad_blocks(std::size_t socket, const std::map<u32, std::vector<u8>>& good, const std::vector<Area>& areas,
                       u32 limit, const std::vector<u32>& own, bool mark_settings);

private:
    // The used partition slots of each prefix in the settings, and their areas.
    std::map<std::string, std::map<u32, Area>> used_slots(const sim::Settings& own) const;
    std::optional<SettingsDraw> mark_or_switch(const sim::Settings& own, const std::vector<std::string>& asked,
                                               const std::set<std::string>& refused);
    ImageDraw shaped_image(const sim::Settings& settings, u32 limit, u32 count);
    void mark_byte(ImageDraw& draw, const std::vector<u32>& marks);
    void zero_spare(ImageDraw& draw);
    std::optional<SettingsDraw> attribute(const sim::Settings& own, const std::set<std::string>& refused);

    const Record& record_;
    const DeviceDefinition& device_;
    Rng& rng_;
    Shape shape_;
    u32 blocks_;
    bool program_count_ = false; // the image drawn reaches the program count: its limit's draws follow
    // The partition whose image blocks the image drawn leaves blank: its shortage draws follow.
    std::optional<Area> blank_partition_;
};

} // namespace catalogue
