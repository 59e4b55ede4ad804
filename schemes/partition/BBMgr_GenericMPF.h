// The generic multiple-partition scheme (id 116) and base of further partition schemes: the QMP
// core's 16 partitions and maps, but program list 1 holding exactly the used partitions' data
// blocks (every block taken out, those put back, with range checks on Start and Length, one
// commit), a fixed mark list offered only with pages of up to 512 words, and a banner in the
// event log.
//
// A derived class calls Initialize first and commits its own changes to program list 1; it
// may call BlockNumTranslate for the blocks it does not map itself.
#pragma once

#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_GenericMPF : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_GenericMPF(Args... args) : SlotPartitionScheme(partition::kGenericMPF, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    bool HasSpecialBBmark() override { return m_page_size <= 512; }
    ~BBMgr_GenericMPF() override;

protected:
    // A subclass names its own unit.
    template <class... Args>
    BBMgr_GenericMPF(const partition::SlotVariant& variant, Args... args) : SlotPartitionScheme(variant, args...)
    {
    }

private:
    // Program list 1: every block out, then each used slot's data blocks in, one commit.
    void SelectDataBlocks();
};
