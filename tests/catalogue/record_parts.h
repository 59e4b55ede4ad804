// Pieces the catalogue's records share: two slot partitions over a 24-block image, and the
// unused slots as the slot-partition schemes read them.
#pragma once

#include "catalogue/catalogue_job.h"

// Two partitions over a 24-block image, as in the example settings: device blocks 0 to 9 hold
// image blocks 0 to 5, 12 to 21 hold 12 to 17. The example sockets put bad blocks on 5, 6 and 9
// in the first and on 12 and 14 in the second.
#define QMP_TWO                                                                                                        \
    "QMP Partition 1 Start = 0\nQMP Partition 1 End = 9\nQMP Partition 1 Length = 6\n"                                 \
    "QMP Partition 2 Start = 12\nQMP Partition 2 End = 21\nQMP Partition 2 Length = 6\n"
// Their attributes 0.
#define QMP_ATTRIBUTES_0 "QMP Partition 1 Attribute = 0\nQMP Partition 2 Attribute = 0\n"

namespace catalogue {

// The slots the settings leave out, up to the 256 that the schemes with the most slots read.
inline constexpr Slots kQmpSlots{.name = "QMP Partition %u", .first = 1, .last = 256};
// The same with an "Attribute": 0xFFFFFFFF (none), or 0.
inline constexpr Slots kQmpSlotsNoAttribute{
    .name = "QMP Partition %u",
    .first = 1,
    .last = 256,
    .unused = "Start = 0xFFFFFFFF, End = 0xFFFFFFFF, Length = 0, Attribute = 0xFFFFFFFF"};
inline constexpr Slots kQmpSlotsAttribute0{.name = "QMP Partition %u",
                                           .first = 1,
                                           .last = 256,
                                           .unused = "Start = 0xFFFFFFFF, End = 0xFFFFFFFF, Length = 0, Attribute = 0"};

} // namespace catalogue
