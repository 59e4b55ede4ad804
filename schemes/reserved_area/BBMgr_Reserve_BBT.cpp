// "BBM_Reserve_BBT": the Monahans scheme with block 4015 required good in every socket.
#include "bbm/SchemeUnit.h"
#include "ecc/monahans_ecc.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/monahans_core.h"
#include "schemes/reserved_area/reserve_host.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Reserve_BBT";
constexpr u32 kRequiredGood = 4015;
} // namespace

class BBMgr_Reserve_BBT final : public reserved_area::MonahansCore {
public:
    template <class... Args>
    explicit BBMgr_Reserve_BBT(Args... args) : MonahansCore(kFile, 80, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The Monahans 6-byte code, as the class's own copy.
    void ECC_Monahans_6BYTE_2(const u8* data, u8* ecc, u8 word_size) { ECC_Monahans_6BYTE(data, ecc, word_size); }

protected:
    bool CodeFits() override { return SectorCodesFit(); }
    void FillTableSpare(std::span<u8> page) override
    {
        const u8 word_size = static_cast<u8>(m_dev_word_size);
        PlaceMonahansCodes(page, [this, word_size](const u8* sector, u8* code) {
            ECC_Monahans_6BYTE_2(sector, code, word_size);
        });
    }
    // A socket with block 4015 bad: its line twice, then the failure. Its table is still built.
    bool CheckSocketsBeforeTables() override
    {
        bool stop = false;
        for (int s = 0; s < 4; ++s) {
            if (!reserved_area::is_listed(BadBlockList(s), kRequiredGood))
                continue;
            const std::string line = strprintf("Block 4015 is bad on Skt%d \n",
                                               static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
            m_prog_api_p->EventLogPost(line.c_str());
            if (reserved_area::FailSocket(*m_prog_api_p, s, line.c_str()))
                stop = true;
        }
        return stop;
    }
};

BB_SCHEME_UNIT(BBMgr_Reserve_BBT, "BBM_Reserve_BBT", kFile, 286)
