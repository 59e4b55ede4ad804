#include "schemes/ftl/segger_skip.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ecc/Ulmarden3Byte.h"

namespace segger {

namespace {
constexpr u32 kChunkBytes = 256;
// Spare offset of the code of each chunk.
constexpr u32 kCodeOffset[kMainBytes / kChunkBytes] = {13, 8, 29, 24, 45, 40, 61, 56};
} // namespace

void StoreStorageLayerEcc(std::span<u8> page)
{
    const std::span<u8> spare = page.subspan(kMainBytes, kSpareBytes);
    for (u32 c = 0; c < std::size(kCodeOffset); ++c) {
        std::array<u8, 3> code;
        ECC_Ulmarden_3BYTE(page.subspan(c * kChunkBytes, kChunkBytes), code);
        const u32 p = kCodeOffset[c];
        std::copy(code.begin(), code.end(), spare.begin() + p);
        // The driver reads the spare bytes as 16-bit words with their bytes exchanged.
        const u32 q = p & ~1u;
        std::swap(spare[q], spare[q + 1]);
        std::swap(spare[q + 2], spare[q + 3]);
    }
}

std::vector<bbm::PageBytes> StorageLayerEccBytes()
{
    // Each code's 16-bit words, exchanged byte for byte: from its offset's even byte, four bytes.
    std::vector<bbm::PageBytes> bytes;
    for (const u32 p : kCodeOffset)
        bytes.push_back({p & ~1u, (p & ~1u) + 3});
    std::sort(bytes.begin(), bytes.end(),
              [](const bbm::PageBytes& a, const bbm::PageBytes& b) { return a.first < b.first; });
    std::vector<bbm::PageBytes> merged;
    for (const bbm::PageBytes& b : bytes)
        if (!merged.empty() && b.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, b.last);
        else
            merged.push_back(b);
    return merged;
}

} // namespace segger
