// "RBA BBT BCH16": for one fixed device (1024 blocks of 2048 + 64 bytes). Boot blocks 0-31 laid
// one to one (a bad one is left out in its socket and marked); user blocks from 32 replaced by
// good blocks from the top of the device downwards; the two blocks below NumBlocksProgGet carry
// the socket's BB-info page (relocation pairs and boot marks with BCH-16 parity) in pages 0
// and 1, moved up past bad blocks. Sockets fail by SocketFailReport alone, with no event-log
// line.
#include <algorithm>
#include <array>

#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "ecc/Bch16Table.h"
#include "schemes/reserved_area/bb_info_record.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_RBA_BBT_BCH16";
constexpr u16 kLineBlocks = 94;
constexpr u16 kLineMemory = 131;
constexpr u16 kLineGeometry = 146;
constexpr u16 kLineTranslate = 389;

constexpr int kProgramList = 1;
constexpr u32 kDevBlocks = 1024;
constexpr u32 kMainBytes = 2048;
constexpr u32 kSpareBytes = 64;
constexpr u32 kBootBlocks = 32;
constexpr u32 kBootGroup = 8;
constexpr u32 kReserveBlocks = 20;
constexpr u32 kInfoBlock1 = 1002;
constexpr u32 kInfoBlock2 = 1003;

// SocketFailReport data of the scheme's own checks.
constexpr u32 kNoInfoBlocks = 0x1030;
constexpr u32 kReserveUsedUp = 0xDEAD;
constexpr u32 kSocketFailed = 1;

// The BB-info page: sector 0 (the record) with its parity, sector 1 split around the first 8
// spare bytes, and the parity of sector 1.
constexpr u32 kSector = ecc::kBch16TableDataBytes;
constexpr u32 kParity = ecc::kBch16TableParityBytes;
constexpr u32 kParity0At = 1024;
constexpr u32 kSector1At = 1052;
constexpr u32 kSpareMarkAt = 2048;
constexpr std::array<u8, 8> kSpareMark = {0xFF, 0xFF, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr u32 kSector1RestAt = 2056;
constexpr u32 kParity1At = 2084;
constexpr u32 kInfoPageBytes = 2112;
} // namespace

class BBMgr_BBM_RBA_BBT_BCH16 final : public BadBlockMgr {
public:
    struct DutBbRecord {
        u32 dwNextInfoBlk = 0; // next candidate for a BB-info block, moving up
        u32 dwNextRsvBlk = 0;  // next candidate of the reserve, moving down
        u32 dwInfoSpan = 0;    // blocks from P - 2 up to the second good one; 0: none
    };

    template <class... Args>
    explicit BBMgr_BBM_RBA_BBT_BCH16(Args... args)
        : BadBlockMgr(args...),
          m_BlockMap_p{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                       HostBuffer<u32>(m_prog_api_p)},
          m_BBInfoPage_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                         HostBuffer<u8>(m_prog_api_p)}
    {
        bbm::RefuseUnfit(*this, DeviceNeeds(bbm::ShapeOf(*this)), kFile);
        m_RsvBlkCnt = kReserveBlocks;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The fixed layout of 1024 blocks (refused when the scheme is constructed).
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device)
    {
        if (device.blocks != kDevBlocks)
            return bbm::DeviceRefusal{553, kLineBlocks, "Obly Support device block = 1024\r\n", "1024 blocks"};
        return std::nullopt;
    }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        for (int s = 0; s < 4; ++s) {
            if (!m_BlockMap_p[s] && !m_BlockMap_p[s].allocate(m_dev_blocks))
                ThrowError(553, kLineMemory, kFile, "No Enough memory allocated\n");
            if (!m_BBInfoPage_p[s] && !m_BBInfoPage_p[s].allocate(m_dev_page_sz_bytes, 0xFF))
                ThrowError(553, kLineMemory, kFile, "No Enough memory allocated\n");
        }
        m_prog_api_p->SectorSelectSet(kProgramList, kInfoBlock1, true);
        m_prog_api_p->SectorSelectSet(kProgramList, kInfoBlock2, true);
        m_prog_api_p->SectorSelectCommit();
        if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes || m_dev_blocks != kDevBlocks)
            ThrowError(553, kLineGeometry, kFile, "This BBM only (2048+64)*1024, 8bit.");
    }

    // Entry `logical` of each socket's map; error 40 for a block past the device (the image
    // range may be larger than the maps).
    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        if (logical >= m_dev_blocks)
            ThrowError(40, kLineTranslate, kFile, nullptr);
        for (int s = 0; s < 4; ++s)
            physical[s] = m_BlockMap_p[s][logical];
    }
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_RsvBlkCnt); }
    u32 NumBlocksReadGet() override { return m_img_blocks; }
    // Its table or map pages come per socket from the scheme's own buffers, which the Stratoflux
    // engine cannot stream: the job is refused at Initialize where the engine would run.
    bool StreamedImageSupported() override { return false; }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        if (block >= 1 && block < kBootBlocks) {
            for (int s = 0; s < 4; ++s)
                if (m_BlockMap_p[s][block] == 0) {
                    data[s] = nullptr;
                    mode = DATA_MODE_PER_SOCKET;
                }
            return;
        }
        const u32 p = NumBlocksProgGet();
        if (p < 2 || (block != p - 2 && block != p - 1))
            return;
        if (page <= 1) {
            mode = DATA_MODE_PER_SOCKET;
            for (int s = 0; s < 4; ++s)
                data[s] = m_BBInfoPage_p[s].get();
        } else {
            mode = DATA_MODE_GANG;
            data[0] = nullptr;
        }
    }

    bool BadBlocksReadNotify() override
    {
        for (u32& c : m_BBInfoRsvBlk)
            c = m_dev_blocks - 1;
        return CheckUnlistedBadBlocks() || InitDutBbRecord() || MapBlocks() || MakeBBinfoPage() ||
               CheckBootRomBadBlock();
    }

    ~BBMgr_BBM_RBA_BBT_BCH16() override = default;

    HostBuffer<u32> m_BlockMap_p[4];  // per socket: device block of each logical block; 0: left out
    HostBuffer<u8> m_BBInfoPage_p[4]; // per socket: the BB-info page, main and spare area
    DutBbRecord m_DutBbRecord[4];
    u32 m_RsvBlkCnt = kReserveBlocks; // blocks kept back at the top of the device
    u32 m_BBInfoRsvBlk[4] = {};       // per socket: the relocation list's reserve cursor

private:
    bool bad(int s, u32 block) const { return reserved_area::is_listed(BadBlockList(s), block); }
    bool Fail(u8 mask, u32 data) { return m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, mask, 0, data) == 0; }
    static u8 Mask(int s) { return static_cast<u8>(1u << s); }

    // A socket whose scan found more bad blocks than its list holds fails: the blocks past the
    // list would otherwise be programmed as good ones.
    bool CheckUnlistedBadBlocks()
    {
        for (int s = 0; s < 4; ++s)
            if (m_bad_blk_found[s] > m_bad_blk_cnt[s] && Fail(Mask(s), kSocketFailed))
                return true;
        return false;
    }

    bool InitDutBbRecord()
    {
        const u32 p = NumBlocksProgGet();
        for (DutBbRecord& r : m_DutBbRecord) {
            r.dwNextInfoBlk = p - 2;
            r.dwNextRsvBlk = m_dev_blocks - 1;
        }
        for (int s = 0; s < 4; ++s) {
            DutBbRecord& r = m_DutBbRecord[s];
            r.dwInfoSpan = 0;
            u32 good = 0;
            for (u32 j = p - 2; p >= 2 && j < m_dev_blocks - 1; ++j)
                if (!bad(s, j) && ++good == 2) {
                    r.dwInfoSpan = j - (p - 2) + 1;
                    break;
                }
            if (r.dwInfoSpan == 0 && m_prog_api_p->SocketStateGet(static_cast<u16>(SocketNumChange(s + 1))) == 1 &&
                Fail(Mask(s), kNoInfoBlocks))
                return true;
        }
        return false;
    }

    // A socket once reported here keeps its remaining blocks in place, so that every entry
    // stays within the device.
    bool MapBlocks()
    {
        const u32 p = NumBlocksProgGet();
        for (int s = 0; s < 4; ++s) {
            DutBbRecord& r = m_DutBbRecord[s];
            u32* map = m_BlockMap_p[s].get();
            bool failed = false;
            for (u32 l = 0; l < m_dev_blocks; ++l)
                map[l] = l;
            for (const BadBlkTable& e : BadBlockList(s))
                if (e.dwBadBlock < kBootBlocks)
                    map[e.dwBadBlock] = 0;
            for (u32 l = kBootBlocks; p >= 3 && l <= p - 3 && !failed; ++l) {
                if (!bad(s, l))
                    continue;
                while (r.dwNextRsvBlk > 0 && bad(s, r.dwNextRsvBlk))
                    --r.dwNextRsvBlk;
                if (u64{r.dwNextRsvBlk} + 3 <= u64{p} + r.dwInfoSpan) {
                    if (Fail(Mask(s), kReserveUsedUp))
                        return true;
                    failed = true;
                    break;
                }
                map[l] = r.dwNextRsvBlk--;
            }
            for (u32 l = p - 2; p >= 2 && l < p; ++l) {
                while (r.dwNextInfoBlk < m_dev_blocks && bad(s, r.dwNextInfoBlk))
                    ++r.dwNextInfoBlk;
                if (r.dwNextInfoBlk > r.dwNextRsvBlk) {
                    if (!failed && Fail(Mask(s), kReserveUsedUp))
                        return true;
                    failed = true;
                }
                if (r.dwNextInfoBlk < m_dev_blocks && l < m_dev_blocks)
                    map[l] = r.dwNextInfoBlk++;
            }
        }
        return false;
    }

    bool MakeBBinfoPage()
    {
        const u32 p = NumBlocksProgGet();
        for (int s = 0; s < 4; ++s) {
            reserved_area::BmInfoData record;
            for (const BadBlkTable& e : BadBlockList(s))
                if (e.dwBadBlock < kBootBlocks)
                    record.dwBootMark[e.dwBadBlock] = reserved_area::BmInfoData::kBadBootMark;
            if (RelocationList(s, p, record))
                return true;

            // Sector 0 holds the record, sector 1 stays 0xFF.
            std::array<u8, 2 * kSector> image;
            image.fill(0xFF);
            reserved_area::store_bb_info(record, std::span(image).first<reserved_area::kBmInfoBytes>());

            const std::span<u8> page = m_BBInfoPage_p[s].span().first(kInfoPageBytes);
            std::fill(page.begin(), page.end(), u8{0});
            std::copy_n(image.begin(), kSector, page.begin());
            ecc::Bch16TableParityOr(image.data(), &page[kParity0At]);
            std::copy_n(image.begin() + kSector, kSpareMarkAt - kSector1At, page.begin() + kSector1At);
            std::copy(kSpareMark.begin(), kSpareMark.end(), page.begin() + kSpareMarkAt);
            const u32 moved = kSpareMarkAt - kSector1At;
            std::copy(image.begin() + kSector + moved, image.end(), page.begin() + kSector1RestAt);
            ecc::Bch16TableParityOr(image.data() + kSector, &page[kParity1At]);
            std::fill(page.begin() + kParity1At + kParity, page.end(), u8{0xFF});
        }
        return false;
    }

    // The relocation pairs of socket s: each bad user block to the next reserve block, then on
    // through every bad block given out to the one below it. A socket whose list would need a
    // 21st pair fails and its list ends there.
    bool RelocationList(int s, u32 p, reserved_area::BmInfoData& record)
    {
        using reserved_area::block_address;
        u32& c = m_BBInfoRsvBlk[s];
        u32 n = 0;
        const auto add = [&](u32 from) {
            if (n == reserved_area::BmInfoData::kPairs)
                return false;
            record.stRemap[n++] = {block_address(from), block_address(c)};
            --c;
            return true;
        };
        bool full = false;
        for (u32 l = kBootBlocks; p >= 3 && l <= p - 3 && !full; ++l) {
            if (!bad(s, l))
                continue;
            full = !add(l);
            while (!full && bad(s, c + 1))
                full = !add(c + 1);
        }
        record.dwRemapCnt = n;
        return full && Fail(Mask(s), kSocketFailed);
    }

    bool CheckBootRomBadBlock()
    {
        u8 mask = 0;
        for (int s = 0; s < 4; ++s)
            for (u32 first = 0; first < kBootBlocks; first += kBootGroup) {
                u32 n = 0;
                for (u32 b = first; b < first + kBootGroup; ++b)
                    n += bad(s, b) ? 1 : 0;
                if (n == kBootGroup)
                    mask = static_cast<u8>(mask | Mask(s));
            }
        return mask != 0 && Fail(mask, kSocketFailed);
    }
};

BB_SCHEME_UNIT(BBMgr_BBM_RBA_BBT_BCH16, "RBA BBT BCH16", kFile, 350)
