/*
 * Serialises the bad-block record into its fixed page form, one little-endian 32-bit word at a
 * time.
 */
#include "schemes/reserved_area/bb_info_record.h"

#include "platform/endian.h"

namespace reserved_area {

void store_bb_info(const BmInfoData& r, std::span<u8, kBmInfoBytes> out)
{
    u8* p = out.data();
    // Each call advances p by 4, so call order fixes every offset: dwRemapCnt is the fifth word,
    // at byte 16.
    const auto put = [&p](u32 word) {
        store_le32(p, word);
        p += 4;
    };
    put(r.dwMagic);
    put(r.dwReserved0);
    put(r.dwReserved1);
    put(r.dwReserved2);
    put(r.dwRemapCnt);
    put(r.dwReserved3);
    put(r.dwReserved4);
    for (const BmInfoData::Remap& pair : r.stRemap) {
        put(pair.dwSrcAddr);
        put(pair.dwDstAddr);
    }
    for (u32 mark : r.dwBootMark)
        put(mark);
}

} // namespace reserved_area
