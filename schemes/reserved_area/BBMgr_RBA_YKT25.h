// "RBAYKT25" (id 275): a fixed layout of user blocks 0-1975, table blocks 1976
// and 1977 in a table area 1976-1983 and the reserve from 1984 to the device's
// end. Bad blocks below the reserve take good blocks from the device's last
// block downwards; the table page (header and pairs most significant byte
// first, per 512-byte sector a 7-byte GF(2^14) BCH code at spare 16i + 9) goes
// to page 0 of the first and last good blocks of the table area, and the blank
// table page to their other pages. "RBAYKT22" is the same layout further up.
#pragma once

#include "bbm/SchemeUnit.h"
#include "schemes/reserved_area/bcm_core.h"

// The blocks of one layout, and its unit's record.
struct YktLayout {
    reserved_area::BcmCore::Variant variant;
    u32 map_blk1; // the first table block, also the number of user blocks
    u32 rba_start; // the first reserve block; the table area ends below it
    const char* needs; // the device the layout fits, in words
};

// Table words most significant byte first, dwBadBlkCnt from the listed blocks
// below the first table block, a bad block 0 reported when mapped, no device
// without a reserve.
constexpr reserved_area::BcmCore::Variant YktVariant(const char* file)
{
    return {
        .file = file,
        .magic = 0x8192A5A7,
        .order = reserved_area::BcmCore::WordOrder::MostSignificantFirst,
        .report_block0 = true,
        .needs_reserve = true,
    };
}

inline constexpr YktLayout kYkt25Layout{
    .variant = YktVariant("..\\BBMgr_RBA_YKT25"),
    .map_blk1 = 1976,
    .rba_start = 1984,
    .needs = "more than 1984 blocks",
};
inline constexpr YktLayout kYkt22Layout{
    .variant = YktVariant("..\\BBMgr_RBA_YKT22"),
    .map_blk1 = 3952,
    .rba_start = 3968,
    .needs = "more than 3968 blocks",
};

class BBMgrRBAYKT25 : public reserved_area::BcmCore {
public:
    template <class... Args> explicit BBMgrRBAYKT25(Args... args) : BBMgrRBAYKT25(kYkt25Layout, args...) { }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device) { return LayoutNeeds(kYkt25Layout, device); }

    // The BCH code over GF(2^14) correcting 4 bits, whatever m and t say:
    // `length` bytes, k message bits, n - k = 56 parity bits, `parity_bytes`
    // bytes. Answers the encoder's answer.
    static int nand_calculate_ecc_BRCM_bch(const u8* data, u8* parity, int m, int n, int k, int t, int length,
                                           int parity_bytes);

protected:
    // The fixed layout on `device`: SetLayout's blocks and BcmCore's check of them.
    static bbm::DeviceFit LayoutNeeds(const YktLayout& layout, const bbm::DeviceShape& device)
    {
        return ReserveNeeds(device.blocks, layout.rba_start, device.blocks - layout.rba_start, layout.map_blk1,
                            layout.map_blk1 + 1, layout.variant.needs_reserve, layout.needs);
    }

    template <class... Args>
    BBMgrRBAYKT25(const YktLayout& layout, Args... args) : BcmCore(layout.variant, args...), m_layout(layout)
    {
    }

    void SetLayout() override;
    void BuildBankPage() override;
    void SelectProgramBlocks() override;
    bool PlaceTableBlocks(int s) override;
    // Copy 1 from the first table block up, copy 2 from the reserve's first block down.
    bool TableCopyMayLieOn(u32 block) const override { return block >= m_usMapBlk1 && block < m_usRBAStart; }
    void LayTablePage(std::span<u8> page, std::span<const u8> stream) override;

private:
    const YktLayout& m_layout;
};
