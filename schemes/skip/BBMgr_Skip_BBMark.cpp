#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/bbmark_descriptor.h"
#include "schemes/skip/standalone_skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_BBMark";
constexpr skip::SkipUnit kUnit{
    .file = kFile,
};
constexpr u16 kLineMarkerOffset = 96;
constexpr u16 kLineMarkerRange = 99;
constexpr u16 kLineNoMemory = 104;
constexpr u16 kLineBusWidth = 131;

constexpr u32 kEntries = 32;     // codes of the list, the end code last
constexpr u32 kSecondMark = 5;   // the spare word compared besides word 0 and the chosen one

// The compare code of the mark words on a 16-bit bus, by "Bad Block Mark Masks": the whole
// word, its low byte or its high byte; any other value compares nothing.
u16 WideBusCode(u32 masks)
{
    switch (masks) {
    case 0: return skip::kMarkWordAnd;
    case 1: return skip::kMarkLowByteAnd;
    case 2: return skip::kMarkHighByteAnd;
    default: return skip::kMarkIgnore;
    }
}
} // namespace

// The plain skip mapping; a block is bad where spare words 0 and 5 and the word named by
// "Bad Block Marker Offset" all differ from the value the scan compares with.
class BBMgr_Skip_BBMark final : public skip::SkipFromFirst {
public:
    template <class... Args>
    explicit BBMgr_Skip_BBMark(Args... args) : SkipFromFirst(kUnit, args...), m_pSpecialBBMark(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base's Initialize, then the mark list from the settings (once).
    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (m_pSpecialBBMark)
            return;
        u32 offset = 0;
        SFValueGetPrivate("Bad Block Marker Offset", &offset, kLineMarkerOffset, kFile);
        u32 masks = 0;
        if (!m_prog_api_p->SFValueGet("Bad Block Mark Masks", &masks))
            masks = 0;
        // The offset names an entry of the list; one past it has no word to mark.
        if (offset >= kEntries) {
            m_prog_api_p->EventLogPost(skip::MarkerOffsetRangeLine(offset, kEntries).c_str());
            ThrowError(553, kLineMarkerRange, kFile, skip::kMarkerOffsetOverRange);
        }

        bool built = false;
        if (m_dev_word_size == 1) {
            // The low byte of each word; the chosen word keeps its code even among words 1 to 4.
            const skip::MarkRun runs[] = {{0, 1, skip::kMarkLowByteAnd},
                                          {kSecondMark, 1, skip::kMarkLowByteAnd},
                                          {offset, 1, skip::kMarkLowByteAnd},
                                          {kEntries - 1, 1, skip::kMarkEnd}};
            built = skip::BuildMarkDescriptor(m_pSpecialBBMark, kEntries, runs);
        } else if (m_dev_word_size == 2) {
            // Words 1 to 4 are cleared after the chosen word is placed: there it compares nothing.
            const u16 code = WideBusCode(masks);
            const skip::MarkRun runs[] = {{0, 1, code},
                                          {kSecondMark, 1, code},
                                          {offset, 1, code},
                                          {1, 4, skip::kMarkIgnore},
                                          {kEntries - 1, 1, skip::kMarkEnd}};
            built = skip::BuildMarkDescriptor(m_pSpecialBBMark, kEntries, runs);
        } else {
            ThrowError(553, kLineBusWidth, kFile, "device data width specified niether 16 nor 8!?");
        }
        if (!built)
            ThrowError(553, kLineNoMemory, kFile, skip::kMarkDescriptorNoMemory);
    }

    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBMark.get(); }
    ~BBMgr_Skip_BBMark() override { dbgputs("BBMgr_Skip_BBMark: dtor\n"); }

private:
    skip::MarkDescriptor m_pSpecialBBMark; // from the first Initialize on; returned with the scheme
};

BB_SCHEME_UNIT(BBMgr_Skip_BBMark, "Skip with Specail Bad Block Mark", kFile, 60)
