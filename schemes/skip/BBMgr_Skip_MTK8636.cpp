#include <algorithm>
#include <memory>
#include <new>

#include "bbm/SchemeUnit.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MTK8636";
constexpr u16 kLineNoMemory = 71;
constexpr u16 kLineBusWidth = 80;
constexpr u16 kLinePageGeometry = 85;

constexpr u32 kPageWords = 2048;
constexpr u32 kSpareWords = 64;
constexpr int kMarkPages = 2;       // pages 0 and 1 of every block
constexpr u16 kNotCompared = 0xFFFF; // compare mask of a word left out
constexpr u16 kLowByte = 0xFF00;     // compare mask of a word compared in its low byte
} // namespace

// The plain skip mapping on 8-bit 2048 + 64-byte devices whose bad blocks carry 0x00 in one of
// the two bytes in the middle of the main area, in page 0 or page 1: the scheme names those
// words to the scan and collects the bad blocks itself.
class BBMgr_Skip_MTK8636 final : public BBMgr_Skip {
public:
    template <class... Args>
    explicit BBMgr_Skip_MTK8636(Args... args) : BBMgr_Skip(args...)
    {
        dbgputs("BBMgr_Skip_MTK8636: Ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device)
    {
        return bbm::NeedsPage8Bit(device, kPageWords, kSpareWords, kLineBusWidth, kLinePageGeometry,
                                  "Current only support 2048+64 8bit.", "2048 + 64-byte pages, 8-bit bus");
    }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (!m_bb_info) {
            m_bb_info.reset(new (std::nothrow) u8[m_dev_blocks]());
            if (!m_bb_info)
                ThrowError(553, kLineNoMemory, kFile, "Not Enough Available Memory.");
        }
        dbgprintf("BBMARKPOS1 = 0x%d\n", static_cast<int>(MarkWord()));
        dbgprintf("BBMARKPOS2 = 0x%d\n", static_cast<int>(MarkWord() + 1));
        bbm::RefuseUnfit(*this, DeviceNeeds(bbm::ShapeOf(*this)), kFile);
    }

    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }

    // A new scan starts with no bad block known.
    int BB_InitialHandleBBMark() override
    {
        if (m_bb_info)
            std::fill_n(m_bb_info.get(), m_dev_blocks, u8{0});
        return 1;
    }

    // Page n of the block; the two mark words compared in their low byte with 0x00, every other
    // word of the page left out.
    int BB_MarkQueryPage(int n, int, int& page, u16* expected, u16* mask) override
    {
        const u32 p = MarkWord();
        page = n;
        expected[p] = 0x0000;
        expected[p + 1] = 0x0000;
        std::fill_n(mask, m_page_words, kNotCompared);
        mask[p] = kLowByte;
        mask[p + 1] = kLowByte;
        return 1;
    }

    // A socket whose either mark word matched 0x00 has the block bad; only active sockets count.
    u16 BB_MarkAnalyzePageResult(int, int block, u16* words) override
    {
        const u32 p = MarkWord();
        const u32 active = static_cast<u32>(theLM_Phapi.ActiveDUTMaskGet()) & 0xFF;
        const u32 bad = (active & ~u32{words[p]}) | (active & ~u32{words[p + 1]});
        if (bad != 0 && m_bb_info && block >= 0 && static_cast<u32>(block) < m_dev_blocks)
            m_bb_info[static_cast<u32>(block)] |= static_cast<u8>(bad);
        return 0;
    }

    int BB_MarkGetNumPages(int) override { return kMarkPages; }

    // The scheme's marks lie in the main area; a manufacturer's mark lies in the spare area, where
    // they do not look: every socket in which they did not find the block bad has its marks read
    // too, so a factory-bad block is never erased.
    u8 BB_MarkScanSockets(u32 block) override
    {
        return m_bb_info && block < m_dev_blocks ? static_cast<u8>(~m_bb_info[block] & 0x0F) : 0;
    }

    // The scan's bad-block info is the scheme's own.
    bool BB_GetBadBlockInfo(u8* info) override
    {
        if (m_bb_info)
            std::copy_n(m_bb_info.get(), m_dev_blocks, info);
        return true;
    }

    ~BBMgr_Skip_MTK8636() override
    {
        dbgputs("BBMgr_Skip_MTK8636: dtor\n");
        m_bb_info.reset();
    }

private:
    // The first of the two mark words: the middle of the main area, counted in bus words from
    // the page's first word.
    u32 MarkWord() const { return m_mainarea_sz_bytes / 2; }

    std::unique_ptr<u8[]> m_bb_info; // per device block, bit i: bad in socket index i
};

BB_SCHEME_UNIT(BBMgr_Skip_MTK8636, "Skip MTK8636", kFile, 290)
