// "Monahans with BCH ECC": the table page carries the boot ROM's BCH parity. On a 16-bit bus
// the parity is computed over a copy of the page whose first half has its byte pairs
// exchanged.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "schemes/reserved_area/monahans_core.h"
#include "schemes/reserved_area/relocation_table.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans_with_BCH_ECC";
constexpr u16 kLineNoMemory = 187;
constexpr u32 kCopyPages = 5; // the copy's buffer, in page lengths
} // namespace

class BBMgr_Monahans_with_BCH_ECC final : public reserved_area::MonahansCore {
public:
    template <class... Args>
    explicit BBMgr_Monahans_with_BCH_ECC(Args... args) : MonahansCore(kFile, 16, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

protected:
    bool CodeFits() override { return BootRomParityFits(); }
    void FillTableSpare(std::span<u8> page) override
    {
        if (m_dev_word_size != 2) {
            PlaceBootRomParity(page, page.data());
            return;
        }
        HostBuffer<u8> copy(m_prog_api_p);
        if (!copy.allocate(kCopyPages * m_page_sz_bytes))
            ThrowError(553, kLineNoMemory, m_file, "No Enough memory allocated\n");
        std::copy(page.begin(), page.end(), copy.get());
        // The exchange covers page length / 2 bytes, pair by pair.
        const u32 half = m_page_sz_bytes / 2;
        reserved_area::exchange_pairs(copy.span().first(half + (half & 1)));
        PlaceBootRomParity(page, copy.get());
    }
};

BB_SCHEME_UNIT(BBMgr_Monahans_with_BCH_ECC, "Monahans with BCH ECC", kFile, 248)
