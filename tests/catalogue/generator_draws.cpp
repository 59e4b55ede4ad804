/*
 * Draws the varied parts of a programming test job from one record: changed settings, an image and
 * a socket's bad blocks, each with a text that says what was drawn. Setting keys are sorted by
 * their words into kinds, units and ranges, and areas_of turns the same settings into block areas,
 * on which the partition layouts, images and bad blocks are built. The random draws take their
 * numbers in turn from one Rng, so an added or reordered call changes what follows for the same
 * seed. image() has to run before bad_blocks(), which reads the program_count_ and
 * blank_partition_ it leaves behind. A settings draw is a list of changes that takes effect when
 * apply() runs it, and its kinds are the texts that the refused sets are matched against.
 */
#include "catalogue/generator_draws.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <set>

#include "platform/strfmt.h"
#include "tools/job/SampleImage.h"

namespace catalogue {
namespace {

// All ones marks a place as not in use. sibling() treats such a value as absent, numeric_of() and
// areas_of() skip it, and clamp32() stops one below it so that a computed value can't turn into
// the mark.
constexpr u32 kUnused = 0xFFFFFFFF;

// The on/off switches of bad-block handling and of the schemes' own pages: drawn for the
// schemes that read them.
constexpr const char* kSwitches[] = {
    "Fill00 to Initial BB",    "Fill bad block with zero", "BBT Enabled",        "iMX DBBT Create?",
    "iMX DBBT last partition included in DBBT", "Special BB Mark Valid", "ChipID-Programming",
    "ECC Byte Swap Enable",
};

// What a numeric setting counts, by its key's words.
enum class Kind { None, Start, End, Count, BadMax, Offset, Page };

// Compares whole words, not parts of them: "block" does not match "blocks". The words come from
// words_of() in lower case, so the names passed in have to be lower case too.
bool has_word(const std::vector<std::string>& words, std::initializer_list<const char*> any)
{
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
        return std::any_of(any.begin(), any.end(), [&](const char* a) { return w == a; });
    });
}

// Sorts a key by its words, and the first test that fits wins, so the order is part of the result.
// "UBA area: Start block" is a Start, "QMP Partition 1 Length" a Count, and "Bad Block Marker
// Offset" is None because "marker" is looked for before "offset". A new word belongs above or
// below the others with that in mind.
Kind kind_of(const std::string& key)
{
    // Matched by its full text, since none of the word lists below would catch it and it would end
    // as None.
    if (key == "BB: max allowed")
        return Kind::BadMax;
    if (key.rfind("sim.", 0) == 0)
        return Kind::None;
    const std::vector<std::string> w = words_of(key);
    if (w.empty())
        return Kind::None;
    // Identities, enumerations, marks, formats and codes: no place, size or count.
    const bool code = std::any_of(w.begin(), w.end(), [](const std::string& x) {
        return x.find("flag") != std::string::npos || x.find("epia") != std::string::npos;
    });
    // This list has to come before the tests for places and sizes: such keys often hold a word
    // like "block", "size" or "number" as well, and would otherwise be drawn as a position or a
    // count.
    if (code || has_word(w, {"attribute", "id", "version", "format", "feature", "option", "enabled", "ecc", "check",
                             "detection", "marker", "mark", "manufactory", "swap", "language", "debug", "spare", "lpcb",
                             "header", "type", "mode", "numofpartentry", "create", "chipid", "programming"}))
        return Kind::None;
    if (has_word(w, {"page"}))
        return Kind::Page;
    // Just the last word counts here and for "block" below, while "start", "page" and "offset" may
    // stand anywhere in the key.
    if (w.back() == "end")
        return Kind::End;
    if (has_word(w, {"offset"}))
        return Kind::Offset;
    if (has_word(w, {"start", "starts"}) || w.back() == "block")
        return Kind::Start;
    if (has_word(w, {"length", "size", "sizeblock", "number", "num", "goodblocknum", "maxbb", "blks", "totalblocks",
                     "blocks", "partitions"}))
        return Kind::Count;
    return Kind::None;
}

// The key's words before the word that says what it counts: "QMP Partition 1" of "QMP
// Partition 1 Length", "UBA area:" of "UBA area: Start block".
std::optional<std::string> group_of(const std::string& key)
{
    // The words are tried in this order, not by their place in the key, and each is looked for
    // from the key's end. The test for a position above 0 keeps the group from being empty. The
    // result has no space at its end, so callers add one before a sibling's name.
    for (const char* word : {" Start", " End", " Length", " Size", " Number of"}) {
        const std::size_t at = key.rfind(word);
        if (at != std::string::npos && at > 0)
            return key.substr(0, at);
    }
    return std::nullopt;
}

std::optional<u32> sibling(const sim::Settings& settings, const std::string& group,
                           std::initializer_list<const char*> names)
{
    // The order of the names is a preference: the first one that is set and not all ones wins.
    // areas_of() relies on it to take "Size" ahead of "Length".
    for (const char* name : names)
        if (const auto v = settings.number(group + " " + name); v && *v != kUnused)
            return v;
    return std::nullopt;
}

// The same, where the key may have no group (no sibling then).
std::optional<u32> sibling(const sim::Settings& settings, const std::optional<std::string>& group,
                           std::initializer_list<const char*> names)
{
    return group ? sibling(settings, *group, names) : std::nullopt;
}

// The first entry of the record's units whose prefix begins the key decides. Counts that don't end
// in "length" or "size", such as "Number of blocks", skip that list and are in blocks. Without an
// entry, offsets are in bytes of whole blocks with their spare areas, and the rest in blocks. A
// Count key needs at least one word, as its last word is read.
Unit unit_of(const Record& record, const std::string& key, Kind kind)
{
    const std::vector<std::string> w = words_of(key);
    const bool sized = kind == Kind::Count && (w.back() == "length" || w.back() == "size");
    if (kind == Kind::Start || kind == Kind::End || sized || kind == Kind::Offset)
        for (const KeyUnit& u : record.units)
            if (key.rfind(u.prefix, 0) == 0)
                return u.unit;
    return kind == Kind::Offset ? Unit::BlockBytes : Unit::Blocks;
}

// How many of the unit make one block. With 64 pages of 2048 main bytes, a block is 1, 64 pages or
// 131072 main bytes, so block 10 starts at page 640. The products are formed in 64 bits, as they
// are multiplied again by block numbers.
u64 factor(Unit unit, const Shape& shape)
{
    switch (unit) {
    case Unit::Blocks: return 1;
    case Unit::Pages: return shape.pages;
    case Unit::MainBytes: return u64{shape.pages} * shape.main_bytes;
    case Unit::BlockBytes: return shape.block_bytes();
    }
    return 1;
}

// The highest result is 0xFFFFFFFE. A large device counted in bytes can pass 32 bits, and cutting
// the number off would give a small, plausible place instead.
u32 clamp32(u64 v)
{
    return static_cast<u32>(std::min<u64>(v, kUnused - 1));
}

// A numeric setting the generator may change, with its range.
struct Numeric {
    std::string key;
    // Both lo and hi belong to the range, in the setting's own unit. The step is one block in that
    // unit, except for offsets, which move by a page's bytes, and page numbers, which move by 1.
    u32 value, lo, hi, step;
    bool end = false;   // an inclusive end: block-aligned values end a block
    bool small = false; // a limit whose small values matter: drawn between 1 and 8 too
    // Values one step past the range drawn too; not where the module refuses them for every
    // scheme alike ("BB: max allowed" from the device's blocks on), a draw that runs no job.
    bool past = true;
};

// Slot numbers in keys: "QMP Partition 1 Start" is slot 1 of "QMP Partition " with " Start".
struct SlotKey {
    std::string prefix, suffix;
    u32 number;
};

// Takes the first number that stands between two spaces. A number at the key's very end, or one
// followed by another character, is passed over and the search goes on. The prefix keeps its last
// space and the suffix its first, so prefix, number and suffix joined again give a key.
std::optional<SlotKey> slot_key(const std::string& key)
{
    for (std::size_t i = 0; i + 2 < key.size(); ++i) {
        if (key[i] != ' ' || !std::isdigit(static_cast<unsigned char>(key[i + 1])))
            continue;
        std::size_t j = i + 1;
        while (j < key.size() && std::isdigit(static_cast<unsigned char>(key[j])))
            ++j;
        if (j < key.size() && key[j] == ' ')
            return SlotKey{key.substr(0, i + 1), key.substr(j), static_cast<u32>(std::stoul(key.substr(i + 1, j - i - 1)))};
    }
    return std::nullopt;
}

// Gives the setting's range, or nothing where it isn't a place, size or count or belongs to an
// unused slot. The first switch sets the range the device allows, the part for slots narrows a
// partition's Start or End to its neighbours, and the last switch sets the other kinds. All limits
// come from the settings passed in, so they don't follow a second change made in the same draw.
std::optional<Numeric> numeric_of(const Record& record, const sim::Settings& settings, const std::string& key,
                                  u32 value, const Shape& shape, u32 blocks)
{
    const Kind kind = kind_of(key);
    if (kind == Kind::None || value == kUnused)
        return std::nullopt;
    const std::optional<std::string> group = group_of(key);
    // An all-ones Start takes the slot's End, Length and other numbers out of the draw as well. A
    // group with no "Start" key goes on, since an empty optional is not equal to the mark.
    if (group && settings.number(*group + " Start") == kUnused)
        return std::nullopt; // an unused slot
    const u64 f = factor(unit_of(record, key, kind), shape);
    Numeric n{key, value, 0, 0, clamp32(f)};
    // The limits as whole blocks of the device. With 1024 blocks of 64 pages, a Start in pages
    // runs from 0 to 1023 * 64 = 65472, and an End from 63, the last page of block 0, to 65535.
    switch (kind) {
    case Kind::Start: n.hi = clamp32((blocks - 1) * f); break;
    case Kind::End:
        n.lo = clamp32(f - 1);
        n.hi = clamp32(blocks * f - 1);
        n.end = true;
        break;
    default: break;
    }
    // A partition's Start and End move between its neighbours' (the slots of the same keys that
    // end before it and start after it) and its own other end, keeping its declared length: at
    // the ends of that range it meets them or holds its length exactly, one step past it
    // overlaps them or falls short.
    const auto own_start = sibling(settings, group, {"Start"});
    const auto own_end = sibling(settings, group, {"End"});
    const auto slot = slot_key(key);
    if ((kind == Kind::Start || kind == Kind::End) && slot && own_start && own_end && *own_end >= *own_start) {
        std::optional<u32> before, after;
        for (const auto& [other, v] : settings.all()) {
            const auto o = slot_key(other);
            if (!o || o->prefix != slot->prefix || o->suffix != " Start" || o->number == slot->number ||
                !v.number || *v.number == kUnused)
                continue;
            const auto end = sibling(settings, o->prefix + std::to_string(o->number), {"End"});
            // Only a slot that ends before this one starts is a neighbour below, and only one that
            // starts after this one ends is a neighbour above. Slots that already overlap this one
            // set no limit. The closest on each side is kept.
            if (end && *end < *own_start)
                before = std::max(before.value_or(0), *end);
            if (*v.number > *own_end)
                after = std::min(after.value_or(kUnused), *v.number);
        }
        const std::string length_key = *group + " Length";
        const u64 length = std::max<u64>(
            u64{sibling(settings, *group, {"Length"}).value_or(0)} *
                factor(unit_of(record, length_key, Kind::Count), shape),
            f);
        // The Start may rise until the partition is exactly its length. Counted in blocks, with
        // the End at 99 and a length of 80 the highest Start is 20, as 20 to 99 are 80 blocks. If
        // the length doesn't fit before the End at all, the highest is 0.
        if (kind == Kind::Start) {
            n.lo = before ? *before + 1 : 0;
            n.hi = *own_end + 1 >= length ? clamp32(*own_end + 1 - length) : 0;
        } else {
            // The mirror of the Start's range: with the Start at 20 and a length of 80, the lowest
            // End is 99. The highest is one below the next partition's Start, or the device's end
            // where none follows.
            n.lo = clamp32(*own_start + length - 1);
            n.hi = after ? *after - 1 : n.hi;
        }
        // The limits can cross where the record's partition is already shorter than its length or
        // has no room. The range then shrinks to its lower end, because Rng::between() must not be
        // called with hi below lo.
        if (n.hi < n.lo)
            n.hi = n.lo;
    }
    switch (kind) {
    case Kind::Start:
    case Kind::End: break;
    case Kind::Count: {
        // A count may go up to the whole device. A length or size is held to what its partition
        // allows: the span from Start to End where both are known, else what is left from the
        // Start on. With 1024 blocks and a Start at block 1000, that is 24.
        n.hi = clamp32(blocks * f);
        const auto start = sibling(settings, group, {"Start"});
        const auto end = sibling(settings, group, {"End"});
        const std::string last = words_of(key).back();
        if ((last == "length" || last == "size") && start && end && *end >= *start)
            n.hi = *end - *start + 1;
        else if ((last == "length" || last == "size") && start && *start <= n.hi)
            n.hi -= *start;
        break;
    }
    // The image's size is held between 1 and the device's blocks, so a record with no image still
    // leaves room for one block and the subtraction can't go below 0.
    case Kind::BadMax:
        // Room for the record's image below the program count of a scheme that programs the
        // device less the limit.
        n.hi = blocks - std::clamp(record.image_blocks, 1u, blocks);
        n.small = true;
        n.past = false;
        break;
    case Kind::Offset:
        n.hi = clamp32(blocks * f - 1);
        n.step = shape.page_bytes;
        break;
    case Kind::Page:
        n.hi = shape.pages - 1;
        n.step = 1;
        break;
    case Kind::None: break;
    }
    return n;
}

// A setting's value at an end of its range or past it: the same draw each time it is drawn.
bool edge_value(const Numeric& n, u32 v)
{
    // With lo at 0, lo - 1 wraps round to 0xFFFFFFFF, which is the all-ones mark, and the
    // comparison counts on that. Values inside the range are not edges: they change from draw to
    // draw, so there is no point in remembering them as refused.
    return v == n.lo || v == n.hi || v == n.lo - 1 || v == n.hi + 1 || v == kUnused;
}

// This text is both the name a draw is recorded under and the key looked up in the refused sets,
// for example "BB: max allowed = 20". Both sides have to build it here: value_text() would write
// large numbers in hex and they would no longer match.
std::string value_kind(const std::string& key, u32 v)
{
    return strprintf("%s = %u", key.c_str(), v);
}

// Of ten picks, three go to the ends of the range, three to one step past them (or the ends again
// where past is off), two anywhere inside, and two near the present value or, for a small limit,
// from 1 to 8. A result that equals the present value, or is an edge value already refused, is
// drawn again.
u32 draw_value(const Numeric& n, Rng& rng, const std::set<std::string>& refused)
{
    for (int tries = 0; tries < 8; ++tries) {
        u32 v = n.value;
        const u32 pick = rng.below(10);
        if (pick < 3 && n.end && rng.chance(40)) {
            v = rng.chance(50) ? n.hi : kUnused; // the device's end, or all ones
        } else if (pick < 3) {
            v = rng.chance(50) ? n.lo : n.hi;
        } else if (pick < 6 && n.past) {
            v = rng.chance(50) ? n.lo - 1 : n.hi + 1; // below 0 is 0xFFFFFFFF, the unused mark
        } else if (pick < 6) {
            v = rng.chance(50) ? n.lo : n.hi;
        } else if (pick < 8) {
            v = rng.between(n.lo, n.hi);
            // Rounds down to a block's start, or for an inclusive end up to that block's last
            // unit. With a step of 64, 1000 becomes 960 as a Start and 1023 as an End. Three times
            // in ten the value stays unaligned.
            if (n.step > 1 && rng.chance(70))
                v = v / n.step * n.step + (n.end ? n.step - 1 : 0);
        } else if (n.small && rng.chance(50)) {
            v = rng.between(1, 8);
        } else {
            // Near its value, within its range.
            const u32 d = rng.between(1, 4) * n.step;
            // Stops at 0 where the step down is larger than the value, since the unsigned
            // difference would wrap to a huge number. The clamp after it needs its upper bound at
            // or above the lower one, hence the max.
            v = rng.chance(50) ? n.value + d : (n.value >= d ? n.value - d : 0);
            v = std::clamp(v, n.lo, std::max(n.lo, n.hi));
        }
        if (v != n.value && !(edge_value(n, v) && refused.count(value_kind(n.key, v))))
            return v;
    }
    // Reached when eight draws brought nothing usable. The caller still gets a value that differs
    // from the present one. The refused set and the range play no part here.
    return n.value + 1;
}

std::string value_text(u32 v)
{
    // Hex starts at 65536, so 65535 is written in decimal and the next number as 0x10000.
    return v >= 0x10000 ? strprintf("0x%X", v) : std::to_string(v);
}

std::vector<u32> data_blocks_of(const std::vector<u8>& image, const Shape& shape)
{
    std::vector<u32> data;
    // Counts whole blocks: a tail shorter than a block at the image's end is not looked at. The
    // numbers come out in rising order.
    for (u32 b = 0; std::size_t{b + 1} * shape.block_bytes() <= image.size(); ++b)
        if (!erased(image.data() + std::size_t{b} * shape.block_bytes(), shape.block_bytes()))
            data.push_back(b);
    return data;
}

std::string runs_text(const std::vector<u32>& blocks)
{
    return blocks.empty() ? "none" : number_runs(blocks);
}

} // namespace

std::vector<std::string> words_of(const std::string& key)
{
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise stay in the buffer and be lost.
    // Digits belong to words, so "QMP Partition 1 Start" gives "qmp", "partition", "1" and
    // "start".
    for (char c : key + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

std::string list_text(const std::vector<u32>& blocks)
{
    std::string text;
    for (u32 b : blocks)
        text += (text.empty() ? "" : " ") + std::to_string(b);
    return text;
}

void sort_unique(std::vector<u32>& numbers)
{
    // std::unique removes only equal neighbours, so the sort has to come first.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

std::string key_text(const std::string& key)
{
    // The texts put " = " after the key. The quotes keep an equals sign within the key apart from
    // that one.
    return key.starts_with('#') || key.find('=') != std::string::npos ? '"' + key + '"' : key;
}

const char* mark_style_text(MarkStyle style)
{
    switch (style) {
    case MarkStyle::Factory: return "the spare areas of its mark pages 0x00";
    case MarkStyle::AllZero: return "every byte of the block 0x00";
    case MarkStyle::MakerByte: return "spare byte 0 of its mark pages 0x00 alone, the rest erased";
    }
    return "?";
}

// Writes the mark straight into the simulated device. The three styles differ in which bytes are
// zero, so they show whether a scheme looks at the spare area, at its first byte, or at more than
// that.
void put_mark(sim::SimNand& nand, u32 block, MarkStyle style, const Shape& shape)
{
    switch (style) {
    case MarkStyle::Factory: nand.mark_bad(block, mark_pages()); return;
    case MarkStyle::AllZero:
        for (u32 p = 0; p < shape.pages; ++p)
            nand.load_page(block, p, std::vector<u8>(shape.page_bytes, 0x00));
        return;
    case MarkStyle::MakerByte: {
        // Over a fresh device's factory mark: its other pages are erased.
        std::vector<u8> page(shape.page_bytes, 0xFF);
        // A page holds its main bytes first and its spare bytes after them, so this index is spare
        // byte 0: byte 2048 of a page with 2048 main bytes.
        page[shape.main_bytes] = 0x00;
        for (u32 p : mark_pages())
            nand.load_page(block, p, page);
        return;
    }
    }
}

// The id goes into the upper 32 bits and the draw into the lower, so under one seed no two pairs
// of id and draw begin from the same state. The same three numbers give the same sequence again,
// which is what lets a single failed draw be repeated alone.
Rng::Rng(u64 seed, u32 id, u32 draw) : state_(seed * 0x9E3779B97F4A7C15ull ^ (u64{id} << 32) ^ draw)
{
    next();
}

u64 Rng::next()
{
    // A SplitMix64 step: the state moves on by a fixed odd amount, and the result is a scrambled
    // copy of it. Changing a constant changes what each recorded seed draws.
    u64 z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

u32 Rng::below(u32 n)
{
    // Gives 0 to n - 1. For n = 0 it returns 0 and takes no number from the sequence.
    return n ? static_cast<u32>(next() % n) : 0;
}

u32 Rng::between(u32 lo, u32 hi)
{
    // Both ends can come out. The width is counted in 64 bits because 0 to 0xFFFFFFFF holds 2^32
    // values, which would be 0 in 32 bits and a division by zero. A hi just below lo gives a width
    // of 0 too, so callers keep lo <= hi.
    return lo + static_cast<u32>(next() % (u64{hi} - lo + 1));
}

// Builds one area for each used Start whose group also has an End or a size, then adds the
// record's fixed kept areas. First and last are block numbers, both included. The length is set
// only where the settings declare one apart from the area's size, which is what the draws that
// leave a partition short look for.
std::vector<Area> areas_of(const Record& record, const sim::Settings& settings, const Shape& shape, u32 blocks)
{
    std::vector<Area> areas;
    for (const auto& [key, value] : settings.all()) {
        if (!value.number || *value.number == kUnused || kind_of(key) != Kind::Start)
            continue;
        const std::optional<std::string> group = group_of(key);
        if (!group)
            continue;
        const u64 f = factor(unit_of(record, key, Kind::Start), shape);
        const u64 first = *value.number / f;
        u64 last = 0;
        std::optional<u32> length;
        // Rounds up, as a block used in part is still used: 65 pages at 64 to a block are 2
        // blocks.
        const auto blocks_of = [&](u32 n) { return static_cast<u32>((u64{n} + f - 1) / f); };
        // An End names the last unit that belongs to the area, so dividing is enough: End page
        // 6399 at 64 pages is block 99. A Length next to it is the declared one.
        if (const auto end = sibling(settings, *group, {"End"})) {
            last = *end / f;
            if (const auto l = sibling(settings, *group, {"Length"}))
                length = blocks_of(*l);
        } else if (const auto size = sibling(settings, *group, {"Size", "Number of blocks", "Length"}); size && *size) {
            // A size of 0 doesn't get here, as the last block would fall before the first. Where
            // the Length itself served as the size it isn't a separate declaration, so the length
            // is kept only next to a "Size" key.
            last = first + blocks_of(*size) - 1;
            if (const auto l = sibling(settings, *group, {"Length"}); l && settings.number(*group + " Size"))
                length = blocks_of(*l);
        } else {
            continue;
        }
        // An area that begins past the device, or ends before it begins, is dropped. One that
        // merely runs over the end is cut to the last block below, so users may index blocks
        // without a check.
        if (first >= blocks || last < first)
            continue;
        const bool kept = std::any_of(record.kept_areas.begin(), record.kept_areas.end(),
                                      [&](const char* k) { return *group == k; });
        if (std::any_of(record.uncounted.begin(), record.uncounted.end(), [&](const char* k) { return *group == k; }))
            length.reset();
        areas.push_back(
            Area{static_cast<u32>(first), static_cast<u32>(std::min<u64>(last, blocks - 1)), length, *group, kept});
    }
    for (const Blocks& k : record.kept)
        areas.push_back(Area{k.first, k.last, std::nullopt, strprintf("kept area %u-%u", k.first, k.last), true});
    return areas;
}

namespace {

// A partition's keys in the settings: its slot's Start, and its End, Size (or Number of blocks)
// and Length where it has them.
struct PartitionKeys {
    // An empty string means that the partition has no such key, and lay_partition() then leaves it
    // out.
    std::string start, end, size, length;
};

PartitionKeys partition_keys(const sim::Settings& settings, const std::string& group)
{
    PartitionKeys k;
    for (const auto& [key, value] : settings.all()) {
        if (!value.number || group_of(key) != group)
            continue;
        // The Start is found by kind, so "UBA area: Start block" serves too, and the first match
        // stays. The other keys have to match the group and the word exactly.
        if (kind_of(key) == Kind::Start && k.start.empty())
            k.start = key;
        else if (key == group + " End")
            k.end = key;
        else if (key == group + " Size" || key == group + " Number of blocks")
            k.size = key;
        else if (key == group + " Length")
            k.length = key;
    }
    // Without an End or a Size, the Length is the partition's size.
    if (k.end.empty() && k.size.empty())
        std::swap(k.size, k.length);
    return k;
}

// Sets a partition's blocks first..last and its declared length, in its keys' units.
void lay_partition(SettingsDraw& draw, const Record& record, const sim::Settings& settings, const Shape& shape,
                   const std::string& group, u32 first, u32 last, u32 length, const std::string& why)
{
    // The keys are looked up in the settings passed in, so a slot that the draw has yet to create
    // must already be applied to them. Nothing is written there: the new values go into the draw
    // as changes. The group needs a Start key, as it is set without a test.
    const PartitionKeys k = partition_keys(settings, group);
    const auto in_units = [&](const std::string& key, Kind kind, u64 blocks) {
        return clamp32(blocks * factor(unit_of(record, key, kind), shape));
    };
    draw.set(k.start, in_units(k.start, Kind::Start, first), why);
    // The inclusive end is the start of the next block less one: for last block 99 at 64 pages,
    // 100 * 64 - 1 = 6399.
    if (!k.end.empty())
        draw.set(k.end, clamp32(u64{in_units(k.end, Kind::End, u64{last} + 1)} - 1), why);
    if (!k.size.empty())
        draw.set(k.size, in_units(k.size, Kind::Count, u64{last} - first + 1), why);
    if (!k.length.empty())
        draw.set(k.length, in_units(k.length, Kind::Count, length), why);
}

} // namespace

std::map<std::string, std::map<u32, Area>> Draws::used_slots(const sim::Settings& own) const
{
    std::map<std::string, std::map<u32, Area>> slots;
    for (const Area& a : areas_of(record_, own, shape_, blocks_)) {
        // The kept areas given by the record itself carry no length, so they drop out here. A kept
        // partition with a declared length stays in.
        if (a.kept && !a.length)
            continue;
        // slot_key() needs a space after the number, and a group such as "QMP Partition 1" ends
        // with it, so " Start" is put back. A group without a slot number gives nothing and is
        // skipped.
        const auto k = slot_key(a.name + " Start");
        if (k && partition_keys(own, a.name).start.size())
            slots[k->prefix].emplace(k->number, a);
    }
    return slots;
}

// Spreads the partitions of each prefix so that gaps lie between them. The first by place stays,
// the second moves up by one gap, the third by two and so on. Slot numbers are handed out anew in
// order of place, or against it when descending, so places and slot order can be tested apart.
std::optional<SettingsDraw> Draws::partitions_apart(bool descending) const
{
    const sim::Settings own = settings_of(record_);
    SettingsDraw d;
    for (const auto& [prefix, used] : used_slots(own)) {
        if (used.size() < 2)
            continue;
        // Places and sizes in whole groups, as the record's own starts and sizes hold them.
        u32 group = 0;
        // The largest number that divides all starts and sizes. Starts 8 and 24 with sizes 16 and
        // 8 give 8, and moving by multiples of 8 keeps each partition on the grid it was on. A
        // group of 1 still gets a gap of 2.
        for (const auto& [n, a] : used)
            group = std::gcd(group, std::gcd(a.first, a.last - a.first + 1));
        const u32 gap = std::max(group, 2u);
        std::vector<Area> by_place;
        std::vector<u32> numbers;
        for (const auto& [n, a] : used) {
            by_place.push_back(a);
            numbers.push_back(n);
        }
        std::sort(by_place.begin(), by_place.end(), [](const Area& a, const Area& b) { return a.first < b.first; });
        // The partition that starts last moves the furthest, so it decides whether there is room.
        // With three partitions, a gap of 8 and its end at block 1000, it would end at 1016, which
        // fits in 1024 blocks. Without room the prefix is left as it is.
        if (by_place.back().last + gap * (by_place.size() - 1) >= blocks_)
            continue;
        if (descending)
            std::reverse(numbers.begin(), numbers.end());
        d.text += strprintf("    (\"%s\" partitions %u blocks apart%s)\n", prefix.c_str(), gap,
                            descending ? ", in descending slot order" : "");
        for (std::size_t k = 0; k < by_place.size(); ++k) {
            const Area& a = by_place[k];
            const u32 shift = gap * static_cast<u32>(k), size = a.last - a.first + 1;
            lay_partition(d, record_, own, shape_, prefix + std::to_string(numbers[k]), a.first + shift,
                          a.last + shift, std::min(a.length.value_or(size), size), "moved apart");
        }
    }
    if (d.changes.empty())
        return std::nullopt;
    d.kinds.push_back(descending ? "partitions apart, in descending order" : "partitions apart");
    return d;
}

// Gives the ways in which two partitions can be out of order or share blocks, as one draw for each
// layout that fits on the device. No random number is used, so the same record gives the same
// list. The shorter argument is taken off the declared lengths, so that they can be set below the
// partitions' sizes.
std::vector<SettingsDraw> Draws::partition_layouts(u32 shorter) const
{
    const sim::Settings own = settings_of(record_);
    // The used slots of each prefix, and their areas.
    const std::map<std::string, std::map<u32, Area>> slots = used_slots(own);
    std::vector<SettingsDraw> draws;
    for (const auto& [prefix, used] : slots) {
        const auto size = [](const Area& a) { return a.last - a.first + 1; };
        // The declared length may not pass the blocks the partition gets, and stays at 1 or more
        // unless it was 0. A length of 80 within 64 blocks and 4 shorter gives 60.
        const auto len = [&](const Area& a, u32 within) {
            const u32 l = std::min(a.length.value_or(within), within);
            return l > shorter ? l - shorter : std::min(l, 1u);
        };
        // Two partitions: the first two used slots, or the one slot used and the next number,
        // given its keys.
        const auto& [na, a] = *used.begin();
        // The changes that create the second slot, empty where the record has two. Each layout
        // begins as a copy of it. lay_partition() then adds changes to the same keys behind these,
        // and as apply() runs them in order, the layout's values are the ones that last.
        SettingsDraw second_slot;
        u32 nb = na + 1;
        Area b = a;
        if (used.size() >= 2) {
            nb = std::next(used.begin())->first;
            b = std::next(used.begin())->second;
        } else {
            for (const auto& [key, value] : own.all()) {
                const auto k = slot_key(key);
                if (k && k->prefix == prefix && k->number == na && value.number)
                    second_slot.set(prefix + std::to_string(nb) + k->suffix, *value.number,
                                    "a second partition, as " + prefix + std::to_string(na));
            }
        }
        const std::string ga = prefix + std::to_string(na), gb = prefix + std::to_string(nb);
        // Places and sizes in whole groups, as the record's own starts and sizes hold them.
        u32 group = 0;
        for (const auto& [n, area] : used)
            group = std::gcd(group, std::gcd(area.first, size(area)));
        // Rounds down to the common grid: half of 100 blocks is 50, and on a grid of 8 it becomes
        // 48.
        const auto whole = [&](u32 blocks) { return group > 1 ? blocks / group * group : blocks; };
        const auto layout = [&](const char* what, u32 first, u32 last, u32 length, bool swap) {
            SettingsDraw d = second_slot;
            d.text = strprintf("    (\"%s\" partitions %s)\n", prefix.c_str(), what) + d.text;
            d.kinds.push_back(strprintf("\"%s\" partitions %s", prefix.c_str(), what));
            // A layout that would run past the device's end is dropped without a trace. The swap
            // passes zeros for its places, which it doesn't use, and so passes this test.
            if (last >= blocks_)
                return;
            if (swap) {
                lay_partition(d, record_, own, shape_, ga, b.first, b.last, len(b, size(b)), "the other's");
                lay_partition(d, record_, own, shape_, gb, a.first, a.last, len(a, size(a)), "the other's");
            } else {
                // The new slot's keys exist only in the draw so far. They are applied to a copy,
                // since partition_keys() would otherwise find no Start to set.
                sim::Settings with = own;
                second_slot.apply(with);
                lay_partition(d, record_, with, shape_, gb, first, last, length, what);
            }
            draws.push_back(std::move(d));
        };
        // A swap needs two slots that the record itself uses. For the nesting that follows, with
        // the first at blocks 100-199 and a second of 40 blocks, the second goes to 160-199, so
        // that both end on the same block.
        if (used.size() >= 2)
            layout("in descending order: the two first slots' places swapped", 0, 0, 0, true);
        // The smaller inside the larger, at its end; as large, the first's place taken whole.
        if (size(b) < size(a))
            layout("one inside the other", a.last + 1 - size(b), a.last, len(b, size(b)), false);
        else if (size(a) < size(b) && a.first >= b.first + (size(b) - size(a)))
            layout("one inside the other", a.first - (size(b) - size(a)), a.last, len(b, size(b)), false);
        else if (size(a) == size(b) && whole(size(a) / 2) > 0)
            layout("one inside the other", a.first + whole(size(a) / 2), a.last, len(b, size(a) - whole(size(a) / 2)),
                   false);
        layout("two alike", a.first, a.last, len(a, size(a)), false);
        // The second from the middle of the first on, keeping its size.
        const u32 half = whole(size(a) / 2);
        // A partition of one block, or one smaller than the grid allows to halve, has no middle
        // and gets no such layout. With both 100 blocks long and the first at 100-199, the second
        // lies at 150-249 and they share 50 blocks.
        if (half > 0 && half < size(a))
            layout("partly overlapping", a.first + half, a.first + half + size(b) - 1, len(b, size(b)), false);
    }
    return draws;
}

void SettingsDraw::apply(sim::Settings& settings) const
{
    // Moves are made in two passes: all the old keys are copied and erased first, and the new ones
    // written at the end. When slots 1 and 2 trade places, writing one at once would overwrite the
    // other before it was read. The copy has to be taken before the erase, as find() gives a
    // pointer into the settings.
    std::vector<std::pair<std::string, sim::Settings::Value>> moved;
    for (const Change& c : changes)
        if (!c.value) {
            if (const sim::Settings::Value* v = settings.find(c.key))
                moved.emplace_back(c.to, *v);
            settings.erase(c.key);
        }
    for (const Change& c : changes)
        if (c.value)
            settings.set_number(c.key, *c.value);
    for (const auto& [key, v] : moved)
        put_setting(settings, key, v);
}

void SettingsDraw::set(const std::string& key, u32 value, const std::string& why)
{
    // The change and its line of text are added together, so the report matches what apply() does.
    // A key set twice is listed twice, and the later value is applied last.
    changes.push_back({key, value, {}});
    text += strprintf("    %s = %s (%s)\n", key_text(key).c_str(), value_text(value).c_str(), why.c_str());
}

void put_spare_byte(std::vector<u8>& image, const Shape& shape, const SpareByte& b)
{
    // Pages are counted from the image's start. With 64 pages of 2112 bytes, 2048 of them main,
    // spare byte 0 of block 1, page 1 is at 65 * 2112 + 2048 = 139328.
    const std::size_t at = (std::size_t{b.block} * shape.pages + b.page) * shape.page_bytes + shape.main_bytes + b.byte;
    // A shorter image is first filled up with 0xFF to the end of that block, so the write stays
    // inside it and the image stays in whole blocks.
    if (image.size() < std::size_t{b.block + 1} * shape.block_bytes())
        image.resize(std::size_t{b.block + 1} * shape.block_bytes(), 0xFF);
    image[at] = b.value;
}

std::vector<u32> mark_bytes_of(const sim::Settings& settings, const Shape& shape)
{
    const u32 position = settings.number_or("BB: mark position", 0);
    // A position past the spare area falls back to spare byte 0, so the result can be used as an
    // index into the spare bytes without another check.
    return {position < shape.page_bytes - shape.main_bytes ? position : 0};
}

std::string JobText::with(const SocketLayout& sockets, bool verify, const std::string& bad_kind) const
{
    // The line holds what is needed to repeat the job. Draws are numbered from 0 while
    // CATALOGUE_DRAWS is a count, so draw 4 needs a count of 5.
    std::string text = strprintf("  id %u, seed %llu, draw %u%s (CATALOGUE_SEED=%llu CATALOGUE_IDS=%u "
                                 "CATALOGUE_DRAWS=%u)\n",
                                 id, static_cast<unsigned long long>(seed), draw,
                                 again ? strprintf(", drawn again %u times after refusals", again).c_str() : "",
                                 static_cast<unsigned long long>(seed), id, draw + 1);
    text += strprintf("  fpga: %s (--fpga %s)\n", nandjob::fpga_model_name(fpga), nandjob::fpga_model_name(fpga));
    text += settings.empty() ? "  settings: the record's\n" : "  settings: the record's, with\n" + settings;
    text += "  sockets:";
    for (std::size_t s = 0; s < 4; ++s) {
        const SocketDraw& d = sockets[s];
        // The sockets are named in falling order: index 0 of the layout is "socket 4" and index 3
        // is "socket 1".
        text += strprintf(" \"socket %zu", 4 - s);
        if (!d.populated)
            text += " absent";
        else if (!d.bad.empty())
            text += " bad " + list_text(d.bad);
        text += "\"";
        if (d.populated && !d.bad.empty() && d.style != MarkStyle::Factory)
            text += strprintf(" (its bad blocks marked: %s)", mark_style_text(d.style));
    }
    if (!bad_kind.empty())
        text += " (" + bad_kind + ")";
    text += "\n  image: " + image + "\n";
    text += strprintf("  operations: erase,%sprogram%s\n", blank_check ? "blank-check," : "", verify ? ",verify" : "");
    return text;
}

Draws::Draws(const Record& record, const DeviceDefinition& device, Rng& rng)
    : record_(record), device_(device), rng_(rng), shape_(shape_of(device)),
      blocks_(nandjob::device_geometry(device).blocks)
{
}

nandjob::FpgaModel Draws::fpga(const std::set<nandjob::FpgaModel>& refused)
{
    std::vector<nandjob::FpgaModel> models;
    for (const nandjob::FpgaModel m :
         {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine, nandjob::FpgaModel::MassStorage})
        if (!refused.count(m))
            models.push_back(m);
    // When each model has been refused, all three are offered again, as the list must not be empty
    // for the pick below.
    if (models.empty())
        models = {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine, nandjob::FpgaModel::MassStorage};
    return models[rng_.below(static_cast<u32>(models.size()))];
}

// Picks one setting first and then one of its values that differs from the present one and isn't
// refused. If none is left the result is empty, and settings() goes on to another sort of draw.
std::optional<SettingsDraw> Draws::mark_or_switch(const sim::Settings& own, const std::vector<std::string>& asked,
                                                  const std::set<std::string>& refused)
{
    // These keys are offered only where the record sets them or they are among the keys asked for.
    // Changing a key that neither knows would test nothing.
    const auto was_asked = [&](const char* key) {
        return own.find(key) || std::find(asked.begin(), asked.end(), key) != asked.end();
    };
    struct Candidate {
        std::string key;
        std::vector<u32> values;
    };
    std::vector<Candidate> candidates;
    // Absent, "Check BB Marker In DataFile" is on and "bad block detection" 0. Detection 1 on
    // fresh devices fails every socket of a scheme that looks for its table: the re-programming
    // jobs draw it.
    candidates.push_back({"Check BB Marker In DataFile", {own.number_or("Check BB Marker In DataFile", 1) ? 0u : 1u}});
    candidates.push_back({"bad block detection", {own.number_or("bad block detection", 0) ? 0u : 2u}});
    if (was_asked("Bad Block Marker Offset"))
        candidates.push_back({"Bad Block Marker Offset", {0, 1, 2, 5, rng_.between(0, 63)}});
    if (was_asked("BB: mark position"))
        candidates.push_back(
            {"BB: mark position", {0, 1, 5, rng_.between(0, shape_.page_bytes - shape_.main_bytes - 1)}});
    for (const char* key : kSwitches)
        if (was_asked(key))
            candidates.push_back({key, {own.number_or(key, 0) ? 0u : 1u}});
    const Candidate& c = candidates[rng_.below(static_cast<u32>(candidates.size()))];
    const std::optional<u32> was = own.number(c.key);
    std::vector<u32> values;
    // An absent setting has no present value, and comparing with an empty optional lets all the
    // candidate values through. Each value drawn here is recorded as a kind, so a refusal holds
    // for that exact value.
    for (u32 v : c.values)
        if (v != was && !refused.count(value_kind(c.key, v)))
            values.push_back(v);
    if (values.empty())
        return std::nullopt;
    SettingsDraw draw;
    const u32 v = values[rng_.below(static_cast<u32>(values.size()))];
    draw.set(c.key, v, was ? "was " + value_text(*was) : std::string("not set"));
    draw.kinds.push_back(value_kind(c.key, v));
    return draw;
}

// A partition's "Attribute" (a used slot's): an enumeration's small values one by one, a single
// flag bit, the record's value with one bit changed, or the ends of its range.
std::optional<SettingsDraw> Draws::attribute(const sim::Settings& own, const std::set<std::string>& refused)
{
    std::vector<std::pair<std::string, u32>> keys;
    for (const auto& [key, value] : own.all()) {
        const std::vector<std::string> w = words_of(key);
        if (!value.number || w.empty() || w.back() != "attribute")
            continue;
        // Cuts off the last word to get the slot: "QMP Partition 1 Attribute" gives "QMP Partition
        // 1", whose Start tells whether it is in use.
        const std::string slot = key.substr(0, key.rfind(' '));
        if (own.number(slot + " Start") == kUnused)
            continue; // an unused slot
        keys.emplace_back(key, *value.number);
    }
    if (keys.empty())
        return std::nullopt;
    const auto& [key, was] = keys[rng_.below(static_cast<u32>(keys.size()))];
    u32 v = was;
    switch (rng_.below(4)) {
    case 0: v = rng_.below(8); break;
    case 1: v = 1u << rng_.below(8); break;
    case 2: v = was ^ (1u << rng_.below(8)); break;
    default: v = rng_.chance(50) ? 0xFFu : kUnused; break;
    }
    // A draw may land on the present value. Flipping bit 0 makes sure that the setting does
    // change.
    if (v == was)
        v = was ^ 1u;
    if (refused.count(value_kind(key, v)))
        return std::nullopt;
    SettingsDraw draw;
    draw.set(key, v, "was " + value_text(was));
    draw.kinds.push_back(value_kind(key, v));
    return draw;
}

SettingsDraw Draws::settings(const std::vector<std::string>& asked, const std::set<std::string>& refused)
{
    const sim::Settings own = settings_of(record_);
    // One number out of 100 chooses the sort of draw. Below 25 a mark or switch is tried and from
    // 45 to 54 an attribute. Below 45 the slots are renumbered if that is possible, which also
    // catches a mark draw that found nothing. The rest changes one or two numbers.
    const u32 pick = rng_.below(100);
    if (pick < 25)
        if (std::optional<SettingsDraw> d = mark_or_switch(own, asked, refused))
            return *d;
    if (pick >= 45 && pick < 55)
        if (std::optional<SettingsDraw> d = attribute(own, refused))
            return *d;
    std::vector<Numeric> numerics;
    std::map<std::string, std::set<u32>> slots; // used slot numbers by prefix
    for (const auto& [key, value] : own.all()) {
        if (!value.number)
            continue;
        // One with a value left to draw: a setting held between its neighbours and its own
        // length has no value in its range but its own, and its steps past it may be refused.
        if (const auto n = numeric_of(record_, own, key, *value.number, shape_, blocks_);
            n && (n->lo < n->hi || (n->past && !(refused.count(value_kind(n->key, n->lo - 1)) &&
                                                 refused.count(value_kind(n->key, n->hi + 1))))))
            numerics.push_back(*n);
        // Only slots whose Start is in use are renumbered. The set keeps the numbers in rising
        // order and takes each once, which the reversal below needs.
        if (const auto k = slot_key(key); k && k->suffix.rfind(" Start", 0) == 0 && *value.number != kUnused)
            slots[k->prefix].insert(k->number);
    }
    // Every scheme's job takes "BB: max allowed", whether or not the record sets it.
    if (!own.find("BB: max allowed"))
        numerics.push_back(
            Numeric{"BB: max allowed", device_.alg->max_bad_blocks, 0,
                    blocks_ - std::clamp(record_.image_blocks, 1u, blocks_), 1, false, true, false});
    SettingsDraw draw;
    const char* names[] = {"in descending order", "each one slot up", "the last two slots up"};
    const auto renumbering = [&](const std::string& prefix, u32 how) {
        return strprintf("\"%s\" slots renumbered: %s", prefix.c_str(), names[how]);
    };
    // The renumberings the id has not refused.
    std::vector<std::pair<std::string, u32>> orders;
    // A prefix with a single slot has no order to reverse, so it is offered just the move one slot
    // up. With two or more, all three renumberings are open.
    for (const auto& [prefix, used] : slots)
        for (u32 how = used.size() >= 2 ? 0 : 1; how < (used.size() >= 2 ? 3u : 2u); ++how)
            if (!refused.count(renumbering(prefix, how)))
                orders.emplace_back(prefix, how);
    if (!orders.empty() && pick < 45) {
        const auto& [prefix, how] = orders[rng_.below(static_cast<u32>(orders.size()))];
        const std::vector<u32> used(slots[prefix].begin(), slots[prefix].end());
        std::map<u32, u32> to;
        // For used slots 1, 2 and 5, descending order gives 5, 2 and 1, and one slot up gives 2, 3
        // and 6. The third way leaves 1 and 2 in place, and the line below moves 5 to 7.
        for (std::size_t i = 0; i < used.size(); ++i)
            to[used[i]] = how == 0 ? used[used.size() - 1 - i] : how == 1 ? used[i] + 1 : used[i];
        if (how == 2)
            to[used.back()] = used.back() + 2;
        draw.text = "    (" + renumbering(prefix, how) + ")\n";
        draw.kinds.push_back(renumbering(prefix, how));
        for (const auto& [key, value] : own.all()) {
            const auto k = slot_key(key);
            // All keys of a moved slot go with it, numbers or not, so that the partition stays
            // whole. Keys whose slot keeps its number need no change.
            if (!k || k->prefix != prefix || !to.count(k->number) || to[k->number] == k->number)
                continue;
            const std::string dest = prefix + std::to_string(to[k->number]) + k->suffix;
            // A change without a value is a move: apply() takes the old key out and puts its value
            // under the new one.
            draw.changes.push_back({key, std::nullopt, dest});
            draw.text += "    " + key_text(dest) + " = " + std::string(value.data.begin(), value.data.end()) + " (was " + key_text(key) + ")\n";
        }
        return draw;
    }
    const u32 count = numerics.size() >= 2 && rng_.chance(30) ? 2 : numerics.empty() ? 0 : 1;
    for (u32 i = 0; i < count; ++i) {
        const Numeric& n = numerics[rng_.below(static_cast<u32>(numerics.size()))];
        // The second pick may hit the same setting. It is then left out, so the draw ends with one
        // change instead of two for one key.
        if (std::any_of(draw.changes.begin(), draw.changes.end(), [&](const auto& c) { return c.key == n.key; }))
            continue;
        const u32 v = draw_value(n, rng_, refused);
        draw.changes.push_back({n.key, v, {}});
        // Only values at or past the range's ends are recorded as kinds, in line with
        // draw_value(), which looks up only those in the refused set.
        if (edge_value(n, v))
            draw.kinds.push_back(value_kind(n.key, v));
        draw.text += strprintf("    %s = %s (was %s; range %s to %s)\n", key_text(n.key).c_str(), value_text(v).c_str(),
                               value_text(n.value).c_str(), value_text(n.lo).c_str(), value_text(n.hi).c_str());
    }
    return draw;
}

ImageDraw Draws::record_image()
{
    ImageDraw draw;
    draw.image = image_of(record_, device_);
    const std::vector<u32> data = data_blocks_of(draw.image, shape_);
    draw.text = strprintf("the record's (mkimage %u blocks%s%s; blocks with data: %s)", record_.image_blocks,
                          record_.data_blocks ? strprintf(", blank from block %u", record_.data_blocks).c_str() : "",
                          record_.form ? ", in the record's form" : "", runs_text(data).c_str());
    return draw;
}

// Starts from the record's image and changes its shape in one way: cut short, a partition blank,
// gaps, extended to the device's end, as long as the program count, or data in a kept block. A way
// that can't be used falls through to the next ones. The count must lie between 1 and the device's
// blocks, as count - 1 is used as a block number.
ImageDraw Draws::shaped_image(const sim::Settings& settings, u32 limit, u32 count)
{
    ImageDraw draw = record_image();
    std::vector<u8>& image = draw.image;
    const std::size_t block = shape_.block_bytes();
    const u32 size = static_cast<u32>(image.size() / block);
    const auto fill = [&](u32 b) {
        // Blocks between the old end and this one come out as 0xFF, which is blank, so only block
        // b gains data.
        if (image.size() < std::size_t{b + 1} * block)
            image.resize(std::size_t{b + 1} * block, 0xFF);
        const std::vector<u8> data = nandjob::sample_blocks(device_, b, 1);
        std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(std::size_t{b} * block));
    };
    const auto gaps = [&]() {
        std::vector<u32> data = data_blocks_of(image, shape_);
        if (record_.form)
            data.erase(std::remove(data.begin(), data.end(), 0u), data.end());
        if (data.empty())
            return false;
        std::vector<u32> blanked;
        // The same block may be drawn twice, so up to three are blanked. The list is sorted and
        // made unique before it goes into the text.
        const u32 n = rng_.between(1, std::min<u32>(3, static_cast<u32>(data.size())));
        for (u32 i = 0; i < n; ++i) {
            const u32 b = data[rng_.below(static_cast<u32>(data.size()))];
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(std::size_t{b} * block), block, u8{0xFF});
            blanked.push_back(b);
        }
        sort_unique(blanked);
        draw.text += ", then blocks " + list_text(blanked) + " blank";
        return true;
    };
    // An image that reaches the device's end costs ten times a short one a job: drawn less often.
    const u32 pick = rng_.below(100);
    if (pick < 30 && size >= 2) {
        const u32 n = rng_.between(1, size - 1);
        image.resize(std::size_t{n} * block);
        draw.text += strprintf(", cut to its first %u blocks", n);
        return draw;
    }
    // A partition whose good blocks the layout counts (one with a declared length) with its
    // image blocks blank: its bad-block draws leave it short of that length, or at it.
    if (pick >= 30 && pick < 40) {
        // One that leaves data in the image elsewhere.
        const std::vector<u32> data = data_blocks_of(image, shape_);
        std::vector<Area> sized;
        for (const Area& a : areas_of(record_, settings, shape_, blocks_))
            if (declares_length(a) && !a.kept &&
                std::any_of(data.begin(), data.end(), [&](u32 b) { return b < a.first || b > a.last; }))
                sized.push_back(a);
        if (!sized.empty()) {
            const Area& a = sized[rng_.below(static_cast<u32>(sized.size()))];
            // Stops at the image's end, as a partition may reach further than the image. Block 0
            // of an image in the record's own form is left alone.
            for (u32 b = a.first; b <= a.last && std::size_t{b + 1} * block <= image.size(); ++b)
                if (!record_.form || b != 0)
                    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(std::size_t{b} * block), block, u8{0xFF});
            // Kept for bad_blocks(), which then mostly draws bad blocks in this partition.
            blank_partition_ = a;
            draw.text += strprintf(", then %s's blocks %u-%u blank", a.name.c_str(), a.first, a.last);
            return draw;
        }
    }
    if (pick < 60) {
        if (gaps())
            return draw;
    }
    // Data past the program count is refused at Initialize whatever else is drawn: data goes
    // below it.
    if (pick < 66) {
        // The extension is held in the length alone. The image bytes stay as short as they were,
        // so a large device doesn't need its blank tail in memory.
        draw.length = u64{blocks_} * block;
        draw.text += strprintf(", extended blank to the device's %u blocks", blocks_);
        // Of the four places, 0 adds no data, 1 takes the last block below the count, 2 a block
        // around the device less the limit, and 3 any block past the image. With 1024 blocks and a
        // limit of 20, the second gives 1002 to 1004 unless the count is lower.
        const u32 where = rng_.below(4);
        u32 b = 0;
        if (where == 1)
            b = count - 1;
        else if (where == 2 && limit + 3 < blocks_)
            b = std::min(blocks_ - limit - 2 + rng_.below(3), count - 1);
        else if (where == 3 && size < count)
            b = rng_.between(size, count - 1);
        // A block inside the image is left as it is, which also covers the cases where b has
        // stayed 0.
        if (b >= size) {
            fill(b);
            draw.text += strprintf(", block %u with mkimage's data of block %u", b, b);
        }
        return draw;
    }
    // As long as the skip schemes' program count (the device less the limit), or one block
    // longer, with data in its last block; no longer than the scheme's program count.
    if (pick < 72 && limit > 0 && limit < blocks_) {
        const u32 less = blocks_ - limit;
        // With 1024 blocks, a limit of 20 and a count of 1024, the image is 1004 blocks long, or
        // 1005 three times in ten. Where the count is at or below 1004, the extra block isn't
        // added.
        const u32 n = std::min(less, count) + (less < count && rng_.chance(30) ? 1 : 0);
        if (n < size)
            image.resize(std::size_t{n} * block);
        fill(n - 1);
        draw.length = u64{n} * block;
        // The mark goes to the draw and to the member as well: bad_blocks() reads the member and
        // then leans towards bad blocks around the limit.
        draw.program_count = program_count_ = true;
        draw.text += n <= less ? strprintf(", %u blocks long (the device's %u less the limit %u%s)", n, blocks_, limit,
                                           n < less ? ", cut to the program count" : "")
                               : strprintf(", %u blocks long (the device's %u less the limit %u, and one more)", n,
                                           blocks_, limit);
        draw.text += strprintf(", block %u with mkimage's data of block %u", n - 1, n - 1);
        return draw;
    }
    // Data in a block the layout keeps for itself: its kept areas and the image pages it writes
    // with its own.
    std::vector<u32> kept;
    for (const Area& a : areas_of(record_, settings, shape_, blocks_))
        if (a.kept)
            for (u32 b = a.first; b <= a.last; ++b)
                kept.push_back(b);
    for (const Pages& p : record_.own_pages)
        kept.push_back(p.block);
    // Leaves out the blocks past the program count and those that hold data already, since the
    // draw is about new data in a place that was blank.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](u32 b) {
                                  return b >= count || (std::size_t{b + 1} * block <= image.size() &&
                                                        !erased(image.data() + std::size_t{b} * block, block));
                              }),
               kept.end());
    if (kept.empty()) {
        if (!gaps())
            draw.text += " (nothing to change)";
        return draw;
    }
    const u32 b = kept[rng_.below(static_cast<u32>(kept.size()))];
    // Has to be taken before fill(), which may lengthen the image. The text mentions an extension
    // only when b lay past the old length.
    const u32 before = static_cast<u32>(draw.bytes() / block);
    fill(b);
    if (b >= before)
        draw.text += strprintf(", extended blank to %u blocks", b + 1);
    draw.text += strprintf(", block %u (kept by the layout) with mkimage's data of block %u", b, b);
    return draw;
}

ImageDraw Draws::image(const sim::Settings& settings, u32 limit, std::optional<u32> count,
                       const std::function<const std::vector<u32>&()>& marks)
{
    // Without a count the whole device may be programmed. The clamp gives shaped_image() the count
    // of at least 1 that it needs.
    ImageDraw draw = shaped_image(settings, limit, std::clamp(count.value_or(blocks_), 1u, blocks_));
    // In 22 of 100 draws a mark byte is added and in 8 the spare areas are zeroed, on top of the
    // shape already drawn. The marks are asked for only in the first case.
    const u32 pick = rng_.below(100);
    if (pick < 22)
        mark_byte(draw, marks());
    else if (pick < 30)
        zero_spare(draw);
    return draw;
}

// Every page with data (block 0 of an image of its own form aside) with its spare area 0x00, as
// a tool that pads the out-of-band data with zeros writes it.
void Draws::zero_spare(ImageDraw& draw)
{
    const u32 spare = shape_.page_bytes - shape_.main_bytes;
    for (u32 b : data_blocks_of(draw.image, shape_)) {
        if (record_.form && b == 0)
            continue;
        for (u32 p = 0; p < shape_.pages; ++p) {
            u8* page = draw.image.data() + (std::size_t{b} * shape_.pages + p) * shape_.page_bytes;
            // Tested page by page: a blank page in a block with data keeps its spare area at 0xFF,
            // as zeros there would make it a page with data.
            if (!erased(page, shape_.page_bytes))
                std::fill_n(page + shape_.main_bytes, spare, u8{0x00});
        }
    }
    draw.zero_spare = true;
    draw.text += ", every page with data with its spare area 0x00";
}

// A byte other than 0xFF at a mark of a mark page, in a block with data (block 0 of an image
// of its own form aside).
void Draws::mark_byte(ImageDraw& draw, const std::vector<u32>& marks)
{
    std::vector<u32> data = data_blocks_of(draw.image, shape_);
    if (record_.form)
        data.erase(std::remove(data.begin(), data.end(), 0u), data.end());
    // Without data or marks the image, its flag and its text stay as they were.
    if (data.empty() || marks.empty())
        return;
    const std::vector<u32>& pages = mark_pages();
    const u32 block = data[rng_.below(static_cast<u32>(data.size()))];
    const u32 page = pages[rng_.below(static_cast<u32>(pages.size()))];
    const u32 mark = marks[rng_.below(static_cast<u32>(marks.size()))];
    // Half the time 0x00, else 0x00 to 0xFE: below(0xFF) can't give 0xFF, which would be no mark
    // at all.
    const SpareByte b{block, page, mark, static_cast<u8>(rng_.chance(50) ? 0x00 : rng_.below(0xFF))};
    put_spare_byte(draw.image, shape_, b);
    draw.mark_byte = true;
    draw.text += strprintf(", block %u page %u spare byte %u = 0x%02X (at a mark)", b.block, b.page, b.byte, b.value);
}

// Chooses a mark style and then a set of bad blocks for one socket. The dump holds what the same
// job wrote on good devices, by row, and tells which blocks matter to the job. The areas add the
// partitions' edges and lengths, and the limit sets how many bad blocks are just allowed or one
// too many.
BadDraw Draws::bad_blocks(std::size_t socket, const std::map<u32, std::vector<u8>>& dump,
                          const std::vector<Area>& areas, u32 limit, const std::vector<u32>& own, bool mark_settings)
{
    BadDraw draw;
    draw.socket = socket;
    const u32 style = rng_.below(100);
    // When the settings drawn concern marks, half the draws leave only the first spare byte as the
    // mark and a tenth zero the whole block. Otherwise each of the two has 8 in 100. The rest keep
    // the style a new BadDraw starts with.
    if (style < (mark_settings ? 50u : 8u))
        draw.style = MarkStyle::MakerByte;
    else if (style < (mark_settings ? 60u : 16u))
        draw.style = MarkStyle::AllZero;
    std::set<u32> used;
    for (const auto& [row, bytes] : dump)
        used.insert(row / shape_.pages);
    const auto kept = [&](u32 b) {
        return std::any_of(areas.begin(), areas.end(), [&](const Area& a) { return a.kept && a.first <= b && b <= a.last; });
    };
    // Blocks the job on good devices leaves blank, outside the kept areas, block 0 aside.
    const auto unneeded = [&](u32 n) {
        std::set<u32> picked;
        // The tries are bounded, as a job that fills nearly the whole device may leave fewer than
        // n such blocks. The list can then be shorter than asked for. The set drops blocks drawn
        // twice.
        for (u32 tries = 0; picked.size() < n && tries < 100 * n + 1000; ++tries) {
            const u32 b = rng_.between(1, blocks_ - 1);
            if (!used.count(b) && !kept(b))
                picked.insert(b);
        }
        return std::vector<u32>(picked.begin(), picked.end());
    };
    const auto run = [&](u32 first, u32 n) {
        std::vector<u32> r;
        // Stops at the device's end, so a run that starts near it can be shorter than n.
        for (u32 b = first; b < first + n && b < blocks_; ++b)
            r.push_back(b);
        return r;
    };
    std::vector<Area> edges = areas;
    // The span from the first to the last block written is treated as one more area, so its two
    // ends get bad blocks as a partition's do.
    if (!used.empty())
        edges.push_back(Area{*used.begin(), *used.rbegin(), std::nullopt, "the blocks the job writes", false});
    // Chooses the case below. The two adjustments that follow shift it towards what the image draw
    // prepared: 44 to 55 lies across the two limit cases, and 64 is the case of a partition with a
    // declared length.
    u32 pick = rng_.below(100);
    // An image as long as the program count meets the limit at the device's end.
    if (program_count_ && rng_.chance(60))
        pick = 44 + rng_.below(12);
    // A partition whose image blocks were left blank is left short of blocks, or at its length.
    if (blank_partition_ && rng_.chance(60))
        pick = 64;
    // The limit, or one past it, at the device's end, half the times either is drawn.
    const bool at_end = (pick >= 40 && pick < 60) && limit > 0 && limit < blocks_ && rng_.chance(50);
    if (at_end) {
        const u32 n = pick < 50 ? limit : limit + 1;
        // With 1024 blocks and a limit of 20, the run is 1004 to 1023, and one past the limit
        // starts at 1003. The cap at one less than the device's blocks keeps block 0 out.
        draw.blocks = run(blocks_ - std::min(n, blocks_ - 1), std::min(n, blocks_ - 1));
        draw.kind = strprintf("%s, %u, at the device's end", pick < 50 ? "exactly the limit" : "one past the limit", n);
    } else if (pick < 25 && !edges.empty()) {
        const Area& a = edges[rng_.below(static_cast<u32>(edges.size()))];
        // Not longer than the area itself, so that a run counted back from its last block doesn't
        // start before its first.
        const u32 n = std::min(rng_.between(1, 4), a.last - a.first + 1);
        const bool at_first = rng_.chance(50);
        draw.blocks = run(at_first ? a.first : a.last - n + 1, n);
        draw.kind = strprintf("a run of %u at the %s block of %s (%u-%u)", n, at_first ? "first" : "last",
                              a.name.c_str(), a.first, a.last);
    } else if (pick < 40) {
        const u32 n = rng_.between(1, 4);
        draw.blocks = run(blocks_ - n, n);
        draw.kind = strprintf("the device's last %u blocks", n);
    } else if (pick < 50 && limit > 0 && limit <= 300) {
        draw.blocks = unneeded(limit);
        draw.kind = strprintf("exactly the limit, %u, on blocks the job leaves blank", limit);
    } else if (pick < 60 && limit <= 300) {
        draw.blocks = unneeded(limit + 1);
        draw.kind = strprintf("one past the limit, %u, on blocks the job leaves blank", limit + 1);
    } else if (pick < 64 && limit <= 300) {
        const u32 n = limit + rng_.between(2, limit + 8);
        draw.blocks = run(rng_.between(1, blocks_ - n), n);
        draw.kind = strprintf("a run of %u, past the limit %u", n, limit);
    } else if (pick < 72) {
        std::vector<const Area*> sized;
        for (const Area& a : areas)
            if (declares_length(a))
                sized.push_back(&a);
        // Finds the partition whose image blocks were blanked by its first and last block. The
        // settings may have changed the list, in which case it is simply not found and one is
        // picked at random.
        const auto blanked = std::find_if(sized.begin(), sized.end(), [&](const Area* a) {
            return blank_partition_ && a->first == blank_partition_->first && a->last == blank_partition_->last;
        });
        if (!sized.empty()) {
            const Area& a = blanked != sized.end() && rng_.chance(80) ? **blanked
                                                                       : *sized[rng_.below(static_cast<u32>(sized.size()))];
            // Its spare blocks (its size less its length) bad, or one more.
            const u32 spare = a.last - a.first + 1 - *a.length;
            const bool exact = spare > 0 && rng_.chance(35);
            const u32 n = exact ? spare : spare + 1;
            std::vector<u32> all = run(a.first, a.last - a.first + 1);
            // The first n steps of a shuffle: each swaps in one of the blocks not yet chosen, so
            // the n blocks are all different. Drawing them one by one could repeat a block and
            // leave fewer bad than the text says.
            for (u32 i = 0; i < n; ++i)
                std::swap(all[i], all[i + rng_.below(static_cast<u32>(all.size()) - i)]);
            draw.blocks.assign(all.begin(), all.begin() + n);
            draw.kind = strprintf("%s (%u-%u) %s its length %u", a.name.c_str(), a.first, a.last,
                                  exact ? "with as many bad blocks as it has spare blocks, at" : "short of", *a.length);
        } else if (!used.empty() && limit < 300) {
            const std::vector<u32> data(used.begin(), used.end());
            draw.blocks = run(data[rng_.below(static_cast<u32>(data.size()))], limit + 1);
            draw.kind = strprintf("short: a run of %u from a block the job writes", limit + 1);
        } else {
            draw.blocks = {0};
            draw.kind = "block 0";
        }
    } else if (pick < 78) {
        draw.blocks = {0};
        draw.kind = "block 0";
    } else if (pick < 82 && !own.empty()) {
        const u32 n = rng_.between(1, 2);
        // The two picks may be the same block. The sort at the end removes the repeat, and the
        // text names no number.
        for (u32 i = 0; i < n; ++i)
            draw.blocks.push_back(own[rng_.below(static_cast<u32>(own.size()))]);
        draw.kind = "blocks where the job on good devices writes the scheme's own pages";
    } else if (pick < 86 && !used.empty()) {
        const std::vector<u32> data(used.begin(), used.end());
        const u32 n = rng_.between(1, 3);
        for (u32 i = 0; i < n; ++i)
            draw.blocks.push_back(data[rng_.below(static_cast<u32>(data.size()))]);
        draw.kind = "blocks the job writes on good devices";
    } else {
        draw.blocks = unneeded(rng_.between(1, 3));
        draw.kind = "blocks the job leaves blank";
    }
    sort_unique(draw.blocks);
    // A draw can come out empty, for instance when the job leaves no block blank. The last block
    // then stands in, so the result holds at least one bad block and its text agrees with it.
    if (draw.blocks.empty()) {
        draw.blocks = {blocks_ - 1};
        draw.kind = "the device's last block";
    }
    return draw;
}

} // namespace catalogue
