// "MTK Android Nand Writer 6516" (id 238): the plain skip, and one logical block after the
// image's blocks placed on the last device block of every socket: its pages 0, 1, P - 4 and
// P - 2 carry the re-mark text with a zero mark byte, its last page the socket's bad blocks as
// 32-bit big-endian words.
#include <algorithm>
#include <cstring>

#include "bbm/MaxAllowedRoom.h"
#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/bbt/list_page.h"
#include "bbm/socket_pages.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_Android_NAND_6516";
constexpr u16 kLineLayout = 0;
constexpr u16 kLineNoMemory = 0;
constexpr const char* kMarkPosKey = "BB: mark position";
constexpr u32 kMarkPosDefault = 24;       // what the setting's 0x0FFFFFFF stands for
constexpr u32 kMarkPosAsDefault = 0x0FFFFFFFu;
constexpr u32 kMarkTextBytes = 42;        // the text, its zero byte and one more: swapped on 16-bit
constexpr bbt::ListLayout kListLayout{
    .offset = 0,
    .entry_bytes = 4,
    .big_endian = true,
    .value_mask = 0xFFFFFFFFu,
};
} // namespace

class BBMgr_MTK6516 final : public BBMgr_Skip {
public:
    static constexpr const char MARK[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

    template <class... Args>
    explicit BBMgr_MTK6516(Args... args)
        : BBMgr_Skip(args...), m_BBListBuf_p(m_prog_api_p), m_MarkPage(m_prog_api_p), m_BlankPage(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (u32 v = 0; m_prog_api_p->SFValueGet(kMarkPosKey, &v))
            m_MarkPos = v == kMarkPosAsDefault ? kMarkPosDefault : v;
        // The zero mark byte and the list must lie inside the page.
        if (MarkByte() >= m_page_sz_bytes)
            ThrowError(553, kLineLayout, kFile, "BB: mark position is outside the page.");
        bbm::RequireMaxAllowedRoom(*this, bbm::EntryRoom(kListLayout.offset, m_page_sz_bytes, kListLayout.entry_bytes),
                                   kLineLayout, kFile, "Too many bad blocks for the bad block list page.");
        if (!m_BBListBuf_p.Allocate(m_page_sz_bytes, 0) || !MarkPagesBuild())
            ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
        m_RemarkBlock = static_cast<u16>(NumBlocksProgGet() - 1);
        m_prog_api_p->SectorSelectSet(1, m_RemarkBlock, true);
        m_prog_api_p->SectorSelectCommit();
        dbgputs("BBMgr_MTK6516::Initialize\n");
    }

    void BlockNumTranslate(u32 logical, u32 physical[4]) override { BlockNumTranslate(logical, physical, 0); }
    // The skip's count and the re-mark block after it; the re-mark block takes a device block
    // of its own, so the count stays within the device's blocks.
    u32 NumBlocksProgGet() override { return std::min(BBMgr_Skip::NumBlocksProgGet(), m_dev_blocks - 1) + 1; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // Every page of the re-mark block is the scheme's.
    bool ImagePageReplaced(u32 block, u32) override { return block == m_RemarkBlock; }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_GANG;
        if (block != m_RemarkBlock)
            return;
        const u32 last = m_pages_per_blk - 1;
        if (page == 0 || page == 1 || page == m_pages_per_blk - 4 || page == m_pages_per_blk - 2) {
            std::fill_n(data, 4, m_MarkPage.get());
        } else if (page == last) {
            if (!m_bSetBBTable)
                return;
            mode = DATA_MODE_PER_SOCKET;
            for (int s = 0; s < 4; ++s) {
                const std::span<u8> out = m_BBListBuf_p.page(s);
                std::ranges::fill(out, u8{0});
                bbt::WriteList(out, kListLayout, BadBlockList(s));
            }
            m_BBListBuf_p.Hand(data);
        } else {
            std::fill_n(data, 4, m_BlankPage.get());
        }
    }

    bool BadBlocksReadNotify() override
    {
        m_bSetBBTable = false;
        bool r = BadBlockMgr::BadBlocksReadNotify();
        r = SharedRemarkBlockFail() || r;
        r = BadRemarkBlockFail() || r;
        dbgprintf("MARK = %s\n", MARK);
        m_bSetBBTable = true;
        dbgprintf("m_bSetBBTable = %d\n", static_cast<int>(m_bSetBBTable));
        return r;
    }

    // Blocks are erased by the scheme's map.
    int NeedBBMStyleErase() override { return 1; }

    // The re-mark block's list page (its last page) is zero wherever it holds no entry, the
    // spare area included; its MARK pages hold a zero byte where the mark position puts it.
    bool OwnPageWithMarkByte(u32& block, u32& page) override
    {
        block = m_RemarkBlock;
        page = u64{m_mainarea_sz_bytes} + m_mark_place.spare_byte == MarkByte() ? 0 : m_pages_per_blk - 1;
        return true;
    }

    // The re-mark block on the device's last block: its MARK pages as the scheme builds them, and
    // its list page, the bad blocks of the job that wrote it (read back entry by entry while
    // they ascend within the device) and zero behind them, the spare area included.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) override
    {
        if (block + 1 != m_dev_blocks || device.size() != m_page_sz_bytes || !m_MarkPage)
            return;
        if (page == 0 || page == 1 || page + 4 == m_pages_per_blk || page + 2 == m_pages_per_blk) {
            laid.emplace_back(m_MarkPage.get(), m_MarkPage.get() + m_page_sz_bytes);
            return;
        }
        if (page + 1 != m_pages_per_blk)
            return;
        const std::vector<u32> entries = bbt::ReadAscendingList(device, kListLayout, device.size(), m_dev_blocks);
        std::vector<u8> list(m_page_sz_bytes, 0x00);
        bbt::WriteList(list, kListLayout, std::span<const u32>(entries));
        laid.push_back(std::move(list));
    }

    ~BBMgr_MTK6516() override
    {
        m_BBListBuf_p.Release();
        dbgputs("BBMgr_MTK6516: dtor\n");
    }

    void BlockNumTranslate(u32 logical, u32 physical[4], u32 first) override
    {
        if (logical == m_RemarkBlock) {
            // A socket whose last block is bad has no re-mark block: nothing erases its mark.
            for (int s = 0; s < 4; ++s)
                physical[s] = bbm::listed(BadBlockList(s), m_dev_blocks - 1) ? 0xFFFFFFFF : m_dev_blocks - 1;
            return;
        }
        SkipTranslate(logical, physical, first);
        // A socket whose blank last image block lands on the re-mark block leaves it out there.
        if (logical + 1u == m_RemarkBlock)
            for (int s = 0; s < 4; ++s)
                if (m_SharedLeftOut & (1u << s))
                    physical[s] = 0xFFFFFFFF;
    }

    // Exchanges the bytes of each pair 0/1, 2/3, ... whose first index is below n.
    static void SwapBuff(u8* buf, u32 n)
    {
        for (u32 i = 0; i < n; i += 2)
            std::swap(buf[i], buf[i + 1]);
    }

    u16 m_RemarkBlock = 0;
    bool m_bSetBBTable = false;
    u32 m_MarkPos = kMarkPosDefault;

private:
    u64 MarkByte() const { return 2 * (u64{m_mainarea_sz_bytes / 2} + m_MarkPos); }

    // The re-mark page, the same for every socket, and the blank page; false without memory.
    bool MarkPagesBuild()
    {
        if (!m_MarkPage.allocate(m_page_sz_bytes, 0xFF) || !m_BlankPage.allocate(m_page_sz_bytes, 0xFF))
            return false;
        u8* page = m_MarkPage.get();
        std::memcpy(page, MARK, sizeof MARK); // the 40 characters and the zero byte
        page[MarkByte()] = 0;
        if (m_dev_word_size == 2)
            SwapBuff(page, kMarkTextBytes);
        return true;
    }

    // A socket whose last image block lands on the last device block would carry it and the
    // re-mark block on one block: it fails where the job writes that image block's data, and
    // leaves the blank block out otherwise.
    bool SharedRemarkBlockFail()
    {
        m_SharedLeftOut = 0;
        if (m_RemarkBlock == 0)
            return false;
        const u32 last = m_RemarkBlock - 1u;
        u32 phys[4] = {};
        SkipTranslate(last, phys, 0);
        bool stop = false;
        for (int s = 0; s < 4; ++s) {
            if (phys[s] != m_dev_blocks - 1)
                continue;
            if (m_prog_api_p->SectorSelectGet(1, last) == 0 ||
                !bbm::ImageBlockHoldsData(*m_prog_api_p, last, m_pages_per_blk, m_page_sz_bytes)) {
                m_SharedLeftOut = static_cast<u8>(m_SharedLeftOut | (1u << s));
                continue;
            }
            const int number = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
            m_prog_api_p->EventLogPost(
                strprintf("Last image block and re-mark block share block %d on Skt%d", static_cast<int>(phys[s]), number)
                    .c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), phys[s] << 12, 1) == 0)
                stop = true;
        }
        return stop;
    }

    // A socket whose last block is listed bad cannot take the re-mark block there: it fails at
    // the evaluation, and the block keeps its mark.
    bool BadRemarkBlockFail()
    {
        bool stop = false;
        for (int s = 0; s < 4; ++s) {
            if (!bbm::listed(BadBlockList(s), m_dev_blocks - 1))
                continue;
            const int number = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
            m_prog_api_p->EventLogPost(
                strprintf("Re-mark block %d is bad on Skt%d", static_cast<int>(m_dev_blocks - 1), number).c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), (m_dev_blocks - 1) << 12, 1) ==
                0)
                stop = true;
        }
        return stop;
    }

    bbm::SocketPages m_BBListBuf_p;
    u8 m_SharedLeftOut = 0; // sockets whose blank last image block shares the re-mark block
    HostBuffer<u8> m_MarkPage;
    HostBuffer<u8> m_BlankPage;
};

BB_SCHEME_UNIT(BBMgr_MTK6516, "MTK Android Nand Writer 6516", kFile, 238)
