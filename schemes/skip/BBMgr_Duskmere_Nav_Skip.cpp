#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/bbmark_descriptor.h"
#include "schemes/skip/standalone_skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Duskmere_Nav_Skip";
constexpr skip::SkipUnit kUnit{
    .file = kFile,
};
constexpr u16 kLineNoMemory = 82;
constexpr u16 kLineBusWidth = 89;

// The low byte of the sixth spare word carries the mark; the list has 64 entries.
constexpr u32 kEntries = 64;
constexpr skip::MarkRun kSpecialBBMark[] = {{5, 1, skip::kMarkLowByteAnd}, {kEntries - 1, 1, skip::kMarkEnd}};
} // namespace

// The plain skip mapping for 8-bit devices whose bad-block mark is the sixth spare byte.
class BBMgr_Duskmere_Nav_Skip final : public skip::StandaloneSkip {
public:
    template <class... Args>
    explicit BBMgr_Duskmere_Nav_Skip(Args... args)
        : StandaloneSkip(kUnit, args...), m_pSpecialBBMark(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The mark list (once), then the base's Initialize.
    void Initialize() override
    {
        if (!m_pSpecialBBMark) {
            if (m_dev_word_size != 1)
                ThrowError(553, kLineBusWidth, kFile, "device data width specified niether 16 nor 8!?");
            if (!skip::BuildMarkDescriptor(m_pSpecialBBMark, kEntries, kSpecialBBMark))
                ThrowError(553, kLineNoMemory, kFile, skip::kMarkDescriptorNoMemory);
        }
        BadBlockMgr::Initialize();
    }

    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBMark.get(); }

    ~BBMgr_Duskmere_Nav_Skip() override
    {
        m_pSpecialBBMark.reset();
        dbgputs("BBMgr_Duskmere_Nav_Skip: dtor\n");
    }

private:
    skip::MarkDescriptor m_pSpecialBBMark; // from the first Initialize on; returned with the scheme
};

BB_SCHEME_UNIT(BBMgr_Duskmere_Nav_Skip, "Duskmere Navigation large blocks", kFile, 150)
