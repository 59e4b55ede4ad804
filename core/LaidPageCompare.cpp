/*
 * Judges a page read back against the page laid there and puts the differences into words.
 * CompareLaid gives the verdict; DifferingBytes lists the offsets in the form PageBytesText takes.
 */
#include "core/LaidPageCompare.h"

#include <algorithm>

#include "platform/strfmt.h"

namespace vuvaraz {

LaidPage CompareLaid(std::span<const u8> bytes, std::span<const u8> laid, const std::vector<bool>& mark)
{
    if (bytes.size() != laid.size())
        return LaidPage::Differs;
    bool differs = false, atMark = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == laid[i])
            continue;
        // Any other differing value settles it at once. Laid FF FF read as 00 FF is MarkedOver
        // with the mark at byte 0, but Differs with the mark at byte 1.
        if (bytes[i] != 0x00)
            return LaidPage::Differs;
        differs = true;
        // The mark list may be shorter than the page: bytes past its end are no mark bytes.
        atMark = atMark || (i < mark.size() && mark[i]);
    }
    if (!differs)
        return LaidPage::Equal;
    return atMark ? LaidPage::MarkedOver : LaidPage::Differs;
}

std::vector<u32> DifferingBytes(std::span<const u8> bytes, std::span<const u8> laid)
{
    std::vector<u32> at;
    const std::size_t n = std::max(bytes.size(), laid.size());
    // An offset that only one page has counts as different: 3 bytes against 5 with the same start
    // give 3 and 4.
    for (std::size_t i = 0; i < n; ++i)
        if (i >= bytes.size() || i >= laid.size() || bytes[i] != laid[i])
            at.push_back(static_cast<u32>(i));
    return at;
}

std::string PageBytesText(const std::vector<u32>& bytes, u32 main)
{
    std::vector<u32> inMain, inSpare;
    // Spare offsets restart at main: with main 512, byte 515 becomes spare byte 3.
    for (const u32 b : bytes)
        (b < main ? inMain : inSpare).push_back(b < main ? b : b - main);
    std::string text;
    if (!inMain.empty())
        text = "main bytes " + number_runs(inMain);
    if (!inSpare.empty())
        text += (text.empty() ? "" : ", ") + std::string("spare bytes ") + number_runs(inSpare);
    return text;
}

} // namespace vuvaraz
