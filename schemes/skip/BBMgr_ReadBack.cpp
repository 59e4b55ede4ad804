#include <algorithm>
#include <bit>
#include <string>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/skip/bbmark_descriptor.h"
#include "schemes/skip/image_window.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_ReadBack";
constexpr u16 kLineLocationMissing = 167;
constexpr u16 kLineLocationRange = 171;
constexpr u16 kLineNoMemory = 176;
constexpr u16 kLineBlockRange = 262;
constexpr u16 kLinePageOutsideWindow = 301;
// The host's running operations that program.
constexpr int kCurOpProgram = 3;
constexpr int kCurOpProgramVerify = 10;
constexpr int kProgramList = 1; // the host's list of blocks to program

const std::string kBanner(58, '!');
} // namespace

// For jobs that read devices into the image: which device blocks are read, whether they keep
// their place in the image or move to its start, whether bad blocks are read or left out, and
// optionally a one-word bad-block mark at a chosen spare word. A read leaves a block that is bad
// in any socket out of the image. A job that programs leaves a bad block out of its own socket
// only, and fails a socket at power-up where a bad block would take image data or leave it out.
class BBMgr_ReadBack final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_ReadBack(Args... args) : BadBlockMgr(args...), m_pSpecialBBMark(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        Post("BBMgr_ReadBack::Initialize()\n");
        Post("\n" + kBanner + "\n");
        Post("This BBM can only be used for 'Load Master' or 'Read Job'\n");
        Post("If you machine get dead while read or verify, Please ask Veltrane Algo Engineer\n");
        Post("wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
        Post("\nAnd, it's prefered to close the 'partial download' feature\n");
        Post(kBanner + "\n\n");
        BadBlockMgr::Initialize();

        ReadSettings();

        Post("\nAccording the default settings and/or the special feature settings, \n");
        Post("This BBM will work as below information: \n");
        if (m_bReadBadBlocks) {
            Post("As enabled to read the bad block, Please pay attention to the below settings:\n");
            Post("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
            Post("___2nd, Verify may have errors because of the error-bits;\n\n");
        }
        const int first = static_cast<int>(m_ReadFromBlk);
        const int last = static_cast<int>(m_ReadFromBlk + m_TotalReadBlks - 1);
        Post(strprintf("Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
                       "meaningless\n",
                       first, last));
        if (m_bMoveReadBlocks)
            Post(strprintf("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
                           first, last, static_cast<int>(m_TotalReadBlks - 1)));
        else
            Post(strprintf("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
                           first, last));
        Post("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
             "range!\n");
    }

    // The device block of the logical block in every socket; 0 in a socket where it is bad,
    // unless bad blocks are read.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        const u32 device = DeviceBlock(logical);
        std::fill_n(physical, 4, device);
        if (m_bReadBadBlocks)
            return;
        for (int s = 0; s < 4; ++s) {
            if (!IsListedBad(s, device))
                continue;
            physical[s] = 0;
            dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", socket_number(s), static_cast<int>(logical));
        }
    }

    u32 NumBlocksProgGet() override
    {
        return m_bMoveReadBlocks ? m_TotalReadBlks : std::min(m_dev_blocks, m_img_blocks);
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // Programming and verifying follow the read rules, but a block that is bad in one socket is
    // left out of that socket only: the others take its data.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        mode = DATA_MODE_GANG;
        u8* dest = nullptr;
        PlaceInImage(block, page, dest, info);
        std::fill_n(data, 4, dest);
        const unsigned bad = dest ? BadSockets(block) : 0;
        for (int s = 0; s < 4; ++s) {
            if (!(bad & (1u << s)))
                continue;
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
    }

    // The page's place in the window; none for a block outside the read range, or bad in any
    // socket unless bad blocks are read.
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override
    {
        PlaceInImage(block, page, dest, info);
        const unsigned bad = dest ? BadSockets(block) : 0;
        if (!bad)
            return;
        dest = nullptr;
        if (page == 0)
            dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", socket_number(std::countr_zero(bad)),
                      static_cast<int>(block));
    }

    // A job that programs: a socket fails where a listed bad block of the read range would take
    // image data, or leave it out.
    bool BadBlocksReadNotify() override
    {
        const int op = *m_prog_api_p->CurrentOperationGet();
        if (op != kCurOpProgram && op != kCurOpProgramVerify)
            return false;
        return FailDataOnOwnBadBlocks(m_ReadFromBlk, m_ReadFromBlk + m_TotalReadBlks,
                                      m_bMoveReadBlocks ? m_ReadFromBlk : 0);
    }

    // The first logical block of the program that socket `socket` lists bad and the others take.
    bool BlockLeftOutOfSocket(int socket, u32& block) override
    {
        if (m_bReadBadBlocks)
            return false;
        const u32 shift = m_bMoveReadBlocks ? m_ReadFromBlk : 0;
        const u32 first = m_bMoveReadBlocks ? 0 : m_ReadFromBlk;
        const u32 end = std::min(first + m_TotalReadBlks, NumBlocksProgGet());
        bool found = false;
        for (const BadBlkTable& e : BadBlockList(socket)) {
            if (e.dwBadBlock < shift)
                continue;
            const u32 logical = e.dwBadBlock - shift;
            if (logical < first || logical >= end || (found && logical >= block) ||
                !m_prog_api_p->SectorSelectGet(kProgramList, logical))
                continue;
            block = logical;
            found = true;
        }
        return found;
    }

    bool HasSpecialBBmark() override { return !m_bDefaultBBMark; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBMark.get(); }
    ~BBMgr_ReadBack() override { dbgputs("BBMgr_ReadBack: dtor\n"); }

    bool m_bReadBadBlocks = false;  // bad blocks are read like good ones
    bool m_bMoveReadBlocks = false; // device block m_ReadFromBlk + i is read into image block i
    u32 m_ReadFromBlk = 0;          // first device block read
    u32 m_TotalReadBlks = 0;        // number of blocks read
    bool m_bDefaultBBMark = true;   // the algorithm's own bad-block mark test

private:
    // The page's place in the window; none for a block outside the read range.
    void PlaceInImage(u32 block, u32 page, u8*& dest, ImagePageInfo& info)
    {
        // The whole page must lie in the window, at both of its ends.
        const u64 offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes;
        dest = skip::PlaceInWindow(info, offset, m_page_sz_bytes);
        if (!dest)
            ThrowError(40, kLinePageOutsideWindow, kFile, nullptr);

        if (!m_bMoveReadBlocks) {
            if (block < m_ReadFromBlk || block - m_ReadFromBlk >= m_TotalReadBlks) {
                dest = nullptr;
                if (page == 0)
                    dbgprintf("PageDataGetRead Block #%d over range A\n", static_cast<int>(block));
            }
        } else if (block >= m_TotalReadBlks) {
            dest = nullptr;
            if (page == 0)
                dbgprintf("PageDataGetRead Block #%d over range B\n", static_cast<int>(block));
        }
    }

    // The sockets (bit s for socket s) whose list holds the device block of image block `block`;
    // none when bad blocks are read.
    unsigned BadSockets(u32 block)
    {
        if (m_bReadBadBlocks)
            return 0;
        const u32 device = DeviceBlock(block);
        unsigned bad = 0;
        for (int s = 0; s < 4; ++s)
            if (IsListedBad(s, device))
                bad |= 1u << s;
        return bad;
    }

    void Post(const std::string& text) { m_prog_api_p->EventLogPost(text.c_str()); }

    // A setting's value, if the job has it.
    bool Setting(const char* key, u32& value) { return m_prog_api_p->SFValueGet(key, &value) != 0; }

    // The members from their defaults and the job's settings, in the settings' order: each is
    // resolved against the values resolved before it.
    void ReadSettings()
    {
        m_bReadBadBlocks = false;
        m_bMoveReadBlocks = false;
        m_ReadFromBlk = 0;
        m_TotalReadBlks = std::min(m_dev_blocks, m_img_blocks);
        m_bDefaultBBMark = true;
        m_pSpecialBBMark.reset();

        u32 value = 0;
        if (Setting("BBM RB: Read Bad Blocks", value))
            m_bReadBadBlocks = value != 0;
        if (Setting("BBM RB: Move Read Blocks", value))
            m_bMoveReadBlocks = value != 0;
        if (Setting("BBM RB: Read Chip Blocks From", value))
            m_ReadFromBlk = value < (m_bMoveReadBlocks ? m_dev_blocks : m_TotalReadBlks) ? value : 0;
        if (Setting("BBM RB: Total Read Blocks", value)) {
            if (m_bMoveReadBlocks) {
                m_TotalReadBlks = value != 0 && value <= m_img_blocks && u64{value} + m_ReadFromBlk <= m_dev_blocks
                                      ? value
                                      : m_dev_blocks - m_ReadFromBlk;
            } else {
                m_TotalReadBlks = value != 0 && u64{value} + m_ReadFromBlk <= m_TotalReadBlks
                                      ? value
                                      : m_TotalReadBlks - m_ReadFromBlk;
            }
        }
        // Moved blocks are read from the start block on: never more than the image holds, and
        // never past the device's last block.
        if (m_bMoveReadBlocks)
            m_TotalReadBlks = std::min({m_TotalReadBlks, m_img_blocks, m_dev_blocks - m_ReadFromBlk});

        u32 style = 0;
        if (Setting("BBM RB: BB Mark Style", style))
            m_bDefaultBBMark = style == 0;
        if (m_bDefaultBBMark)
            return;
        u32 location = 0;
        if (!Setting("BBM RB: BB Mark Location", location))
            ThrowError(553, kLineLocationMissing, kFile, "'BBM RB: BB Mark Location' missed");
        if (location >= m_spare_words)
            ThrowError(553, kLineLocationRange, kFile, "'BBM RB: BB Mark Location' has bad value");
        // The words before the mark are read and ignored; the end code follows it.
        const skip::MarkRun runs[] = {{location, 1, static_cast<u16>(style)},
                                      {location + 1, m_spare_words - location, skip::kMarkEnd}};
        if (!skip::BuildMarkDescriptor(m_pSpecialBBMark, m_spare_words + 10, runs))
            ThrowError(553, kLineNoMemory, kFile, skip::kMarkDescriptorNoMemory);
        Post(strprintf("BB mark located at #%dth of spare area, style is 0x%X\n", static_cast<int>(location), style));
    }

    // The device block read into the image place of a logical block: the read range never
    // reaches past the device's end, and no translation answers a block beyond it.
    u32 DeviceBlock(u32 logical)
    {
        const u64 device = u64{logical} + (m_bMoveReadBlocks ? m_ReadFromBlk : 0);
        if (device >= m_dev_blocks)
            ThrowError(40, kLineBlockRange, kFile, nullptr);
        return static_cast<u32>(device);
    }

    bool IsListedBad(int s, u32 device) const
    {
        return bbm::listed(BadBlockList(s), device);
    }

    skip::MarkDescriptor m_pSpecialBBMark; // the one-word mark when a mark style is set
};

BB_SCHEME_UNIT(BBMgr_ReadBack, "BBM_ReadBack", kFile, 140)
