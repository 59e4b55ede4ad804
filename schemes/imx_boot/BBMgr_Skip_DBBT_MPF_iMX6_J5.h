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
    // The BCH-8 parity of a DBBT page, in place: 13 bytes after each chunk (the first 524 bytes,
    // then every 512 bytes after the parity before them), computed from the page as it came;
    // `parity` (13 bytes or more) holds the last chunk's.
    void BCH8_ECC13_Page(u8* page, u8* parity);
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

protected:
    // The last partition's blocks: only page 0 from the ETFS erased start on, and a socket
    // without a block for one left out of it.
    void ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
    // The image's DBBT page with the number of list pages.
    void BuildDbbtHeader(std::span<u8> page, u32 list_pages) override;
    void ParityPage(std::span<u8> page) override;
    // The first chunk: from entry 126 on the parity takes the list's place.
    u32 ListDataBytes() const override;

private:
    void CheckDbbtLayout();
    void ReadSettings();
    void ReadSignature();
    void BuildPages();
    void ReadTemplate();
    void SelectBlocks();
    void BuildDescriptor();
};
