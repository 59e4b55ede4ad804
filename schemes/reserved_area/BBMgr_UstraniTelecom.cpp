// "USTRANI" (id 218): a reserve of 20 blocks per 1024 below the last two blocks. Bad user blocks
// take good reserve blocks from the top down; both of the last two blocks carry the same map
// page: 81 7E, the count of reserve blocks consumed and the {bad block, replacement} pairs, low
// byte first, with the complemented SmartMedia code of its first 512 bytes in the spare area.
#include <algorithm>
#include <span>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "ecc/Hamming512.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_host.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_UstraniTelecom";
constexpr u16 kLineLayout = 0;
constexpr u16 kLineMemory = 0;
constexpr u16 kLineRange = 0;
constexpr u32 kReservePer1024 = 20;
constexpr u16 kMagic = 0x817E;
constexpr u32 kPairsStart = 4;
constexpr u32 kCodedBytes = 512;
constexpr u32 kSpareImageBytes = 64;
constexpr u32 kCodeInSpare = 6;
constexpr u32 kCodeBytes = 3;
constexpr int kProgramList = 1;
} // namespace

class BBMgrUSTRANI final : public BadBlockMgr {
public:
    // The first four bytes of a socket's map page.
    struct BadBlkInfo {
        u16 wMagic = 0;
        u16 dwBadBlkCnt = 0; // reserve blocks consumed
    };

    template <class... Args>
    explicit BBMgrUSTRANI(Args... args)
        : BadBlockMgr(args...),
          m_BMPPage_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                      HostBuffer<u8>(m_prog_api_p)},
          m_dwBlockMap{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                       HostBuffer<u32>(m_prog_api_p)}
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        m_usRBAStart = m_dev_blocks - kReservePer1024 * (m_dev_blocks / 1024) - 2;
        m_usMapBlk1 = m_dev_blocks - 2;
        m_usMapBlk2 = m_dev_blocks - 1;
        m_usRBABlkAmount = m_dev_blocks - m_usRBAStart - 2;
        m_prog_api_p->EventLogPost(strprintf("Device Total Blocks=%d, Reserved Area Blocks = %d",
                                             static_cast<int>(m_dev_blocks), static_cast<int>(m_usRBABlkAmount))
                                       .c_str());
        m_usUBAStart = 0;
        m_prog_api_p->EventLogPost(strprintf("User Block Start=%d", static_cast<int>(m_usUBAStart)).c_str());
        if (m_img_blocks > m_dev_blocks)
            ThrowError(553, kLineLayout, kFile, "Image blks exceed device blks");
        if (m_usUBAStart >= m_dev_blocks)
            ThrowError(553, kLineLayout, kFile, "UBA area exceeds device size.");
        if (m_usRBAStart + m_usRBABlkAmount > m_dev_blocks)
            ThrowError(553, kLineLayout, kFile, "RBA area exceeds device size.");
        if (m_usRBAStart <= m_usUBAStart && m_usUBAStart <= m_usRBAStart + m_usRBABlkAmount)
            ThrowError(553, kLineLayout, kFile, "UBA start block is in RBA area.");
        // The 64-byte spare image is laid at main word m_page_size, which is its byte only on an
        // 8-bit bus.
        if (m_dev_word_size != 1 || m_spare_sz_bytes < kSpareImageBytes)
            ThrowError(553, kLineLayout, kFile, "Only 8bit devices with 64 spare bytes supportted by this BBM");
        m_blk_bad_max = std::min(m_blk_bad_max, m_usRBABlkAmount);
        // Every pair must fit the main area, ahead of the spare image.
        if (kPairsStart + 4 * u64{m_blk_bad_max} > m_mainarea_sz_bytes)
            ThrowError(553, kLineLayout, kFile, "Map page exceeds main area.");
        BadBlockMgr::Initialize();

        const u32 page_bytes = (m_page_size + m_spare_words) * m_dev_word_size;
        for (int s = 0; s < 4; ++s) {
            if (!m_dwBlockMap[s].allocate(m_dev_blocks, 0xFFFFFFFFu) || !m_BMPPage_p[s].allocate(page_bytes, 0xFF))
                ThrowError(553, kLineMemory, kFile, "No Enough memory allocated\n");
        }
        m_prog_api_p->SectorSelectSet(kProgramList, m_usMapBlk1, true);
        m_prog_api_p->SectorSelectSet(kProgramList, m_usMapBlk2, true);
        m_prog_api_p->SectorSelectCommit();
        reserved_area::DeselectProgramRange(*m_prog_api_p, m_usRBAStart, m_usRBABlkAmount);
    }

    // The block map is only as long as the device.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        if (logical >= m_dev_blocks)
            ThrowError(40, kLineRange, kFile, nullptr);
        for (int s = 0; s < 4; ++s)
            physical[s] = m_dwBlockMap[s][logical];
    }

    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Its table or map pages come per socket from the scheme's own buffers, which the Stratoflux
    // engine cannot stream: the job is refused at Initialize where the engine would run.
    bool StreamedImageSupported() override { return false; }

    // Page 0 of the map blocks carries the map page's code in spare bytes 6 to 8, whatever the
    // socket's bad blocks make of it: a mark read there would find it.
    bool OwnPageWithMarkByte(u32& block, u32& page) override
    {
        const bbm::MarkPlace& mark = m_mark_place;
        if (!mark.OnPage(0) || !mark.Within(kCodeInSpare, kCodeBytes))
            return false;
        block = m_usMapBlk1;
        page = 0;
        return true;
    }

    // Page 0 of a block the map page can lie on (the last two), as BMPBufferGenerate lays it:
    // the magic, the count of reserve blocks consumed and the pairs up to the first erased one
    // (fields), 0xFF behind them, and the spare image 0xFF but for the code of the first 512
    // bytes.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override
    {
        if (page != 0 || block + 2 < m_dev_blocks || block >= m_dev_blocks || device.size() != m_BMPPage_p[0].size())
            return;
        const u16 count = load_le16(device.Take(2, 2).data());
        std::vector<Pair> pairs;
        for (u32 k = 0; k < m_blk_bad_max; ++k) {
            const u8* pair = device.Take(kPairsStart + 4 * k, 4).data();
            if (load_le32(pair) == 0xFFFFFFFFu)
                break;
            pairs.push_back({load_le16(pair), load_le16(pair + 2)});
        }
        std::vector<u8> own(device.size());
        BuildMapPage(own, count, pairs);
        laid.push_back(std::move(own));
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_GANG;
        if (!MapPage(block, page))
            return;
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            data[s] = m_BMPPage_p[s].get();
    }

    // Page 0 of each map block carries the socket's map page in place of the image's page 0.
    bool ImagePageReplaced(u32 block, u32 page) override { return MapPage(block, page); }

    bool BadBlocksReadNotify() override
    {
        const bool r = BadBlockMgr::BadBlocksReadNotify();
        if (r)
            return r;
        const bool stop = MapBlocks();
        BMPBufferGenerate();
        return stop;
    }

    // Replacements, consumed count and block map of every socket. True when a socket had to be
    // failed and the host asked to stop.
    bool MapBlocks()
    {
        bool stop = false;
        for (int s = 0; s < 4; ++s) {
            m_stBadBlkInfo[s].wMagic = kMagic;
            const u32 unserved = ReplaceBadBlocks(s);
            // More bad user blocks than good reserve blocks: the socket fails as a socket with
            // too many bad blocks does (unless the base evaluation already failed it for that),
            // and its unserved blocks keep their own number.
            if (unserved != 0 && m_bad_blk_found[s] <= m_blk_bad_max) {
                const std::string line =
                    strprintf("To many bad blocks on Skt%d, need:%d blocks", static_cast<int>(SocketNumChange(s + 1)),
                              static_cast<int>(m_bad_blk_cnt[s] + 1));
                stop = reserved_area::FailSocket(*m_prog_api_p, s, line.c_str()) || stop;
            }
            HostBuffer<u32>& map = m_dwBlockMap[s];
            for (u32 k = 0; k < m_dev_blocks; ++k)
                map[k] = m_usUBAStart + k;
            for (const BadBlkTable& e : BadBlockList(s))
                if (e.dwReplaceBlock != 0 && e.dwBadBlock < m_dev_blocks)
                    map[e.dwBadBlock] = e.dwReplaceBlock;
            // The map blocks are the last two blocks of the device.
            const u32 first = m_dev_blocks - 2;
            for (const u32 block : {first, first + 1}) {
                if (reserved_area::is_listed(BadBlockList(s), block)) {
                    const std::string line = strprintf("Map block %d is bad on Skt%d", static_cast<int>(block),
                                                       static_cast<int>(SocketNumChange(s + 1)));
                    reserved_area::FailSocket(*m_prog_api_p, s, line.c_str());
                }
            }
            map[m_usMapBlk1] = first;
            map[m_usMapBlk2] = first + 1;
        }
        return stop;
    }

    // The map page of every socket.
    void BMPBufferGenerate()
    {
        for (int s = 0; s < 4; ++s) {
            std::vector<Pair> pairs;
            for (const BadBlkTable& e : BadBlockList(s))
                if (e.dwBadBlock < m_usMapBlk1)
                    pairs.push_back({static_cast<u16>(e.dwBadBlock), static_cast<u16>(e.dwReplaceBlock)});
            BuildMapPage(m_BMPPage_p[s].span(), m_stBadBlkInfo[s].dwBadBlkCnt, pairs);
        }
    }

    // A {bad block, replacement} pair of the map page.
    struct Pair {
        u16 bad, replacement;
    };
    // A map page: 81 7E, the count low byte first, the pairs low byte first, 0xFF behind them,
    // and the spare image 0xFF but for the code of the first 512 bytes.
    void BuildMapPage(std::span<u8> page, u16 count, const std::vector<Pair>& pairs) const
    {
        std::fill(page.begin(), page.end(), u8{0xFF});
        store_be16(page.data(), kMagic);
        store_le16(page.data() + 2, count);
        u8* at = page.data() + kPairsStart;
        for (const Pair& p : pairs) {
            store_le16(at, p.bad);
            store_le16(at + 2, p.replacement);
            at += 4;
        }
        u8 spare[kSpareImageBytes];
        std::fill_n(spare, kSpareImageBytes, u8{0xFF});
        SetSpareAreaValues(page.data(), spare);
        std::copy_n(spare, kSpareImageBytes, page.data() + m_page_size);
    }

    // The code of the page's first 512 bytes into bytes 6 to 8 of its spare image.
    static void SetSpareAreaValues(const u8* page, u8* spare) { Calculate_ECC(page, spare + kCodeInSpare); }
    // The SmartMedia 3-byte code of 512 bytes, complemented as SmartMedia stores it.
    static void Calculate_ECC(const u8* data, u8* code) { EccGen_S(data, code); }

    u32 m_usRBAStart = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStart = 0;
    HostBuffer<u8> m_BMPPage_p[4];
    BadBlkInfo m_stBadBlkInfo[4];
    HostBuffer<u32> m_dwBlockMap[4];
    u32 m_usMapBlk1 = 0;
    u32 m_usMapBlk2 = 0;

private:
    bool MapPage(u32 block, u32 page) const { return page == 0 && (block == m_usMapBlk1 || block == m_usMapBlk2); }

    // Socket s's bad user blocks, in list order, take the good blocks from m_dev_blocks - 3 down
    // to m_usRBAStart + 1; listed blocks above m_usRBAStart get none. Every reserve block passed
    // over, bad or handed out, counts as consumed. Answers the bad user blocks left without one.
    u32 ReplaceBadBlocks(int s)
    {
        const auto list = BadBlockList(s);
        u32 candidate = m_dev_blocks - 3;
        u32 consumed = 0;
        u32 unserved = 0;
        for (std::size_t j = 0; j < list.size(); ++j) {
            if (list[j].dwBadBlock > m_usRBAStart)
                break; // the list is ascending: the rest lie in the reserve or are map blocks
            while (candidate > m_usRBAStart && reserved_area::is_listed(list, candidate)) {
                --candidate;
                ++consumed;
            }
            if (candidate <= m_usRBAStart) {
                ++unserved;
                continue;
            }
            m_bad_blk_table_p[s][j].dwReplaceBlock = candidate--;
            ++consumed;
        }
        m_stBadBlkInfo[s].dwBadBlkCnt = static_cast<u16>(consumed);
        return unserved;
    }
};

BB_SCHEME_UNIT(BBMgrUSTRANI, "USTRANI", kFile, 218)
