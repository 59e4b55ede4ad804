/*
 * Words a job's outcome for people: the summary, the texts of the result files and the status
 * line, with names for the numeric codes in them. The functions keep no state between calls; they
 * build strings from a JobOutcome, and the summary also needs the JobHeading that heading_of()
 * takes from the job. Sockets are stored by index but shown by host number, highest first. The
 * summary and the status both test for an interrupt before they look at the exit status, so the
 * two agree on how the job ended.
 */
#include "tools/job/Report.h"

#include <algorithm>
#include <csignal>

#include "FlashProgAPI.h"
#include "platform/strfmt.h"

namespace nandjob {
namespace {

using R = SocketOutcome::Result;

// The addresses of the ID check's failure reports: the ID word compared.
constexpr u32 kIdAddressMakerCode = 0;
constexpr u32 kIdAddressDeviceCode = 1;
constexpr u32 kIdAddressExtraIds = 0xED00; // + the extra ID's index from 0
constexpr u32 kExtraIds = 10;              // the most extra IDs the settings give

// Listed bad blocks the summary shows before "...".
constexpr std::size_t kShownBadBlocks = 6;
// The bad-block column's least width.
constexpr int kBadBlocksWidth = 24;

// The count comes from the report, not from the length of the list. A count of 8 with blocks 1 to
// 8 listed gives "8: 1 2 3 4 5 6 ...", and an unknown count shows as "?" before the list.
std::string bad_blocks_cell(const std::optional<BadBlockReport>& r)
{
    if (!r)
        return "?";
    if (r->disabled)
        return "not in use";
    std::string cell = r->found ? std::to_string(*r->found) : "?";
    if (!r->listed.empty()) {
        cell += ":";
        for (std::size_t i = 0; i < r->listed.size() && i < kShownBadBlocks; ++i)
            cell.append(" ").append(std::to_string(r->listed[i]));
        if (r->listed.size() > kShownBadBlocks)
            cell += " ...";
    }
    return cell;
}

const char* result_cell(R r)
{
    // Without a default case a compiler can warn when a new result has no text here; the return
    // below serves values outside the enumeration.
    switch (r) {
    case R::NotPopulated: return "absent";
    case R::Passed: return "passed";
    case R::Failed: return "FAILED";
    case R::NotCompleted: return "not completed";
    }
    return "?";
}

std::string failure_cell(const SocketOutcome& s)
{
    if (s.result != R::Failed)
        return "-";
    // A failed socket need not have a failure record. Its host_failure text is too long for a
    // column, so the cell points to the line that summary_text() prints under the table.
    if (!s.first_failure)
        return s.host_failure.empty() ? "(taken out of use)" : "program (see below)";
    const sim::FailRecord& f = s.first_failure->report;
    return strprintf("%s (op %u %s)", s.first_failure->during.c_str(), static_cast<u32>(f.op),
                     failure_operation_name(f.op));
}

// Cuts off below a microsecond and does not round: 1234567 ns gives "1.234 ms".
std::string ms(u64 ns) { return strprintf("%llu.%03llu ms", static_cast<unsigned long long>(ns / 1000000), static_cast<unsigned long long>(ns / 1000 % 1000)); }

// The host numbers of the sockets with result `r`, highest first: "3, 1".
std::string sockets_with(const JobOutcome& out, R r)
{
    // Stays empty when no socket has the result; summary_text() and status_text() use that to tell
    // whether sockets were left unfinished.
    std::string list;
    for (int i = 0; i < 4; ++i)
        if (out.sockets[static_cast<std::size_t>(i)].result == r)
            list.append(list.empty() ? "" : ", ").append(std::to_string(socket_number(i)));
    return list;
}

} // namespace

std::string signal_name(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(sig);
    }
}

// The code is a plain number, so one without a case still needs a printable text; results_text()
// prints the number beside it.
const char* result_meaning(u32 code)
{
    switch (code) {
    case AlgorithmTypes::RES_OK: return "success";
    case AlgorithmTypes::RES_ABORTED: return "aborted";
    case AlgorithmTypes::RES_TIMEOUT: return "command or busy timeout";
    case AlgorithmTypes::RES_BLANK_FAIL: return "blank-check failure";
    case AlgorithmTypes::RES_PROGRAM_FAIL: return "program failure";
    case AlgorithmTypes::RES_ERASE_FAIL: return "erase failure";
    case AlgorithmTypes::RES_VERIFY_FAIL: return "verify failure";
    case AlgorithmTypes::RES_READ_FAIL: return "read failure";
    default: return "unknown result";
    }
}

// Callers print the number as well, so an operation without a case can still be told from another.
const char* failure_operation_name(u32 op)
{
    switch (op) {
    case AlgorithmTypes::OP_ID_CHECK: return "ID check";
    case AlgorithmTypes::OP_BLANK_CHECK: return "blank check";
    case AlgorithmTypes::OP_ERASE: return "erase";
    case AlgorithmTypes::OP_PROGRAM: return "program";
    case AlgorithmTypes::OP_VERIFY: return "verify";
    case AlgorithmTypes::READ: return "read";
    case AlgorithmTypes::OP_BB_DETECT: return "bad-block detection";
    default: return "unknown operation";
    }
}

JobHeading heading_of(const Job& job)
{
    JobHeading h;
    const JobInput& spec = job.spec();
    // Throws InputError when the settings select no registered scheme, so no heading can be made
    // for such a job.
    const auto scheme = selected_scheme(spec.settings, build_device());
    h.scheme_id = scheme.first;
    h.scheme_name = scheme.second;
    h.fpga = fpga_model_of(spec.settings);
    h.operations = spec.operations;
    // Without a value here, summary_text() writes "no image" and leaves the block count out.
    h.image_bytes = job.image_bytes();
    h.image_blocks = job.image_blocks();
    h.window_blocks = spec.window_blocks;
    return h;
}

std::string summary_text(const JobHeading& h, const JobOutcome& out)
{
    std::string text = strprintf("scheme %u \"%s\", FPGA %s, ", h.scheme_id, h.scheme_name.c_str(), fpga_model_name(h.fpga));
    if (h.image_bytes)
        text += strprintf("image of %llu bytes (%u blocks)", static_cast<unsigned long long>(*h.image_bytes), h.image_blocks);
    else
        text += "no image";
    text += strprintf(", windows of %u blocks\noperations:", h.window_blocks);
    for (Operation op : h.operations)
        text += std::string(" ") + operation_name(op);
    text += "\n\n";
    // The bad-block column is as wide as its longest cell and one more: a long list ends at least
    // two spaces before the result.
    int width = kBadBlocksWidth;
    // A cell of 26 characters makes the column 27 wide, and the format adds one space; short cells
    // keep the width of 24. Absent sockets are skipped because their row shows only "-".
    for (const SocketOutcome& s : out.sockets)
        if (s.result != R::NotPopulated)
            width = std::max(width, static_cast<int>(bad_blocks_cell(s.bad_blocks).size()) + 1);
    text += strprintf("%-7s %-*s %-14s %-26s %s\n", "socket", width, "bad blocks", "result", "failed operation",
                      "device time");
    for (int number = 4; number >= 1; --number) {
        const SocketOutcome& s = out.sockets[static_cast<std::size_t>(socket_index(number))];
        // An absent socket's row ends after the result, as it has no failure or device time to
        // show.
        if (s.result == R::NotPopulated) {
            text += strprintf("%-7d %-*s %s\n", number, width, "-", result_cell(s.result));
            continue;
        }
        text += strprintf("%-7d %-*s %-14s %-26s %s (least %s)\n", number, width, bad_blocks_cell(s.bad_blocks).c_str(),
                          result_cell(s.result), failure_cell(s).c_str(), ms(s.device_time_ns).c_str(),
                          ms(s.least_device_time_ns).c_str());
    }
    text += "\n";
    for (const std::string& w : out.warnings)
        text += "warning: " + w + "\n";
    // Gives the full text behind "program (see below)" in the table.
    for (int number = 4; number >= 1; --number)
        if (const std::string& why = out.sockets[static_cast<std::size_t>(socket_index(number))].host_failure; !why.empty())
            text += strprintf("socket %d failed: %s\n", number, why.c_str());
    // Left out when the error carries the same text, and for an interrupt, which has its own
    // closing line.
    if (!out.interrupted && !out.stopped.empty() && (!out.error || out.error->what != out.stopped))
        text += "the job stopped early: " + out.stopped + "\n";
    // Returns before the exit status is looked at, so an interrupted job is not also called passed
    // or failed.
    if (out.interrupted)
        return text + "result: the job was interrupted by " + signal_name(out.interrupted) + "\n";
    switch (out.exit_status()) {
    case 0: text += "result: every populated socket passed (exit 0)\n"; break;
    case 1: {
        // With sockets 3 and 1 failed and 2 unfinished, the line reads "result: socket 3, 1
        // failed; the job stopped: socket 2 not completed (exit 1)".
        const std::string unfinished = sockets_with(out, R::NotCompleted);
        text += "result: socket " + sockets_with(out, R::Failed) + " failed";
        if (!unfinished.empty())
            text += "; the job stopped: socket " + unfinished + " not completed";
        text += " (exit 1)\n";
        break;
    }
    // The error's text goes first; the reason for stopping stands in when no error was recorded.
    default: text += "result: the job failed: " + (out.error ? out.error->what : out.stopped) + " (exit 2)\n"; break;
    }
    return text;
}

// Gives an empty string when the address cannot be read with certainty; failures_text() then
// prints the bare number.
std::string failure_address_meaning(u32 op, u32 address, u32 pages_per_block)
{
    // Twelve bits hold the page: 0x5003 splits into block 5 and low part 3. The ID check uses the
    // whole address instead.
    const u32 block = address >> 12;
    const u32 low = address & 0xFFF;
    switch (op) {
    case AlgorithmTypes::OP_ID_CHECK:
        // The ID word compared: the maker code, the device code or an extra ID from the settings.
        if (address == kIdAddressMakerCode)
            return "maker code";
        if (address == kIdAddressDeviceCode)
            return "device code";
        // 0xED00 is "extra ID 1" and 0xED09 "extra ID 10"; 0xED0A is past the last and gets no
        // meaning.
        if (address >= kIdAddressExtraIds && address < kIdAddressExtraIds + kExtraIds)
            return strprintf("extra ID %u", address - kIdAddressExtraIds + 1);
        return {};
    case AlgorithmTypes::OP_BLANK_CHECK:
    case AlgorithmTypes::OP_VERIFY:
        // block << 12 | page, to which the compare that names the failing word adds the word's
        // offset in the page: the low part is their sum, which no reader can split.
        return strprintf("block %u, page + word offset = %u", block, low);
    case AlgorithmTypes::OP_ERASE:
        // Address 0 means block 0 here, unlike for program and the default case, where it can
        // stand for no address.
        return low == 0 ? strprintf("block %u", block) : std::string();
    case AlgorithmTypes::OP_PROGRAM:
        // block << 12 | page; 0 is also the address of a status check that names no page and of
        // a scheme's own program verdict, and a scheme's other values are its own.
        return address != 0 && low < pages_per_block ? strprintf("block %u, page %u", block, low) : std::string();
    default:
        // A read or bad-block detection failure names a block as block << 12; the schemes' codes,
        // counts and 0 ("no address") are their own.
        return address != 0 && low == 0 ? strprintf("block %u", block) : std::string();
    }
}

std::string failures_text(const JobOutcome& out)
{
    std::string text = "# host operation, failure operation code, failing sockets (host numbers), address as the "
                       "module gives it (block << 12 | page; blank check and verify add the word offset in the "
                       "page; erase, read and bad-block detection name a block as block << 12; the ID check names "
                       "the ID word; other values are the reporter's own), data\n";
    // The number of pages bounds which program addresses can name a page.
    const u32 pages_per_block = build_device().alg->pages;
    for (const FailureRecord& r : out.failures) {
        const sim::FailRecord& f = r.report;
        std::string sockets;
        // The mask goes by socket index: 0x05 sets indices 0 and 2, printed as "4,2". A mask
        // without these bits prints "none".
        for (int i = 0; i < 4; ++i)
            if (f.mask & (1u << i))
                sockets.append(sockets.empty() ? "" : ",").append(std::to_string(socket_number(i)));
        const std::string meaning = failure_address_meaning(f.op, f.address, pages_per_block);
        // The raw mask and address are printed beside their readings, so values without a reading
        // are not lost. The temporary string around the meaning lives until the whole call has
        // ended, which keeps its c_str() valid.
        text += strprintf("%-12s op=%u (%s) sockets=%s mask=0x%02X address=0x%08X%s data=0x%08X\n", r.during.c_str(),
                          static_cast<u32>(f.op), failure_operation_name(f.op),
                          sockets.empty() ? "none" : sockets.c_str(), f.mask, f.address,
                          meaning.empty() ? "" : (" (" + meaning + ")").c_str(), f.data);
    }
    return text;
}

std::string results_text(const JobOutcome& out)
{
    std::string text = "# host operation, result code (\"-\": the operation has none)\n";
    for (const OperationResult& r : out.results) {
        std::string name = r.operation;
        // Host numbers start at 1, so 0 marks a result that belongs to no single socket.
        if (r.socket_number)
            name += " socket " + std::to_string(r.socket_number);
        if (r.code)
            text += strprintf("%-16s %u (%s)\n", name.c_str(), *r.code, result_meaning(*r.code));
        else
            text += strprintf("%-16s -\n", name.c_str());
    }
    if (out.error) {
        const JobError& e = *out.error;
        // An error with a code is shown with its file, line and message; one without has only its
        // own text.
        if (e.code)
            text += strprintf("error %u at %s line %u: %s\n", *e.code, e.file.c_str(), e.line,
                              e.message.empty() ? "(no message)" : e.message.c_str());
        else
            text += "job failed: " + e.what + "\n";
    }
    return text;
}

std::string device_time_text(const JobOutcome& out)
{
    std::string text = "# socket, the device time the job took and the least the same work takes under the timing "
                       "model, in nanoseconds\n";
    // Prints whole nanoseconds, where the summary cuts the same times to microseconds.
    for (int number = 4; number >= 1; --number) {
        const SocketOutcome& s = out.sockets[static_cast<std::size_t>(socket_index(number))];
        if (s.result != R::NotPopulated)
            text += strprintf("socket %d: %llu ns, least %llu ns\n", number,
                              static_cast<unsigned long long>(s.device_time_ns),
                              static_cast<unsigned long long>(s.least_device_time_ns));
    }
    return text;
}

std::string status_text(const JobOutcome& out)
{
    // Tested first, as in summary_text(): an interrupt outranks whatever the sockets had reached.
    if (out.interrupted)
        return "interrupted\n";
    switch (out.exit_status()) {
    case 0: return "passed\n";
    case 1: {
        const std::string unfinished = sockets_with(out, R::NotCompleted);
        // Unfinished sockets take precedence over failed ones here: with socket 3 failed and 2
        // unfinished, the status names only 2, and the summary names both.
        return unfinished.empty() ? "socket failed\n" : "stopped: socket " + unfinished + " not completed\n";
    }
    default: return "job failed: " + (out.error ? out.error->what : out.stopped) + "\n";
    }
}

} // namespace nandjob
