// The generator's draws (generator.h): settings, images and bad-block sets for one record,
// each with the text that lets a developer run the same job again.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_job.h"
#include "catalogue/checks.h"

namespace catalogue {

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
// the settings give one), an area of the layout, or one the record keeps for itself.
struct Area {
    u32 first, last;
    std::optional<u32> length; // blocks the layout reserves in it by a declared length
    std::string name;
    bool kept = false;
};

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

    void apply(sim::Settings& settings) const;
};

struct ImageDraw {
    std::vector<u8> image;
    std::string text;
};

// The devices of a job by socket index.
struct SocketDraw {
    bool populated = true;
    std::vector<u32> bad;
};
using SocketLayout = std::array<SocketDraw, 4>;

struct BadDraw {
    std::size_t socket = 0;
    std::vector<u32> blocks; // ascending
    std::string kind;
};

// What a job is, for a reproduction.
struct JobText {
    u32 id;
    u64 seed;
    u32 draw;
    std::string settings, image;

    std::string with(const SocketLayout& sockets, bool verify, const std::string& bad_kind) const;
};

class Draws {
public:
    Draws(const Record& record, const DeviceDefinition& device, Rng& rng);

    // One or two numeric settings changed, or the partitions' slots renumbered.
    SettingsDraw settings();
    ImageDraw record_image();
    // The record's image cut short, reaching the device's end, with blank blocks between data
    // blocks, or with data in a block the layout keeps for itself; `limit` is the job's limit of
    // bad blocks.
    ImageDraw image(const sim::Settings& settings, u32 limit);
    // Bad blocks of socket index `socket`, from its device in the job on good devices.
    BadDraw bad_blocks(std::size_t socket, const std::map<u32, std::vector<u8>>& good, const std::vector<Area>& areas,
                       u32 limit);

private:
    const Record& record_;
    const DeviceDefinition& device_;
    Rng& rng_;
    Shape shape_;
    u32 blocks_;
};

} // namespace catalogue
