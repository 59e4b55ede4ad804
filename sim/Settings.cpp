#include "sim/Settings.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace sim {
namespace {

std::string trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::optional<std::vector<u8>> parse_hex_bytes(const std::string& text)
{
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

} // namespace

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
    std::istringstream in(text);
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        const auto eq = t.find('=');
        const std::string where = origin + ":" + std::to_string(lineno) + ": ";
        if (eq == std::string::npos)
            throw SettingsError(where + "expected 'key = value', found no '='");
        const std::string key = trim(t.substr(0, eq));
        const std::string value = trim(t.substr(eq + 1));
        if (key.empty())
            throw SettingsError(where + "the key before '=' is empty");
        if (value.empty())
            throw SettingsError(where + "the value of '" + key + "' is empty");
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            s.set_text(key, value.substr(1, value.size() - 2));
        } else if (value.rfind("hex:", 0) == 0) {
            auto bytes = parse_hex_bytes(value.substr(4));
            if (!bytes)
                throw SettingsError(where + "the byte value of '" + key + "' is not pairs of hexadecimal digits");
            s.set_bytes(key, std::move(*bytes));
        } else if (auto n = parse_u32(value)) {
            s.set_number(key, *n);
            s.values_[key].data.assign(value.begin(), value.end());
        } else if (std::isdigit(static_cast<unsigned char>(value[0])) && value.find(' ') == std::string::npos) {
            throw SettingsError(where + "the number '" + value + "' of '" + key +
                                "' is not a 32-bit decimal or 0x-hexadecimal number");
        } else {
            s.set_text(key, value);
        }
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
    if (in.bad())
        throw SettingsError(path + ": cannot read the settings file");
    return from_text(text.str(), path);
}

void Settings::set_number(const std::string& key, u32 value)
{
    Value& v = values_[key];
    v.number = value;
    v.is_text = true;
    const std::string text = std::to_string(value);
    v.data.assign(text.begin(), text.end());
}

void Settings::set_text(const std::string& key, const std::string& text)
{
    values_[key] = Value{std::nullopt, std::vector<u8>(text.begin(), text.end()), true};
}

void Settings::set_bytes(const std::string& key, std::vector<u8> bytes)
{
    values_[key] = Value{std::nullopt, std::move(bytes), false};
}

void Settings::erase(const std::string& key) { values_.erase(key); }

std::optional<u32> Settings::number(const std::string& key) const
{
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second.number;
}

const Settings::Value* Settings::find(const std::string& key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

} // namespace sim
