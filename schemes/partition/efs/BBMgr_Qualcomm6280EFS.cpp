// Qualcomm MSM6280 EFS style (id 56): id 9 whose sockets fail when they list more bad blocks
// anywhere on the device than there are padding blocks.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/partition/efs/BBMgr_QualcommEFS.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Qualcomm6280EFS() override { dbgputs("BBMgr_Qualcomm6280EFS: dtor\n"); }

protected:
    std::string Shortfall(int s, std::span<const bbm::BadBlkTable> list) const override
    {
        if (list.size() <= m_PaddingBlks)
            return {};
        return strprintf("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(list.size()),
                         HostSocket(s));
    }
};

BB_SCHEME_UNIT(BBMgr_Qualcomm6280EFS, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS", 56)
