// Skip DBBT MPF iMX6 J5 (id 342): an image of up to 16 partitions for an iMX6 target that
// boots from the device, a DBBT under BCH-8 parity when the job asks for one, an ETFS
// partition's erased tail, a chip-ID block and a special bad-block-mark descriptor. Base class
// of a scheme that puts its own map in place through MapBlocks.
#pragma once

#include <memory>

#include "ecc/BCH_ECC_IMX.h"
#include "schemes/imx_boot/imx_scheme.h"
#include "schemes/skip/bbmark_descriptor.h"

class BBMgr_Skip_DBBT_MPF_iMX6_J5 : public imx::DbbtScheme {
public:
    using DbbtScheme::BlockNumTranslate;

    template <class... Args>
    explicit BBMgr_Skip_DBBT_MPF_iMX6_J5(Args... args)
        : DbbtScheme(imx::kSkipDbbtJ5, args...), m_special_bb_mark_p(m_prog_api_p),
          m_bch_ecc_p(std::make_unique<BCH_ECC_IMX>(m_prog_api_p)), m_ETFS_erased_page(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_DBBT_MPF_iMX6_J5() override;

    void Initialize() override;
    // Error 552 for a block past the device.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // The device's blocks, or up to the chip-ID block when it lies beyond them.
    u32 NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_special_bb_mark_p.get(); }

    // Builds the four maps; a derived scheme may put its own in place.
    virtual void MapBlocks();
    // Builds each socket's DBBT pages from its bad-block list. The pages are not built yet, so
    // the scheme is not registered.
    void CreateDBBTPage() { }
    // The partition table's header (partition 0) and the row of partition i of socket s.
    void PrintPartitionTable(int s, int i);
    // Where each bad block of socket s went.
    void PrintMappedBlocks(int s);

    skip::MarkDescriptor m_special_bb_mark_p;
    std::unique_ptr<BCH_ECC_IMX> m_bch_ecc_p;
    u32 m_ETFS_Erased_Block_Start = imx::kUnused;
    u32 m_ETFS_scan = imx::kUnused;
    HostBuffer<u8> m_ETFS_erased_page;
    u32 m_ChipID_prog = 0;
    u32 m_ChipID_sector = 0;

private:
    void ReadSettings();
    void ReadSignature();
    void BuildPages();
    void ReadTemplate();
    void SelectBlocks();
    void BuildDescriptor();
};
