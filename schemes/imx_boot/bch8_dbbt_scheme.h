// The BCH-8 DBBT schemes (ids 342 and 349): the settings and the chip-ID signature with their
// build line, the DBBT template from the image, each used partition's spare blocks out of the
// program list and the chip-ID block into it, the 64-code special bad-block-mark descriptor,
// the maps with their diagnostic lines and table print, and the block bounds. The schemes
// differ in their records (imx_variants.h, Bch8Rules) and in a few hooks; 374 builds on the
// same design with its own parity (BCH-16) and program-list passes.
#pragma once

#include <array>
#include <memory>

#include "ecc/BCH_ECC_IMX.h"
#include "schemes/imx_boot/imx_scheme.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace imx {

// The lines, errors and mark keys of a BCH-8 scheme's own steps.
struct Bch8Texts {
    const char* build_line; // date, time, FW start, FCB and DBBT copies, creation, chip-ID
                            // programming and block, debug level
    const char* template_error;
    const char* chip_id_enabled; // "%d" block
    const char* width_error;
    const char* mark_offset_key;
    const char* mark_masks_key;
    const char* mark_offset_error;
    const char* wrong_block;
    const char* table_header;
    const char* mapped; // socket, bad block, where it went
    const char* not_used; // socket, bad block
    const char* chip_id; // block, programming, signature bytes 0, 1 and 2
    const char* relocated; // block, page, offset, page bytes 0 .. 3
    const char* chip_id_parity; // block, page, 12 data bytes, 13 parity bytes
    const char* ignored; // the walk's bad block kept in place: socket, slot, place, logical,
                         // physical, End
    const char* left_out; // a socket left out of a bad boot block: socket, block
    const char* dbbt_page; // a DBBT build's first page: 0, bytes 10 to 13, the last parity
};

inline constexpr Bch8Texts kBch8TabTexts{
    "BBMgr_IMX28_BBT built\ton %s %s - FW Blk:%d FCB:%x\tDBBT:%x\t%x %d %d dbg:%d",
    "Image:\tDBBT signature incorrect",
    "iMX28\t- Enabled CHIP_ID Block: %d",
    "device\tdata width specified nither\t16 nor 8!?",
    kMarkOffsetKey,
    kMarkMasksKey,
    "Bad Block\tMarker Offset exceeds 62.",
    "Wrong Block # Passed\tIn",
    "Skt P\tStartB EndB\tSize BB",
    "SKT:%d, Blocks\tmapped %d --> %d",
    "SKT:%d, Blocks mapped %d\t-->\tNot\tused",
    "CHIP-ID - blk:\t%d %d %x %x\t%x",
    "CHIP-ID\t- Blk:%d P:%d -\tRelocated to offset\t%d\t%2X\t%2X\t%2X\t%2X",
    "CID B:%d P:%d\td: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X\tcrc: %2X%2X%2X%2X %2X%2X%2X%2X\t%2X%2X%2X%2X %2X ",
    "BB\tfound &\tignored\tfor\tSkt: %d\tP: %d i:%d LogB:%5d\tMap2:%5d EndP:%5d",
    "PageDataGet-Device bad block igored DUT %x block:\t%x",
    "DBBT\tPage:%d\tAdded CRC: %2X %2X %2X %2X,\t ECC: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
};

inline constexpr Bch8Texts kBch8PlainTexts{
    "BBMgr_IMX6/iMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d",
    "Image: DBBT signature incorrect",
    "iMX28 - Enabled CHIP_ID Block: %d",
    "device data width specified nither 16 nor 8!?",
    kPlainMarkOffsetKey,
    kPlainMarkMasksKey,
    "Bad Block Marker Offset exceeds 62.",
    "Wrong Block # Passed In",
    "Skt P StartB EndB Size BB",
    "SKT:%d, Blocks mapped %d --> %d",
    "SKT:%d, Blocks mapped %d --> Not used",
    "CHIP-ID - blk: %d %d %x %x %x",
    "CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X",
    "CID B:%d P:%d d: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X  crc: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
    "BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d",
    "PageDataGet-Device bad block igored DUT %x block: %x",
    "DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
};

// What sets the BCH-8 schemes apart beyond their family record.
struct Bch8Rules {
    u32 signature_at; // page byte of the template's "DBBT"
    const char* template_line; // debug line before the template is read ("%d" bytes, "%08X" offset),
                               // or none
    const char* unit_time; // the unit's build time text
    // The DBBT page layout is checked also for the chip-ID page, and pages above this many
    // bytes are refused (0: no upper bound).
    bool layout_with_chip_id;
    u32 max_page_bytes;
    // The maps: the last used partition from index 2 on is not tested for a shortage, and
    // walked blocks past the device become the no-block value.
    bool last_exempt;
    bool none_past_device;
    // Zero bytes ahead of the first chunk's data in its parity: the first chunk holds as many
    // data bytes fewer, and as many bytes behind the last parity are set to 0xFF.
    u32 chunk0_lead = 0;
    // Debug-channel line of a DBBT build's time ("%04d" milliseconds); none when null.
    const char* build_time_line = nullptr;
    const Bch8Texts* texts = &kBch8TabTexts;
    u16 wrong_block_line = 455; // BlockNumTranslate's error
    // Source lines of the chip-ID window's two assertions: its size and its blocks.
    u16 window_size_line = 803;
    u16 window_blocks_line = 804;
    // The build line in place of the texts' own (nullptr: theirs).
    const char* build_line = nullptr;
};

class Bch8DbbtScheme : public DbbtScheme {
public:
    using DbbtScheme::BlockNumTranslate;

    void Initialize() override;
    // Error 552 for a block past the device.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // The device's blocks, or up to the chip-ID block when it lies beyond them.
    u32 NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_special_bb_mark_p.get(); }

    // Builds the four maps; a derived scheme may put its own in place.
    virtual void MapBlocks() { MapSockets({}); }
    // The BCH-8 parity of a DBBT page, in place: 13 bytes after each chunk (the first 524 bytes
    // less the lead, then every 512 bytes after the parity before them), computed from the page
    // as it came; `parity` (13 bytes or more) holds the last chunk's.
    void BCH8_ECC13_Page(u8* page, u8* parity);
    // The partition table's header (partition 0) and the row of partition i of socket s.
    void PrintPartitionTable(int s, int i);
    // Where each bad block of socket s went.
    void PrintMappedBlocks(int s);

    skip::MarkDescriptor m_special_bb_mark_p;
    std::unique_ptr<BCH_ECC_IMX> m_bch_ecc_p;
    u32 m_ChipID_prog = 0;
    u32 m_ChipID_sector = 0;

protected:
    template <class... Args>
    explicit Bch8DbbtScheme(const Variant& variant, const Bch8Rules& rules, Args... args)
        : DbbtScheme(variant, args...), m_special_bb_mark_p(m_prog_api_p),
          m_bch_ecc_p(std::make_unique<BCH_ECC_IMX>(m_prog_api_p)), m_rules(rules), m_texts(*rules.texts)
    {
    }

    // The scheme's settings, in the order it asks for them.
    virtual void ReadSettings() = 0;
    // The base set-up of the bad-block lists, after the build line.
    virtual void InitializeBase() { BBMgr_Qualcomm::Initialize(); }
    // The first 32 bytes of the job's "SIGNATURE", when it has one.
    virtual void SignatureRead(std::span<const u8, 32>) {}
    // The socket pages and the template page, taken while missing; the template all zero.
    virtual void BuildPages();
    // Image offset of the DBBT template: page 0 of the first block after the FCB copies.
    virtual u32 TemplateOffset() const;
    // The line of a bad block the walk of socket `socket` (host number) stepped over: by
    // default the texts' line of a bad block kept in place.
    virtual void TraceStep(int socket, const partition::WalkStep& step);
    // Socket s left out of bad boot block `block`: the texts' line at page 0 while debugging.
    void PostBlockLeftOut(int s, u32 block, u32 page);
    // The texts' line of a DBBT build's first page, once while `once` is 0 (then 1).
    void PostDbbtPageLine(std::span<const u8> page, u32& once);
    // The boot-area, debug and chip-ID settings in the family's order: debug level, firmware
    // start, DBBT creation, FCB copies, DBBT copies, the last partition listed, chip-ID
    // programming and block.
    void ReadBootSettings();
    // The image's DBBT page in the version-3 layout: checksum field 0, "DBBT", 00 00 00 01 and
    // the number of list pages behind the metadata.
    void BuildVersion3Header(std::span<u8> page, u32 list_pages);
    // Bytes a page needs for the DBBT pages' layout of its chunks and parity.
    virtual u64 DbbtLayoutBytes() const;
    // The blocks that leave the program list before the chip-ID block joins it, committed by
    // the caller: each used partition's spare blocks.
    virtual void DeselectBlocks();
    // The buffers of this layer in the order the scheme returns them, between the socket
    // buffers and the descriptor; then the descriptor, the rest and the coder.
    virtual void ReleaseOwnPages() {}
    void ReleaseBuffers();
    // The four maps with what the scheme adds to the family's walk.
    void MapSockets(const MapExtras& extras);

    // The image's DBBT page with the number of list pages.
    void BuildDbbtHeader(std::span<u8> page, u32 list_pages) override;
    void ParityPage(std::span<u8> page) override;
    // The chip-ID block's window, which must be one whole page of one block, handed to every
    // socket as it is.
    void ChipIdWindow(u8* data[4], const ImagePageInfo& info);
    // The chip-ID page of block `block`, page 0, in every active socket: `sig` (or, where its
    // first two bytes are 0xFF, the window page's first 32 bytes) moved to bytes 10 to 41 behind
    // ten 0xFF bytes, with the page's parity, unless all 32 bytes are 0xFF; `generated` counts
    // the pages encoded. data[0] holds the window page; inactive sockets keep it.
    void ChipIdPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], std::span<const u8, 32> sig,
                        u32& generated);

    // The last chunk's parity of the page ParityPage encoded last.
    std::array<u8, 16> m_last_parity{};
    // The first chunk: from entry 126 on the parity takes the list's place.
    u32 ListDataBytes() const override;

    const Bch8Rules& m_rules;
    const Bch8Texts& m_texts;

private:
    void CheckDbbtLayout();
    void ReadSignature();
    void ReadTemplate();
    void SelectBlocks();
    void BuildDescriptor();
};

} // namespace imx
