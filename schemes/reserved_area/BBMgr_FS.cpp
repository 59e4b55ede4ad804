// "File System style" (id 11): the last m_blk_bad_max blocks are a reserve from which every bad
// block takes a replacement, bottom-up; the {bad block, replacement} pairs follow the image's
// first 8 bytes in page 0 of block 0, which must therefore be good.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

#include "bbm/MaxAllowedRoom.h"
#include "bbm/image_data.h"
#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_host.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_FS";
constexpr u16 kLineMapAlloc = 0;
constexpr u16 kLineLayout = 0;
constexpr u32 kMapStart = 8;  // the image's own bytes before the map
constexpr u32 kEntryBytes = 4; // a bad block and its replacement, 16 bits each
constexpr int kOptionByteOrder = 8;
} // namespace

class BBMgrFS final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgrFS(Args... args)
        : BadBlockMgr(args...),
          m_FSMap_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                    HostBuffer<u8>(m_prog_api_p)},
          m_FSMapPage0_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                         HostBuffer<u8>(m_prog_api_p)}
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        m_prog_api_p->EventLogPost("No image page get.\n");
        m_usRBABlkAmount = m_blk_bad_max;
        const u32 page_bytes = (m_page_size + m_spare_words) * m_dev_word_size;
        BadBlockMgr::Initialize();
        m_PageBytes = page_bytes;
        for (int s = 0; s < 4; ++s) {
            if (!m_FSMap_p[s] && !m_FSMap_p[s].allocate(m_PageBytes, 0xFF))
                ThrowError(553, kLineMapAlloc, kFile, "Allocation of FS map Failed.");
            if (!m_FSMapPage0_p[s] && !m_FSMapPage0_p[s].allocate(m_PageBytes))
                ThrowError(553, kLineMapAlloc, kFile, "Allocation of FS map page 0 Failed.");
        }
        m_needed_good_blk_start = 0;
        m_needed_good_blk_size = 1;
        std::fill_n(m_bad_blk_cnt, 4, 0u);

        m_usRBAStartNo = m_dev_blocks - m_blk_bad_max;
        m_prog_api_p->EventLogPost(strprintf("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                                             static_cast<int>(m_usRBABlkAmount))
                                       .c_str());
        m_prog_api_p->EventLogPost(strprintf("m_usUBAStartNo=%d", 0).c_str());
        if (m_img_blocks > m_dev_blocks)
            ThrowError(553, kLineLayout, kFile, "Image blks exceed device blks");
        if (m_dev_blocks == 0)
            ThrowError(553, kLineLayout, kFile, "UBA area exceeds device size.");
        if (m_blk_bad_max >= m_dev_blocks)
            ThrowError(553, kLineLayout, kFile, "UBA start block is in RBA area.");
        bbm::RequireMaxAllowedRoom(*this, bbm::EntryRoom(kMapStart, m_PageBytes, kEntryBytes), kLineLayout, kFile,
                                   "FS map exceeds page size.");

        const u64 size = std::min<u64>(u64{m_PageBytes} * m_usRBAStartNo * m_pages_per_blk,
                                       std::numeric_limits<u32>::max());
        m_prog_api_p->EventLogPost(strprintf("Max user data size = %d bytes", static_cast<int>(size)).c_str());
        // An image past that room: the setting that sets the room, by name and value, before the
        // check's own words.
        const char* image_size = m_prog_api_p->JobInfoGet(18);
        if (image_size && std::strtoull(image_size, nullptr, 10) > size)
            m_prog_api_p->EventLogPost(strprintf("\"BB: max allowed\" = %u keeps blocks %u-%u for replacements: the "
                                                 "image's data may not reach them.",
                                                 m_blk_bad_max, m_usRBAStartNo, m_dev_blocks - 1)
                                           .c_str());
        UserDataSizeCheck(static_cast<u32>(size));
    }

    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        for (int s = 0; s < 4; ++s) {
            const auto list = BadBlockList(s);
            if (const auto at = reserved_area::find_listed(list, logical))
                physical[s] = list[*at].dwReplaceBlock;
            else
                physical[s] = logical < m_usRBAStartNo ? logical : logical + m_usRBABlkAmount;
        }
    }

    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_usRBABlkAmount); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Its table or map pages come per socket from the scheme's own buffers, which the Stratoflux
    // engine cannot stream: the job is refused at Initialize where the engine would run.
    bool StreamedImageSupported() override { return false; }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_GANG;
        if (block != 0 || page != 0)
            return;
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s) {
            u8* out = m_FSMapPage0_p[s].get();
            std::copy_n(data[s], m_PageBytes, out);
            std::copy(m_FSMap_p[s].get() + kMapStart, m_FSMap_p[s].get() + m_PageBytes, out + kMapStart);
            data[s] = out;
        }
    }

    // The map stands behind the image's first 8 bytes in page 0 of block 0: that image page is
    // not on the device as it is.
    bool ImagePageReplaced(u32 block, u32 page) override { return block == 0 && page == 0; }
    // The image's first 8 bytes stay; the map takes the rest of the page in every socket.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override
    {
        if (!ImagePageReplaced(block, page))
            return {};
        bbm::PageReplacement r = bbm::PageReplacement::OwnPage();
        if (m_PageBytes > kMapStart)
            r.Take(kMapStart, m_PageBytes - 1);
        return r;
    }

    // Page 0 of block 0 as PageDataGet lays it: the image's first 8 bytes, the pairs of the job
    // that wrote it up to the first erased one (fields), 0xFF to the page's end.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override
    {
        if (block != 0 || page != 0 || device.size() != m_PageBytes || m_PageBytes < kMapStart)
            return;
        std::vector<u8> own(m_PageBytes, 0xFF);
        const std::vector<u8> image = bbm::ImagePage(*m_prog_api_p, 0, 0, m_pages_per_blk, m_PageBytes);
        std::copy_n(image.begin(), kMapStart, own.begin());
        for (u32 k = 0; k < m_blk_bad_max && kMapStart + u64{kEntryBytes} * (k + 1) <= m_PageBytes; ++k) {
            const std::span<const u8> pair = device.Take(kMapStart + kEntryBytes * k, kEntryBytes);
            if (std::all_of(pair.begin(), pair.end(), [](u8 v) { return v == 0xFF; }))
                break;
            std::copy(pair.begin(), pair.end(), own.begin() + kMapStart + kEntryBytes * k);
        }
        laid.push_back(std::move(own));
    }

    // The map page is read back into the image's page 0 of block 0.
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGetRead(block, page, dest, info);
    }

    bool BadBlocksReadNotify() override
    {
        const bool r = BadBlockMgr::BadBlocksReadNotify();
        if (r)
            return r;
        return BMPBufferGenerate();
    }

    bool BMPBufferGenerate()
    {
        bool stop = false;
        for (int s = 0; s < 4; ++s) {
            const auto list = BadBlockList(s);
            const std::string dut = std::to_string(socket_number(s));
            if (reserved_area::is_listed(list, 0)) {
                const std::string line = "Block 0 for map table is bad on DUT" + dut + ".";
                stop = reserved_area::FailSocket(*m_prog_api_p, s, line.c_str(), 0) || stop;
            }
            // Every listed block, one of the reserve too, takes the next good reserve block.
            u32 mapped = 0;
            for (; mapped < list.size(); ++mapped) {
                const auto replacement = reserved_area::walk_up(list, m_usRBAStartNo, mapped + 1, m_dev_blocks);
                if (!replacement) {
                    const std::string line = "Reserved area for map table is used up on DUT" + dut + ".";
                    stop = reserved_area::FailSocket(*m_prog_api_p, s, line.c_str(), 0) || stop;
                    break;
                }
                m_bad_blk_table_p[s][mapped].dwReplaceBlock = *replacement;
            }
            WriteMap(s, list.first(mapped));
        }
        return stop;
    }

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_PageBytes = 0;
    HostBuffer<u8> m_FSMap_p[4];
    HostBuffer<u8> m_FSMapPage0_p[4];

private:
    // The pairs from byte 8 on, 0xFF after them. A 16-bit device whose host answers 0 to
    // option 8 takes them high byte first.
    void WriteMap(int s, reserved_area::BadList entries)
    {
        u8* map = m_FSMap_p[s].get();
        std::fill(map + kMapStart, map + m_PageBytes, u8{0xFF});
        u8* at = map + kMapStart;
        for (const BadBlkTable& e : entries) {
            const bool high_first = m_dev_word_size == 2 && m_prog_api_p->HostOptionGet(kOptionByteOrder) == 0;
            for (const u32 value : {e.dwBadBlock, e.dwReplaceBlock}) {
                const u8 low = static_cast<u8>(value);
                const u8 high = static_cast<u8>(value >> 8);
                *at++ = high_first ? high : low;
                *at++ = high_first ? low : high;
            }
        }
    }
};

BB_SCHEME_UNIT(BBMgrFS, "File System style", kFile, 11)
