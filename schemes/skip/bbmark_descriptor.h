// Special bad-block-mark descriptors: lists of codes, one per spare-area bus word read in
// order, that tell the scan which words of a mark page carry the bad-block mark and how the
// per-socket mismatches of those words combine. A scheme that hands the scan a list of its own
// builds it here, in host memory; the list carries its length and every code is placed within
// it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"
#include "core/HostBuffer.h"

namespace skip {

// Codes of a descriptor entry. The compare codes mask the word (whole, low byte, high byte) and
// AND (odd codes) or OR (even codes) its mismatch into the socket result.
enum MarkCode : u16 {
    kMarkIgnore = 0, // the word is read and ignored
    kMarkWordAnd = 1,
    kMarkWordOr = 2,
    kMarkLowByteAnd = 3,
    kMarkLowByteOr = 4,
    kMarkHighByteAnd = 5,
    kMarkHighByteOr = 6,
    kMarkEnd = 15, // ends the list: nothing after it is read
};

using MarkDescriptor = HostBuffer<u16>;

// The error text of a descriptor the host had no memory for.
inline constexpr const char* kMarkDescriptorNoMemory = "No enough memory allocated\n";

// The refusal of a "Bad Block Marker Offset" that names no entry before the end code, and the
// event-log line beside it: the setting's value and the bound it must stay below (in the
// setting's own units).
inline constexpr const char* kMarkerOffsetOverRange = "the value of 'Bad Block Marker Offset' is over range!";
std::string MarkerOffsetRangeLine(u32 offset, u32 bound);

// `count` entries from `first` on that receive one code.
struct MarkRun {
    u32 first;
    u32 count;
    u16 code;
};

// Allocates a list of `entries` codes, all kMarkIgnore, then places the runs in their order (a
// later run replaces what an earlier one placed). The part of a run beyond the list's end is
// not placed. False, and no list, when the host has no memory.
bool BuildMarkDescriptor(MarkDescriptor& list, u32 entries, std::span<const MarkRun> runs);

// Places the runs into a list that exists, in their order, as BuildMarkDescriptor does.
void PlaceMarkRuns(MarkDescriptor& list, std::span<const MarkRun> runs);

// The job's mark settings: "Special BB Mark Valid", "Bad Block Marker Offset" and "Bad Block
// Mark Masks" (0 where absent).
struct MarkSettings {
    u32 valid = 0, offset = 0, masks = 0;
};

// The mark words of a descriptor built from the mark settings. On an 8-bit bus the low byte of
// word 0 (on 512-word pages of word 5 instead, or of both when `small_page_keeps_first`); on a
// 16-bit bus word 0 (and word 5 on 256-word pages), compared whole or, with valid settings, by the
// byte "Bad Block Mark Masks" 1 (low) or 2 (high) names; with valid settings the word at the
// offset too, compared the same way. Nothing for another bus width.
std::optional<std::vector<MarkRun>> SettingsMarkRuns(u32 word_size, u32 page_words, const MarkSettings& s,
                                                     bool small_page_keeps_first = false);

} // namespace skip
