// The IM file of the MTK V310 targets: image block 0 holds a 48-byte header and the tables
// of the target's boot, code and file-system images. Every multi-byte value is little-endian
// in the order the device stores it; the fields are taken byte by byte.
#pragma once

#include <span>

#include "platform/types.h"

namespace mtk::v310 {

inline constexpr u32 kImHeaderBytes = 48;
inline constexpr u32 kImageEntryBytes = 16;
inline constexpr u32 kRegionHeaderBytes = 48;

inline constexpr u32 kFeatureSet = 0;
inline constexpr u32 kFdmVer = 0x500;
inline constexpr u32 kEccVer = 3;
inline constexpr u32 kImexVer = 1;

struct ImHeader {
    u16 pageSize = 0;
    u16 blockSize = 0; // main bytes of a block in KiB
    u8 ioWidth = 0;
    u32 FeatureSet = 0; // 24 bits
    u16 FDMVer = 0;
    u16 ECCVer = 0;
    u32 IMEXVer = 0;
    u32 bootTableOffset = 0;
    u32 codeTableOffset = 0;
    u32 ctrlInfoOffset = 0;
    u16 bootImageCount = 0;
    u16 imageCount = 0;
};

// Flags of a tImage.
inline constexpr u32 kFlagMapTable = 0x01;
inline constexpr u32 kFlagFs = 0x04;
inline constexpr u32 kFlagUImage = 0x10;
inline constexpr u32 kFlagTableAtPage1 = 0x20;
inline constexpr u32 kFlagRotated = 0x40;
inline constexpr u32 kFlagBImage = 0x80;

struct tImage {
    u32 startBlock = 0;
    u32 blockCount = 0;
    u32 flags = 0;
    u32 reservedBlocks = 0;
};

struct RegionHeader {
    u32 leading = 0;   // L: blocks before the data blocks
    u32 slots = 0;     // slot count
    u32 entries = 0;   // entries of the entry list
    u32 reserve = 0;   // R: blocks after the data blocks
    u32 firstFree = 0; // entry from which each slot's replacement search starts
    u32 dataBytes = 0;
};

ImHeader ParseImHeader(std::span<const u8, kImHeaderBytes> bytes);
tImage ParseImage(std::span<const u8, kImageEntryBytes> bytes);
RegionHeader ParseRegionHeader(std::span<const u8, kRegionHeaderBytes> bytes);

// The header's versions are the ones this scheme writes images for.
bool ImSupported(const ImHeader& h);

} // namespace mtk::v310
