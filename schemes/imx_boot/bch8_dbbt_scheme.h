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
#include "schemes/imx_boot/imx_raw_layout.h"
#include "schemes/imx_boot/imx_scheme.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace imx {

// What sets the BCH-8 schemes apart beyond their family record.
struct Bch8Rules {
    u32 signature_at; // page byte of the template's "DBBT"
    // Debug line before the template is read ("%d" bytes, "%08X" offset), or none.
    const char* template_line = nullptr;
    const char* unit_time; // the unit's build time text
    // The DBBT page layout is checked also for the chip-ID page, and pages above this many
    // bytes are refused (0: no upper bound).
    bool layout_with_chip_id = false;
    u32 max_page_bytes = 0;
    // The maps: the last used partition from index 2 on is not tested for a shortage, and
    // walked blocks past the device become the no-block value.
    bool last_exempt = false;
    bool none_past_device = false;
    // Zero bytes ahead of the first chunk's data in its parity: the first chunk holds as many
    // data bytes fewer, and as many bytes behind the last parity are set to 0xFF.
    u32 chunk0_lead = 0;
    // Debug-channel line of a DBBT build's time ("%04d" milliseconds); none when null.
    const char* build_time_line = nullptr;
    // Initialize's line of the settings: build date and time, firmware start, FCB copies, DBBT
    // copies, DBBT creation, chip-ID programming, chip-ID block, debug level.
    const char* built_line = "BBMgr_IMX28_BBT built\ton %s %s - FW Blk:%d FCB:%x\tDBBT:%x\t%x %d %d dbg:%d";
    u16 wrong_block_line = 455; // BlockNumTranslate's error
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
          m_bch_ecc_p(std::make_unique<BCH_ECC_IMX>(m_prog_api_p)), m_rules(rules)
    {
    }

    // The scheme's settings, in the order it asks for them.
    virtual void ReadSettings() = 0;
    // The first 32 bytes of the job's "SIGNATURE", when it has one.
    virtual void SignatureRead(std::span<const u8, 32>) {}
    // The socket pages and the template page, taken while missing; the template all zero.
    virtual void BuildPages();
    // The line of a bad block the walk of socket `socket` (host number) stepped over; none
    // where it returns without posting.
    virtual void TraceStep(int socket, const partition::WalkStep& step) = 0;
    // The raw layout of the DBBT pages' chunks and parity (ParityPage): by default the BCH-8
    // layout of 524 bytes, less the rules' lead, in the first chunk and 13 parity bytes after
    // each chunk, the lead's bytes 0xFF after the last.
    virtual RawLayout DbbtRawLayout() const;
    // Bytes a page needs for the DBBT pages' layout of its chunks and parity.
    u64 DbbtLayoutBytes() const { return raw_layout_bytes(DbbtRawLayout(), m_page_sz_bytes); }
    // The base set-up of the bad-block lists, right after the settings' line.
    virtual void InitializeBase() { BBMgr_Qualcomm::Initialize(); }
    // Image byte offset of the DBBT template: page 0 of the block after the FCB copies.
    virtual u64 TemplateOffset() const;
    // The setting that places the template, with its value, as the event log names it.
    virtual std::string TemplateSetting() const;
    // The blocks that leave the program list before the chip-ID block joins it, committed by
    // the caller: each used partition's spare blocks.
    virtual void DeselectBlocks();
    // The buffers of this layer in the order the scheme returns them, between the socket
    // buffers and the descriptor; then the descriptor, the rest and the coder.
    virtual void ReleaseOwnPages() {}
    void ReleaseBuffers();
    // The parity of the raw page `page` in place under `layout` with the boot ROM's codec
    // (BCH_ECC_IMX), computed from a copy in a host buffer of scratch_bytes (at least a page);
    // `parity` receives the last chunk's parity bytes.
    void CodecLayoutParity(const RawLayout& layout, u8* page, u8* parity, u32 scratch_bytes);
    // The four maps with what the scheme adds to the family's walk.
    void MapSockets(const MapExtras& extras);

    // The template's DBBT page with the number of list pages.
    void BuildDbbtHeader(std::span<u8> page, std::span<const u8> templ, u32 list_pages) override;
    // The image's DBBT template.
    std::span<const u8> DbbtTemplate() override { return m_DBBT_ImagePage0.span(); }
    // The bytes of every chunk of the raw layout and the bytes after it from the device page, the
    // rest the image's template, as is a byte the mark is read from where the image's template
    // holds 0x00; false where the device page does not carry "DBBT" where the template does.
    bool DeviceTemplate(bbm::DeviceFields& device, std::vector<u8>& templ) override;
    void ParityPage(std::span<u8> page) override;
    // The chip-ID page of block `block`, page 0, in every active socket: `sig` (or, where its
    // first two bytes are 0xFF, the window page's first 32 bytes) moved to bytes 10 to 41 behind
    // ten 0xFF bytes, with the page's parity, unless all 32 bytes are 0xFF; `generated` counts
    // the pages encoded. data[0] holds the window page; inactive sockets keep it.
    void ChipIdPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], std::span<const u8, 32> sig,
                        u32& generated);

    // The DBBT template `templ` into `page`; error 552 `line` unless it carries "DBBT".
    void CopyTemplate(std::span<u8> page, std::span<const u8> templ, u16 line);
    // Whether a template carries "DBBT" where the scheme's templates do.
    bool CarriesSignature(std::span<const u8> templ) const;
    // The line of a bad block that a partition laid block for block keeps in place.
    void TraceKept(int socket, const partition::WalkStep& step);
    // The line of socket s left out of a boot-area block, on its page 0 and with debug lines.
    void PostLeftOut(int s, u32 block, u32 page);
    // The chip-ID block's window: at most one page, else assertion `size_line`; exactly one page
    // (the chip-ID page is a copy of a whole page), and one block, else `blocks_line`. Its page
    // goes to every socket, for every page of the block.
    void ChipWindowPageData(u8* data[4], const ImagePageInfo& info, u16 size_line, u16 blocks_line);

    // The last chunk's parity of the page ParityPage encoded last (13 bytes, 26 under BCH-16).
    std::array<u8, 32> m_last_parity{};
    // The first chunk: from entry 126 on the parity takes the list's place.
    u32 ListDataBytes() const override;

    const Bch8Rules& m_rules;

    // The line beside a refused template: the image block and page it was read from (at image
    // offset `offset`), the settings that had it read there, and `fault`.
    void PostTemplateLine(u32 offset, const std::string& fault);

private:
    void CheckDbbtLayout();
    void ReadSignature();
    void ReadTemplate();
    void SelectBlocks();
    void BuildDescriptor();
};

} // namespace imx
