// The QMP partition scheme for MLC devices: a 64-entry mark descriptor whatever the page, the
// host socket number right behind "DUT" in its shortage line, and, while the host programs, an
// all-0xFF page (main and spare area) left unwritten in every socket.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"
#include "schemes/skip/blank_page.h"

class BBMgr_SkipMPF_MLC final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_SkipMPF_MLC(Args... args) : SlotPartitionScheme(partition::kSkipMPFMlc, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        skip::WithholdBlankPageInProgram(*m_prog_api_p, block, page, data, m_page_sz_bytes);
    }
    ~BBMgr_SkipMPF_MLC() override { dbgputs("BBMgr_SkipMPF_MLC: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_SkipMPF_MLC, "Multiple Parition Skip for MLC", partition::kSkipMPFMlc.file, 153)
