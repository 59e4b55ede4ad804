// The QMP partition scheme with a bad-block detection of its own: besides the factory marks in
// the spare area, the power-up scan compares chosen bytes of the main area, in chosen pages of
// every block, with 0xFF; a block is bad in a socket when any of them reads otherwise, or when
// its factory marks say so.
#include <algorithm>
#include <memory>
#include <new>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

namespace {
constexpr const char* kFile = partition::kQmpSpBbm.file;
constexpr u16 kLineNoTable = 88;
constexpr u16 kLineWidth = 131;

constexpr u16 kNotCompared = 0xFFFF; // mask of a word left out; also the expected word
constexpr u16 kLowByte = 0xFF00;     // mask of a word compared in its low byte
constexpr u16 kWholeWord = 0x0000;   // mask of a word compared whole
constexpr u16 kDefaultPages = 2;
} // namespace

class BBMgr_QMP_spBBM final : public BBMgr_QualcommMPF {
public:
    template <class... Args>
    explicit BBMgr_QMP_spBBM(Args... args) : BBMgr_QualcommMPF(partition::kQmpSpBbm, args...)
    {
        dbgputs("BBMgr_QMP_spBBM construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override
    {
        if (m_BBTable)
            std::fill_n(m_BBTable.get(), m_dev_blocks, u8{0});
        return 1;
    }
    int BB_MarkQueryPage(int n, int block, int& page, u16* expected, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int n, int block, u16* result) override;
    int BB_MarkGetNumPages(int) override { return m_BBMNumPages; }
    bool BB_GetBadBlockInfo(u8* info) override
    {
        if (m_BBTable)
            std::copy_n(m_BBTable.get(), m_dev_blocks, info);
        return true;
    }
    // A manufacturer's mark lies in the spare area, where the main-area compare does not look:
    // every socket in which the compare did not find the block bad has its marks read too.
    u8 BB_MarkScanSockets(u32 block) override
    {
        if (!m_BBTable || block >= m_dev_blocks)
            return 0x0F;
        return static_cast<u8>(~m_BBTable[block] & 0x0F);
    }
    ~BBMgr_QMP_spBBM() override
    {
        dbgputs("BBMgr_QMP_spBBM Destruct()\n");
        m_BBTable.reset();
    }

private:
    // The main-area words that hold mark bytes: one per byte on the 8-bit bus, one per two
    // bytes on the 16-bit bus, the last one only in its low byte when the count is odd.
    template <class F>
    void ForMarkWords(F f) const
    {
        const u32 p = m_BBMMainPos, c = m_BBMMainBytes;
        if (m_dev_word_size == 1) {
            for (u32 j = 0; j < c; ++j)
                f(p + j, kLowByte);
        } else if (m_dev_word_size == 2) {
            for (u32 j = 0; j < c; j += 2)
                f(p + j / 2, j + 1 == c ? kLowByte : kWholeWord);
        } else {
            ThrowError(553, kLineWidth, kFile, "DEVICE WIDTH not supported!\n");
        }
    }
    // The job's value of `key` when it lies within [0, bound], else `value` unchanged.
    void Setting(const char* key, u16& value, u32 bound) const
    {
        u32 v = 0;
        if (m_prog_api_p->SFValueGet(key, &v) && v <= bound && v <= 0xFFFF)
            value = static_cast<u16>(v);
    }

    std::unique_ptr<u8[]> m_BBTable; // per device block, bit i: bad in socket index i
    u16 m_BBMFirstPage = 0;
    u16 m_BBMNumPages = kDefaultPages;
    u16 m_BBMMainPos = 0;
    u16 m_BBMMainBytes = 0;
};

BB_SCHEME_UNIT(BBMgr_QMP_spBBM, "QMP with Special BB Mark", kFile, 219)

void BBMgr_QMP_spBBM::Initialize()
{
    dbgputs("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    if (!m_BBTable) {
        m_BBTable.reset(new (std::nothrow) u8[m_dev_blocks]());
        if (!m_BBTable)
            ThrowError(553, kLineNoTable, kFile, "Not Enough Available Memory., NULL == m_BBTable\n");
    }
    m_BBMFirstPage = 0;
    Setting("BBM location Page within Block", m_BBMFirstPage, m_pages_per_blk - 1);
    // Two pages unless told otherwise, but never a page past the block's last.
    m_BBMNumPages = static_cast<u16>(std::min<u32>(kDefaultPages, m_pages_per_blk - m_BBMFirstPage));
    Setting("BBM location Pages", m_BBMNumPages, m_pages_per_blk - m_BBMFirstPage);
    m_BBMMainPos = 0;
    Setting("BBM location in Main Area", m_BBMMainPos, m_mainarea_words - 1);
    m_BBMMainBytes = static_cast<u16>(m_dev_word_size);
    Setting("BBM bytes in Main Area", m_BBMMainBytes, (m_mainarea_words - m_BBMMainPos) * m_dev_word_size);

    FlashProgAPI& host = *m_prog_api_p;
    host.EventLogPost("If use the BBM specified BBM detection, then:\n");
    host.EventLogPost(strprintf("BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d "
                                "bytes\n",
                                static_cast<int>(m_BBMMainPos), static_cast<int>(m_BBMMainBytes))
                          .c_str());
    host.EventLogPost(strprintf("In page #%d to #%d, (0 based) of each block\n", static_cast<int>(m_BBMFirstPage),
                                static_cast<int>(m_BBMFirstPage) + m_BBMNumPages - 1)
                          .c_str());
    host.EventLogPost("----------------------------------------------\n");
}

// Every word of the page is left out but the mark words; the expected word is 0xFFFF.
int BBMgr_QMP_spBBM::BB_MarkQueryPage(int n, int, int& page, u16* expected, u16* mask)
{
    page = m_BBMFirstPage + n;
    std::fill_n(expected, m_page_words, kNotCompared);
    std::fill_n(mask, m_page_words, kNotCompared);
    ForMarkWords([mask](u32 word, u16 m) { mask[word] = m; });
    return 1;
}

// The sockets in which any mark word differed; they are bad in the block.
u16 BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int block, u16* result)
{
    u16 r = 0;
    ForMarkWords([&r, result](u32 word, u16) { r = static_cast<u16>(r | result[word]); });
    r &= 0x0F;
    if (m_BBTable && block >= 0 && static_cast<u32>(block) < m_dev_blocks)
        m_BBTable[static_cast<u32>(block)] |= static_cast<u8>(r);
    return r;
}
