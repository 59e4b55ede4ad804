#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "core/LM_Phapi.h"
#include "platform/endian.h"
#include "schemes/imx_boot/imx_dbbt_format.h"

BB_SCHEME_UNIT(BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B, "Skip DBBT MPF BCH16 iMX6 B", imx::kSkipDbbtBch8B.file, 349)

namespace {
constexpr u16 kLineWindowSize = 803;
constexpr u16 kLineWindowBlocks = 804;
constexpr u16 kLineGeneration = 1333;
constexpr u16 kLineSignature = 1340;
constexpr u32 kSignatureAt = 14;
// The first parity bytes of an erased (all 0xFF) 512-byte chunk: what the last chunk of the
// images' DBBT template gives when the encoder works.
constexpr std::array<u8, 3> kErasedChunkParity = {0x08, 0x75, 0x8B};
} // namespace

// "DBBT" at bytes 14 to 17 of the template; the DBBT page layout also for the chip-ID page, on
// pages of at most 8192 bytes; every partition tested for a shortage, walked blocks kept as
// they are; two zero bytes ahead of the first chunk.
const imx::Bch8Rules BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::kRules{
    kSignatureAt,
    "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::Initialize: loading %d bytes from\toffset %08X\n",
    "09:38:43",
    true,
    8192,
    false,
    false,
    2,
    "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::CreateDBBTPage() took\t%04d ms\n"};

BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::~BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B()
{
    ReleaseBuffers();
    PostLine("IMX6 dtor %x", 0);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::ReadSettings()
{
    m_debug_level = Optional(imx::kDebugKey, 1);
    m_FW_start_blk = Optional(imx::kFwStartKey, m_variant.fw_start_default);
    m_DBBT_create = Optional(imx::kDbbtCreateKey, 0);
    m_FCB_copies = Optional(imx::kFcbCopiesKey, m_variant.fcb_copies_default);
    m_DBBT_copies = Optional(imx::kDbbtCopiesKey, m_variant.dbbt_copies_default);
    ReadDbbtLastPart();
    m_ChipID_prog = Optional(imx::kChipIdProgKey, 0);
    m_ChipID_sector = Optional(imx::kChipIdSectorKey, 4096);
    m_ChipID_Sig.fill(0xFF);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::SignatureRead(std::span<const u8, 32> sig)
{
    std::copy(sig.begin(), sig.end(), m_ChipID_Sig.begin());
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::MapBlocks()
{
    m_FCB_Verified = 0;
    m_GenPageCnt = 0;
    Bch8DbbtScheme::MapBlocks();
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::TraceStep(int socket, const partition::WalkStep& w) { TraceKept(socket, w); }

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                                     ImagePageInfo& info)
{
    if (block != m_ChipID_Blk) {
        Bch8DbbtScheme::WindowPageData(block, page, mode, data, info);
        return;
    }
    ChipWindowPageData(data, info, kLineWindowSize, kLineWindowBlocks);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    if (block == m_ChipID_Blk && page == 0 && m_FCB_Verified != 0 && m_ChipID_Prog != 0)
        ChipIdPageData(block, page, mode, data, m_ChipID_Sig, m_GenPageCnt);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::BootBlockLeftOut(int s, u32 block, u32 page) { PostLeftOut(s, block, page); }

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::BuildDbbtHeader(std::span<u8> page, u32 list_pages)
{
    CopyTemplate(page, kLineSignature);
    const u32 meta = m_variant.dbbt.meta_bytes;
    store_le32(page.data() + meta, 0);
    imx::dbbt::put_header(page, meta, list_pages);
}

void BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::DbbtHeaderEncoded(std::span<const u8> page)
{
    const std::array<u8, 16>& p = m_last_parity;
    if (m_GenPageCnt == 0) {
        m_GenPageCnt = 1;
        PostLine("DBBT\tPage:%d\tAdded CRC: %2X %2X %2X %2X,\t ECC: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X %2X ", 0,
                 page[10], page[11], page[12], page[13], p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9],
                 p[10], p[11], p[12]);
    }
    if (!std::equal(kErasedChunkParity.begin(), kErasedChunkParity.end(), p.begin()))
        ThrowError(552, kLineGeneration, m_variant.file, m_variant.texts.generation_error);
}
