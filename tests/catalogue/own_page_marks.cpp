#include "catalogue/own_page_marks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "platform/endian.h"
#include "platform/strfmt.h"

namespace catalogue {
namespace {

using Result = nandjob::SocketOutcome::Result;


// A page of some block and its bytes, ordered by page, then by content.
using PageBytes = std::pair<u32, const std::vector<u8>*>;
struct ByContent {
    bool operator()(const PageBytes& a, const PageBytes& b) const
    {
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    }
};

// The first four of `items` joined by "; ", and how many more.
std::string first_four(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < 4; ++i)
        text += (i ? "; " : "") + items[i];
    return items.size() > 4 ? text + strprintf("; and %zu more blocks", items.size() - 4) : text;
}

// Whether the socket's bad-block report lists `block`; none where it gave no complete report.
std::optional<bool> listed(const nandjob::SocketOutcome& o, u32 block)
{
    if (!o.bad_blocks || !o.bad_blocks->found || o.bad_blocks->listed.size() != *o.bad_blocks->found)
        return std::nullopt;
    return std::find(o.bad_blocks->listed.begin(), o.bad_blocks->listed.end(), block) != o.bad_blocks->listed.end();
}

// The spare bytes where a byte other than 0xFF may read as a mark: the `marks` and the maker's
// spare byte 0.
std::set<u32> mark_places(const std::vector<u32>& marks)
{
    std::set<u32> places(marks.begin(), marks.end());
    places.insert(0);
    return places;
}

// Whether a page shows a byte other than 0xFF at a mark place.
bool shows_at_mark(const std::vector<u8>& page, const Shape& shape, const std::vector<u32>& marks)
{
    const std::set<u32> places = mark_places(marks);
    return std::any_of(places.begin(), places.end(), [&](u32 m) { return page[shape.main_bytes + m] != 0xFF; });
}

// Whether the image's page as laid on a mark page of a block that is not bad (of `block` alone,
// where given) shows a byte at a mark place.
bool image_byte_at_mark(const Dump& dump, const std::set<u32>& bad, const std::vector<u32>& marks,
                        const std::vector<u8>& image, const Shape& shape, std::optional<u32> block = std::nullopt)
{
    const auto [from, to] = block ? std::make_pair(dump.lower_bound(*block * shape.pages),
                                                   dump.lower_bound((*block + 1) * shape.pages))
                                  : std::make_pair(dump.begin(), dump.end());
    return std::any_of(from, to, [&](const auto& row) {
        return is_mark_page(row.first % shape.pages) && !bad.count(row.first / shape.pages) &&
               shows_at_mark(row.second, shape, marks) && laid_as_image(image, shape, row.first, row.second);
    });
}

// Whether page `p` of a block shows a byte at a mark place that is not the image's: not the
// byte of the image page its header names there, nor, for a page that names none, that of any
// image page `p`. A changed image changes the image's bytes at the marks, and what the first
// image put there reads as a mark made over the page the job now writes.
bool own_byte_at_mark(const std::vector<u8>& page, u32 p, const std::vector<u8>& image, const Shape& shape,
                      const std::vector<u32>& marks)
{
    const auto image_byte = [&](u32 block, u32 m) -> int {
        const std::size_t at = (std::size_t{block} * shape.pages + p) * shape.page_bytes + shape.main_bytes + m;
        return at < image.size() ? image[at] : 0xFF;
    };
    const u32 blocks = static_cast<u32>((image.size() + shape.block_bytes() - 1) / shape.block_bytes());
    for (u32 m : mark_places(marks)) {
        const u8 v = page[shape.main_bytes + m];
        if (v == 0xFF)
            continue;
        bool from_image = false;
        if (is_image_page(image, shape, page))
            from_image = load_be32(page.data() + 4) == p && image_byte(load_be32(page.data()), m) == v;
        else
            for (u32 b = 0; b < blocks && !from_image; ++b)
                from_image = image_byte(b, m) == v;
        if (!from_image)
            return true;
    }
    return false;
}

// What a page is and holds at the mark bytes: "not an image page; 0x3C at spare byte 0".
std::string page_text(const std::vector<u8>& page, const std::vector<u8>& image, const Shape& shape,
                      const std::vector<u32>& marks)
{
    std::string text = is_image_page(image, shape, page)
                           ? "the image's " + header_text(page.data()) + " with other spare bytes"
                           : std::string("not an image page");
    const std::set<u32> bytes = mark_places(marks);
    for (u32 m : bytes)
        text += strprintf("%s0x%02X at spare byte %u", m == *bytes.begin() ? "; " : ", ", page[shape.main_bytes + m],
                          m);
    return text;
}

} // namespace

// The judge's line that a block's mark on the socket cannot be told from data, where it posted
// one.
std::optional<std::string> untold_line(const std::string& log, u32 block, std::size_t s)
{
    const std::string head = strprintf("Block %u reads bad by its mark on Skt%zu over ", block, 4 - s);
    for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        const std::string_view line = std::string_view(log).substr(at, log.find('\n', at) - at);
        if (line.find("cannot be told apart") != std::string_view::npos)
            return std::string(line);
    }
    return std::nullopt;
}

namespace {

// The pages of `block` that the judge's lines name, on socket index s, as neither a mark nor a
// page a job lays there.
std::vector<u32> unproven_pages(const std::string& log, u32 block, std::size_t s)
{
    std::vector<u32> pages;
    const std::string head = strprintf("Block %u page ", block);
    const std::string tail = strprintf(" on Skt%zu is neither a mark as marks are made", 4 - s);
    for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        const std::size_t from = at + head.size();
        std::size_t end = from;
        while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end])))
            ++end;
        if (end > from && log.compare(end, tail.size(), tail) == 0)
            pages.push_back(static_cast<u32>(std::stoul(log.substr(from, end - from))));
    }
    return pages;
}

// Whether the judge's line names page `page` of `block` on socket index s as a page no job lays
// there that reads 0x00 where the mark is read, taken as a mark.
bool priced_line(const std::string& log, u32 block, u32 page, std::size_t s)
{
    const std::string head = strprintf("Block %u page %u on Skt%zu is neither a mark as marks are made", block, page,
                                       4 - s);
    for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        const std::string_view line = std::string_view(log).substr(at, log.find('\n', at) - at);
        if (line.find(", and reads 0x00 at ") != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace

// Whether page `page` of `block` follows the image: the job of `with` writes other bytes there
// than the job of `first` did, in socket s (both where that socket passed). Such a page is laid
// anew from the image it is written with: under another image the judge cannot lay the page
// the earlier one made, so a mark made over it is not proven, and the table read back decides.
bool follows_image(const Ran& first, const Ran& with, std::size_t s, u32 block, u32 page, const Shape& shape)
{
    if (first.out.sockets[s].result != Result::Passed || with.out.sockets[s].result != Result::Passed)
        return false;
    const u32 row = block * shape.pages + page;
    const auto bytes = [&](const Dump& dump) {
        const auto it = dump.find(row);
        return it != dump.end() ? it->second : std::vector<u8>(shape.page_bytes, 0xFF);
    };
    return bytes(*first.dumps[s]) != bytes(*with.dumps[s]);
}

struct OwnPageMarks::Pass {
    const Ran& first;
    nandjob::JobInput input; // the first job's settings, the check of the data file's marks off
    nandjob::JobInput fallback; // the same on the first job's FPGA model
    const std::vector<u8>& image;
    u64 length;
    const std::vector<u32>& marks;
    SocketLayout sockets; // the sockets that passed the first job, with their bad blocks
    std::array<OwnPages, 4> own;
    std::string repro; // the first job and the settings of the jobs that power up
    bool whole = false; // the jobs with a mark made erase and program
    u32 jobs = 0;
    bool refused = false;
    const nandjob::JobInput* base = nullptr; // the first job's
    // The first job again on fresh devices with the changed image, once asked (none where it is
    // refused).
    std::optional<std::optional<Ran>> changed_fresh = std::nullopt;

    // Runs a job that powers up on the first job's devices, `edit` applied to them (erase and
    // program too, with `whole`); on the first job's FPGA model from then on where the software
    // model is refused at Initialize. None where that is refused too.
    std::optional<Ran> power_up(const Reprogramming::RunJob& run, const std::vector<u8>& with,
                                std::function<void(nandjob::Job&)> edit, bool whole_job = false)
    {
        for (;;) {
            JobRun job{input, with, length, sockets};
            job.devices = &first;
            job.edit = edit;
            job.power_up_only = !whole_job;
            Ran ran = run(job, "");
            ++jobs;
            if (!refused_at_initialize(ran))
                return ran;
            if (nandjob::fpga_model_of(input.settings) == nandjob::fpga_model_of(fallback.settings))
                return std::nullopt;
            input = fallback;
        }
    }

    // A page of a block as the first job left it in a socket: "block 2047 page 0 (not an image
    // page; 0x3C at spare byte 0)".
    std::string page_of(std::size_t s, u32 block, u32 page, const Shape& shape) const
    {
        return strprintf("block %u page %u (%s)", block, page,
                         page_text(first.dumps[s]->at(block * shape.pages + page), image, shape, marks).c_str());
    }
    // The same for each of a block's own pages.
    std::string block_text(std::size_t s, u32 block, const Shape& shape) const
    {
        std::string text;
        for (u32 p : own[s].at(block))
            text += (text.empty() ? "" : ", ") + page_of(s, block, p, shape);
        return text;
    }
};

void OwnPageMarks::breach(int property, std::string kind, std::string what, const std::string& repro)
{
    breaches_.push_back(Breach{property, std::move(kind), std::move(what), repro});
}

u32 OwnPageMarks::run(const Ran& first, const nandjob::JobInput& base, const std::vector<u8>& image, u64 length,
                      const std::vector<u32>& marks, const std::string& first_repro, const OwnPageRun& how)
{
    Pass pass{first, base, base, image, length, marks, {}, own_pages_at_marks(first, image, shape_), first_repro,
              how.whole_jobs, 0, false, &base};
    std::string populated;
    for (std::size_t s = 0; s < 4; ++s) {
        SocketDraw& socket = pass.sockets[s];
        socket.populated = first.sockets[s].populated && first.out.sockets[s].result == Result::Passed;
        if (!socket.populated)
            continue;
        socket.bad = first.sockets[s].bad;
        socket.style = first.sockets[s].style;
        populated += strprintf("%s%zu", populated.empty() ? "" : " ", 4 - s);
    }
    const bool any = std::any_of(pass.own.begin(), pass.own.end(), [](const OwnPages& o) { return !o.empty(); });
    if (!any || marks.empty())
        return 0;
    SettingsDraw settings;
    settings.set("Check BB Marker In DataFile", 0, "a byte at the mark may be the scheme's");
    if (record_.read_back == ReadBack::Detection && base.settings.number_or("bad block detection", 0) == 0)
        settings.set("bad block detection", 2, "the table read back stands where a mark cannot be told from data");
    settings.apply(pass.input.settings);
    pass.fallback = pass.input;
    // The judge reads the same pages on every FPGA model; the software model reads them fastest.
    nandjob::select_fpga(pass.input.settings, nandjob::FpgaModel::Software);
    pass.repro += strprintf("  then jobs that %s on the devices the first left in the sockets that passed (%s: "
                            "\"socket N content\" their dumps), on the software FPGA model (--fpga software; the "
                            "first job's where that is refused), with\n",
                            how.whole_jobs ? "only power up (Initialize, PowerUp, PowerDown), and, with a mark made, "
                                             "erase,program"
                                           : "only power up (Initialize, PowerUp, PowerDown)",
                            populated.c_str()) +
                  settings.text;
    // Where no page of the scheme's own shows a byte at a mark, the scan reads none of them bad
    // and the judge is not asked: with any image, nothing to see.
    const bool shown = std::any_of(pass.own.begin(), pass.own.end(), [&](const OwnPages& own) {
        const std::size_t s = static_cast<std::size_t>(&own - pass.own.data());
        return std::any_of(own.begin(), own.end(), [&](const auto& block) {
            return std::any_of(block.second.begin(), block.second.end(), [&](u32 p) {
                return shows_at_mark(first.dumps[s]->at(block.first * shape_.pages + p), shape_, marks);
            });
        });
    });
    if (shown) {
        taken_as_own(pass, false);
        if (!pass.refused)
            taken_as_own(pass, true);
    }
    // The settings' place (the first byte the scan reads as a mark other than the maker's), and
    // the maker's spare byte 0 where the settings move the mark off it.
    const auto moved = std::find_if(marks.begin(), marks.end(), [](u32 m) { return m != 0; });
    const u32 place = moved != marks.end() ? *moved : 0;
    std::vector<std::pair<std::vector<u32>, const char*>> made = {{{place}, kOwnMarkLost}};
    if (moved != marks.end())
        made.push_back({{0}, kOwnMakerMarkLost});
    if (how.three_bytes) {
        // The maker's byte, the settings' place and a third spare byte, as some makers and
        // schemes write a mark over the bytes a layout puts its codes in.
        std::vector<u32> three = {0, place};
        const u32 spare = shape_.page_bytes - shape_.main_bytes;
        for (u32 b : {48u, 53u, 1u, 2u})
            if (three.size() < 3 && b < spare && std::find(three.begin(), three.end(), b) == three.end())
                three.push_back(b);
        sort_unique(three);
        made.push_back({three, kOwnSeveralMarkLost});
    }
    for (bool changed : {false, true}) {
        if (changed && !how.changed_image)
            break;
        for (const auto& [bytes, kind] : made)
            if (!pass.refused)
                marks_kept(pass, bytes, kind, changed);
    }
    if (trace_) {
        std::string blocks;
        for (std::size_t s = 0; s < 4; ++s)
            if (!pass.own[s].empty())
                blocks += strprintf("%s socket %zu: %zu (%u", blocks.empty() ? "" : ";", 4 - s, pass.own[s].size(),
                                    pass.own[s].begin()->first) +
                          (pass.own[s].size() > 1 ? strprintf(" ... %u)", pass.own[s].rbegin()->first) : ")");
        std::printf("id %u: blocks with the scheme's own pages at mark pages:%s; %s at a mark; %u jobs\n", record_.id,
                    blocks.c_str(), shown ? "some show a byte" : "none shows a byte", pass.jobs);
    }
    return pass.jobs;
}

bool OwnPageMarks::follows_changed_image(Pass& pass, std::size_t s, u32 block, u32 page)
{
    if (!pass.changed_fresh) {
        const std::vector<u8> changed = changed_image(pass.image, device_, pass.marks);
        Ran ran = run_(JobRun{*pass.base, changed, pass.length, pass.sockets}, "");
        ++pass.jobs;
        pass.changed_fresh.emplace(ran.out.error ? std::nullopt : std::optional<Ran>(std::move(ran)));
    }
    return *pass.changed_fresh && follows_image(pass.first, **pass.changed_fresh, s, block, page, shape_);
}

void OwnPageMarks::taken_as_own(Pass& pass, bool changed)
{
    const std::vector<u8> changed_bytes = changed ? changed_image(pass.image, device_, pass.marks) : std::vector<u8>{};
    const std::vector<u8>& image = changed ? changed_bytes : pass.image;
    const std::optional<Ran> ran = pass.power_up(run_, image, {});
    const OwnPageKinds& kinds = changed ? kOwnChangedImage : kOwnSameImage;
    const std::string repro =
        pass.repro + (changed ? "  a changed image: the main bytes after the header of each page as mkimage writes it "
                                "XOR 0x5A, a byte other than 0xFF at a mark 0x5A\n"
                              : "  the same image\n");
    if (!ran) {
        pass.refused = true;
        breach(7, "jobs that power up on the scheme's own pages are refused at Initialize", "", repro);
        return;
    }
    // The marks decide where the scheme reads no table back, and where the power-up found none
    // the first job wrote whole (an image shorter than the table's copies leaves some unwritten).
    const bool loose = changed && (!reads_table_back(record_, pass.input.settings) ||
                                   ran->out.event_log.find("Use BBMARK_DEFAULT BB mark style As error met") !=
                                       std::string::npos);
    for (std::size_t s = 0; s < 4; ++s) {
        if (pass.own[s].empty())
            continue;
        const nandjob::SocketOutcome& o = ran->out.sockets[s];
        std::vector<std::string> taken, untold;
        bool image_bytes = false; // an own page shows the first image's byte at a mark
        bool priced = false;      // a block is lost for the first image's 0x00 at a mark
        const Dump& dump = *pass.first.dumps[s];
        const std::set<u32> bad = bad_in(pass.first, s);
        const std::set<u32> places = mark_places(pass.marks);
        for (const auto& [block, pages] : pass.own[s]) {
            // The price of a changed image: an own page laid anew from the image, which held 0x00
            // at a byte the mark is read from, is no page this job lays and reads as a mark, named
            // so, whatever a table read back says.
            if (changed && std::any_of(pages.begin(), pages.end(), [&](u32 p) {
                    const std::vector<u8>& held = dump.at(block * shape_.pages + p);
                    return std::any_of(places.begin(), places.end(),
                                       [&](u32 m) { return held[shape_.main_bytes + m] == 0x00; }) &&
                           priced_line(ran->out.event_log, block, p, s) && follows_changed_image(pass, s, block, p);
                })) {
                priced = true;
                continue;
            }
            // Where the marks decide, a changed image leaves the first image's bytes at a mark
            // that cannot be told from a mark made since: a block whose pages laid from the image
            // show one tells nothing of its own pages, and one whose own pages show no byte at a
            // mark but the first image's is left out. A table read back keeps either good.
            if (loose && image_byte_at_mark(dump, bad, pass.marks, pass.image, shape_, block))
                continue;
            const auto page = [&](u32 p) -> const std::vector<u8>& {
                return dump.at(block * shape_.pages + p);
            };
            if (loose && std::none_of(pages.begin(), pages.end(), [&](u32 p) {
                    return own_byte_at_mark(page(p), p, pass.image, shape_, pass.marks);
                })) {
                image_bytes = image_bytes || std::any_of(pages.begin(), pages.end(), [&](u32 p) {
                                  return shows_at_mark(page(p), shape_, pass.marks);
                              });
                continue;
            }
            if (o.bad_blocks && std::find(o.bad_blocks->listed.begin(), o.bad_blocks->listed.end(), block) !=
                                    o.bad_blocks->listed.end())
                taken.push_back(pass.block_text(s, block, shape_));
            else if (const auto line = untold_line(ran->out.event_log, block, s)) {
                // A mark page laid from the first image (the scheme's own or the image's) is no
                // page of the changed image's job: the judge cannot tell it, says so, and the
                // table read back keeps the block good. Every page its lines name must be such.
                const std::vector<u32> named = unproven_pages(ran->out.event_log, block, s);
                if (changed && !named.empty() && std::all_of(named.begin(), named.end(), [&](u32 p) {
                        return follows_changed_image(pass, s, block, p);
                    }))
                    continue;
                untold.push_back(pass.block_text(s, block, shape_) + ": \"" + *line + "\"");
            }
        }
        const std::string end = o.result == Result::Passed ? "" : "; " + socket_end(*ran, s);
        if (!taken.empty())
            breach(7, kinds.taken, socket_text(s) + ": " + first_four(taken) + end, repro);
        if (!untold.empty())
            breach(7, kinds.untold, socket_text(s) + ": " + first_four(untold) + end, repro);
        // A failure no own page shows: with a changed image where the marks decide, the first
        // image's data at a mark is a mark the judge may fairly keep.
        if (o.result != Result::Passed && taken.empty() && untold.empty() && !priced &&
            !(loose && (image_bytes || image_byte_at_mark(dump, bad, pass.marks, pass.image, shape_))))
            breach(7, kinds.fails, socket_text(s) + " " + socket_end(*ran, s), repro);
    }
}

void OwnPageMarks::marks_kept(Pass& pass, const std::vector<u32>& bytes_made, const char* kind_text, bool changed)
{
    const std::string bytes_text = list_text(bytes_made);
    const std::vector<u8> changed_bytes = changed ? changed_image(pass.image, device_, pass.marks) : std::vector<u8>{};
    const std::vector<u8>& image = changed ? changed_bytes : pass.image;
    // A page takes the mark where it has bits to clear at a byte the scan reads a mark at.
    const std::set<u32> places = mark_places(pass.marks);
    const auto markable = [&](const std::vector<u8>& page) {
        return std::any_of(bytes_made.begin(), bytes_made.end(),
                           [&](u32 b) { return places.count(b) && page[shape_.main_bytes + b] != 0x00; });
    };
    // Blocks marked at once in a socket: the bad-block report then lists them all, beside the
    // socket's own bad blocks.
    const u32 most = pass.input.settings.number("BB: max allowed").value_or(device_.alg->max_bad_blocks);
    // Per socket, the pages marked a job. A page the socket holds alike (the same bytes at the
    // same page) on many blocks is marked on three of them: the first, the middle and the last.
    // One page of each block a job; a block whose socket fails before it lists its bad blocks is
    // marked again alone.
    std::array<std::deque<std::vector<BlockPage>>, 4> queue;
    for (std::size_t s = 0; s < 4; ++s) {
        std::map<PageBytes, std::vector<u32>, ByContent> alike; // the blocks of each page
        for (const auto& [block, pages] : pass.own[s])
            for (u32 p : pages) {
                const std::vector<u8>& bytes = pass.first.dumps[s]->at(block * shape_.pages + p);
                if (markable(bytes)) // else no bit is left to clear
                    alike[{p, &bytes}].push_back(block);
            }
        // Jobs that erase and program cost many times a power-up: there, three blocks of each
        // page, whatever each holds.
        std::map<u32, std::vector<u32>> by_page;
        for (const auto& [page, blocks] : alike)
            by_page[page.first].insert(by_page[page.first].end(), blocks.begin(), blocks.end());
        std::vector<std::pair<u32, std::vector<u32>>> groups;
        if (pass.whole)
            for (auto& [page, blocks] : by_page) {
                sort_unique(blocks);
                groups.emplace_back(page, blocks);
            }
        else
            for (const auto& [page, blocks] : alike)
                groups.emplace_back(page.first, blocks);
        std::map<u32, std::vector<u32>> marked; // block: its pages to mark
        for (const auto& [page, blocks] : groups) {
            for (const u32 b : {blocks.front(), blocks[blocks.size() / 2], blocks.back()})
                if (marked[b].empty() || marked[b].back() != page)
                    marked[b].push_back(page);
        }
        const std::size_t per_job =
            std::clamp<std::size_t>(most > pass.sockets[s].bad.size() ? most - pass.sockets[s].bad.size() : 1, 1, 16);
        for (u32 k = 0;; ++k) {
            std::vector<BlockPage> round;
            for (const auto& [block, pages] : marked)
                if (k < pages.size())
                    round.push_back(BlockPage{block, pages[k]});
            if (round.empty())
                break;
            for (std::size_t i = 0; i < round.size(); i += per_job)
                queue[s].emplace_back(round.begin() + static_cast<std::ptrdiff_t>(i),
                                      round.begin() + static_cast<std::ptrdiff_t>(std::min(round.size(), i + per_job)));
        }
    }
    const std::string kind = std::string(kind_text) + (changed ? ", with a changed image" : "");
    while (std::any_of(queue.begin(), queue.end(), [](const auto& q) { return !q.empty(); })) {
        std::array<std::vector<BlockPage>, 4> now;
        std::string text;
        for (std::size_t s = 0; s < 4; ++s) {
            if (queue[s].empty())
                continue;
            now[s] = std::move(queue[s].front());
            queue[s].pop_front();
            text += strprintf("; socket %zu:", 4 - s);
            for (const BlockPage& e : now[s])
                text += strprintf(" block %u page %u", e.block, e.page);
        }
        const std::string repro =
            pass.repro +
            strprintf("  %s; spare byte%s %s set to 0x00 on the scheme's own pages%s%s\n",
                      changed ? "a changed image: the main bytes after the header of each page as mkimage writes it "
                                "XOR 0x5A, a byte other than 0xFF at a mark 0x5A"
                              : "the same image",
                      bytes_made.size() > 1 ? "s" : "", bytes_text.c_str(), text.c_str(),
                      pass.whole ? "; erase,program" : "");
        const std::optional<Ran> ran = pass.power_up(
            run_, image,
            [&](nandjob::Job& job) {
                for (std::size_t s = 0; s < 4; ++s)
                    for (const BlockPage& e : now[s]) {
                        sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
                        std::vector<u8> bytes = nand.page(e.block, e.page);
                        for (u32 b : bytes_made)
                            bytes[shape_.main_bytes + b] = 0x00;
                        nand.load_page(e.block, e.page, bytes);
                    }
            },
            pass.whole);
        if (!ran) {
            pass.refused = true;
            breach(8, "jobs that power up with a mark over the scheme's own pages are refused at Initialize", "",
                   repro);
            return;
        }
        for (std::size_t s = 0; s < 4; ++s) {
            const nandjob::SocketOutcome& o = ran->out.sockets[s];
            std::vector<std::string> lost;
            for (const BlockPage& e : now[s]) {
                const std::optional<bool> on_list = listed(o, e.block);
                // Kept: no page of the block written again but for a mark or the zero fill.
                const bool kept = !pass.whole || untouched(pass, *ran, s, e, bytes_made);
                if (on_list.value_or(false) && kept)
                    continue;
                if (!on_list || o.result != Result::Passed) {
                    // Which block failed the socket, or whether the list holds it, is not told:
                    // each is marked again alone. A block marked alone that fails its socket at
                    // power-up is kept; one that a socket with too many to list passes, untold.
                    if (now[s].size() > 1) {
                        queue[s].push_back({e});
                        continue;
                    }
                    if (o.result == Result::Passed || (o.first_failure && o.first_failure->during == "power-up"))
                        continue;
                }
                const auto line = untold_line(ran->out.event_log, e.block, s);
                // A mark over a page laid from the first image, under a changed one: not proven,
                // as the judge says; the table read back decides.
                if (changed && line && follows_changed_image(pass, s, e.block, e.page))
                    continue;
                std::string what = pass.page_of(s, e.block, e.page, shape_) + (kept ? "" : ", written again");
                if (line)
                    what += ": \"" + *line + "\"";
                lost.push_back(what);
            }
            if (lost.empty())
                continue;
            breach(8, kind,
                   strprintf("0x00 at spare byte%s %s: ", bytes_made.size() > 1 ? "s" : "", bytes_text.c_str()) +
                       socket_text(s) + ": " + first_four(lost) + "; " +
                       socket_end(*ran, s),
                   repro);
        }
    }
}

bool OwnPageMarks::untouched(const Pass& pass, const Ran& ran, std::size_t s, const BlockPage& e,
                             const std::vector<u32>& bytes_made) const
{
    const sim::SimNand& nand = ran.job->programmer().nand(static_cast<int>(s));
    const Dump& before = *pass.first.dumps[s];
    for (u32 p = 0; p < shape_.pages; ++p) {
        const auto it = before.find(e.block * shape_.pages + p);
        std::vector<u8> start = it != before.end() ? it->second : std::vector<u8>(shape_.page_bytes, 0xFF);
        if (p == e.page)
            for (u32 b : bytes_made)
                start[shape_.main_bytes + b] = 0x00;
        if (!only_marks_added(start, nand.page(e.block, p), shape_.main_bytes))
            return false;
    }
    return true;
}

} // namespace catalogue
