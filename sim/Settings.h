// The host's job settings: named numeric values and text or byte values, read from a text
// file with one `key = value` per line.
//
// Format:
//   - a line is split at its first '='; key and value are trimmed; keys may hold spaces and
//     colons ("SFSPCFY: device_id", "BB: max allowed");
//   - blank lines and lines starting with '#' are ignored (comment lines are kept, with their
//     line, for the job's account of what it read);
//   - a key in double quotes is the text between them, '#' and '=' included
//     ("# of Allowable Bad Blocks in Boot Area"); '=' follows its closing quote. A quote without
//     its closing one, a quote inside the key, or a space at either end inside the quotes is an
//     error;
//   - a value that is a decimal number or a 0x-prefixed hexadecimal number is numeric
//     (SFValueGet); its text is also available to SFDataGet;
//   - a value in double quotes is text (SFDataGet gives it NUL-terminated);
//   - a value "hex:" followed by hexadecimal byte pairs (spaces allowed) is a byte value;
//   - any other value is text as written;
//   - a key may appear once; a NUL byte anywhere is an error; a UTF-8 byte-order mark at the
//     start of the text is skipped;
//   - keys beginning with "sim." configure the simulated programmer itself; no job key does.
//     Only the keys it has are taken, each with a value in its range (sim/SimKeys.h).
//
// A value that is not a number is kept as written; when the module asks for it as a number,
// strict_number() names the file, line and key instead of taking the value as absent.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/types.h"

namespace sim {

struct SettingsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Settings {
public:
    struct Value {
        std::optional<u32> number;
        std::vector<u8> data; // text (without NUL) or bytes
        bool is_text = true;
        // Where the value was written; empty and 0 for values the program set.
        std::string origin;
        int line = 0;
    };
    // A comment line of the file, as written (trimmed).
    struct Comment {
        std::string origin;
        int line = 0;
        std::string text;
    };

    // Throws SettingsError naming the file and line of a malformed entry, or the file when it
    // cannot be read.
    static Settings from_file(const std::string& path);
    static Settings from_text(const std::string& text, const std::string& origin = "<settings>");

    void set_number(const std::string& key, u32 value);
    void set_text(const std::string& key, const std::string& text);
    void set_bytes(const std::string& key, std::vector<u8> bytes);
    void erase(const std::string& key);

    std::optional<u32> number(const std::string& key) const;
    // The number of `key` as the module asks for one: none when the key is absent; throws
    // SettingsError naming the file, line and key when its value is not a number.
    std::optional<u32> strict_number(const std::string& key) const;
    const Value* find(const std::string& key) const;
    u32 number_or(const std::string& key, u32 fallback) const { return number(key).value_or(fallback); }

    const std::map<std::string, Value>& all() const { return values_; }
    const std::vector<Comment>& comments() const { return comments_; }

private:
    std::map<std::string, Value> values_;
    std::vector<Comment> comments_;
};

// Parses a whole decimal or 0x-hexadecimal number that fits in 32 bits.
std::optional<u32> parse_u32(const std::string& text);

} // namespace sim
