// What the two Segger Emfile skip schemes share: the plain skip walk from device block 0 and the
// on-chip ECC answer (off for image block 0, which the target's boot code reads, on for every
// other block). Writes no line of its own: each scheme's class names itself.
#pragma once

#include <span>
#include <vector>

#include "bbm/PageReplacement.h"

#include "schemes/skip/BBMgr_Skip.h"

namespace segger {

class SeggerSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void BlockNumTranslate(u32 logical, u32 physical[4]) override { BlockNumTranslate_Skip(logical, physical, 0); }
    using BBMgr_Skip::BlockNumTranslate;
    int QueryExpOnChipECCState(int block) override { return block == 0 ? 0 : 15; }
};

// Main and spare bytes of the pages the StorageLayer code serves.
inline constexpr u32 kMainBytes = 2048;
inline constexpr u32 kSpareBytes = 64;

// Puts the 3-byte Hamming code of each 256-byte chunk of a page's 2048-byte main area into its
// spare area (`page` holds the main area and at least 64 spare bytes) at the places the
// StorageLayer driver reads them from; the main area is not changed.
void StoreStorageLayerEcc(std::span<u8> page);
// The spare bytes StoreStorageLayerEcc writes: the codes and the image bytes it moves among
// them, ascending, from spare byte 0.
std::vector<bbm::PageBytes> StorageLayerEccBytes();

} // namespace segger
