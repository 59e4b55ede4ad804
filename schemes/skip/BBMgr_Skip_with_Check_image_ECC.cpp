#include <algorithm>
#include <string>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/skip/block0_skip.h"

namespace {
constexpr skip::SkipUnit kUnit{"..\\BBMgr_Skip_with_Check_image_ECC", 143};
} // namespace

// Logical block 0 on device block 0, which may be bad: the image brings what its target needs
// there. Erase goes by the scheme's map, so no other block of the device is erased.
class BBMgr_Skip_with_Check_image_ECC final : public skip::Block0Skip {
public:
    template <class... Args>
    explicit BBMgr_Skip_with_Check_image_ECC(Args... args) : Block0Skip(kUnit, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base evaluation without its block-0 test: too many bad blocks, or a bad block other
    // than 0 in the required-good-block area, fail a socket.
    bool BadBlocksReadNotify() override
    {
        bool stop = false;
        for (int s = 0; s < 4; ++s) {
            const int number = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
            std::string message;
            if (m_bad_blk_cnt[s] > m_blk_bad_max) {
                message = strprintf("To many bad blocks on Skt%d, need:%d blocks", number,
                                    static_cast<int>(m_bad_blk_cnt[s] + 1));
                m_bad_blk_cnt[s] = m_blk_bad_max;
            } else if (std::ranges::any_of(BadBlockList(s), [this](const BadBlkTable& e) {
                           return e.dwBadBlock != 0 && e.dwBadBlock >= m_needed_good_blk_start &&
                                  e.dwBadBlock - m_needed_good_blk_start < m_needed_good_blk_size;
                       })) {
                message = strprintf("Bad block in Required good block area on Skt%d", number);
            }
            if (message.empty())
                continue;
            m_prog_api_p->EventLogPost(message.c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                stop = true;
        }
        return stop;
    }

    int NeedBBMStyleErase() override { return 1; }
    ~BBMgr_Skip_with_Check_image_ECC() override { dbgputs("BBMgr_Skip_with_Check_image_ECC: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_with_Check_image_ECC, "Skip with Check image ECC", kUnit.file, 254)
