/*
 * Judges finished jobs against numbered properties and collects what breaks them as breaches. The
 * PropertyChecks methods take one run, or compare a run on good devices with one where some
 * sockets have bad blocks, or with one socket run alone, using the outcome and the page dumps
 * keyed by row (block times pages per block, plus page). The free functions supply the page
 * comparisons and the wording; the methods report through breach(), which appends to the shared
 * list. Several methods leave a case to another property, so one cause is not reported twice.
 * Dumps are dereferenced unchecked, so the runs passed in must carry one for each socket compared.
 */
#include "catalogue/generated_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>

#include "platform/endian.h"
#include "platform/strfmt.h"

namespace catalogue {
namespace {

using Result = nandjob::SocketOutcome::Result;

const char* result_text(Result r)
{
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when Result grows; the "?" answers only a value outside the enumerators.
    switch (r) {
    case Result::NotPopulated: return "not populated";
    case Result::Passed: return "passed";
    case Result::Failed: return "failed";
    case Result::NotCompleted: return "not completed";
    }
    return "?";
}

// What the event log holds after the power-up's bad-block report lines (the schemes' own lines
// about sockets and blocks), on one line, cut at 300 characters; without a report, its last 300.
std::string after_report(const std::string& log)
{
    // The search runs from the end, so with several reports in the log the last one counts.
    std::size_t at = log.rfind("bad blocks= <");
    if (at == std::string::npos)
        at = log.size() > 300 ? log.size() - 300 : 0;
    else
        at = log.find('>', at) + 1;
    // Steps over the block numbers listed behind the report: of "bad blocks= <2> 17, 40\nsocket 1
    // ..." the text kept starts at "socket". If nothing but the list follows, at reaches
    // log.size(), where substr still works and gives an empty string.
    while (at < log.size() && std::string("0123456789, \n").find(log[at]) != std::string::npos)
        ++at;
    std::string text = log.substr(at, 300);
    std::replace(text.begin(), text.end(), '\n', '|');
    return text;
}

// "error N during OPERATION" of an error the module raised; else the runner's reason, its
// numbers left out.
std::string error_kind(const nandjob::JobOutcome& out)
{
    // Dereferenced without a test: callers must have seen that out.error is set.
    const nandjob::JobError& e = *out.error;
    // Without a number in the reason, find_first_of gives npos and substr keeps the whole text.
    if (!e.code)
        return "the job ended: " + e.what.substr(0, e.what.find_first_of("0123456789"));
    // The message up to its first number or colon: errors of one cause are grouped, and a
    // listed breach hides no other error of its id.
    std::string message = e.message.substr(0, e.message.find_first_of(":0123456789\n"));
    // Trims what the cut left dangling: "verify failed (block = 12)" is cut to "verify failed
    // (block = " and ends as "verify failed (block". If only such characters remain, npos + 1 is 0
    // and the message becomes empty.
    message.erase(message.find_last_not_of(" =![([") + 1);
    return strprintf("error %u during %s (%s)", *e.code, e.what.substr(0, e.what.find(':')).c_str(), message.c_str());
}

// The image blocks named in the summary's warning lines ("image blocks 3, 5-9 hold data ...").
std::set<u32> named_blocks(const std::vector<std::string>& warnings)
{
    std::set<u32> named;
    for (const std::string& w : warnings) {
        std::size_t at = w.find("image block");
        if (at == std::string::npos)
            continue;
        // "image block" is 11 characters long, so the search starts behind it and the next space
        // also passes the plural "s". For "image blocks 3, 5-9 hold data" the piece taken is " 3,
        // 5-9", which gives 3 and 5 to 9.
        at = w.find(' ', at + 11);
        const std::size_t end = w.find(" hold", at);
        std::istringstream runs(w.substr(at, end - at));
        for (std::string run; std::getline(runs, run, ',');) {
            u32 first = 0, last = 0;
            // The range form must be tried first: the single-number form would also accept "5-9"
            // and keep only the 5.
            if (std::sscanf(run.c_str(), " %u-%u", &first, &last) == 2)
                for (u32 b = first; b <= last; ++b)
                    named.insert(b);
            else if (std::sscanf(run.c_str(), " %u", &first) == 1)
                named.insert(first);
        }
    }
    return named;
}

bool in_kept(const std::vector<Area>& areas, u32 b)
{
    return std::any_of(areas.begin(), areas.end(), [&](const Area& a) { return a.kept && a.first <= b && b <= a.last; });
}

// The partitions that bad blocks leave with fewer good blocks than their declared length, as
// "NAME (F-L, length N, B bad)", one after another.
std::string declared_shortage(const std::vector<Area>& areas, const std::vector<u32>& bad)
{
    std::string text;
    for (const Area& a : areas) {
        if (!declares_length(a))
            continue;
        // Each entry of bad counts, so the list must not name a block twice.
        const u32 inside = static_cast<u32>(
            std::count_if(bad.begin(), bad.end(), [&](u32 b) { return a.first <= b && b <= a.last; }));
        // Blocks 10-19 with length 9 still fit with one bad block (9 good) but not with two (8
        // good). An area shorter than its length even without bad blocks is left out by inside >
        // 0, because the bad blocks are not the cause.
        if (inside > 0 && a.last - a.first + 1 - inside < *a.length)
            text += strprintf("%s%s (%u-%u, length %u, %u bad)", text.empty() ? "" : ", ", a.name.c_str(), a.first,
                              a.last, *a.length, inside);
    }
    return text;
}

} // namespace

std::string socket_end(const Ran& ran, std::size_t s)
{
    const nandjob::SocketOutcome& o = ran.out.sockets[s];
    std::string text = result_text(o.result);
    if (o.first_failure)
        text += " at " + o.first_failure->during;
    if (!o.host_failure.empty())
        text += " by the host (" + o.host_failure + ")";
    // The event log belongs to the whole job, not to one socket, so sockets that failed in the
    // same job quote the same excerpt.
    const std::string lines = after_report(ran.out.event_log);
    if (o.result == Result::Failed && !lines.empty())
        text += "; event log after the bad-block report: \"" + lines + "\"";
    return text;
}

// Walks both dumps side by side in row order, as in a merge, and stops at the lowest row that
// differs or stands in one dump only. Blocks in left_out count on neither side; nullopt means that
// nothing else differs.
std::optional<std::string> first_difference(const Dump& a, const Dump& b, u32 pages, const std::set<u32>& left_out)
{
    auto i = a.begin();
    auto j = b.begin();
    const auto skip = [&](Dump::const_iterator& it, const Dump& d) {
        while (it != d.end() && left_out.count(it->first / pages))
            ++it;
    };
    // The skip runs before the first test and again after each step, so neither iterator rests on
    // a left-out block when the rows are compared.
    for (skip(i, a), skip(j, b); i != a.end() || j != b.end(); skip(i, a), skip(j, b)) {
        if (i != a.end() && j != b.end() && i->first == j->first) {
            if (i->second != j->second) {
                // The mismatch is bounded by the first page's length alone, so pages of the same
                // row must have the same size in both dumps.
                const std::size_t at = static_cast<std::size_t>(
                    std::mismatch(i->second.begin(), i->second.end(), j->second.begin()).first - i->second.begin());
                return strprintf("block %u page %u, byte %zu: 0x%02X, then 0x%02X (%s, then %s)", i->first / pages,
                                 i->first % pages, at, i->second[at], j->second[at],
                                 header_text(i->second.data()).c_str(), header_text(j->second.data()).c_str());
            }
            ++i, ++j;
            continue;
        }
        // The lower row is the one the other dump lacks. With 64 pages per block, row 130 in a
        // against row 129 in b reports block 2 page 1 as "then only".
        const bool first_only = j == b.end() || (i != a.end() && i->first < j->first);
        const u32 row = first_only ? i->first : j->first;
        return strprintf("block %u page %u, %s only (%s)", row / pages, row % pages, first_only ? "first" : "then",
                         header_text(first_only ? i->second.data() : j->second.data()).c_str());
    }
    return std::nullopt;
}

// Gives the byte offset at which pages differ when it is the same offset throughout. Pages 0 and 9
// both differing at byte 5 give 5; differences at bytes 5 and 6 give nullopt. Equal dumps also
// give nullopt, as do dumps whose rows or page sizes do not match, so nullopt alone does not mean
// "equal".
std::optional<std::size_t> only_differing_byte(const Dump& a, const Dump& b)
{
    if (a.size() != b.size())
        return std::nullopt;
    std::optional<std::size_t> only;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || i->second.size() != j->second.size())
            return std::nullopt;
        for (std::size_t k = 0; k < i->second.size(); ++k)
            if (i->second[k] != j->second[k]) {
                if (only && *only != k)
                    return std::nullopt;
                only = k;
            }
    }
    return only;
}

std::string trace_text(const Ran& ran)
{
    std::string text;
    // Sockets are printed by 4 - s, so index 0 comes first as 4 and index 3 last as 1, for example
    // "4:passed 3:failed(2 bad) 2:absent 1:passed".
    for (std::size_t s = 0; s < 4; ++s)
        text += strprintf("%s%zu:%s%s", s ? " " : "", 4 - s,
                          ran.sockets[s].populated ? result_text(ran.out.sockets[s].result) : "absent",
                          ran.sockets[s].bad.empty() ? "" : strprintf("(%zu bad)", ran.sockets[s].bad.size()).c_str());
    if (ran.out.error)
        text += ", " + ran.out.error->what;
    for (const std::string& w : ran.out.warnings)
        text += "; warning: " + w;
    return text;
}

// The kind is the general wording of the breach, mostly free of block numbers, while what carries
// the details of this case; callers should keep varying values out of kind.
void PropertyChecks::breach(int property, std::string kind, std::string what, const std::string& reproduction)
{
    breaches_.push_back(Breach{property, std::move(kind), std::move(what), reproduction});
}

// Looks up the image page that the page's own header names and compares main areas only, so a
// spare area changed on the way to the device does not matter. The page must hold at least its
// eight header bytes and main_bytes bytes.
bool is_image_page(const std::vector<u8>& image, const Shape& shape, const std::vector<u8>& page)
{
    const u32 block = load_be32(page.data()), p = load_be32(page.data() + 4);
    const std::size_t at = (std::size_t{block} * shape.pages + p) * shape.page_bytes;
    // Without p < shape.pages a wrong header could reach into a later block: with 64 pages, block
    // 3 page 70 would be read as block 4 page 6. The size test has to stand before std::equal,
    // which reads the image without a bound.
    return p < shape.pages && at + shape.page_bytes <= image.size() &&
           std::equal(page.begin(), page.begin() + shape.main_bytes, image.begin() + static_cast<std::ptrdiff_t>(at));
}

bool only_marks_added(const std::vector<u8>& before, const std::vector<u8>& now, u32 main_bytes)
{
    // A page of zeros alone passes whatever it held before, since a zero fill can be written over
    // any content.
    if (std::all_of(now.begin(), now.end(), [](u8 v) { return v == 0x00; }))
        return true;
    if (before.size() != now.size() || !std::equal(before.begin(), before.begin() + main_bytes, now.begin()))
        return false;
    // Programming NAND clears bits and never sets them, so each spare byte may only lose ones:
    // 0xF0 to 0x30 passes, 0xF0 to 0xF1 does not. The main area has to be unchanged.
    for (std::size_t i = main_bytes; i < now.size(); ++i)
        if ((before[i] & now[i]) != now[i])
            return false;
    return true;
}

// Unlike is_image_page this compares the whole page, spare area included, at two places in the
// image: where the page's header points, and at the page's own row, which also finds a page that
// lies in the image at its device position whatever its header says.
bool laid_as_image(const std::vector<u8>& image, const Shape& shape, u32 row, const std::vector<u8>& page)
{
    const auto same_at = [&](std::size_t at) {
        return at + page.size() <= image.size() &&
               std::equal(page.begin(), page.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // is_image_page comes first because it bounds the header's block and page before they are used
    // as an offset.
    if (is_image_page(image, shape, page) &&
        same_at((std::size_t{load_be32(page.data())} * shape.pages + load_be32(page.data() + 4)) * shape.page_bytes))
        return true;
    return same_at(std::size_t{row} * shape.page_bytes);
}

bool is_mark_page(u32 p)
{
    return std::find(mark_pages().begin(), mark_pages().end(), p) != mark_pages().end();
}

std::set<u32> bad_in(const Ran& ran, std::size_t s)
{
    std::set<u32> bad(ran.sockets[s].bad.begin(), ran.sockets[s].bad.end());
    // The host's list may name only the first bad blocks, so the drawn ones are taken as well; the
    // list adds blocks the draw does not know of.
    if (const auto& report = ran.out.sockets[s].bad_blocks)
        bad.insert(report->listed.begin(), report->listed.end());
    return bad;
}

// Collects, per socket and block, the mark pages that hold data which is neither a bad block's nor
// the image's, so it came from the layout itself. The dump is ordered by row, so each block's
// pages come out ascending.
std::array<OwnPages, 4> own_pages_at_marks(const Ran& ran, const std::vector<u8>& image, const Shape& shape)
{
    std::array<OwnPages, 4> own;
    for (std::size_t s = 0; s < 4; ++s) {
        // Only a populated socket that passed is looked at; the dump is dereferenced after this
        // test, and the other sockets keep an empty map.
        if (!ran.sockets[s].populated || ran.out.sockets[s].result != Result::Passed)
            continue;
        const std::set<u32> bad = bad_in(ran, s);
        for (const auto& [row, bytes] : *ran.dumps[s]) {
            const u32 block = row / shape.pages, page = row % shape.pages;
            if (is_mark_page(page) && !bad.count(block) && !erased(bytes.data(), bytes.size()) &&
                !laid_as_image(image, shape, row, bytes))
                own[s][block].push_back(page);
        }
    }
    return own;
}

bool refused_at_initialize(const Ran& ran)
{
    if (!ran.out.error)
        return false;
    const nandjob::JobError& e = *ran.out.error;
    // The codes of the module's refusals at Initialize; 40 is a scheme's own error for a layout
    // it cannot map, raised there while the job is walked for a device without bad blocks.
    const bool at_initialize = e.what.rfind("initialize: ", 0) == 0 && e.code &&
                               (*e.code == 553 || *e.code == 552 || *e.code == 41 || *e.code == 40);
    const bool by_runner = !e.code && e.what.find("nothing was erased or programmed") != std::string::npos;
    // A single erase or program on any of the sockets rules out a refusal, whatever the error
    // says.
    const bool touched = std::any_of(ran.erases.begin(), ran.erases.end(), [](u64 e) { return e > 0; }) ||
                         std::any_of(ran.programs.begin(), ran.programs.end(), [](u64 p) { return p > 0; });
    return (at_initialize || by_runner) && !touched;
}

namespace {

// The host operation during which the job's error came ("initialize", "power-up", "program"
// ...); the job runner's own refusals come after Initialize, before the power-up.
std::string error_operation(const nandjob::JobError& e)
{
    // A codeless error with any other reason gives an empty operation, which after_power_up
    // reports through its last branch.
    if (!e.code)
        return e.what.find("nothing was erased or programmed") != std::string::npos ? "initialize" : "";
    return e.what.substr(0, e.what.find(':'));
}

std::string lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes above 0x7F.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The lines a refusal posts: its message, and the event-log lines that the record's own job on
// the same FPGA model (`usual`) does not post. The scheme's banner, the module's notes at
// Initialize and the settings it echoes unchanged stand in both, and tell nothing of the cause.
std::vector<std::string> refusal_lines(const Ran& ran, const std::vector<std::string>& usual)
{
    const nandjob::JobError& e = *ran.out.error;
    std::vector<std::string> lines;
    // The module's message without the file it names: a file name is no cause.
    std::istringstream message(e.code ? e.message : e.what);
    for (std::string line; std::getline(message, line);)
        lines.push_back(line);
    // A multiset, so that repeats count: a line the usual job posts once and this one twice is
    // struck out once and kept once.
    std::multiset<std::string> left(usual.begin(), usual.end());
    std::istringstream log(ran.out.event_log);
    for (std::string line; std::getline(log, line);) {
        if (const auto it = left.find(line); it != left.end())
            left.erase(it);
        else
            lines.push_back(line);
    }
    return lines;
}

// Whether a refusal names its cause in its own lines: a block by its number, a setting of the
// job or one the module asked for by its key, a setting the draw changed by a word of its key,
// or, on the mass-storage model, the engine ("SX").
bool names_a_cause(const Ran& ran, const sim::Settings& own, const std::vector<std::string>& usual)
{
    std::string text;
    for (const std::string& line : refusal_lines(ran, usual))
        text += line + "\n";
    const std::string low = lower(text);
    // The 16 characters include the word itself, so the number must follow closely: "block 1234"
    // counts, "blocks are listed 12" does not, as its window ends at "liste".
    for (std::size_t at = low.find("block"); at != std::string::npos; at = low.find("block", at + 1))
        if (low.substr(at, 16).find_first_of("0123456789") != std::string::npos)
            return true;
    // Keys of one or two characters would turn up inside ordinary words, and "sim." keys are left
    // out. The search is case-sensitive in the original text, unlike the word search below.
    const auto named = [&](const std::string& key) {
        return key.size() > 2 && key.rfind("sim.", 0) != 0 && text.find(key) != std::string::npos;
    };
    const sim::Settings& settings = ran.job->spec().settings;
    for (const auto& [key, value] : settings.all()) {
        if (named(key))
            return true;
        // Beyond its full key, a setting counts by single words only if the draw added it or
        // changed its value; a word of an unchanged setting says nothing about the cause.
        const sim::Settings::Value* was = own.find(key);
        if (key.rfind("sim.", 0) == 0 || (was && was->data == value.data))
            continue;
        for (const std::string& word : words_of(key)) {
            // Short words and those starting with a digit are passed over, because they would
            // match unrelated lines by chance.
            const bool names = word.size() >= 4 && std::isalpha(static_cast<unsigned char>(word[0]));
            if (names && low.find(word) != std::string::npos)
                return true;
        }
    }
    const std::vector<std::string>& asked = ran.job->programmer().host().keys_asked();
    if (std::any_of(asked.begin(), asked.end(), named))
        return true;
    return nandjob::fpga_model_of(settings) == nandjob::FpgaModel::MassStorage && text.find("SX") != std::string::npos;
}

} // namespace

bool names_an_image_block(const Ran& ran)
{
    // Only the error's own text is searched, not the event log, and in lower case so that "Image
    // block" is found too.
    return ran.out.error && lower(ran.out.error->what).find("image block") != std::string::npos;
}

void PropertyChecks::every_job(const Ran& ran, const std::string& repro)
{
    // The shared checks' findings are taken over as breaches with this run's reproduction text,
    // before the outcome itself is judged.
    for (const Breach& b : ran.checker)
        breach(b.property, b.kind, b.what, repro);
    after_power_up(ran, repro);
}

// Property 6: apart from a refusal at Initialize that names its cause, a job or a socket may only
// fail at power-up. A power-up failure is no breach here; good_devices, one_socket, never_needed
// and short_partition decide whether it was justified.
void PropertyChecks::after_power_up(const Ran& ran, const std::string& repro)
{
    if (ran.out.error) {
        const nandjob::JobError& e = *ran.out.error;
        const std::string during = error_operation(e);
        // Tested before the operation's name, because an untouched refusal is also an "initialize"
        // error and would otherwise fall into the next branch.
        if (refused_at_initialize(ran)) {
            if (!names_a_cause(ran, own_, usual_lines_(nandjob::fpga_model_of(ran.job->spec().settings))))
                breach(6, "a refusal at Initialize names no setting and no block", e.what, repro);
        } else if (during == "initialize") {
            breach(6, "refused at Initialize after a device was touched: " + error_kind(ran.out), e.what, repro);
        } else if (during != "power-up") {
            breach(6, "the job ends after the power-up: " + error_kind(ran.out), e.what, repro);
        }
    }
    for (std::size_t s = 0; s < 4; ++s) {
        const nandjob::SocketOutcome& o = ran.out.sockets[s];
        if (o.result != Result::Failed)
            continue;
        // The order matters: a host failure is reported as such even when the socket has a failure
        // report too, and first_failure is dereferenced only once it is known to be set.
        if (!o.host_failure.empty())
            breach(6, "the host fails a socket", socket_text(s) + " " + socket_end(ran, s), repro);
        else if (!o.first_failure)
            breach(6, "a socket fails without a failure report", socket_text(s) + " " + socket_end(ran, s), repro);
        else if (o.first_failure->during != "power-up")
            breach(6, "a socket fails at " + o.first_failure->during, socket_text(s) + " " + socket_end(ran, s), repro);
    }
}

void PropertyChecks::marks_read(const Ran& mixed, std::size_t s, const std::string& repro)
{
    const SocketDraw& socket = mixed.sockets[s];
    const nandjob::SocketOutcome& o = mixed.out.sockets[s];
    // A block's absence proves something only when the list is complete: with 12 found and 8
    // listed, a missing block may be among the other 4, so nothing is judged.
    if (socket.style == MarkStyle::Factory || o.result != Result::Passed || !o.bad_blocks || !o.bad_blocks->found ||
        o.bad_blocks->listed.size() != *o.bad_blocks->found)
        return;
    std::vector<u32> missed;
    for (u32 b : socket.bad)
        if (std::find(o.bad_blocks->listed.begin(), o.bad_blocks->listed.end(), b) == o.bad_blocks->listed.end())
            missed.push_back(b);
    if (!missed.empty())
        breach(5, std::string("a bad block marked with ") + mark_style_text(socket.style) + " is not on the host's list",
               socket_text(s) + ": blocks " + list_text(missed) + " not among the " +
                   std::to_string(*o.bad_blocks->found) + " listed; " + socket_end(mixed, s),
               repro);
}

// Property 1: on good devices each of the four sockets has to pass, so a socket that is not
// populated counts as a breach too. The result tells the caller whether this run can serve as the
// reference for the comparisons.
PropertyChecks::Good PropertyChecks::good_devices(const Ran& good, const std::string& repro)
{
    if (refused_at_initialize(good))
        return Good::Refused;
    if (good.out.error) {
        // Errors during other operations are property 6's and were reported by after_power_up; the
        // run still counts as Breached.
        if (error_operation(*good.out.error) == "power-up")
            breach(1, "good devices: " + error_kind(good.out), good.out.error->what, repro);
        return Good::Breached;
    }
    bool passed = true;
    for (std::size_t s = 0; s < 4; ++s) {
        const nandjob::SocketOutcome& o = good.out.sockets[s];
        if (o.result == Result::Passed)
            continue;
        // Set before the hand-over to property 6, so that a socket reported there still keeps the
        // run from counting as passed.
        passed = false;
        if (o.result == Result::Failed && (!o.first_failure || o.first_failure->during != "power-up"))
            continue; // property 6
        breach(1, "good devices: a socket " + std::string(result_text(o.result)) +
                      (o.first_failure ? " at " + o.first_failure->during : std::string()),
               socket_text(s) + " " + socket_end(good, s), repro);
    }
    return passed ? Good::Passed : Good::Breached;
}

// Property 2: a socket without bad blocks must pass and hold the same bytes as in the good run,
// whatever its neighbours have. The good run must be one whose sockets passed, or the comparison
// means nothing.
void PropertyChecks::one_socket(const Ran& good, const Ran& mixed, const std::string& repro)
{
    if (mixed.out.error && error_operation(*mixed.out.error) == "power-up")
        breach(2, "one socket's bad blocks end the job: " + error_kind(mixed.out), mixed.out.error->what, repro);
    // Gathered ahead of the loop so that a breach on a good socket also tells how the sockets with
    // bad blocks ended.
    std::string with_bad;
    for (std::size_t s = 0; s < 4; ++s)
        if (!mixed.sockets[s].bad.empty())
            with_bad += "; " + socket_text(s) + " " + socket_end(mixed, s);
    for (std::size_t s = 0; s < 4; ++s) {
        if (!mixed.sockets[s].bad.empty())
            continue;
        const Result r = mixed.out.sockets[s].result;
        if (r != Result::Passed) {
            breach(2, strprintf("a socket without bad blocks %s beside a socket with bad blocks", result_text(r)),
                   socket_text(s) + " " + socket_end(mixed, s) + with_bad, repro);
            continue;
        }
        if (const auto at = first_difference(*good.dumps[s], *mixed.dumps[s], shape_.pages))
            breach(2, "a socket without bad blocks holds other bytes than on good devices",
                   socket_text(s) + ": first at " + *at, repro);
    }
}

void PropertyChecks::alone_socket(const Ran& mixed, const Ran& lone, std::size_t s, const std::string& repro)
{
    const Result with = mixed.out.sockets[s].result, alone = lone.out.sockets[s].result;
    // Only passed or not passed is compared, so Failed beside NotCompleted counts as the same
    // verdict. The bytes are compared whenever the verdicts agree, also when both sockets did not
    // pass.
    if ((with == Result::Passed) != (alone == Result::Passed))
        breach(2, "a socket's verdict alone differs from its verdict beside good sockets",
               strprintf("%s beside good sockets: %s; alone: %s", socket_text(s).c_str(),
                         socket_end(mixed, s).c_str(), socket_end(lone, s).c_str()),
               repro);
    else if (const auto at = first_difference(*mixed.dumps[s], *lone.dumps[s], shape_.pages))
        breach(2, "a socket's bytes alone differ from its bytes beside good sockets",
               socket_text(s) + ": first at " + *at, repro);
}

// Property 3: bad blocks that the good run left blank should change nothing, so the socket must
// still pass and the image pages stay in place. The early returns drop the cases where a change is
// legitimate.
void PropertyChecks::never_needed(const Ran& good, const Ran& mixed, std::size_t s, u32 limit, const std::vector<Area>& areas,
                  const std::vector<u8>& image, const std::string& repro)
{
    const std::vector<u32>& bad = mixed.sockets[s].bad;
    if (bad.size() > limit || mixed.out.error)
        return;
    // One block that is block 0, holds data on good devices or lies in a kept area is enough to
    // drop the whole socket, because it may rightly move data or fail the job.
    for (u32 b : bad)
        if (b == 0 || !blank_in(*good.dumps[s], b) || in_kept(areas, b))
            return;
    if (!declared_shortage(areas, bad).empty())
        return; // short_partition's
    if (mixed.out.sockets[s].result != Result::Passed) {
        const auto& f = mixed.out.sockets[s].first_failure;
        breach(3, "bad blocks the job leaves blank fail the socket" + (f ? " at " + f->during : std::string()),
               socket_text(s) + " " + socket_end(mixed, s), repro);
        return;
    }
    // A layout may map a blank image block onto the bad block and move the image blocks
    // behind it: the pages are compared only for an image without blank blocks between its
    // data blocks.
    if (record_.transformed || blank_between(image))
        return;
    const std::set<u32> bad_set(bad.begin(), bad.end());
    const Dump& before = *good.dumps[s];
    const Dump& after = *mixed.dumps[s];
    // The rows of both dumps are joined, so that a page which vanished and one which newly
    // appeared are both seen. Bad blocks hold marks, and kept areas may change with the bad
    // blocks, so both stay out.
    std::set<u32> rows;
    for (const Dump* d : {&before, &after})
        for (const auto& [row, bytes] : *d)
            if (!bad_set.count(row / shape_.pages) && !in_kept(areas, row / shape_.pages))
                rows.insert(row);
    for (u32 row : rows) {
        const auto i = before.find(row), j = after.find(row);
        // An image page that moves away or in; a page of the scheme's own may change (its
        // tables list the bad blocks).
        const bool image_before = i != before.end() && is_image_page(image, shape_, i->second);
        const bool image_after = j != after.end() && is_image_page(image, shape_, j->second);
        // A row that was blank and now holds an image page goes on to the comparison; a row that
        // held a page of the scheme's own is passed over, even if an image page stands there now.
        if (!image_before && !(image_after && i == before.end()))
            continue;
        if (i != before.end() && j != after.end() && i->second == j->second)
            continue;
        const auto describe = [&](Dump::const_iterator it, Dump::const_iterator end, bool from_image) {
            if (it == end)
                return std::string("blank");
            return from_image ? header_text(it->second.data()) : std::string("a page of the scheme's own");
        };
        breach(3, "bad blocks the job leaves blank move image pages",
               strprintf("%s device block %u page %u: on good devices %s, here %s", socket_text(s).c_str(),
                         row / shape_.pages, row % shape_.pages, describe(i, before.end(), image_before).c_str(),
                         describe(j, after.end(), image_after).c_str()),
               repro);
        // The first row in ascending order is enough; one shifted block would otherwise report
        // each of its pages.
        return;
    }
}

// Property 3's other side: a socket whose bad blocks leave a partition too short must fail at
// power-up, before any block is erased or any page programmed.
void PropertyChecks::short_partition(const Ran& mixed, std::size_t s, const std::vector<Area>& areas,
                                     const std::string& repro)
{
    const std::string shortage = declared_shortage(areas, mixed.sockets[s].bad);
    if (shortage.empty() || mixed.out.error)
        return;
    const nandjob::SocketOutcome& o = mixed.out.sockets[s];
    // Checked first, since a socket that did not fail at power-up was free to write; only a proper
    // failure goes on to the search for written pages.
    if (o.result != Result::Failed || !o.first_failure || o.first_failure->during != "power-up")
        breach(3, "a partition short of its declared length does not fail its socket at power-up",
               socket_text(s) + " with " + shortage + ": " + socket_end(mixed, s), repro);
    else if (const auto written = std::find_if(mixed.dumps[s]->begin(), mixed.dumps[s]->end(),
                                               [&](const auto& row) {
                                                   // Pages in the socket's own bad blocks do not count
                                                   // as written, because the marks there show up in the
                                                   // dump as well.
                                                   const std::vector<u32>& bad = mixed.sockets[s].bad;
                                                   return std::find(bad.begin(), bad.end(), row.first / shape_.pages) ==
                                                          bad.end();
                                               });
             mixed.erases[s] || written != mixed.dumps[s]->end())
        breach(3, "a socket failed at power-up for a partition short of its declared length is written",
               strprintf("%s with %s: %llu block erases, %s", socket_text(s).c_str(), shortage.c_str(),
                         static_cast<unsigned long long>(mixed.erases[s]),
                         written == mixed.dumps[s]->end()
                             ? "no page programmed outside its bad blocks"
                             : strprintf("block %u page %u programmed", written->first / shape_.pages,
                                         written->first % shape_.pages)
                                   .c_str()),
               repro);
}

void PropertyChecks::within_partitions(const Ran& good, const Ran& mixed, std::size_t s, const std::vector<Area>& areas,
                       const std::vector<u8>& image, const std::string& repro)
{
    if (record_.transformed || mixed.out.sockets[s].result != Result::Passed)
        return;
    const auto blocks_of_pages = [&](const Dump& dump) {
        // The dump runs in ascending rows and emplace keeps the first entry, so an image page that
        // stands in several blocks is recorded at the lowest one.
        std::map<u64, u32> at; // image page header -> device block
        for (const auto& [row, bytes] : dump)
            if (is_image_page(image, shape_, bytes))
                at.emplace(load_be64(bytes.data()), row / shape_.pages);
        return at;
    };
    const std::map<u64, u32> before = blocks_of_pages(*good.dumps[s]), after = blocks_of_pages(*mixed.dumps[s]);
    for (const auto& [page, block] : before) {
        const auto it = after.find(page);
        // A page that is gone altogether is not judged here; data_missing looks for those.
        if (it == after.end())
            continue;
        // The partitions that held the page (they may overlap): it must stay in one of them.
        const Area* left = nullptr;
        bool stays = false;
        for (const Area& a : areas) {
            if (!a.length || a.kept || block < a.first || block > a.last)
                continue;
            // The first partition that held the page is kept for the message, while stays looks at
            // all of them: with partitions 10-19 and 15-29, a page moved from block 17 to 25 stays
            // in the second, one moved to 32 in neither.
            left = left ? left : &a;
            stays = stays || (it->second >= a.first && it->second <= a.last);
        }
        // A block the layout keeps for replacements may take the page of a bad block.
        const bool replaced = std::any_of(areas.begin(), areas.end(), [&](const Area& a) {
            return a.kept && it->second >= a.first && it->second <= a.last;
        });
        // Without left the page lay in no partition with a length on good devices, so there is no
        // border it could cross.
        if (!left || stays || replaced)
            continue;
        // The key is the big-endian header read as one number, the block in the upper 32 bits and
        // the page in the lower: 0x0000000300000005 is image block 3 page 5.
        breach(2, "a partition's image data lands outside it and the socket passes",
               strprintf("%s: image block %u page %u, on device block %u of %s (%u-%u) on good devices, "
                         "here on device block %u",
                         socket_text(s).c_str(), static_cast<u32>(page >> 32), static_cast<u32>(page), block,
                         left->name.c_str(), left->first, left->last, it->second),
               repro);
        return; // one page tells it
    }
}

// True only for a blank block with data on both sides: data, blank, data gives true, while blank,
// data, blank gives false. Bytes behind the last whole block are not looked at.
bool PropertyChecks::blank_between(const std::vector<u8>& image) const
{
    const std::size_t block = shape_.block_bytes();
    bool data_seen = false, gap = false;
    for (std::size_t at = 0; at + block <= image.size(); at += block) {
        const bool blank = erased(image.data() + at, block);
        // The gap is tested before this block updates the flags, so it always refers to the blocks
        // before it.
        if (!blank && gap)
            return true;
        data_seen = data_seen || !blank;
        gap = gap || (blank && data_seen);
    }
    return false;
}

bool PropertyChecks::blank_in(const Dump& dump, u32 block) const
{
    // Finds the first programmed row at or behind the block's start. For block 2 with 64 pages the
    // search starts at 128: row 130 belongs to block 2, so it is not blank; row 192 belongs to
    // block 3, so it is.
    const auto it = dump.lower_bound(block * shape_.pages);
    return it == dump.end() || it->first / shape_.pages != block;
}

void PropertyChecks::unnamed_data(const Ran& ran, const std::vector<u8>& image, const std::string& repro)
{
    if (record_.transformed || ran.out.error)
        return;
    const std::set<u32> named = named_blocks(ran.out.warnings);
    const u32 image_blocks = static_cast<u32>(image.size() / shape_.block_bytes());
    std::vector<u32> blocks;
    for (u32 b = 0; b < image_blocks; ++b)
        if (!named.count(b))
            blocks.push_back(b);
    // No pages are set aside here: an image page that gives way to the layout's own content must
    // be named in a warning too.
    data_missing(4, "image data not written and not named in a warning", ran, image, blocks, false, repro);
}

void PropertyChecks::partitions_laid(const Ran& ran, const std::vector<u8>& image, const std::vector<Area>& areas,
                                     u32 offset, const std::string& repro)
{
    if (record_.transformed || ran.out.error)
        return;
    const u32 image_blocks = static_cast<u32>(image.size() / shape_.block_bytes());
    std::set<u32> covered;
    for (const Area& a : areas) {
        // A kept area without a length promises no image data; one with a length is covered like
        // any partition.
        if (a.kept && !a.length)
            continue;
        // The length is cut to the area's end and raised to at least 1, since 0 - 1 would wrap
        // around. For area 10-19, length 4 ends at 13, length 0 at 10 and length 50 at 19.
        const u32 last = a.length ? std::min(a.last, a.first + std::max(*a.length, 1u) - 1) : a.last;
        // The offset turns the area's block numbers into image block numbers: blocks 10-13 with
        // offset 2 cover image blocks 12-15, as far as the image reaches.
        for (u32 b = a.first + offset; b <= last + offset && b < image_blocks; ++b)
            covered.insert(b);
    }
    // Taken out after the offset was added, so the unlaid ranges count in image blocks.
    for (const Blocks& u : record_.unlaid)
        for (u32 b = u.first; b <= u.last; ++b)
            covered.erase(b);
    data_missing(10, "a partition's image data not programmed on a socket that passed", ran, image,
                 std::vector<u32>(covered.begin(), covered.end()), true, repro);
}

// Shared by unnamed_data and partitions_laid. The blocks must lie within the image, since the page
// pointer is formed without a bound; both callers stop at the image's last whole block.
void PropertyChecks::data_missing(int property, const char* kind, const Ran& ran, const std::vector<u8>& image,
                                  const std::vector<u32>& blocks, bool own_aside, const std::string& repro)
{
    // Pages the layout writes with content of its own by its definition.
    const auto own = [&](u32 b, u32 p) {
        return own_aside && std::any_of(record_.own_pages.begin(), record_.own_pages.end(), [&](const Pages& o) {
                   return o.block == b && p >= o.first && p <= o.last;
               });
    };
    for (std::size_t s = 0; s < 4; ++s) {
        if (ran.out.sockets[s].result != Result::Passed)
            continue;
        const PageIndex index(*ran.dumps[s], shape_);
        std::vector<u32> missing;
        for (u32 b : blocks)
            for (u32 p = 0; p < shape_.pages; ++p) {
                const u8* page = image.data() + (std::size_t{b} * shape_.pages + p) * shape_.page_bytes;
                // A blank image page need not be found, as leaving it unprogrammed loses nothing.
                // The blank test covers the spare area too, while holds compares the main area.
                if (!own(b, p) && !erased(page, shape_.page_bytes) && !index.holds(page)) {
                    missing.push_back(b);
                    // One missing page is enough, so each block is listed once however many of its
                    // pages are gone.
                    break;
                }
            }
        if (missing.empty())
            continue;
        breach(property, kind,
               strprintf("%s passed without pages of image blocks %s; warnings: %s", socket_text(s).c_str(),
                         first_blocks(missing).c_str(),
                         ran.out.warnings.empty() ? "none" : ran.out.warnings.front().c_str()),
               repro);
        return; // one socket tells it
    }
}

} // namespace catalogue
