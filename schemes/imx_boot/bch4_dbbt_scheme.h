// The BCH-4 DBBT schemes (ids 338 and 346): partitions 1 and 2 laid block for
// block, the others on each socket's good blocks, the blocks without partition
// data out of the program list, and the marker position for the DBBT pages'
// parity from the image's first page. The two ids differ only in their records
// (imx_variants.h).
#pragma once

#include <vector>

#include "schemes/imx_boot/imx_scheme.h"

namespace imx {

class Bch4DbbtScheme : public DbbtScheme {
public:
    using DbbtScheme::BlockNumTranslate;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override { Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;

    void MapBlocks();
    // The DBBT pages' BCH-4 raw page layout (imx_bch4_page.h), with the marker position.
    void Gen_Ecc_Page(std::span<u8> page);

    u32 m_bb_marker_byte = 0;

protected:
    using DbbtScheme::DbbtScheme;
    // The buffers in the order the scheme returns them.
    void ReleaseBuffers();
    // The map's answer, but a block past the device, which has no map word, answers itself in
    // every socket and leaves the range guard to the core.
    void TranslateInDevice(u32 logical, u32 physical[4]) const;

    // The DBBT page built whole: 10 metadata bytes 0xFF, the main area 0 but for the fields.
    void BuildDbbtHeader(std::span<u8> page, std::span<const u8> templ, u32 list_pages) override;
    void ParityPage(std::span<u8> page) override { Gen_Ecc_Page(page); }
    // The list may fill the metadata and the main area.
    u32 ListDataBytes() const override;
    // The metadata and main bytes taken back from their places in the parity stream.
    std::span<const u8> ListData(std::span<const u8> page) override;

private:
    std::vector<u8> m_list_data;
};

} // namespace imx
