/*
 * Turns the text of a sockets file into one spec per socket, stopping at the first bad line with
 * an InputError. Each line is split into words and wrapped in an object that knows its file and
 * number, and the parsing helpers report through it. Sockets start populated and blank, and the
 * statements add to them line by line, so several lines build up one socket. Numbers are checked
 * against the geometry while the line is at hand to name.
 */
#include "tools/job/SocketsFile.h"

#include <filesystem>
#include <map>
#include <sstream>

#include "FlashProgAPI.h"
#include "sim/Settings.h"
#include "tools/job/Files.h"
#include "tools/job/InputError.h"

namespace nandjob {
namespace {

namespace fs = std::filesystem;

// One line of the file, split into words, with what it takes to name it in a message.
class Line {
public:
    // The message prefix is built once, in the form "name:3: ".
    Line(const std::string& origin, int number, std::vector<std::string> words)
        : where_(origin + ":" + std::to_string(number) + ": "), words_(std::move(words))
    {
    }

    std::size_t size() const { return words_.size(); }
    const std::string& operator[](std::size_t i) const { return words_[i]; }

    // It does not return, so the callers can use a checked value right after the test without an
    // else branch.
    [[noreturn]] void fail(const std::string& what) const { throw InputError(where_ + what); }

    u32 number(const std::string& text, const std::string& what) const
    {
        const auto n = sim::parse_u32(text);
        if (!n)
            fail(what + " '" + text + "' is not a decimal or 0x-hexadecimal number");
        return *n;
    }

    // The limit itself is refused: with 1024 blocks, 0 to 1023 pass.
    u32 below(const std::string& text, const std::string& what, u32 limit) const
    {
        const u32 n = number(text, what);
        if (n >= limit)
            fail(what + " " + std::to_string(n) + " is beyond the device (it has " + std::to_string(limit) + ")");
        return n;
    }

private:
    std::string where_;
    std::vector<std::string> words_;
};

// The key=value arguments of a fault, each allowed key once.
class FaultArgs {
public:
    // Checks every word from `first` on, so a misspelt key fails even if nothing asks for it
    // later. The line must have at least four words, because the messages name the fault by word
    // 3, and it must outlive this object, which keeps a reference to it.
    FaultArgs(const Line& line, std::size_t first, std::initializer_list<const char*> allowed) : line_(line)
    {
        for (std::size_t i = first; i < line.size(); ++i) {
            const std::string& w = line[i];
            // Splits at the first '=', so "page=1=2" gives the value "1=2", which is left for the
            // number parser to judge.
            const auto eq = w.find('=');
            if (eq == std::string::npos || eq == 0)
                line.fail("expected key=value, found '" + w + "'");
            const std::string key = w.substr(0, eq);
            bool known = false;
            for (const char* a : allowed)
                known = known || key == a;
            if (!known)
                line.fail("fault " + line[3] + " takes no '" + key + "'");
            // emplace leaves an existing key alone and reports false, which is how a repeated key
            // shows.
            if (!values_.emplace(key, w.substr(eq + 1)).second)
                line.fail("'" + key + "' given twice");
        }
    }

    bool has(const std::string& key) const { return values_.count(key) != 0; }

    // A missing key is an error here, so an optional key has to be tested with has() first.
    u32 below(const std::string& key, u32 limit, const char* what) const
    {
        auto it = values_.find(key);
        if (it == values_.end())
            line_.fail("fault " + line_[3] + " needs " + key + "=");
        return line_.below(it->second, what, limit);
    }

    u32 number(const std::string& key) const
    {
        auto it = values_.find(key);
        if (it == values_.end())
            line_.fail("fault " + line_[3] + " needs " + key + "=");
        return line_.number(it->second, key);
    }

private:
    const Line& line_;
    std::map<std::string, std::string> values_;
};

// Words 0 to 2 are "socket N fault", word 3 is the kind and its arguments start at word 4. Failing
// blocks and bit flips are appended, so repeated lines add up.
void parse_fault(const Line& line, SocketSpec& socket, const sim::NandGeometry& g)
{
    if (line.size() < 4)
        line.fail("'fault' needs a kind: program-fail, erase-fail, stuck-busy, wrong-id, no-device or bit-flip");
    const std::string& kind = line[3];
    sim::Faults& f = socket.faults;
    if (kind == "program-fail") {
        const FaultArgs a(line, 4, {"block", "page"});
        const u32 block = a.below("block", g.blocks, "block");
        // Leaving out page= selects every page of the block, while a given page must lie within
        // the block.
        const u32 page = a.has("page") ? a.below("page", g.pages, "page") : sim::kAnyPage;
        f.program_fail.push_back(sim::PageAddress{block, page});
    } else if (kind == "erase-fail") {
        const FaultArgs a(line, 4, {"block"});
        f.erase_fail.push_back(a.below("block", g.blocks, "block"));
    } else if (kind == "stuck-busy") {
        // Built only for its checks: with no key allowed, any further word on the line is refused.
        const FaultArgs a(line, 4, {});
        f.stuck_busy = true;
    } else if (kind == "no-device") {
        const FaultArgs a(line, 4, {});
        f.absent = true;
    } else if (kind == "wrong-id") {
        if (line.size() < 5)
            line.fail("'wrong-id' needs the ID bytes the device answers");
        std::vector<u16> id;
        for (std::size_t i = 4; i < line.size(); ++i) {
            const u32 v = line.number(line[i], "ID byte");
            // Tested before the narrowing to u16, which would otherwise drop the high bits of a
            // large number unnoticed.
            if (v > 0xFF)
                line.fail("ID byte " + line[i] + " is more than a byte");
            id.push_back(static_cast<u16>(v));
        }
        // Replaces the bytes of an earlier wrong-id line for the same socket instead of adding to
        // them.
        f.id = std::move(id);
    } else if (kind == "bit-flip") {
        const FaultArgs a(line, 4, {"block", "page", "byte", "mask"});
        sim::BitFlip flip{};
        flip.block = a.below("block", g.blocks, "block");
        flip.page = a.below("page", g.pages, "page");
        // Counts over main and spare bytes together: a page of 2048 + 64 bytes takes 0 to 2111.
        flip.byte = a.below("byte", g.page_bytes(), "byte");
        const u32 mask = a.number("mask");
        // A zero mask would invert nothing, and a larger one would lose bits in the cast to u8.
        if (mask == 0 || mask > 0xFF)
            line.fail("mask " + std::to_string(mask) + " is not a nonzero byte");
        flip.mask = static_cast<u8>(mask);
        f.read_flips.push_back(flip);
    } else {
        line.fail("unknown fault '" + kind + "' (expected program-fail, erase-fail, stuck-busy, wrong-id, no-device or bit-flip)");
    }
}

void check_content(const Line& line, const std::string& path, const sim::NandGeometry& g)
{
    // The error_code overloads keep file system errors from throwing their own exception, so the
    // user gets a message with the file and line instead.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        line.fail("content file " + path + " does not exist or is not a file");
    const u64 size = fs::file_size(path, ec);
    if (ec)
        line.fail("cannot read the size of content file " + path);
    // Widened before multiplying, as large devices pass 32 bits: 8192 blocks of 128 pages of 4320
    // bytes are 4,529,848,320 bytes.
    const u64 device_bytes = u64{g.blocks} * g.pages * g.page_bytes();
    if (size % g.page_bytes() != 0)
        line.fail("content file " + path + " holds " + std::to_string(size) + " bytes, not a whole number of " +
                  std::to_string(g.page_bytes()) + "-byte pages");
    if (size > device_bytes)
        line.fail("content file " + path + " holds " + std::to_string(size) + " bytes, more than the device's " +
                  std::to_string(device_bytes));
}

// Splits at any white space, so the carriage return of a Windows line ending disappears too, and a
// blank line gives no words.
std::vector<std::string> words_of(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

} // namespace

SocketSpecs parse_sockets(const std::string& text, const std::string& origin, const std::string& base_dir,
                          const sim::NandGeometry& g)
{
    SocketSpecs sockets{};
    // Tells a socket that some line has spoken of from one still at its defaults, which the spec
    // alone cannot show after a bare "socket N".
    std::array<bool, 4> described{};
    std::istringstream in(text);
    std::string raw;
    // Ignored lines are counted as well, so the number in a message is the one an editor shows.
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::vector<std::string> words = words_of(raw);
        // The empty test guards words[0]. As the words are already split, a '#' after leading
        // blanks also starts a comment.
        if (words.empty() || words[0][0] == '#')
            continue;
        const Line line(origin, number, words);
        if (line[0] != "socket")
            line.fail("expected 'socket N ...', found '" + line[0] + "'");
        if (line.size() < 2)
            line.fail("'socket' needs the socket number 1 to 4");
        const u32 n = line.number(line[1], "socket number");
        if (n < 1 || n > 4)
            line.fail("socket number " + std::to_string(n) + " is not 1 to 4");
        // The host number runs against the index: socket 1 is index 3 and socket 4 is index 0.
        const std::size_t index = static_cast<std::size_t>(socket_index(static_cast<int>(n)));
        SocketSpec& socket = sockets[index];
        const std::string what = line.size() > 2 ? line[2] : "";

        // Together with the test under "absent", this makes "absent" the only statement its socket
        // can have, whichever line comes first.
        if (!socket.populated)
            line.fail("socket " + std::to_string(n) + " was declared absent above");
        if (what == "absent") {
            if (line.size() > 3)
                line.fail("'absent' takes nothing after it");
            if (described[index])
                line.fail("socket " + std::to_string(n) + " is described above and cannot be absent");
            socket.populated = false;
        } else if (what == "bad") {
            if (line.size() < 4)
                line.fail("'bad' needs at least one block number");
            for (std::size_t i = 3; i < line.size(); ++i)
                socket.bad_blocks.push_back(line.below(line[i], "block", g.blocks));
        } else if (what == "content") {
            if (line.size() != 4)
                line.fail("'content' takes one file name (without blanks)");
            if (!socket.content_path.empty())
                line.fail("socket " + std::to_string(n) + " already has a content file");
            const fs::path p(line[3]);
            // An empty base_dir leaves a relative path as it is, so it is then taken from the
            // working directory.
            socket.content_path = p.is_absolute() ? p.string() : (fs::path(base_dir) / p).string();
            check_content(line, socket.content_path, g);
        } else if (what == "fault") {
            parse_fault(line, socket, g);
        } else if (!what.empty()) {
            line.fail("unknown word '" + what + "' (expected absent, bad, content or fault)");
        }
        // Set only after the statement is handled, or an "absent" line would be refused because of
        // itself.
        described[index] = true;
    }
    return sockets;
}

SocketSpecs load_sockets_file(const std::string& path, const sim::NandGeometry& g)
{
    const std::vector<u8> bytes = read_file(path, "sockets file");
    return parse_sockets(std::string(bytes.begin(), bytes.end()), path, fs::path(path).parent_path().string(), g);
}

// Bit i stands for index i, not for the host number: with only sockets 1 and 4 populated, bits 3
// and 0 give 0x9.
u32 populated_mask(const SocketSpecs& sockets)
{
    u32 mask = 0;
    for (std::size_t i = 0; i < sockets.size(); ++i)
        if (sockets[i].populated)
            mask |= 1u << i;
    return mask;
}

} // namespace nandjob
