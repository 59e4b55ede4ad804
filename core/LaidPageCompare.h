// How a page read from a device compares with a page a job lays there (the scheme's own page,
// or the image's page as laid), byte for byte over the whole page: the mark judge's one
// comparison. A mark is made as 0x00: a page equal to the laid one but for bytes that read 0x00
// where the laid page holds something else, one of them at a byte the mark is read from, is that
// page with a mark made over it. Any other difference proves nothing.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vuvaraz {

enum class LaidPage {
    Equal,      // the page laid, byte for byte
    MarkedOver, // the page laid but for 0x00 bytes, one of them at the mark
    Differs,    // anything else
};

// `bytes` against `laid`; `mark[i]`: the mark is read from byte i. Pages of different sizes
// differ.
LaidPage CompareLaid(std::span<const u8> bytes, std::span<const u8> laid, const std::vector<bool>& mark);

// The bytes where `bytes` differs from `laid`, ascending (every byte where the sizes differ).
std::vector<u32> DifferingBytes(std::span<const u8> bytes, std::span<const u8> laid);

// Byte offsets of a page as a line names them: "main bytes 0-511, spare bytes 3, 8-9", the spare
// bytes counted from the first spare byte at `main`.
std::string PageBytesText(const std::vector<u32>& bytes, u32 main);

} // namespace vuvaraz
