#include "schemes/imx_boot/bch8_dbbt_scheme.h"

#include <algorithm>
#include <vector>

#include "core/LM_Phapi.h"
#include "platform/build_stamp.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/imx_boot/imx_dbbt_format.h"

namespace imx {

namespace {
constexpr int kProgramList = 1;

constexpr u16 kLineTemplate = 287;
constexpr u16 kLineOffset = 333;
constexpr u16 kLineWidth = 352;
constexpr u16 kLineDbbtLayout = 262;
constexpr u16 kLineParityMemory = 1131;
constexpr u16 kLineChipIdSector = 377;

// The DBBT pages' BCH-8 layout: 12 metadata bytes and the first 512 data bytes in the first
// chunk, 512 data bytes in every other, 13 parity bytes after each.
constexpr u32 kFirstChunkBytes = 524;
constexpr u32 kChunkBytes = 512;
constexpr u32 kParityBytes = 13;
constexpr u32 kChunkStep = kChunkBytes + kParityBytes;
u32 bch8_chunks(u32 page_bytes) { return page_bytes / kChunkBytes; }
u32 bch8_layout_bytes(u32 chunks) { return kFirstChunkBytes - kChunkBytes + kChunkStep * chunks; }

constexpr char kDbbtSignature[] = "DBBT";
constexpr u32 kSignatureBytes = 32;

// The descriptor: 64 codes, the last the end code.
constexpr u32 kMarkEntries = 64;
} // namespace

void Bch8DbbtScheme::Initialize()
{
    ReadSettings();
    ReadSignature();
    PostLine(m_rules.built_line, build::stamp_date(),
             build::stamp_time(m_rules.unit_time), static_cast<int>(m_FW_start_blk), m_FCB_copies, m_DBBT_copies,
             m_DBBT_create, static_cast<int>(m_ChipID_prog), static_cast<int>(m_ChipID_sector),
             static_cast<int>(m_debug_level));
    InitializeBase();
    CheckDbbtLayout();
    BuildPages();
    if (m_DBBT_create != 0)
        ReadTemplate();
    Require(m_DBBT_bb_info, m_dev_blocks, m_variant.texts.no_memory);
    ReadPartitionTable();
    SelectBlocks();
    AllocateMaps();
    BuildDescriptor();
}

// A page that is to carry a DBBT page (or the chip-ID page, where the scheme builds it in the
// same layout) must hold the BCH-8 layout of its chunks.
void Bch8DbbtScheme::CheckDbbtLayout()
{
    const bool built = m_DBBT_create != 0 || (m_rules.layout_with_chip_id && m_ChipID_prog != 0);
    const bool too_large = m_rules.max_page_bytes != 0 && m_page_sz_bytes > m_rules.max_page_bytes;
    if (built && (DbbtLayoutBytes() > m_page_sz_bytes || too_large))
        Fail(kLineDbbtLayout, "DBBT page layout does not fit page size.");
}

RawLayout Bch8DbbtScheme::DbbtRawLayout() const
{
    const u32 lead = m_rules.chunk0_lead;
    return {.lead_zeros = lead, .first = kFirstChunkBytes - lead, .chunk = kChunkBytes, .parity = kParityBytes,
            .tail = lead};
}

// The chip-ID signature: 32 bytes in a host buffer, which goes back to the host. Its presence
// raises chip-ID programming to 2.
void Bch8DbbtScheme::ReadSignature()
{
    void* data = nullptr;
    if (!m_prog_api_p->SFDataGet(kSignatureKey, &data) || !data)
        return;
    const std::span<const u8, kSignatureBytes> sig(static_cast<const u8*>(data), kSignatureBytes);
    if (sig[0] != 0xFF)
        PostLine("BBMgr_CHIP_ID Signature found blk#: %d  %x %x %x...%x", static_cast<int>(m_ChipID_sector), sig[0],
                 sig[1], sig[2], sig[30]);
    SignatureRead(sig);
    m_prog_api_p->MemFree(data);
    if (m_ChipID_prog != 0)
        m_ChipID_prog = 2;
}

void Bch8DbbtScheme::BuildPages()
{
    AllocateSocketPages(m_variant.texts.no_memory);
    Require(m_DBBT_ImagePage0, m_page_sz_bytes, m_variant.texts.no_memory);
    m_DBBT_ImagePage0.fill(0);
}

// The DBBT template: page 0 of the image's first DBBT block, which follows the FCB blocks.
void Bch8DbbtScheme::ReadTemplate()
{
    const u64 image_at = TemplateOffset();
    // An offset past what the image's offsets reach names no page of it.
    if (image_at > 0xFFFFFFFF) {
        m_prog_api_p->EventLogPost(strprintf("The DBBT template (%s, placed by %s) lies past the image's offsets.",
                                             SettingText(kDbbtCreateKey, m_DBBT_create).c_str(),
                                             TemplateSetting().c_str())
                                       .c_str());
        Fail(m_variant.lines.image_read, "ImageBufGet failed");
    }
    const auto offset = static_cast<u32>(image_at);
    if (m_rules.template_line)
        dbgprintf(m_rules.template_line, static_cast<int>(m_dev_page_sz_bytes), offset);
    if (const u32 delivered = ImageBytes(offset, m_DBBT_ImagePage0); delivered != m_dev_page_sz_bytes) {
        PostTemplateLine(offset, strprintf("came with %u of its %u bytes", delivered, m_dev_page_sz_bytes));
        Fail(m_variant.lines.image_read, "ImageBufGet failed");
    }
    const u32 at = m_rules.signature_at;
    if (!CarriesSignature(m_DBBT_ImagePage0.span())) {
        PostTemplateLine(offset, strprintf("does not carry \"DBBT\" at bytes %u to %u", at, at + 3));
        Fail(kLineTemplate, m_variant.texts.signature_error);
    }
}

// The line beside a refused template: the image block and page it was read from, the settings
// that had it read there, and what is wrong with it.
void Bch8DbbtScheme::PostTemplateLine(u32 offset, const std::string& fault)
{
    const u32 image_page = offset / m_dev_page_sz_bytes;
    m_prog_api_p->EventLogPost(strprintf("Image block %u page %u, the DBBT template (%s, placed by %s), %s.",
                                         image_page / m_pages_per_blk, image_page % m_pages_per_blk,
                                         SettingText(kDbbtCreateKey, m_DBBT_create).c_str(),
                                         TemplateSetting().c_str(), fault.c_str())
                                   .c_str());
}

u64 Bch8DbbtScheme::TemplateOffset() const
{
    return m_FCB_copies * m_pages_per_blk * m_dev_page_sz_bytes; // 32-bit, as the image offset
}

std::string Bch8DbbtScheme::TemplateSetting() const { return SettingText(kFcbCopiesKey, m_FCB_copies); }

// The blocks without image data leave the program list; then the chip-ID block joins it, under
// one commit. A chip-ID block off the device has no block to be translated to: it is refused
// before the lists change.
void Bch8DbbtScheme::SelectBlocks()
{
    if (m_ChipID_prog != 0 && m_ChipID_sector >= m_dev_blocks)
        Fail(kLineChipIdSector, strprintf("%s %u lies past the device's %u blocks.", kChipIdSectorKey, m_ChipID_sector,
                                          m_dev_blocks)
                                    .c_str());
    DeselectBlocks();
    if (m_ChipID_prog != 0) {
        m_prog_api_p->SectorSelectSet(kProgramList, m_ChipID_sector, true);
        PostLine(m_variant.texts.chip_enabled, static_cast<int>(m_ChipID_sector));
    }
    m_prog_api_p->SectorSelectCommit();
}

// Each used partition's spare blocks (from Start + Length to End, inside the device): a
// skipping partition's last image blocks can land there in a socket with bad blocks, and the
// next partition's blocks must not be programmed twice. The DBBT area's blocks stay, whatever
// a Length says: each socket's DBBT goes there, where a later power-up and the boot ROM look
// for it, and the partitions over it are laid block for block, so nothing lands there twice.
void Bch8DbbtScheme::DeselectBlocks()
{
    const u32 dbbt_first = DbbtFirstBlock();
    const u64 dbbt_end = u64{dbbt_first} + DbbtAreaBlocks();
    // With a DBBT the partitions of index 0 and 1 are laid block for block (MapSockets).
    const auto keeps_dbbt = [&](u64 b) { return b >= dbbt_first && b < dbbt_end && PartitionOf(static_cast<u32>(b)) < 2; };
    for (u32 k = m_num_partitions; k-- > 0;) {
        if (!IsPartitionUsed(k))
            continue;
        const u64 first = u64{m_part_start[k]} + m_part_length[k];
        const u64 top = std::min<u64>(u64{m_part_end[k]} + 1, m_dev_blocks);
        for (u64 b = top; b > first;)
            if (!keeps_dbbt(--b))
                m_prog_api_p->SectorSelectSet(kProgramList, static_cast<u32>(b), false);
    }
}

// Built once per object: entry 63 ends the list; the mark words by the bus width and page size,
// and the job's own mark word when the mark settings are valid.
void Bch8DbbtScheme::BuildDescriptor()
{
    if (m_special_bb_mark_p)
        return;
    const skip::MarkRun end[] = {{kMarkEntries - 1, 1, skip::kMarkEnd}};
    if (!skip::BuildMarkDescriptor(m_special_bb_mark_p, kMarkEntries, end))
        Fail(kLineNoMemory, m_variant.texts.no_memory);
    const u32 valid = Optional(kMarkValidKey, 0);
    const u32 offset = Optional(m_variant.texts.mark_offset_key, 0);
    const u32 masks = Optional(m_variant.texts.mark_masks_key, 0);

    const auto marks = skip::SettingsMarkRuns(m_dev_word_size, m_page_size, {valid, offset, masks});
    if (!marks) {
        m_special_bb_mark_p.reset();
        Fail(kLineWidth, m_variant.texts.width_error);
    }
    // Entry 63 keeps the end code: a mark word at or past it would replace it or lie outside.
    if (valid != 0 && offset > kMarkEntries - 2) {
        m_special_bb_mark_p.reset();
        Fail(kLineOffset, m_variant.texts.mark_offset_error);
    }
    skip::PlaceMarkRuns(m_special_bb_mark_p, *marks);
}

void Bch8DbbtScheme::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (logical > m_dev_blocks - 1)
        ThrowError(552, m_rules.wrong_block_line, m_variant.file, m_variant.texts.wrong_block);
    Translate(logical, physical);
}

u32 Bch8DbbtScheme::NumBlocksProgGet()
{
    return m_ChipID_prog != 0 && m_ChipID_sector >= m_dev_blocks ? m_ChipID_sector + 1 : m_dev_blocks;
}

bool Bch8DbbtScheme::BadBlocksReadNotify()
{
    const bool stop = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (stop)
        return stop;
    MapBlocks();
    CheckPlacement();
    const u32 t0 = clock_ms::now();
    CreateDBBTPage();
    if (m_DBBT_create != 0 && m_rules.build_time_line)
        dbgprintf(m_rules.build_time_line, static_cast<int>(clock_ms::now() - t0));
    if (m_debug_level > 1) {
        if (!LM_Phapi::IsInitialized())
            LM_Phapi::Initialize();
        const u32 active = static_cast<u32>(theLM_Phapi.ActiveDUTMaskGet()) & 0xFF;
        for (int s = 3; s >= 0; --s)
            if (active & (1u << s))
                for (u32 i = 0; i < m_num_partitions; ++i)
                    PrintPartitionTable(s, static_cast<int>(i));
        for (int s = 3; s >= 0; --s)
            PrintMappedBlocks(s);
    }
    return stop;
}

void Bch8DbbtScheme::MapSockets(const MapExtras& extras)
{
    for (int s = 0; s < 4; ++s) {
        const int socket = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        partition::WalkTrace trace;
        if (m_debug_level != 0)
            trace = [this, socket](const partition::WalkStep& w) { TraceStep(socket, w); };
        MapSocket(s, m_DBBT_create != 0, m_rules.last_exempt, m_rules.none_past_device, trace, extras);
    }
}

void Bch8DbbtScheme::PrintPartitionTable(int s, int i)
{
    if (i == 0)
        PostLine("%s", m_variant.texts.table_title);
    const auto k = static_cast<std::size_t>(i);
    if (k >= kPartitions || m_part_start[k] == kUnused)
        return;
    PostLine("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1)),
             static_cast<unsigned>(i), static_cast<int>(m_part_start[k]), static_cast<int>(m_part_end[k]),
             static_cast<int>(m_part_length[k]), static_cast<int>(m_part_bad_cnt[static_cast<std::size_t>(s)][k]));
}

void Bch8DbbtScheme::PrintMappedBlocks(int s)
{
    const int socket = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    const HostBuffer<u32>& map = m_BlockMap_p[static_cast<std::size_t>(s)];
    for (const BadBlkTable& entry : BadBlockList(s)) {
        const u32 b = entry.dwBadBlock;
        const u32 a = b < map.size() ? map[b] : kUnused;
        if (a != b)
            PostLine(m_variant.texts.mapped, socket, static_cast<int>(b), static_cast<int>(a));
        else if (m_debug_level > 1)
            PostLine(m_variant.texts.not_used, socket, static_cast<int>(b));
    }
}

bool Bch8DbbtScheme::CarriesSignature(std::span<const u8> templ) const
{
    const u32 at = m_rules.signature_at;
    return templ.size() >= at + 4 && std::equal(kDbbtSignature, kDbbtSignature + 4, templ.begin() + at);
}

void Bch8DbbtScheme::CopyTemplate(std::span<u8> page, std::span<const u8> templ, u16 line)
{
    std::copy_n(templ.begin(), m_page_sz_bytes, page.begin());
    if (!CarriesSignature(page))
        ThrowError(552, line, m_variant.file, m_variant.texts.template_error);
}

bool Bch8DbbtScheme::DeviceTemplate(bbm::DeviceFields& device, std::vector<u8>& templ)
{
    const std::span<const u8> image = DbbtTemplate();
    templ.assign(image.begin(), image.end());
    if (templ.size() != m_page_sz_bytes)
        return false;
    // A byte the mark is read from where the image's template holds 0x00 stays the template's: a
    // mark made there reads the same, and the device's byte would prove nothing.
    const auto taken = [&](u32 i) { return !(device.AtMark(i) && templ[i] == 0x00); };
    for (const ByteRun& run : raw_layout_kept(DbbtRawLayout(), m_page_sz_bytes)) {
        const u32 end = run.offset + run.count;
        for (u32 from = run.offset; from < end;) {
            u32 to = from;
            while (to < end && taken(to))
                ++to;
            if (to > from) {
                const std::span<const u8> field = device.Take(from, to - from);
                std::copy(field.begin(), field.end(), templ.begin() + from);
            }
            from = to + 1;
        }
    }
    return CarriesSignature(templ);
}

void Bch8DbbtScheme::TraceKept(int socket, const partition::WalkStep& w)
{
    // A skipping partition's walk moves past the bad block; one laid block for block keeps it.
    if (w.physical != w.logical)
        return;
    PostLine(m_variant.texts.ignored, socket, static_cast<int>(w.slot), static_cast<int>(w.position),
             static_cast<int>(w.logical), static_cast<int>(w.physical), static_cast<int>(w.end));
}

void Bch8DbbtScheme::PostLeftOut(int s, u32 block, u32 page)
{
    if (m_debug_level != 0 && page == 0)
        PostLine(m_variant.texts.left_out, static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1)), block);
}

void Bch8DbbtScheme::ChipWindowPageData(u8* data[4], const ImagePageInfo& info, u16 size_line, u16 blocks_line)
{
    const u64 window = info.window_bytes();
    if (window > m_page_sz_bytes)
        ExcErrorMsg(32, size_line, m_variant.file, "assert failed: img_page_sz <= m_page_sz_bytes");
    if (window < m_page_sz_bytes)
        ExcErrorMsg(32, size_line, m_variant.file, "assert failed: img_page_sz >= m_page_sz_bytes");
    if (info.num_sectors != 1)
        ExcErrorMsg(32, blocks_line, m_variant.file, "assert failed: img_page_info.num_sectors == 1");
    std::fill_n(data, 4, info.beg_data_p);
}

void Bch8DbbtScheme::ReleaseBuffers()
{
    ReleaseSocketBuffers();
    m_DBBT_ImagePage0.reset();
    ReleaseOwnPages();
    m_special_bb_mark_p.reset();
    m_DBBT_bb_info.reset();
    m_bch_ecc_p.reset();
}

void Bch8DbbtScheme::BuildDbbtHeader(std::span<u8> page, std::span<const u8> templ, u32 list_pages)
{
    std::copy_n(templ.begin(), m_page_sz_bytes, page.begin());
    store_le32(page.data() + m_variant.dbbt.meta_bytes + dbbt::kListPagesAt, list_pages);
}

void Bch8DbbtScheme::ParityPage(std::span<u8> page) { BCH8_ECC13_Page(page.data(), m_last_parity.data()); }

u32 Bch8DbbtScheme::ListDataBytes() const { return kFirstChunkBytes - m_rules.chunk0_lead; }

void Bch8DbbtScheme::BCH8_ECC13_Page(u8* page, u8* parity)
{
    const u32 chunks = bch8_chunks(m_page_sz_bytes);
    if (chunks == 0 || bch8_layout_bytes(chunks) > m_page_sz_bytes)
        Fail(kLineDbbtLayout, "DBBT page layout does not fit page size.");
    HostBuffer<u8> copy(m_prog_api_p), chunk(m_prog_api_p);
    const bool have_copy = copy.allocate(m_page_sz_bytes);
    const bool have_chunk = chunk.allocate(m_page_sz_bytes, 0);
    if (!have_copy || !have_chunk) {
        copy.reset();
        chunk.reset();
        Fail(kLineParityMemory, m_variant.texts.no_memory);
    }
    std::copy_n(page, m_page_sz_bytes, copy.get());
    // The first chunk's data follows the lead's zero bytes in the work area, which the later
    // chunks then fill from its start.
    const u32 lead = m_rules.chunk0_lead;
    const u32 first_bytes = kFirstChunkBytes - lead;
    for (u32 k = 0; k < chunks; ++k) {
        const u32 from = k == 0 ? 0 : first_bytes + kParityBytes + kChunkStep * (k - 1);
        const u32 bytes = k == 0 ? first_bytes : kChunkBytes;
        const u32 at = k == 0 ? lead : 0;
        std::copy_n(copy.get() + from, bytes, chunk.get() + at);
        m_bch_ecc_p->BCHx_ECCx(chunk.get(), at + bytes, kParityBytes, parity);
        std::copy_n(parity, kParityBytes, page + from + bytes);
    }
    std::fill_n(page + bch8_layout_bytes(chunks) - lead, lead, u8{0xFF});
    copy.reset();
    chunk.reset();
}

void Bch8DbbtScheme::CodecLayoutParity(const RawLayout& layout, u8* page, u8* parity, u32 scratch_bytes)
{
    if (raw_layout_bytes(layout, m_page_sz_bytes) > m_page_sz_bytes || m_page_sz_bytes > scratch_bytes)
        Fail(kLineDbbtLayout, "DBBT page layout does not fit page size.");
    HostBuffer<u8> copy(m_prog_api_p);
    Require(copy, scratch_bytes, m_variant.texts.no_memory);
    std::copy_n(page, m_page_sz_bytes, copy.get());
    raw_layout_parity(layout, copy.span().first(m_page_sz_bytes), std::span<u8>(page, m_page_sz_bytes),
                      [&](std::span<const u8> data, std::span<u8> out) {
                          m_bch_ecc_p->BCHx_ECCx(data.data(), static_cast<unsigned>(data.size()),
                                                 static_cast<unsigned>(out.size()), out.data());
                          std::copy(out.begin(), out.end(), parity);
                      });
}

} // namespace imx
