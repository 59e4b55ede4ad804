/*
 * Decodes the fixed-size byte records of an IM file into plain structs and tests a decoded header
 * for support. The parsers accept any values; ImSupported alone judges them, and it looks only at
 * the feature set and the three versions.
 */
#include "schemes/ftl/mtk_v310_im.h"

#include "platform/endian.h"

namespace mtk::v310 {

ImHeader ParseImHeader(std::span<const u8, kImHeaderBytes> b)
{
    ImHeader h;
    h.pageSize = load_le16(&b[0]);
    h.blockSize = load_le16(&b[2]);
    h.ioWidth = b[8];
    // Three bytes give 24 bits, since FDMVer starts at byte 12: 01 02 00 reads as 0x201.
    h.FeatureSet = u32{b[9]} | (u32{b[10]} << 8) | (u32{b[11]} << 16);
    h.FDMVer = load_le16(&b[12]);
    h.ECCVer = load_le16(&b[14]);
    h.IMEXVer = load_le32(&b[16]);
    h.bootTableOffset = load_le32(&b[32]);
    h.codeTableOffset = load_le32(&b[36]);
    h.ctrlInfoOffset = load_le32(&b[40]);
    h.bootImageCount = load_le16(&b[44]);
    h.imageCount = load_le16(&b[46]);
    return h;
}

tImage ParseImage(std::span<const u8, kImageEntryBytes> b)
{
    return {load_le32(&b[0]), load_le32(&b[4]), load_le32(&b[8]), load_le32(&b[12])};
}

RegionHeader ParseRegionHeader(std::span<const u8, kRegionHeaderBytes> b)
{
    RegionHeader r;
    r.leading = load_le32(&b[0]);
    r.slots = load_le32(&b[4]);
    r.entries = load_le32(&b[8]);
    r.reserve = load_le32(&b[12]);
    // Bytes 16 to 19 and 24 to 27 are passed over.
    r.firstFree = load_le32(&b[20]);
    r.dataBytes = load_le32(&b[28]);
    return r;
}

bool ImSupported(const ImHeader& h)
{
    return h.FeatureSet == kFeatureSet && h.FDMVer == kFdmVer && h.ECCVer == kEccVer && h.IMEXVer == kImexVer;
}

} // namespace mtk::v310
