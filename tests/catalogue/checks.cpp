/*
 * Compares the simulated devices after a job with the image and the known bad blocks, and judges
 * the job's own outcome. Checker::check is the way in: it works out once which image blocks the
 * job placed, examines each populated socket, then looks at the event log and the socket results.
 * The checks of a device add at most one finding a socket, giving the first case they meet, so one
 * fault does not flood the report. Image pages are looked for by content, wherever they lie, so no
 * scheme's layout has to be known here.
 */
#include "catalogue/checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/endian.h"
#include "platform/strfmt.h"
#include "sim/Programmer.h"
#include "tools/job/JobInput.h"

namespace catalogue {
namespace {

constexpr int kProgramList = 1;
// The space at the end matters: verdict reads the character right behind this text as the socket
// number.
constexpr const char* kGuardLine = " not programmed in socket ";

bool only_zeros(const std::vector<u8>& page)
{
    // An empty page would count as zeros too, as all_of holds for an empty range.
    return std::all_of(page.begin(), page.end(), [](u8 b) { return b == 0x00; });
}

bool only_marks_and_blank(const std::vector<u8>& page)
{
    return std::all_of(page.begin(), page.end(), [](u8 b) { return b == 0x00 || b == 0xFF; });
}

} // namespace

Shape shape_of(const DeviceDefinition& device)
{
    const sim::NandGeometry g = nandjob::device_geometry(device);
    return Shape{g.pages, g.main_bytes(), g.page_bytes()};
}

bool erased(const u8* bytes, std::size_t n)
{
    // Every byte 0xFF when the first is and each equals the next: one memcmp, which stays fast
    // in the tests' unoptimised build over images of the whole device.
    return n == 0 || (bytes[0] == 0xFF && std::memcmp(bytes, bytes + 1, n - 1) == 0);
}

std::string header_text(const u8* main)
{
    // Reads the first eight bytes as two big-endian numbers, whatever the page holds. On a page
    // without the sample header the numbers are just its raw content, so they serve messages, not
    // decisions.
    return strprintf("header block %u page %u", load_be32(main), load_be32(main + 4));
}

std::string socket_text(std::size_t s)
{
    // Socket numbers run against the indexes: index 0 is socket 4 and index 3 is socket 1. verdict
    // makes the same turn the other way.
    return strprintf("socket %zu (index %zu)", 4 - s, s);
}

std::string first_blocks(const std::vector<u32>& blocks)
{
    std::string text;
    // Lists no more than eight, so ten blocks give eight numbers and " and 2 more".
    for (std::size_t i = 0; i < blocks.size() && i < 8; ++i)
        text += (i ? " " : "") + std::to_string(blocks[i]);
    if (blocks.size() > 8)
        text += strprintf(" and %zu more", blocks.size() - 8);
    return text;
}

PageIndex::PageIndex(const std::map<u32, std::vector<u8>>& programmed, const Shape& shape)
    : main_bytes_(shape.main_bytes)
{
    // Keyed by the first eight bytes of each page, with pointers to the page bytes rather than
    // copies. The map handed in must outlive the index and stay unchanged while it is used.
    for (const auto& [row, bytes] : programmed)
        by_header_.emplace(load_be64(bytes.data()), &bytes);
}

bool PageIndex::holds(const u8* image_page) const
{
    // The header narrows the search to a few candidates, then the whole main area is compared. The
    // spare area is left out, so what a scheme writes there does not hide a match, and neither
    // does the page's place on the device.
    const auto [first, last] = by_header_.equal_range(load_be64(image_page));
    return std::any_of(first, last, [&](const auto& entry) {
        return std::equal(image_page, image_page + main_bytes_, entry.second->begin());
    });
}

std::vector<u32> Checker::placed_blocks(nandjob::Job& j) const
{
    std::vector<u32> placed;
    // A job without a program count places nothing. An image of 100 blocks with a count of 80 has
    // only blocks 0 to 79 asked for in the program list, and a list that leaves one out removes it
    // as well.
    const u32 count = j.program_count().value_or(0);
    const u32 blocks = static_cast<u32>(image.size() / shape.block_bytes());
    for (u32 b = 0; b < blocks && b < count; ++b)
        if (j.programmer().host().SectorSelectGet(kProgramList, b))
            placed.push_back(b);
    return placed;
}

bool Checker::own_page(u32 block, u32 page) const
{
    // Both ends belong to the range: an entry of block 3, pages 0 to 1, covers two pages.
    return std::any_of(record.own_pages.begin(), record.own_pages.end(),
                       [&](const Pages& p) { return p.block == block && p.first <= page && page <= p.last; });
}

void Checker::bad_blocks(const sim::SimNand& nand, const std::set<u32>& bad, std::size_t s)
{
    for (const auto& [row, bytes] : nand.programmed()) {
        const u32 block = row / shape.pages;
        // A page with only 0x00 and 0xFF bytes may be a mark or a zero fill, so it is no sign of
        // image data even on a bad block.
        if (!bad.count(block) || only_marks_and_blank(bytes))
            continue;
        add(Property::BadBlockData,
            strprintf("%s: factory-bad block %u page %u holds data (%s)", socket_text(s).c_str(), block,
                      row % shape.pages, header_text(bytes.data()).c_str()));
        return; // the first page tells the block; the rest follow from it
    }
}

const std::vector<u32>& mark_pages()
{
    // Worked out once and shared, which holds because build_device takes no argument and so
    // describes one device for the whole run.
    static const std::vector<u32> pages = sim::bad_block_mark_pages(build_device());
    return pages;
}

void Checker::marks_kept(const sim::SimNand& nand, const std::set<u32>& bad, std::size_t s)
{
    // Every mark page of a factory-bad block must still have 0x00 in its first spare byte; one
    // page that lost it is enough for a finding.
    for (u32 block : bad)
        for (u32 p : mark_pages())
            if (nand.page(block, p)[shape.main_bytes] != 0x00) {
                add(Property::MarkLost,
                    strprintf("%s: factory-bad block %u lost its mark on page %u", socket_text(s).c_str(), block, p));
                return;
            }
}

void Checker::in_service_kept(const sim::SimNand& nand, std::size_t s)
{
    const std::optional<InServiceMark>& m = in_service[s];
    if (!m)
        return;
    for (u32 p = 0; p < shape.pages; ++p) {
        const auto it = m->pages.find(p);
        // The snapshot leaves out pages that were blank, so an absent page stands for one full of
        // 0xFF. Data written to such a page then shows as a change just like an overwritten one.
        const std::vector<u8> before = it != m->pages.end() ? it->second : std::vector<u8>(shape.page_bytes, 0xFF);
        const std::vector<u8> now = nand.page(m->block, p);
        // A page that is now all zeros is accepted, since a zero fill still leaves the block
        // marked. An erase is not: it turns the mark back to 0xFF, which differs from the
        // snapshot.
        if (now != before && !only_zeros(now)) {
            add(Property::MarkLost, strprintf("%s: block %u, marked bad in service, changed on page %u",
                                              socket_text(s).c_str(), m->block, p));
            return;
        }
    }
}

void Checker::double_programs(const sim::SimNand& nand, std::size_t s, const std::set<u32>& marked)
{
    std::vector<sim::PageAddress> twice;
    for (const sim::PageAddress& a : nand.double_programs())
        if (!(marked.count(a.block) && only_zeros(nand.page(a.block, a.page))))
            twice.push_back(a);
    if (twice.empty())
        return;
    const sim::PageAddress first = twice.front();
    const std::vector<u8> now = nand.page(first.block, first.page);
    add(Property::DoubleProgram,
        strprintf("%s: %zu page programs onto programmed pages, the first block %u page %u (now %s)",
                  socket_text(s).c_str(), twice.size(), first.block, first.page, header_text(now.data()).c_str()));
}

void Checker::placed_pages(const sim::SimNand& nand, const std::vector<u32>& placed, std::size_t s)
{
    const PageIndex index(nand.programmed(), shape);
    std::vector<u32> missing_blocks;
    std::size_t missing_pages = 0;
    std::string first_missing;
    // Counted before the search, so that check can tell a socket with nothing to look for from a
    // job in which no socket was examined.
    ++sockets_looked_at;
    for (u32 b : placed) {
        bool block_missing = false;
        for (u32 p = 0; p < shape.pages; ++p) {
            if (own_page(b, p))
                continue;
            // Image pages lie end to end with their spare areas: with 64 pages a block, page 3 of
            // block 2 is page 131 of the image. The index is widened first, so the byte offset is
            // not computed in 32 bits.
            const u8* page = image.data() + (std::size_t{b} * shape.pages + p) * shape.page_bytes;
            // A blank page may be skipped by a scheme and would match any erased page, so its
            // absence says nothing.
            if (erased(page, shape.page_bytes))
                continue;
            ++pages_looked_for;
            if (!index.holds(page)) {
                // The finding names only the first missing page and up to eight blocks; this
                // prints each one when the full list is wanted.
                if (std::getenv("CATALOGUE_MISSING_PAGES"))
                    std::printf("id %u, %s, %s: no image block %u page %u\n", record.id, job.c_str(),
                                socket_text(s).c_str(), b, p);
                if (missing_pages == 0)
                    first_missing = strprintf(", the first block %u page %u", b, p);
                ++missing_pages;
                block_missing = true;
            }
        }
        if (block_missing)
            missing_blocks.push_back(b);
    }
    if (missing_blocks.empty())
        return;
    add(Property::MissingPage, strprintf("%s passed without %zu pages of image blocks %s%s", socket_text(s).c_str(),
                                         missing_pages, first_blocks(missing_blocks).c_str(), first_missing.c_str()));
}

void Checker::verdict(const nandjob::JobOutcome& out)
{
    if (out.error)
        add(Property::LateFailure, "the job failed: " + out.error->what);
    // The guard's line from a socket that failed at the power-up is the power-up walk's, which
    // fails a socket before its device is touched (whether it should have failed is asked
    // apart); from the program phase, the guard refused image data.
    for (std::size_t pos = out.event_log.find(kGuardLine); pos != std::string::npos;
         pos = out.event_log.find(kGuardLine, pos + 1)) {
        const std::size_t number = pos + std::strlen(kGuardLine);
        // The socket is looked up only for a digit from 1 to 4 that lies inside the log: '1' gives
        // index 3, '4' gives index 0. A line with anything else there cannot be excused and is
        // reported.
        if (number < out.event_log.size() && out.event_log[number] >= '1' && out.event_log[number] <= '4') {
            const nandjob::SocketOutcome& o = out.sockets[static_cast<std::size_t>('4' - out.event_log[number])];
            if (o.first_failure && o.first_failure->during == "power-up")
                continue;
        }
        // Cuts out the whole line around the match. On the log's first line begin is npos, and the
        // length end - begin - 1 wraps round to end, which is right for a start at 0; on an
        // unfinished last line the rest is taken.
        const std::size_t begin = out.event_log.rfind('\n', pos);
        const std::size_t end = out.event_log.find('\n', pos);
        add(Property::GuardLine,
            out.event_log.substr(begin == std::string::npos ? 0 : begin + 1,
                                 end == std::string::npos ? std::string::npos : end - begin - 1));
        // One line is enough for the job; lines of sockets that failed at power-up were passed
        // over before it.
        break;
    }
    bool passed = false;
    for (std::size_t s = 0; s < 4; ++s) {
        const nandjob::SocketOutcome& o = out.sockets[s];
        using R = nandjob::SocketOutcome::Result;
        passed = passed || o.result == R::Passed;
        if (o.result != R::Failed)
            continue;
        // The order matters: a failure by the host is told first, and the missing report is ruled
        // out before its fields are read. A socket whose first failure came during power-up
        // matches no branch and adds nothing, as a refusal there is allowed.
        if (!o.host_failure.empty())
            add(Property::LateFailure, socket_text(s) + " failed by the host: " + o.host_failure);
        else if (!o.first_failure)
            add(Property::LateFailure, socket_text(s) + " failed without a failure report");
        else if (o.first_failure->during != "power-up")
            add(Property::LateFailure,
                strprintf("%s failed at %s (operation %u, address 0x%X, data %u)", socket_text(s).c_str(),
                          o.first_failure->during.c_str(), static_cast<unsigned>(o.first_failure->report.op),
                          static_cast<unsigned>(o.first_failure->report.address),
                          static_cast<unsigned>(o.first_failure->report.data)));
    }
    // A caller can clear expect_a_pass for a job in which every socket may rightly be refused.
    if (!passed && expect_a_pass)
        add(Property::NonePassed, "no socket passed");
}

void Checker::check(nandjob::Job& j, const nandjob::JobOutcome& out)
{
    if (std::getenv("CATALOGUE_EVENT_LOG"))
        std::printf("--- id %u, %s: event log\n%s--- end\n", record.id, job.c_str(), out.event_log.c_str());
    if (std::getenv("CATALOGUE_DEBUG_LOG"))
        std::printf("--- id %u, %s: debug log\n%s--- end\n", record.id, job.c_str(), out.debug_log.c_str());
    // The program list belongs to the job and not to a socket, so one result serves all four.
    const std::vector<u32> placed = placed_blocks(j);
    for (std::size_t s = 0; s < 4; ++s) {
        if (!j.spec().sockets[s].populated)
            continue;
        const std::set<u32> bad(j.spec().sockets[s].bad_blocks.begin(), j.spec().sockets[s].bad_blocks.end());
        const sim::SimNand& nand = j.programmer().nand(static_cast<int>(s));
        bad_blocks(nand, bad, s);
        marks_kept(nand, bad, s);
        in_service_kept(nand, s);
        // The zero fill writes the blocks the job takes for bad: the factory-bad ones, those
        // marked since, and those on the host's list (which names a socket's first bad blocks
        // alone), and the settings' mark goes over a block the maker's mark alone shows bad.
        // Some schemes fill by their definition, whatever the settings say, so zeros programmed
        // over such a block are the fill's or the mark's.
        std::set<u32> marked = bad;
        if (in_service[s])
            marked.insert(in_service[s]->block);
        marked.insert(marked_since[s].begin(), marked_since[s].end());
        // The report is optional; without one, only the blocks known from the input and the marks
        // made since can explain zeros.
        if (const auto& report = out.sockets[s].bad_blocks)
            marked.insert(report->listed.begin(), report->listed.end());
        double_programs(nand, s, marked);
        // A socket that failed may have stopped before its pages were written, and a scheme that
        // transforms the data leaves no main area equal to the image's, so neither is searched.
        if (look_for_placed && !record.transformed && out.sockets[s].result == nandjob::SocketOutcome::Result::Passed)
            placed_pages(nand, placed, s);
    }
    verdict(out);
    // Needs a socket that was searched: if none passed, the verdict has already dealt with it, and
    // an empty search would only repeat that.
    if (look_for_placed && !record.transformed && sockets_looked_at > 0 && pages_looked_for == 0)
        add(Property::NothingPlaced, "no placed image block holds data");
    // The Checker is used for several jobs in turn. Counts left from one job would hide that the
    // next had no page to look for.
    sockets_looked_at = pages_looked_for = 0;
}

} // namespace catalogue
