#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_With_ReedSolomonECC";
constexpr int kProgramList = 1;
} // namespace

// The plain skip mapping with one logical block more than the plain skip counts. With as many
// bad blocks as allowed below it in a socket, that last block lands past the device end: where
// it holds image data the socket fails at power-up, short of one block, with the line of a
// socket short of good blocks; a blank one is left out of that socket.
class BBMgr_Skip_With_ReedSolomonECC final : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        dbgputs("BBMgr_Skip_With_Hamming_ECC::Initialize\n");
    }

    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max) + 1; }

    bool BadBlocksReadNotify() override
    {
        bool stop = BadBlockMgr::BadBlocksReadNotify();
        dbgprintf("m_bSetBBTable = %d\n", 1);
        for (int s = 0; s < 4 && !stop; ++s)
            stop = FailDataPastDevice(s);
        return stop;
    }

    ~BBMgr_Skip_With_ReedSolomonECC() override { dbgputs("BBMgr_MTK6516: dtor\n"); }

    void BlockNumTranslate(u32 logical, u32 physical[4], u32 first) override
    {
        SkipTranslate(logical, physical, first);
    }

private:
    // The skip is monotone: only the top blocks of the program count can land past the device.
    // The first of them (from the top) that the program list holds with image data fails socket
    // s, which must be in use and not failed yet. True when the host answered with stop.
    bool FailDataPastDevice(int s)
    {
        const auto dut = static_cast<u16>(SocketNumChange(static_cast<u32>(s) + 1));
        if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) || m_prog_api_p->SocketStateGet(dut) != SKT_STATE_ACTIVE)
            return false;
        for (u32 l = NumBlocksProgGet(); l-- > 0;) {
            u32 physical[4];
            SkipTranslate(l, physical, 0);
            if (physical[s] < m_dev_blocks)
                return false;
            if (m_prog_api_p->SectorSelectGet(kProgramList, l) == 0 ||
                !bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes))
                continue;
            m_prog_api_p->EventLogPost(strprintf("To many bad blocks on Skt%d, need:%d blocks", static_cast<int>(dut),
                                                 static_cast<int>(m_bad_blk_cnt[s] + 1))
                                           .c_str());
            return m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0;
        }
        return false;
    }
};

BB_SCHEME_UNIT(BBMgr_Skip_With_ReedSolomonECC, "Skip With ReedSolomonECC", kFile, 242)
