// "BCM Rererved Style" (id 193): 32 reserve blocks per 1024 at the device's
// end, handed out from the last block downwards to the bad blocks of the user
// area; a table area below the reserve whose first and last blocks (moved past
// bad blocks) carry each socket's table page in page 0: header and {bad block,
// replacement} pairs most significant byte first, and per 512-byte sector the
// 7-byte GF(2^13) BCH code at spare bytes 16i + 9 to 16i + 15.
#include <optional>

#include "bbm/SchemeUnit.h"
#include "ecc/BRCM_bch.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/bcm_core.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_RBA4BCM";
constexpr int kProgramList = 1;
constexpr u32 kReservePer1024 = 32;
constexpr u32 kTableAreaSmallPage = 32; // main areas up to 2048 bytes
constexpr u32 kTableAreaLargePage = 16;
constexpr u32 kMagic = 0x8192A5A7;

constexpr reserved_area::BcmCore::Variant kVariant{
    .file = kFile,
    .magic = kMagic,
    .order = reserved_area::BcmCore::WordOrder::MostSignificantFirst,
    .count_handed_out = true,
};
} // namespace

class BBMgrRBA4BCM final : public reserved_area::BcmCore {
public:
    template <class... Args> explicit BBMgrRBA4BCM(Args... args) : BcmCore(kVariant, args...) { }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The BCH code over GF(2^13) of `length` bytes: t of 8 or 12 selects that
    // code, any other t the code of t = 4. n - k must be 13 times the code's t.
    // Answers the encoder's answer.
    static int CalculateECC(const u8* data, u8* parity, int n, int k, int t, int length, int parity_bytes)
    {
        const int code_t = (t == 8 || t == 12) ? t : 4;
        return BRCM_bch(data, parity, 13, n, k, code_t, length, parity_bytes);
    }

protected:
    void SetLayout() override
    {
        m_usRBABlkAmount = kReservePer1024 * (m_dev_blocks / 1024);
        m_usRBAStart = m_usUBABlkAmount = m_dev_blocks - m_usRBABlkAmount;
        m_usMapBlk1 = m_usRBAStart
            - (m_page_size * m_dev_word_size <= 2048 ? kTableAreaSmallPage : kTableAreaLargePage);
        m_usMapBlk2 = m_usRBAStart - 1;
        m_prog_api_p->EventLogPost(
            strprintf("Device Total Blocks=%d, Reserved Area Blocks", static_cast<int>(m_dev_blocks)).c_str());
        m_usUBAStart = 0;
        m_prog_api_p->EventLogPost(strprintf("User Block Start=%d", static_cast<int>(m_usUBAStart)).c_str());
        // Bad blocks up to the first table block take a reserve block; the table
        // lists those below it.
        m_replace_below = m_usMapBlk1 + 1;
        m_list_below = m_usMapBlk1;
    }

    void SelectProgramBlocks() override
    {
        m_prog_api_p->SectorSelectSet(kProgramList, m_usMapBlk1, true);
        m_prog_api_p->SectorSelectSet(kProgramList, m_usMapBlk2, true);
        m_prog_api_p->SectorSelectCommit();
        for (u32 b = m_usRBAStart; b < m_dev_blocks; ++b)
            m_prog_api_p->SectorSelectSet(kProgramList, b, false);
        m_prog_api_p->SectorSelectCommit();
    }

    // Copy 1 on the first good block of the table area from m_usMapBlk1 up, copy
    // 2 on the last good block above it from m_usMapBlk2 down. A copy without a
    // block fails the socket and is withheld; a table-area block whose device
    // block carries a copy gets no data.
    bool PlaceTableBlocks(int s) override
    {
        const reserved_area::BadList list = BadBlockList(s);
        std::optional<u32> copy1;
        for (u32 b = m_usMapBlk1; b <= m_usMapBlk2 && !copy1; ++b)
            if (!reserved_area::is_listed(list, b))
                copy1 = b;
        std::optional<u32> copy2;
        const u32 lowest = copy1 ? *copy1 + 1 : m_usMapBlk1;
        for (u32 b = m_usMapBlk2 + 1; b > lowest && !copy2; --b)
            if (!reserved_area::is_listed(list, b - 1))
                copy2 = b - 1;
        const bool stop = (!copy1 || !copy2) && ReportNoTableBlock(s);

        HostBuffer<u32>& map = m_dwBlockMap[s];
        if (copy1 && *copy1 != m_usMapBlk1)
            map[*copy1] = kNoBlock;
        if (copy2 && *copy2 != m_usMapBlk2)
            map[*copy2] = kNoBlock;
        map[m_usMapBlk1] = copy1.value_or(kNoBlock);
        map[m_usMapBlk2] = copy2.value_or(kNoBlock);
        return stop;
    }

    void LayTablePage(std::span<u8> page, std::span<const u8> stream) override
    {
        LayMainAreaTable(page, stream, &SectorCode);
    }

private:
    // 7 parity bytes over the sector and the nine 0xFF bytes that follow it.
    static void SectorCode(const u8* data, u8* parity) { CalculateECC(data, parity, 4224, 4172, 4, 521, 7); }
};

BB_SCHEME_UNIT(BBMgrRBA4BCM, "BCM Rererved Style", kFile, 193)
