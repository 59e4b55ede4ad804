// The QMP partition scheme under its own name, with lines of its own on the debug channel.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC final : public BBMgr_QualcommMPF {
public:
    template <class... Args>
    explicit BBMgr_QMP_BRCM_ECC(Args... args) : BBMgr_QualcommMPF(partition::kQmpBrcmEcc, args...)
    {
        dbgputs("BBMgr_QMP_BRCM_ECC construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        dbgputs("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
    ~BBMgr_QMP_BRCM_ECC() override { dbgputs("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};

BB_SCHEME_UNIT(BBMgr_QMP_BRCM_ECC, "QMP with BRCM ECC", partition::kQmpBrcmEcc.file, 231)
