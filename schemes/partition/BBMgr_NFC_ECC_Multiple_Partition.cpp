// The generic multiple-partition scheme for NFC controllers: a mark list of its own (spare bytes
// 0 and 53 on the 8-bit bus, words 0 and 5 on the 16-bit bus), offered on every device, and bad
// blocks filled with zeros.
#include <array>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/BBMgr_GenericMPF.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace {
constexpr u16 kLineWidth = 64;
} // namespace

class BBMgr_NFC_ECC_Multiple_Parition final : public BBMgr_GenericMPF {
public:
    template <class... Args>
    explicit BBMgr_NFC_ECC_Multiple_Parition(Args... args)
        : BBMgr_GenericMPF(partition::kNfcEccMultiplePartition, args...)
    {
        const auto mark = [this](std::size_t entry, u16 code) { m_NFCMarkDesc[entry] = code; };
        if (m_dev_word_size == 1) {
            mark(0, skip::kMarkLowByteAnd);
            mark(53, skip::kMarkLowByteAnd);
            mark(54, skip::kMarkEnd);
        } else if (m_dev_word_size == 2) {
            mark(0, skip::kMarkWordAnd);
            mark(5, skip::kMarkWordAnd);
            mark(6, skip::kMarkEnd);
        } else {
            ThrowError(553, kLineWidth, partition::kNfcEccMultiplePartition.file,
                       "device data width specified niether 16 nor 8!?");
        }
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    int FillBadBlocksWithZeros() override { return 1; }
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_NFCMarkDesc.data(); }
    ~BBMgr_NFC_ECC_Multiple_Parition() override { dbgputs("BBMgr_NFC_ECC_Multiple_Parition: dtor\n"); }

private:
    std::array<u16, 64> m_NFCMarkDesc{}; // the list the scan reads; entries behind the end code 0
};

BB_SCHEME_UNIT(BBMgr_NFC_ECC_Multiple_Parition, "NFC MPF", partition::kNfcEccMultiplePartition.file, 129)
