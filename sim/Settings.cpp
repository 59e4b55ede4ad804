/*
 * Turns `key = value` text into a map of settings and answers lookups by key. from_file hands the
 * whole file to from_text, which goes line by line: it finds the key, decides what kind of value
 * follows, stores it through one of the setters and then stamps it with origin and line. The first
 * malformed line ends the parse with a SettingsError that begins with that place. The setters
 * replace an entry whole and leave its line at 0, which is how strict_number tells a value the
 * program set from one read from text.
 */
#include "sim/Settings.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "sim/SimKeys.h"

namespace sim {
namespace {

std::string trim(const std::string& s)
{
    // [b, e) is the part kept; text of nothing but spaces ends with b == e and gives an empty
    // string. The casts to unsigned char are needed because std::isspace is undefined for the
    // negative values that bytes above 0x7F have where char is signed.
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::optional<std::vector<u8>> parse_hex_bytes(const std::string& text)
{
    // Spaces are dropped before the digits are paired, so "1 2 34" gives 0x12, 0x34. No digits at
    // all gives an empty vector, not a failure: "hex:" alone is a byte value of length 0.
    std::vector<u8> out;
    std::string digits;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
    }
    if (digits.size() % 2 != 0)
        return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<u8>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// What the simulated programmer takes for one of its own keys.
void check_sim_value(const std::string& key, const Settings::Value& v, const std::string& value,
                     const std::string& where)
{
    const SimKey* k = find_sim_key(key);
    if (!k)
        throw SettingsError(where + "the simulated programmer has no setting '" + key + "'");
    // A text key passes whatever its value is. For the rest the number must be there, so a quoted
    // "3" is refused: set_text leaves `number` empty.
    if (k->text)
        return;
    if (!v.number)
        throw SettingsError(where + "'" + key + "' takes a number, not '" + value + "'");
    if (*v.number > k->max)
        throw SettingsError(where + "'" + key + "' = " + value + " is out of range: it takes 0 to " +
                            std::to_string(k->max));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

// Takes digits alone, without sign or spaces. A leading zero does not change the base ("010" is
// 10), and a bare "0x" is too short for the prefix test, so its 'x' is refused as a decimal digit.
std::optional<u32> parse_u32(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    int base = 10;
    std::size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    // Before each step v fits in 32 bits, so v * 16 + 15 cannot overflow 64 bits and the check
    // after the digit is exact: 4294967296 becomes 0x100000000 at its last digit and is refused.
    u64 v = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * static_cast<u64>(base) + static_cast<u64>(d);
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return static_cast<u32>(v);
}

Settings Settings::from_text(const std::string& text, const std::string& origin)
{
    Settings s;
    std::istringstream in(text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text);
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        const std::string where = origin + ":" + std::to_string(lineno) + ": ";
        if (line.find('\0') != std::string::npos)
            throw SettingsError(where + "the line holds a NUL byte");
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string t = trim(line);
        if (t.empty())
            continue;
        // Tested on the trimmed line and ahead of any splitting, so an indented comment counts as
        // one and may hold '='.
        if (t[0] == '#') {
            s.comments_.push_back({origin, lineno, t});
            continue;
        }
        std::string key, value;
        if (t[0] == '"') {
            // A key in double quotes is taken as written between them: a key that begins with
            // '#' can be given so. It ends at its second quote, which '=' follows.
            const auto close = t.find('"', 1);
            if (close == std::string::npos)
                throw SettingsError(where + "the key's opening '\"' has no closing '\"'");
            key = t.substr(1, close - 1);
            const std::string rest = trim(t.substr(close + 1));
            if (rest.empty() || rest[0] != '=')
                throw SettingsError(where + "the quoted key \"" + key +
                                    "\" is not followed by '=': a key in quotes holds no '\"'");
            if (key != trim(key))
                throw SettingsError(where + "the quoted key \"" + key + "\" begins or ends with a space");
            value = trim(rest.substr(1));
        } else {
            const auto eq = t.find('=');
            if (eq == std::string::npos)
                throw SettingsError(where + "expected 'key = value', found no '='");
            key = trim(t.substr(0, eq));
            value = trim(t.substr(eq + 1));
        }
        if (key.empty())
            throw SettingsError(where + "the key before '=' is empty");
        if (value.empty())
            throw SettingsError(where + "the value of '" + key + "' is empty");
        // Must come before the setters, which overwrite an existing entry without complaint.
        if (const Value* first = s.find(key))
            throw SettingsError(where + "'" + key + "' is set again (first on line " + std::to_string(first->line) + ")");
        // The order of these cases decides the kind: quotes come first, so "12" in quotes stays
        // text. The size test keeps a lone '"' from serving as both opening and closing quote.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            s.set_text(key, value.substr(1, value.size() - 2));
        } else if (value.rfind("hex:", 0) == 0) {
            auto bytes = parse_hex_bytes(value.substr(4));
            if (!bytes)
                throw SettingsError(where + "the byte value of '" + key + "' is not pairs of hexadecimal digits");
            s.set_bytes(key, std::move(*bytes));
        } else if (auto n = parse_u32(value)) {
            s.set_number(key, *n);
            // set_number stored the decimal digits; the text as written replaces them, so 0x10 has
            // the number 16 and the data "0x10".
            s.values_[key].data.assign(value.begin(), value.end());
        } else if (std::isdigit(static_cast<unsigned char>(value[0])) && value.find(' ') == std::string::npos) {
            // A value that starts with a digit and holds no space is taken as a mistyped number:
            // "12abc" and "4294967296" end here, while "8 bit" goes on to be text.
            throw SettingsError(where + "the number '" + value + "' of '" + key +
                                "' is not a 32-bit decimal or 0x-hexadecimal number");
        } else {
            s.set_text(key, value);
        }
        // The setters clear origin and line, so the stamp has to follow them. The range check
        // needs the stored kind and comes last; if it throws, the local `s` is dropped and the
        // caller gets no half-read settings.
        Value& v = s.values_[key];
        v.origin = origin;
        v.line = lineno;
        if (is_sim_key(key))
            check_sim_value(key, v, value, where);
    }
    return s;
}

Settings Settings::from_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SettingsError(path + ": cannot open the settings file");
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file passes: inserting nothing marks `text` as failed, not `in`, and the result is
    // a Settings without entries.
    if (in.bad())
        throw SettingsError(path + ": cannot read the settings file");
    return from_text(text.str(), path);
}

void Settings::set_number(const std::string& key, u32 value)
{
    // The digits are stored beside the number, so the value can also be read as text.
    const std::string text = std::to_string(value);
    values_[key] = Value{value, std::vector<u8>(text.begin(), text.end()), true, {}, 0};
}

void Settings::set_text(const std::string& key, const std::string& text)
{
    values_[key] = Value{std::nullopt, std::vector<u8>(text.begin(), text.end()), true, {}, 0};
}

void Settings::set_bytes(const std::string& key, std::vector<u8> bytes)
{
    // With is_text false, strict_number reports "a byte value" instead of printing the raw bytes.
    values_[key] = Value{std::nullopt, std::move(bytes), false, {}, 0};
}

void Settings::erase(const std::string& key) { values_.erase(key); }

// An absent key and a value that is not a number both give none, so number_or falls back for both;
// strict_number tells them apart.
std::optional<u32> Settings::number(const std::string& key) const
{
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second.number;
}

std::optional<u32> Settings::strict_number(const std::string& key) const
{
    const Value* v = find(key);
    if (!v)
        return std::nullopt;
    if (v->number)
        return v->number;
    const std::string where = v->line ? v->origin + ":" + std::to_string(v->line) + ": " : std::string("job settings: ");
    std::string shown = "a byte value";
    if (v->is_text) {
        shown.assign(1, '\'');
        shown.append(v->data.begin(), v->data.end());
        shown += '\'';
    }
    throw SettingsError(where + "'" + key + "' = " + shown +
                        " is not a number: a number is decimal or 0x-hexadecimal, at most 32 bits, without a sign or "
                        "other text");
}

const Settings::Value* Settings::find(const std::string& key) const
{
    // The pointer leads into the map: it outlasts changes to other keys but not erase of this one,
    // and a setter for the same key changes what it points to.
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

} // namespace sim
