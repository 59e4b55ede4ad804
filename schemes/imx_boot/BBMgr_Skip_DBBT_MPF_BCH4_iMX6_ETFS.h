// Skip DBBT MPF BCH4 iMX6 ETFS (id 367): an image of up to 16 partitions for an
// iMX6 target that boots from the device, with a DBBT of each socket's bad
// blocks under BCH-4 parity; as id 359 but for the marker position's place in
// the image's first page and its error lines. It has no ETFS rule of its own.
#pragma once

#include "schemes/imx_boot/bch4_dbbt_scheme.h"
#include "schemes/imx_boot/imx_member_names.h"

class BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS : public imx::Bch4DbbtScheme, public imx::MemberNames {
public:
    using Bch4DbbtScheme::BlockNumTranslate;

    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS(Args... args)
        : Bch4DbbtScheme(imx::kSkipDbbtBch4Etfs, args...), MemberNames(static_cast<DbbtScheme&>(*this)),
          m_BBMarkerByte(m_bb_marker_byte)
    {
    }
    BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS(const BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS&) = delete;
    BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS& operator=(const BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS&) = delete;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS() override;

    // A block past the device has no map word: it answers itself in every socket,
    // and the core's range guard acts on it.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;

    u32& m_BBMarkerByte;
};
