// Skip DBBT MPF BCH4 iMX6 B (id 359): an image of up to 16 partitions for an iMX6 target that
// boots from the device, with a DBBT of each socket's bad blocks under BCH-4 parity; as id 338
// but for its End check, its error lines and its answer for blocks past the device.
#pragma once

#include "schemes/imx_boot/bch4_dbbt_scheme.h"
#include "schemes/imx_boot/imx_member_names.h"

class BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B : public imx::Bch4DbbtScheme, public imx::MemberNames {
public:
    using Bch4DbbtScheme::BlockNumTranslate;

    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B(Args... args)
        : Bch4DbbtScheme(imx::kSkipDbbtBch4B, args...), MemberNames(static_cast<DbbtScheme&>(*this)),
          m_GapBlks(m_part_gap), m_BBMarkerByte(m_bb_marker_byte)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B() override;

    // A block past the device has no map word: it answers itself in every socket, and the
    // core's range guard acts on it.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;

    DbbtScheme::PartitionWords& m_GapBlks;
    u32& m_BBMarkerByte;
};
