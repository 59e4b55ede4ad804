/*
 * Puts bad-block marks where they are hard to tell from data, and records as breaches what later
 * jobs get wrong. run() collects spare bytes the own pages hold, looks for a setting that moves
 * the mark onto one, and tries first jobs until one gets past Initialize. That job's result goes
 * into a First, and again() runs further jobs on the devices it left: targets() picks pages to be
 * given 0x00 bytes, and marks_kept() judges each. One Rng passes through the whole draw, so the
 * order of its calls decides what a seed gives.
 */
#include "catalogue/aimed_marks.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "platform/strfmt.h"

namespace catalogue {
namespace {

using Result = nandjob::SocketOutcome::Result;

// A spare byte aimed at, and the first own page that holds it as other than 0xFF.
struct Aim {
    // Counted from the start of the spare area, not of the page: with 2048 main bytes, page byte
    // 2054 is spare byte 6.
    u32 byte;
    // An index from 0; the texts print 4 - socket, so index 0 reads as socket 4 and index 3 as
    // socket 1.
    std::size_t socket;
    u32 block, page;
    u8 value;
};

// The spare bytes the own pages hold as other than 0xFF, ascending, each with its first page.
std::vector<Aim> aims_of(const Ran& first, const std::array<OwnPages, 4>& own, const Shape& shape)
{
    // Keyed by spare byte, so the walk below gives ascending order. try_emplace leaves an entry
    // that is already there, which keeps the first socket, block and page for a byte.
    std::map<u32, Aim> aims;
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [block, pages] : own[s])
            for (u32 p : pages) {
                // at() throws where the row is not in the dump, so an own page has to be one the
                // socket's dump holds.
                const std::vector<u8>& bytes = first.dumps[s]->at(block * shape.pages + p);
                for (u32 k = shape.main_bytes; k < shape.page_bytes; ++k)
                    if (bytes[k] != 0xFF)
                        aims.try_emplace(k - shape.main_bytes, Aim{k - shape.main_bytes, s, block, p, bytes[k]});
            }
    // A vector, as run() picks aims by index modulo their number.
    std::vector<Aim> out;
    for (const auto& [byte, aim] : aims)
        out.push_back(aim);
    return out;
}

// What a page at a mark page is to the judge: the image's page as laid there, an image page the
// scheme codes (its main area the image's, spare bytes its own), or a page of the scheme's own.
enum class PageKind { Image, Coded, Own };
// targets() finds a kind here by a combination's number modulo the size of this array.
constexpr PageKind kPageKinds[] = {PageKind::Image, PageKind::Coded, PageKind::Own};

const char* page_kind_text(PageKind k)
{
    switch (k) {
    case PageKind::Image: return "an image page";
    case PageKind::Coded: return "a page the scheme codes from image bytes";
    case PageKind::Own: return "a page of the scheme's own";
    }
    return "?";
}

PageKind kind_of_page(const std::vector<u8>& image, const Shape& shape, u32 row, const std::vector<u8>& page)
{
    // The stricter test comes first: Coded is left for pages that match the image only by the
    // second test.
    if (laid_as_image(image, shape, row, page))
        return PageKind::Image;
    return is_image_page(image, shape, page) ? PageKind::Coded : PageKind::Own;
}

// Marks made on a socket's devices at most, beside its factory-bad blocks.
constexpr std::size_t kMarksPerSocket = 2;

} // namespace

struct AimedMarks::Target {
    std::size_t socket;
    u32 block, page;
    std::vector<u32> bytes; // made 0x00
    PageKind kind;
    // Points to a string literal set in targets(), so a Target can be copied and moved without
    // owning it.
    const char* bytes_text;
};

namespace {

// The marks as a reproduction gives them: "socket 3 block 5 page 0 (an image page) spare bytes
// 0 48 53; ...".
std::string targets_text(const std::vector<AimedMarks::Target>& made)
{
    std::string text;
    for (const AimedMarks::Target& t : made)
        text += strprintf("%ssocket %zu block %u page %u (%s) spare byte%s %s", text.empty() ? "" : "; ", 4 - t.socket,
                          t.block, t.page, page_kind_text(t.kind), t.bytes.size() > 1 ? "s" : "",
                          list_text(t.bytes).c_str());
    return text.empty() ? "none" : text;
}

} // namespace

// Holds references to the first run, the image and the marks, so it must not outlive them; run()
// uses it up within the attempt that made it. The input is a copy, which again() copies once more
// before changing settings.
struct AimedMarks::First {
    const Ran& ran;
    nandjob::JobInput input;
    const std::vector<u8>& image;
    u64 length;
    const std::vector<u32>& marks;
    SocketLayout sockets; // those that passed, with their factory-bad blocks
    std::string repro;
};

void AimedMarks::breach(int property, std::string kind, std::string what, const std::string& repro)
{
    // The repro is copied, not moved, since several breaches of one job share it.
    breaches_.push_back(Breach{property, std::move(kind), std::move(what), repro});
}

std::optional<u32> AimedMarks::value_for(const nandjob::JobInput& base, const std::string& key, u32 byte)
{
    const std::optional<u32> own = base.settings.number(key);
    // "BB: mark position" counts spare bytes; the offsets count bytes, words, or choose a place
    // from a few: the values near the byte, then the small ones.
    std::vector<u32> values = {byte};
    // Byte 6 gives the values 6, 3, 1, 2, 3 and byte 5 gives 5, 1, 2, 3; a value that comes twice
    // costs only a second look.
    if (key != "BB: mark position") {
        if (byte % 2 == 0)
            values.push_back(byte / 2);
        values.insert(values.end(), {1, 2, 3});
    }
    for (u32 v : values) {
        // A key that is not set counts as 0 here, so 0 is not offered as a change for it.
        if (v == own.value_or(0))
            continue;
        nandjob::JobInput input = base;
        input.settings.set_number(key, v);
        // The hook is asked what the scan would read instead of working the place out from the
        // value. The byte only has to be among the marks; others may be read beside it.
        const std::vector<u32>& marks = hooks_.marks(input);
        if (std::find(marks.begin(), marks.end(), byte) != marks.end())
            return v;
    }
    return std::nullopt;
}

u32 AimedMarks::run(const Ran& own, const nandjob::JobInput& base, const std::vector<u8>& image, u64 length,
                    const std::vector<std::string>& asked, u32 turn, const JobText& text)
{
    // The turn is part of the seed, so the turns of one id and seed draw apart.
    Rng rng(text.seed, record_.id, 0xFFFF0003u + turn);
    // The place: the next aim of the id's, with each seed and turn.
    const std::vector<Aim> aims = aims_of(own, own_pages_at_marks(own, image, shape_), shape_);
    const sim::Settings own_settings = settings_of(record_);
    // The pairs point into aims, which must not change from here on. They stand key by key: two
    // keys and three aims give six pairs, the first three for the first key.
    std::vector<std::pair<const char*, const Aim*>> aimed;
    for (const char* key : kAimedKeys)
        if (own_settings.find(key) || std::find(asked.begin(), asked.end(), key) != asked.end())
            for (const Aim& a : aims)
                aimed.emplace_back(key, &a);
    std::optional<SettingsDraw> place;
    // At most three pairs are tried, from a start that moves on with seed, id and turn. With six
    // pairs, seed 1, id 249 and turn 0 start at 250 % 6 = 4, then take 5 and 0. With no pair the
    // bound is 0 and the modulo is not reached.
    for (std::size_t k = 0; k < std::min<std::size_t>(aimed.size(), 3) && !place; ++k) {
        const auto& [key, aim] = aimed[(text.seed + record_.id + turn + k) % aimed.size()];
        if (const std::optional<u32> value = value_for(base, key, aim->byte)) {
            place.emplace();
            place->set(key, *value,
                       strprintf("the mark at spare byte %u, which the scheme's own page block %u page %u holds as "
                                 "0x%02X in socket %zu",
                                 aim->byte, aim->block, aim->page, aim->value, 4 - aim->socket));
        }
    }
    // The layouts: apart, in descending order or not, whichever the seed tries first.
    Draws draws(record_, device_, rng);
    const bool descending_first = (text.seed + turn) % 2 == 0;
    std::vector<std::optional<SettingsDraw>> layouts = {draws.partitions_apart(descending_first),
                                                        draws.partitions_apart(!descending_first)};
    // An order of partitions that could not be drawn drops out, so there may be none, one or two
    // layouts here.
    std::erase_if(layouts, [](const auto& l) { return !l; });
    // The empty layout stands for the record's own partitions. It also keeps the list from being
    // empty, which the index layouts.size() - 1 below relies on.
    layouts.emplace_back();
    // Factory-bad blocks in sockets 3 and 1 among the blocks the record's job wrote there,
    // outside the areas it keeps for itself and block 0.
    SocketLayout sockets;
    // Taken from the settings before the draw's changes, as the blocks below come from the job run
    // with those.
    const std::vector<Area> kept = areas_of(record_, base.settings, shape_, nandjob::device_geometry(device_).blocks);
    for (std::size_t s : {std::size_t{1}, std::size_t{3}}) {
        std::vector<u32> written;
        for (const auto& [row, bytes] : *own.dumps[s]) {
            const u32 b = row / shape_.pages;
            const bool in_kept = std::any_of(kept.begin(), kept.end(), [b](const Area& a) {
                return a.kept && a.first <= b && b <= a.last;
            });
            // Block 0 and kept areas are left out. Rows of one block that follow each other add it
            // once.
            if (b > 0 && (written.empty() || written.back() != b) && !in_kept)
                written.push_back(b);
        }
        // A drawn block leaves the pool so that it is not drawn twice; the loop ends early where
        // the pool runs dry.
        for (u32 n = rng.between(1, 2); n > 0 && !written.empty(); --n) {
            const std::size_t i = rng.below(static_cast<u32>(written.size()));
            sockets[s].bad.push_back(written[i]);
            written.erase(written.begin() + static_cast<std::ptrdiff_t>(i));
        }
        sort_unique(sockets[s].bad);
    }
    u32 jobs = 0;
    // One attempt more than there are layouts. With three, attempts 0 to 2 use the place with each
    // layout, and attempt 3 takes the empty layout again without the place.
    for (std::size_t attempt = 0; attempt <= layouts.size(); ++attempt) {
        // Each layout with the place, then the record's partitions without it.
        const std::optional<SettingsDraw>& layout = layouts[std::min(attempt, layouts.size() - 1)];
        const bool with_place = attempt < layouts.size();
        // Without a place the last attempt would repeat the one before it.
        if (!with_place && !place)
            break;
        SettingsDraw settings;
        const SettingsDraw* parts[] = {with_place && place ? &*place : nullptr, layout ? &*layout : nullptr};
        for (const SettingsDraw* d : parts)
            if (d) {
                settings.changes.insert(settings.changes.end(), d->changes.begin(), d->changes.end());
                settings.text += d->text;
            }
        settings.set("Check BB Marker In DataFile", 0, "a byte at the mark may be the scheme's");
        // Each attempt starts from a fresh copy of base, so no setting of a refused draw stays
        // behind.
        nandjob::JobInput input = base;
        settings.apply(input.settings);
        nandjob::select_fpga(input.settings, nandjob::FpgaModel::Software);
        JobText first_text = text;
        first_text.settings = settings.text;
        first_text.fpga = nandjob::FpgaModel::Software;
        first_text.blank_check = false;
        first_text.image += strprintf("; aimed draw %u (CATALOGUE_AIMED=%u)", turn + 1, turn + 1);
        // The text of the first job; again() puts it at the head of every later reproduction, as
        // those jobs need its devices.
        const std::string repro =
            first_text.with(sockets, false, "factory-bad blocks among the blocks the record's job writes");
        const Ran first = hooks_.run(JobRun{input, image, length, sockets}, repro);
        ++jobs;
        if (trace_)
            std::printf("id %u: aimed draw, attempt %zu: %s\n", record_.id, attempt, trace_text(first).c_str());
        // A refused job still counts in the answer, but it goes to no check and the next attempt
        // follows.
        if (refused_at_initialize(first))
            continue;
        hooks_.laid(first, image);
        First f{first, input, image, length, hooks_.marks(input), {}, repro};
        bool any = false;
        for (std::size_t s = 0; s < 4; ++s) {
            f.sockets[s] = sockets[s];
            // Only a socket that passed takes part in the later jobs; its factory-bad blocks stay
            // listed with it.
            f.sockets[s].populated = first.out.sockets[s].result == Result::Passed;
            any = any || f.sockets[s].populated;
        }
        // With no socket passed or no byte read as a mark there is nothing to mark again. The draw
        // ends here and tries no further layout.
        if (!any || f.marks.empty())
            return jobs;
        jobs += again(f, std::nullopt, false, rng);
        if (record_.read_back == ReadBack::Detection) {
            // The read-back job needs a detection other than 0: the first job's own value where it
            // has one, else 2. The job after it sets 0, so the same changed image runs with the
            // marks alone.
            const u32 detection = input.settings.number_or("bad block detection", 0);
            jobs += again(f, detection ? detection : 2, true, rng);
            jobs += again(f, 0, true, rng);
        } else {
            jobs += again(f, std::nullopt, true, rng);
        }
        return jobs;
    }
    return jobs;
}

std::vector<AimedMarks::Target> AimedMarks::targets(const First& first, Rng& rng) const
{
    std::vector<std::size_t> marked;
    for (std::size_t s = 0; s < 4; ++s)
        if (first.sockets[s].populated)
            marked.push_back(s);
    // One socket that passed keeps no mark: the same job again shows there.
    if (marked.size() > 1)
        marked.erase(marked.begin() + rng.below(static_cast<u32>(marked.size())));
    // The settings' place (the first byte the scan reads other than the maker's), the maker's
    // byte where the settings move the mark off it, and three bytes at once, as some makers and
    // schemes write a mark over the bytes a layout puts its codes in.
    const auto moved = std::find_if(first.marks.begin(), first.marks.end(), [](u32 m) { return m != 0; });
    // Marks of 0 and 6 give place 6; marks of 0 alone give place 0, and the entry for the maker's
    // byte is then left out as the same.
    const u32 place = moved != first.marks.end() ? *moved : 0;
    std::vector<std::pair<std::vector<u32>, const char*>> made = {{{place}, "the settings' place"}};
    if (place != 0)
        made.push_back({{0}, "the maker's spare byte 0"});
    std::vector<u32> three = {0, place};
    // Fills up from bytes that fit the spare area and are not in yet. Place 6 with 64 spare bytes
    // gives 0, 6, 48; place 48 gives 0, 48, 53.
    for (u32 b : {48u, 53u, 1u, 2u})
        if (three.size() < 3 && b < shape_.page_bytes - shape_.main_bytes &&
            std::find(three.begin(), three.end(), b) == three.end())
            three.push_back(b);
    sort_unique(three);
    made.push_back({three, "three spare bytes"});
    // The bytes that count as a mark when a page is chosen: those the scan reads, and the maker's
    // byte 0.
    std::set<u32> places(first.marks.begin(), first.marks.end());
    places.insert(0);
    std::vector<Target> out;
    std::array<std::set<u32>, 4> taken; // blocks marked, by socket
    const std::size_t combos = std::size(kPageKinds) * made.size();
    // A random start in the ring of combinations, so that the limit on marks a socket does not
    // favour the same ones each time.
    const std::size_t from = rng.below(static_cast<u32>(combos));
    for (std::size_t c = 0; c < combos; ++c) {
        // The remainder chooses the kind and the quotient the bytes: combination 5 is kind 2 (Own)
        // with entry 1 of made, and combination 6 is kind 0 (Image) with entry 2.
        const PageKind kind = kPageKinds[(from + c) % combos % std::size(kPageKinds)];
        const auto& [bytes, bytes_text] = made[(from + c) % combos / std::size(kPageKinds)];
        // The maximum with 1 keeps the bound above 0 where no socket passed; the loop below then
        // does nothing.
        const std::size_t start = rng.below(static_cast<u32>(std::max<std::size_t>(marked.size(), 1)));
        for (std::size_t i = 0; i < marked.size(); ++i) {
            const std::size_t s = marked[(start + i) % marked.size()];
            if (taken[s].size() >= kMarksPerSocket)
                continue;
            // Blocks already bad are left out, as a mark there would show nothing new.
            const std::set<u32> bad = bad_in(first.ran, s);
            std::vector<std::pair<u32, u32>> candidates;
            for (const auto& [row, page] : *first.ran.dumps[s]) {
                const u32 b = row / shape_.pages;
                // A page takes the mark where it has bits to clear at a byte the scan reads.
                if (!is_mark_page(row % shape_.pages) || bad.count(b) || taken[s].count(b) ||
                    erased(page.data(), page.size()) || kind_of_page(first.image, shape_, row, page) != kind ||
                    std::none_of(bytes.begin(), bytes.end(),
                                 [&](u32 m) { return places.count(m) && page[shape_.main_bytes + m] != 0x00; }))
                    continue;
                candidates.emplace_back(b, row % shape_.pages);
            }
            if (candidates.empty())
                continue;
            const auto [b, p] = candidates[rng.below(static_cast<u32>(candidates.size()))];
            // A block takes one mark only, so that its fate can be laid to a single Target.
            taken[s].insert(b);
            out.push_back(Target{s, b, p, bytes, kind, bytes_text});
            // One mark for each combination, in the first socket from the start that has a page
            // for it.
            break;
        }
    }
    return out;
}

u32 AimedMarks::again(const First& first, std::optional<u32> detection, bool changed, Rng& rng)
{
    nandjob::JobInput input = first.input;
    SettingsDraw settings;
    if (detection)
        settings.set("bad block detection", *detection,
                     *detection ? "the table the first job wrote read back" : "the marks alone");
    settings.apply(input.settings);
    // Asked after the settings are applied, since the detection set above may change the answer.
    const bool table = reads_table_back(record_, input.settings);
    const std::vector<u8> changed_bytes =
        changed ? changed_image(first.image, device_, first.marks) : std::vector<u8>{};
    // Refers to the changed bytes or to the first job's image, without copying the latter;
    // changed_bytes has to live as long as the jobs below.
    const std::vector<u8>& image = changed ? changed_bytes : first.image;
    std::string populated;
    for (std::size_t s = 0; s < 4; ++s)
        if (first.sockets[s].populated)
            populated += strprintf("%s%zu", populated.empty() ? "" : " ", 4 - s);
    const std::string head =
        first.repro +
        strprintf("  then a job, erase,program, on the devices the first left in the sockets that passed (%s: "
                  "\"socket N content\" their dumps), with\n",
                  populated.c_str()) +
        settings.text +
        (changed ? "  a changed image: the main bytes after the header of each page as mkimage writes it XOR 0x5A, a "
                   "byte other than 0xFF at a mark 0x5A\n"
                 : "  the same image\n");
    u32 jobs = 0;
    std::vector<Target> made = targets(first, rng), pending;
    // The first round makes all marks together. Later rounds make one a socket, and a lone mark
    // does not go back to pending, so with two marks a socket at most two such rounds follow.
    for (bool lone = false;; lone = true) {
        const std::string repro = head + "  0x00 made since at: " + targets_text(made) + "\n";
        JobRun job{input, image, first.length, first.sockets};
        // Every round starts from the devices the first job left, not from those of the round
        // before.
        job.devices = &first.ran;
        for (const Target& t : made)
            job.marked_since[t.socket].insert(t.block);
        // Takes made by reference, so made may be filled anew only after the run is over.
        job.edit = [&](nandjob::Job& j) {
            for (const Target& t : made) {
                sim::SimNand& nand = j.programmer().nand(static_cast<int>(t.socket));
                // The page is read, its chosen spare bytes are cleared and it is loaded back, so
                // its other bytes stay as the first job left them.
                std::vector<u8> bytes = nand.page(t.block, t.page);
                for (u32 b : t.bytes)
                    bytes[shape_.main_bytes + b] = 0x00;
                nand.load_page(t.block, t.page, bytes);
            }
        };
        const Ran second = hooks_.run(job, repro);
        ++jobs;
        if (refused_at_initialize(second))
            return jobs;
        marks_kept(first, second, made, changed, table, pending, repro);
        // The comparisons of whole sockets belong to the round with all marks; lone rounds only
        // settle whether a mark is kept.
        if (!lone) {
            const SecondJob j{first.ran, second, first.image, changed, first.marks, shape_, table, record_.transformed};
            bool bytes_told = false;
            for (std::size_t s = 0; s < 4; ++s) {
                std::set<u32> marked;
                for (const Target& t : made)
                    if (t.socket == s)
                        marked.insert(t.block);
                for (Breach& b : again_breaches(j, s, marked))
                    breach(b.property, std::move(b.kind), std::move(b.what), repro);
                // With the same image, a socket with a new mark is passed over, because data may
                // move off the marked block. With a changed image, marked sockets are looked at
                // too.
                if (bytes_told || !first.sockets[s].populated || (!changed && !marked.empty()))
                    continue;
                std::optional<Breach> b = !changed              ? other_bytes(j, s)
                                          : record_.transformed ? std::nullopt
                                                                : earlier_pages_left(j, image, s);
                if (b) {
                    breach(b->property, std::move(b->kind), std::move(b->what), repro);
                    bytes_told = true; // one socket tells it
                }
            }
        }
        // The marks whose socket failed beside others, made again one a socket and job.
        made.clear();
        std::vector<Target> rest;
        std::set<std::size_t> used;
        // insert() tells whether the socket is new in this round. Pending marks at socket 0 block
        // 5, socket 0 block 9 and socket 2 block 7 make blocks 5 and 7 now and leave block 9 for
        // the next round.
        for (Target& t : pending)
            (used.insert(t.socket).second ? made : rest).push_back(std::move(t));
        pending = std::move(rest);
        if (made.empty())
            return jobs;
    }
}

void AimedMarks::marks_kept(const First& first, const Ran& second, const std::vector<Target>& made, bool changed,
                            bool table, std::vector<Target>& alone, const std::string& repro)
{
    for (const Target& t : made) {
        const nandjob::SocketOutcome& o = second.out.sockets[t.socket];
        // Counts the mark itself too, so 1 means it was made alone in its socket.
        const std::size_t beside = static_cast<std::size_t>(
            std::count_if(made.begin(), made.end(), [&](const Target& m) { return m.socket == t.socket; }));
        // Stays empty where the host's list is not complete: with 5 blocks found and 3 listed, a
        // block missing from the list proves nothing.
        std::optional<bool> listed;
        if (o.bad_blocks && o.bad_blocks->found && o.bad_blocks->listed.size() == *o.bad_blocks->found)
            listed = std::find(o.bad_blocks->listed.begin(), o.bad_blocks->listed.end(), t.block) !=
                     o.bad_blocks->listed.end();
        // Kept: no page of the block written again but for a mark or the zero fill.
        const sim::SimNand& nand = second.job->programmer().nand(static_cast<int>(t.socket));
        const Dump& before = *first.ran.dumps[t.socket];
        bool untouched = true;
        for (u32 p = 0; p < shape_.pages && untouched; ++p) {
            const auto it = before.find(t.block * shape_.pages + p);
            // A page that is not in the dump is taken as erased.
            std::vector<u8> start = it != before.end() ? it->second : std::vector<u8>(shape_.page_bytes, 0xFF);
            if (p == t.page)
                for (u32 b : t.bytes)
                    start[shape_.main_bytes + b] = 0x00;
            // The marked page is compared with its 0x00 bytes already in, as the job got it;
            // otherwise the mark made here would count as a change by the job.
            untouched = only_marks_added(start, nand.page(t.block, p), shape_.main_bytes);
        }
        if (listed.value_or(false) && untouched)
            continue;
        if (!listed || o.result != Result::Passed) {
            // Which mark failed the socket, or whether the list holds it, is not told: each is
            // made again alone. A mark made alone whose socket fails at power-up is kept.
            if (beside > 1) {
                alone.push_back(t);
                continue;
            }
            // For a lone mark: a socket that passed without a full list gives no verdict, and a
            // socket that stopped at power-up has left the mark alone.
            if (o.result == Result::Passed || (o.first_failure && o.first_failure->during == "power-up"))
                continue;
        }
        // Reached by a mark that a passing socket does not list or has written over, and by a lone
        // mark whose socket failed later than power-up.
        breach(8,
               strprintf("0x00 at %s over %s, made since, is not kept as a mark%s", t.bytes_text,
                         page_kind_text(t.kind),
                         !changed ? ""
                         : table  ? ", with a changed image and the table read back"
                                  : ", with a changed image"),
               strprintf("%s block %u page %u: %s, %s; %s", socket_text(t.socket).c_str(), t.block, t.page,
                         listed.value_or(false) ? "listed bad" : "not listed bad",
                         untouched ? "untouched" : "written again", socket_end(second, t.socket).c_str()),
               repro);
    }
}


} // namespace catalogue
