#include "catalogue/reprogramming.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "platform/strfmt.h"
#include "tools/job/SampleImage.h"

namespace catalogue {
namespace {

using Result = nandjob::SocketOutcome::Result;

constexpr u8 kChanged = 0x5A;

// The switches that decide whether a scheme writes its table.
constexpr const char* kTableSwitches[] = {"BBT Enabled", "iMX DBBT Create?"};

bool has_mark(Again what)
{
    return what != Again::SameImage && what != Again::ChangedImage;
}

// A mark set over written pages at the mark byte alone.
bool byte_over_pages(Again what)
{
    return what == Again::MarkByteOnly || what == Again::MarkOnOwnPage;
}

// Whether a written mark page of a block that is not factory-bad holds a byte other than 0xFF
// at one of the `marks`; with `image`, only a page that is an image page.
bool byte_at_a_mark(const Dump& dump, const std::set<u32>& bad, const std::vector<u32>& marks, const Shape& shape,
                    const std::vector<u8>* image)
{
    for (const auto& [row, bytes] : dump) {
        const u32 page = row % shape.pages;
        if (bad.count(row / shape.pages) ||
            std::find(mark_pages().begin(), mark_pages().end(), page) == mark_pages().end())
            continue;
        const bool at_mark =
            std::any_of(marks.begin(), marks.end(), [&](u32 m) { return bytes[shape.main_bytes + m] != 0xFF; });
        if (at_mark && (!image || is_image_page(*image, shape, bytes)))
            return true;
    }
    return false;
}

// Whether a page reads as marks are made: erased but for bytes at the `marks` or the maker's
// spare byte 0, or its spare area all one value other than 0xFF behind a main area erased or at
// that value. The judge takes such a page for a mark even where the image's page is that page.
bool reads_as_mark(const std::vector<u8>& page, const std::vector<u32>& marks, const Shape& shape)
{
    const auto spare = page.begin() + shape.main_bytes;
    const u8 v = *spare;
    if (v != 0xFF && std::all_of(spare, page.end(), [v](u8 b) { return b == v; }) &&
        (std::all_of(page.begin(), spare, [v](u8 b) { return b == v; }) || erased(page.data(), shape.main_bytes)))
        return true;
    bool marked = false;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == 0xFF)
            continue;
        const u32 at = static_cast<u32>(i - shape.main_bytes);
        if (i < shape.main_bytes || (at != 0 && std::find(marks.begin(), marks.end(), at) == marks.end()))
            return false;
        marked = true;
    }
    return marked;
}

} // namespace

struct Reprogramming::Draw {
    Again what = Again::SameImage;
    bool changed = false; // the second job's image changed
    std::vector<u8> image;
    SettingsDraw settings;  // the second job's "bad block detection" and "Check BB Marker In DataFile"
    SocketLayout sockets;   // the sockets that passed the first job, with their factory-bad blocks
    std::size_t socket = 0; // the socket with the new mark
    u32 block = 0;
    std::vector<u32> pages; // the written mark pages that got the mark byte alone
    // The spare bytes a mark clears to 0x00: over written pages, the mark byte or several bytes
    // with it; on a blank block, none for a mark as marks are made (the whole spare area), the
    // maker's byte 0 alone, or several bytes from byte 0 on.
    std::vector<u32> bytes;
    std::map<u32, std::vector<u8>> start; // the marked block's pages as the second job begins
    std::string text;
};

std::vector<u8> changed_image(const std::vector<u8>& image, const DeviceDefinition& device,
                              const std::vector<u32>& marks)
{
    const Shape shape = shape_of(device);
    std::vector<u8> changed = image;
    const u32 blocks = static_cast<u32>(image.size() / shape.block_bytes());
    for (u32 b = 0; b < blocks; ++b) {
        u8* block = changed.data() + std::size_t{b} * shape.block_bytes();
        if (erased(block, shape.block_bytes()))
            continue;
        const std::vector<u8> sample = nandjob::sample_blocks(device, b, 1);
        for (u32 p = 0; p < shape.pages; ++p) {
            u8* page = block + std::size_t{p} * shape.page_bytes;
            const u8* as_made = sample.data() + std::size_t{p} * shape.page_bytes;
            if (std::equal(page, page + shape.main_bytes, as_made))
                for (u32 i = 8; i < shape.main_bytes; ++i)
                    page[i] ^= kChanged;
            if (std::find(mark_pages().begin(), mark_pages().end(), p) != mark_pages().end())
                for (u32 m : marks)
                    if (page[shape.main_bytes + m] != 0xFF)
                        page[shape.main_bytes + m] = kChanged;
        }
    }
    return changed;
}

bool reads_table_back(const Record& record, const sim::Settings& settings)
{
    if (record.read_back != ReadBack::Detection || settings.number_or("bad block detection", 0) == 0)
        return false;
    const sim::Settings own = settings_of(record);
    return std::none_of(std::begin(kTableSwitches), std::end(kTableSwitches), [&](const char* key) {
        return settings.number(key) != own.number(key);
    });
}

namespace {

// A socket's bad blocks, ascending: all of them up to eight, else the first four and the last
// four ("3 5 9 12 ... 2044 2045 2046 2047").
std::string ends_text(const std::set<u32>& bad)
{
    std::vector<u32> shown(bad.begin(), bad.end());
    if (shown.size() <= 8)
        return first_blocks(shown);
    return first_blocks({shown.begin(), shown.begin() + 4}) + " ... " + first_blocks({shown.end() - 4, shown.end()});
}

// How a block the first job wrote may fairly read bad in the second, by the first job's page at
// one of its mark pages; none where it may not.
struct LostBy {
    std::string text;
    bool named = false; // the judge names the block in a line of its own
    bool empty() const { return text.empty(); }
};
LostBy lost_by(const SecondJob& j, const Dump& dump, u32 block, bool check_on)
{
    const Shape& shape = j.shape;
    std::vector<u32> places(j.marks.begin(), j.marks.end());
    places.push_back(0); // the maker's spare byte 0
    for (auto it = dump.lower_bound(block * shape.pages); it != dump.end() && it->first / shape.pages == block; ++it) {
        const u32 page = it->first % shape.pages;
        const std::vector<u8>& bytes = it->second;
        if (!is_mark_page(page))
            continue;
        // A page that reads as marks are made is a mark, whoever laid it.
        if (reads_as_mark(bytes, j.marks, shape))
            return {strprintf("page %u reads as marks are made", page)};
        const auto at = std::find_if(places.begin(), places.end(), [&](u32 m) {
            return bytes[shape.main_bytes + m] != 0xFF;
        });
        if (at == places.end())
            continue;
        const u8 v = bytes[shape.main_bytes + *at];
        // With the check on, a byte at the mark is a mark.
        if (check_on)
            return {strprintf("page %u holds 0x%02X at spare byte %u, the check of the data file's marks on", page, v,
                              *at)};
        if (!j.changed)
            continue;
        // An earlier image's page no job lays now: 0x00 at a byte the mark is read from is a
        // mark whatever a table says; other bytes there, where no table is read back.
        const auto zero = std::find_if(places.begin(), places.end(), [&](u32 m) {
            return bytes[shape.main_bytes + m] == 0x00;
        });
        if (zero != places.end())
            return {strprintf("page %u held 0x00 at spare byte %u", page, *zero), true};
        if (!j.table && (j.transformed || laid_as_image(j.image, shape, it->first, bytes)))
            return {strprintf("page %u, the earlier image's, held 0x%02X at spare byte %u, no table read back", page,
                              v, *at),
                    true};
    }
    return {};
}

// Whether the event log names a block of socket index s in a line of its own ("Block 5 ... on
// Skt4 ...").
bool names_block(const std::string& log, u32 block, std::size_t s)
{
    const std::string head = strprintf("Block %u ", block), socket = strprintf(" on Skt%zu", 4 - s);
    for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        if (at > 0 && log[at - 1] != '\n')
            continue;
        const std::string_view line = std::string_view(log).substr(at, log.find('\n', at) - at);
        if (line.find(socket) != std::string_view::npos)
            return true;
    }
    return false;
}

// Whether socket index s of the second job may fairly lose a block the first job wrote there,
// but for `made`: one that an earlier page marks, or holds a byte at the mark the rules above let
// the second job read as one. Such a socket is no fresh device's match.
bool may_lose_written(const SecondJob& j, std::size_t s, u32 made)
{
    if (!j.first.sockets[s].populated || !j.first.dumps[s])
        return false;
    const bool check_on = j.second.job->spec().settings.number_or("Check BB Marker In DataFile", 1) != 0;
    const Dump& dump = *j.first.dumps[s];
    const std::set<u32> bad = bad_in(j.first, s);
    std::set<u32> written;
    for (const auto& [row, bytes] : dump)
        if (row / j.shape.pages != made && !bad.count(row / j.shape.pages))
            written.insert(row / j.shape.pages);
    return std::any_of(written.begin(), written.end(), [&](u32 b) { return !lost_by(j, dump, b, check_on).empty(); });
}

} // namespace

std::vector<Breach> again_breaches(const SecondJob& j, std::size_t s, const std::set<u32>& made)
{
    std::vector<Breach> out;
    const Ran& second = j.second;
    if (!j.first.sockets[s].populated || j.first.out.sockets[s].result != Result::Passed ||
        !second.sockets[s].populated)
        return out;
    const sim::Settings& settings = second.job->spec().settings;
    const bool check_on = settings.number_or("Check BB Marker In DataFile", 1) != 0;
    const Dump& dump = *j.first.dumps[s];
    const std::set<u32> bad = bad_in(j.first, s);
    const char* image = j.changed ? "a changed image" : "the same image";
    const nandjob::SocketOutcome& o = second.out.sockets[s];
    if (o.result != Result::Passed) {
        if (!made.empty())
            return out; // the marks' failure (property 8)
        // A block the first job wrote that may fairly read bad may fail its socket.
        std::set<u32> written;
        for (const auto& [row, bytes] : dump)
            if (!bad.count(row / j.shape.pages))
                written.insert(row / j.shape.pages);
        if (std::any_of(written.begin(), written.end(), [&](u32 b) { return !lost_by(j, dump, b, check_on).empty(); }))
            return out;
        // With "bad block detection" 1 a device without the scheme's table fails by definition:
        // the first job wrote none where the scheme reads none, or a draw switched it off.
        if (second.out.event_log.find("BB mark style As error met") != std::string::npos && !j.table)
            return out;
        out.push_back(Breach{7, strprintf("a device that passed fails when re-programmed with %s", image),
                             socket_text(s) + " " + socket_end(second, s) +
                                 (bad.empty() ? "" : "; its bad blocks: " + ends_text(bad)),
                             ""});
        return out;
    }
    std::vector<std::string> unfair, unnamed;
    if (o.bad_blocks)
        for (u32 b : o.bad_blocks->listed) {
            if (bad.count(b) || made.count(b))
                continue;
            const LostBy why = lost_by(j, dump, b, check_on);
            if (why.empty())
                unfair.push_back(std::to_string(b));
            else if (why.named && !names_block(second.out.event_log, b, s))
                unnamed.push_back(strprintf("%u (%s)", b, why.text.c_str()));
        }
    const auto joined = [](const std::vector<std::string>& items) {
        std::string text;
        for (std::size_t i = 0; i < items.size() && i < 6; ++i)
            text += (i ? ", " : "") + items[i];
        return items.size() > 6 ? text + strprintf(" and %zu more", items.size() - 6) : text;
    };
    if (!unfair.empty())
        out.push_back(Breach{7, strprintf("a device that passed loses a good block when re-programmed with %s", image),
                             socket_text(s) + ": blocks " + joined(unfair) + " listed bad, whose earlier pages held no "
                                                                              "0x00 at a mark byte",
                             ""});
    if (!unnamed.empty())
        out.push_back(Breach{7, "a block lost to an earlier image's byte at a mark is not named in the event log",
                             socket_text(s) + ": blocks " + joined(unnamed), ""});
    return out;
}

std::optional<Breach> other_bytes(const SecondJob& j, std::size_t s)
{
    if (j.second.out.sockets[s].result != Result::Passed)
        return std::nullopt;
    // A block that read as a mark is listed bad again, and the layout moves on.
    const bool check_on = j.second.job->spec().settings.number_or("Check BB Marker In DataFile", 1) != 0;
    const std::set<u32> bad = bad_in(j.first, s);
    if (const auto& report = j.second.out.sockets[s].bad_blocks)
        for (u32 b : report->listed)
            if (!bad.count(b) && !lost_by(j, *j.first.dumps[s], b, check_on).empty())
                return std::nullopt;
    const auto at = first_difference(*j.first.dumps[s], *j.second.dumps[s], j.shape.pages);
    if (!at)
        return std::nullopt;
    const std::optional<std::size_t> only = only_differing_byte(*j.first.dumps[s], *j.second.dumps[s]);
    return Breach{9, "the same image re-programmed leaves other bytes than the first job",
                  socket_text(s) + ": first at " + *at +
                      (only ? strprintf("; every page that differs differs in byte %zu alone", *only) : ""),
                  ""};
}

std::optional<Breach> earlier_pages_left(const SecondJob& j, const std::vector<u8>& changed, std::size_t s)
{
    const Ran& second = j.second;
    if (!second.sockets[s].populated || second.out.sockets[s].result != Result::Passed)
        return std::nullopt;
    // A block the second job listed bad keeps what it held, the earlier image's pages among them.
    const std::set<u32> bad = bad_in(second, s);
    for (const auto& [row, bytes] : *second.dumps[s]) {
        if (bad.count(row / j.shape.pages) || !is_image_page(j.image, j.shape, bytes) ||
            is_image_page(changed, j.shape, bytes))
            continue;
        return Breach{9, "a page of the earlier image stays where the changed image goes",
                      strprintf("%s device block %u page %u: the earlier image's %s", socket_text(s).c_str(),
                                row / j.shape.pages, row % j.shape.pages, header_text(bytes.data()).c_str()),
                      ""};
    }
    return std::nullopt;
}

void Reprogramming::breach(int property, std::string kind, std::string what, const std::string& repro)
{
    breaches_.push_back(Breach{property, std::move(kind), std::move(what), repro});
}

std::optional<Reprogramming::Draw> Reprogramming::draw(Again what, bool changed, Rng& rng, const Ran& first,
                                                       const sim::Settings& base, const std::vector<u8>& image,
                                                       const std::vector<u32>& marks)
{
    Draw d;
    d.changed = changed || what == Again::ChangedImage;
    std::vector<std::size_t> passed;
    for (std::size_t s = 0; s < 4; ++s) {
        d.sockets[s].populated = first.sockets[s].populated && first.out.sockets[s].result == Result::Passed;
        if (d.sockets[s].populated) {
            d.sockets[s].bad = first.sockets[s].bad;
            d.sockets[s].style = first.sockets[s].style;
            passed.push_back(s);
        }
    }
    if (passed.empty())
        return std::nullopt;
    d.socket = passed[rng.below(static_cast<u32>(passed.size()))];
    const Dump& dump = *first.dumps[d.socket];
    const std::set<u32> bad(d.sockets[d.socket].bad.begin(), d.sockets[d.socket].bad.end());
    std::set<u32> written;
    for (const auto& [row, bytes] : dump)
        if (!bad.count(row / shape_.pages))
            written.insert(row / shape_.pages);
    const auto pick = [&](const std::vector<u32>& from) { return from[rng.below(static_cast<u32>(from.size()))]; };
    const OwnPages own_pages = own_pages_at_marks(first, image, shape_)[d.socket];
    // A written mark page whose mark byte has bits to clear: the image's page as laid, or one of
    // the scheme's own.
    const auto markable = [&](u32 b, u32 p, bool own) {
        const auto it = dump.find(b * shape_.pages + p);
        if (it == dump.end() || marks.empty() || it->second[shape_.main_bytes + marks.front()] == 0x00)
            return false;
        const auto o = own_pages.find(b);
        const bool own_page = o != own_pages.end() && std::find(o->second.begin(), o->second.end(), p) != o->second.end();
        return own ? own_page : !own_page && is_image_page(image, shape_, it->second);
    };
    if (byte_over_pages(what) && !marks.empty()) {
        // The mark byte alone, or with byte 0 and others: a mark as some makers and schemes
        // write it, over the spare bytes a layout puts its codes in.
        d.bytes = {marks.front()};
        if (rng.chance(50)) {
            const u32 spare = shape_.page_bytes - shape_.main_bytes;
            d.bytes.push_back(0);
            if (rng.chance(50) && spare > 53) {
                d.bytes.insert(d.bytes.end(), {48, 53});
            } else {
                for (u32 n = rng.between(1, 2); n > 0; --n)
                    d.bytes.push_back(rng.between(1, spare - 1));
            }
            sort_unique(d.bytes);
        }
    }
    if (what == Again::MarkOnOwnPage) {
        std::vector<std::pair<u32, u32>> candidates;
        for (u32 b : written)
            for (u32 p : mark_pages())
                if (markable(b, p, true))
                    candidates.emplace_back(b, p);
        if (candidates.empty()) {
            what = Again::MarkByteOnly;
        } else {
            const auto [b, p] = candidates[rng.below(static_cast<u32>(candidates.size()))];
            d.block = b;
            d.pages = {p};
        }
    }
    if (what == Again::MarkByteOnly) {
        std::vector<u32> candidates;
        for (u32 b : written)
            if (std::any_of(mark_pages().begin(), mark_pages().end(), [&](u32 p) { return markable(b, p, false); }))
                candidates.push_back(b);
        if (candidates.empty()) {
            what = Again::MarkOnWritten;
        } else {
            d.block = pick(candidates);
            for (u32 p : mark_pages())
                if (markable(d.block, p, false))
                    d.pages.push_back(p);
        }
    }
    if (what == Again::MarkOnWritten) {
        if (written.empty())
            what = Again::SameImage;
        else
            d.block = pick(std::vector<u32>(written.begin(), written.end()));
    }
    if (what == Again::MarkOnBlank) {
        const u32 blocks = nandjob::device_geometry(device_).blocks;
        const u32 near = written.empty() ? blocks : std::min(blocks, *written.rbegin() + 9);
        std::vector<u32> blank;
        for (u32 b = 0; b < (rng.chance(70) ? near : blocks); ++b)
            if (!written.count(b) && !bad.count(b))
                blank.push_back(b);
        if (blank.empty())
            what = d.changed ? Again::ChangedImage : Again::SameImage;
        else
            d.block = pick(blank);
        // As marks are made, the maker's byte alone, or 0x00 at byte 0 and others.
        const u32 style = rng.below(3);
        const u32 spare = shape_.page_bytes - shape_.main_bytes;
        if (style == 1)
            d.bytes = {0};
        else if (style == 2) {
            d.bytes = {0};
            if (spare > 53 && rng.chance(50))
                d.bytes.insert(d.bytes.end(), {48, 53});
            d.bytes.insert(d.bytes.end(), marks.begin(), marks.end());
            d.bytes.push_back(rng.between(1, spare - 1));
            sort_unique(d.bytes);
        }
    }
    d.what = what;
    for (u32 p = 0; p < shape_.pages; ++p)
        if (const auto it = dump.find(d.block * shape_.pages + p); it != dump.end())
            d.start[p] = it->second;
    if (byte_over_pages(what)) {
        for (u32 p : d.pages)
            for (u32 b : d.bytes)
                d.start[p][shape_.main_bytes + b] = 0x00;
    } else if (what == Again::MarkOnBlank && !d.bytes.empty()) {
        std::vector<u8> page(shape_.page_bytes, 0xFF);
        for (u32 b : d.bytes)
            page[shape_.main_bytes + b] = 0x00;
        for (u32 p : mark_pages())
            d.start[p] = page;
    } else if (has_mark(what)) {
        for (u32 p : mark_pages()) {
            std::vector<u8>& page = d.start.try_emplace(p, std::vector<u8>(shape_.page_bytes, 0xFF)).first->second;
            std::fill(page.begin() + shape_.main_bytes, page.end(), u8{0x00});
        }
    }
    d.settings.set("bad block detection", rng.below(3), "drawn for the second job");
    d.settings.set("Check BB Marker In DataFile", rng.below(2), "drawn for the second job");
    // A changed image goes with no mark, a mark on a blank block or one over the scheme's own
    // page, not with one over the first image's pages.
    if (what == Again::ChangedImage)
        d.changed = true;
    else if (what == Again::SameImage || what == Again::MarkOnWritten)
        d.changed = false;
    // Where the first image put data at a mark and the marks decide, a changed image may fairly
    // find that block bad (property 7): the socket with a new mark on a blank block would not end
    // as a fresh device ends. Its image stays.
    sim::Settings second = base;
    d.settings.apply(second);
    if (what == Again::MarkOnBlank && d.changed && !reads_table_back(record_, second) &&
        byte_at_a_mark(dump, bad, marks, shape_, &image))
        d.changed = false;
    d.image = d.changed ? changed_image(image, device_, marks) : image;

    std::string populated;
    for (std::size_t s = 0; s < 4; ++s)
        if (d.sockets[s].populated)
            populated += strprintf("%s%zu", populated.empty() ? "" : " ", 4 - s);
    d.text = strprintf("  then a second job, erase,program, on the devices the first left in the sockets that "
                       "passed (%s: \"socket N content\" their dumps), with\n",
                       populated.c_str()) +
             d.settings.text;
    d.text += d.changed ? "  a changed image: the main bytes after the header of each page as mkimage writes it XOR "
                          "0x5A, a byte other than 0xFF at a mark 0x5A"
                        : "  the same image";
    const std::string bytes = list_text(d.bytes);
    switch (what) {
    case Again::SameImage:
    case Again::ChangedImage: d.text += "\n"; break;
    case Again::MarkOnWritten:
    case Again::MarkOnBlank:
        d.text += strprintf("; socket %zu block %u (%s by the first job) marked bad %s\n", 4 - d.socket, d.block,
                            what == Again::MarkOnWritten ? "written" : "left blank",
                            d.bytes.empty() ? "as marks are made (the spare areas of its mark pages 0x00)"
                            : d.bytes.size() == 1
                                ? "with the maker's mark alone (spare byte 0 of its mark pages 0x00)"
                                : strprintf("with spare bytes %s of its mark pages 0x00, the rest erased", bytes.c_str())
                                      .c_str());
        break;
    case Again::MarkByteOnly:
    case Again::MarkOnOwnPage: {
        d.text += strprintf("; socket %zu block %u (written by the first job): spare byte%s %s alone set to 0x00 on "
                            "%s %s\n",
                            4 - d.socket, d.block, d.bytes.size() > 1 ? "s" : "", bytes.c_str(),
                            what == Again::MarkOnOwnPage ? "the scheme's own page" : "the image's pages",
                            list_text(d.pages).c_str());
        break;
    }
    }
    return d;
}

u32 Reprogramming::run(Again what, bool changed, Rng& rng, const Ran& first, const nandjob::JobInput& base,
                       const std::vector<u8>& image, u64 length, const std::vector<u32>& marks,
                       const std::string& first_repro)
{
    std::optional<Draw> d = draw(what, changed, rng, first, base.settings, image, marks);
    if (!d)
        return 0;
    nandjob::JobInput input = base;
    d->settings.apply(input.settings);
    const auto edit = [&](nandjob::Job& job) {
        sim::SimNand& nand = job.programmer().nand(static_cast<int>(d->socket));
        if (byte_over_pages(d->what) || (d->what == Again::MarkOnBlank && !d->bytes.empty())) {
            for (const auto& [p, bytes] : d->start)
                if (d->what == Again::MarkOnBlank || std::find(d->pages.begin(), d->pages.end(), p) != d->pages.end())
                    nand.load_page(d->block, p, bytes);
        } else if (has_mark(d->what)) {
            put_mark(nand, d->block, MarkStyle::Factory, shape_);
        }
    };
    const auto second_job = [&](const nandjob::JobInput& settings, const std::string& repro) {
        JobRun job{settings, d->image, length, d->sockets};
        job.devices = &first;
        job.edit = edit;
        if (d->what == Again::MarkOnWritten || d->what == Again::MarkOnBlank)
            job.marks[d->socket] = d->block;
        return run_(job, repro);
    };
    std::string repro = first_repro + d->text;
    Ran second = second_job(input, repro);
    u32 jobs = 1;
    if (refused_at_initialize(second)) {
        // A detection style or mark setting the record refuses: the first job's settings.
        repro += "  (refused at Initialize: again with the first job's settings)\n";
        second = second_job(base, repro);
        ++jobs;
        if (refused_at_initialize(second))
            return jobs;
    }
    passes_again(*d, first, second, image, marks, repro);
    const SecondJob job{first, second, image, d->changed, marks, shape_, false, record_.transformed};
    const SecondJob read_back{first,  second, image, d->changed, marks,
                              shape_, reads_table_back(record_, second.job->spec().settings), record_.transformed};
    // A socket that may fairly lose another block the first job wrote is not held to a fresh
    // device's bytes and verdict.
    const bool marked = d->what == Again::MarkOnWritten || d->what == Again::MarkOnBlank;
    if (marked)
        mark_listed(*d, second, repro);
    if (marked && !may_lose_written(read_back, d->socket, d->block)) {
        // The same job on a fresh device with the block factory-bad, its detection the marks'.
        nandjob::JobInput fresh_input = input;
        fresh_input.settings = second.job->spec().settings;
        fresh_input.settings.set_number("bad block detection", 0);
        SocketLayout alone;
        for (std::size_t s = 0; s < 4; ++s)
            alone[s].populated = s == d->socket;
        alone[d->socket].bad = d->sockets[d->socket].bad;
        alone[d->socket].style = d->sockets[d->socket].style;
        alone[d->socket].bad.push_back(d->block);
        std::sort(alone[d->socket].bad.begin(), alone[d->socket].bad.end());
        const std::string fresh_repro =
            repro +
            strprintf("  compared with: the second job's settings, \"bad block detection\" = 0, on a fresh device "
                      "in socket %zu alone with \"bad %s\"\n",
                      4 - d->socket, list_text(alone[d->socket].bad).c_str());
        const Ran fresh = run_(JobRun{fresh_input, d->image, length, alone}, fresh_repro);
        ++jobs;
        new_mark(*d, second, fresh, fresh_repro);
    }
    if (byte_over_pages(d->what))
        mark_byte_alone(*d, second, repro);
    for (std::size_t s = 0; s < 4; ++s) {
        if (!d->sockets[s].populated || (has_mark(d->what) && s == d->socket))
            continue;
        std::optional<Breach> b = !d->changed            ? other_bytes(job, s)
                                  : record_.transformed ? std::nullopt
                                                        : earlier_pages_left(job, d->image, s);
        if (b) {
            breach(b->property, std::move(b->kind), std::move(b->what), repro);
            break; // one socket tells it
        }
    }
    return jobs;
}

void Reprogramming::passes_again(const Draw& d, const Ran& first, const Ran& second, const std::vector<u8>& image,
                                 const std::vector<u32>& marks, const std::string& repro)
{
    const SecondJob job{first,  second, image, d.changed, marks,
                        shape_, reads_table_back(record_, second.job->spec().settings), record_.transformed};
    for (std::size_t s = 0; s < 4; ++s) {
        if (!d.sockets[s].populated)
            continue;
        std::set<u32> made;
        if (has_mark(d.what) && s == d.socket)
            made.insert(d.block);
        for (Breach& b : again_breaches(job, s, made))
            breach(b.property, std::move(b.kind), std::move(b.what), repro);
    }
}

void Reprogramming::mark_listed(const Draw& d, const Ran& second, const std::string& repro)
{
    const std::size_t s = d.socket;
    const nandjob::SocketOutcome& o = second.out.sockets[s];
    if (o.result == Result::Passed && o.bad_blocks && o.bad_blocks->found &&
        o.bad_blocks->listed.size() == *o.bad_blocks->found &&
        std::find(o.bad_blocks->listed.begin(), o.bad_blocks->listed.end(), d.block) == o.bad_blocks->listed.end())
        breach(8, "a new mark's block is not on the host's list",
               strprintf("%s: block %u not among the %u listed", socket_text(s).c_str(), d.block, *o.bad_blocks->found),
               repro);
}

void Reprogramming::new_mark(const Draw& d, const Ran& second, const Ran& fresh, const std::string& repro)
{
    const std::size_t s = d.socket;
    const nandjob::SocketOutcome& o = second.out.sockets[s];
    const bool passed = o.result == Result::Passed, fresh_passed = fresh.out.sockets[s].result == Result::Passed;
    if (passed != fresh_passed) {
        breach(8, "a socket with a new mark ends otherwise than a fresh device with that block bad",
               strprintf("%s re-programmed: %s; fresh: %s", socket_text(s).c_str(), socket_end(second, s).c_str(),
                         socket_end(fresh, s).c_str()),
               repro);
        return;
    }
    if (!passed)
        return;
    if (const auto at = first_difference(*second.dumps[s], *fresh.dumps[s], shape_.pages, {d.block}))
        breach(8, "a socket with a new mark holds other pages than a fresh device with that block bad",
               socket_text(s) + ": first at " + *at, repro);
}

void Reprogramming::mark_byte_alone(const Draw& d, const Ran& second, const std::string& repro)
{
    const std::size_t s = d.socket;
    const sim::SimNand& nand = second.job->programmer().nand(static_cast<int>(s));
    // Untouched, but for a mark written over it or the zero fill over a block taken for bad.
    bool untouched = true;
    for (u32 p = 0; p < shape_.pages && untouched; ++p) {
        const auto it = d.start.find(p);
        const std::vector<u8> now = nand.page(d.block, p);
        untouched = only_marks_added(it != d.start.end() ? it->second : std::vector<u8>(shape_.page_bytes, 0xFF), now,
                                     shape_.main_bytes);
    }
    const nandjob::SocketOutcome& o = second.out.sockets[s];
    const bool listed = o.bad_blocks && std::find(o.bad_blocks->listed.begin(), o.bad_blocks->listed.end(), d.block) !=
                                            o.bad_blocks->listed.end();
    if (untouched && (listed || o.result == Result::Failed))
        return;
    breach(8,
           strprintf("a mark%s made over %s%s is not kept, its block not bad",
                     d.bytes.size() > 1 ? " of several bytes" : "",
                     d.what == Again::MarkOnOwnPage ? "the scheme's own page" : "the image's page the job wrote",
                     d.changed ? ", with a changed image," : ""),
           strprintf("%s block %u: %s, %s; %s", socket_text(s).c_str(), d.block,
                     listed ? "listed bad" : "not listed bad", untouched ? "untouched" : "written again",
                     socket_end(second, s).c_str()),
           repro);
}

} // namespace catalogue
