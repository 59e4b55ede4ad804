// The GMPF partition scheme without a table that tells the algorithm from which block on the
// device's on-chip ECC is expected (id 257).
#include "bbm/SchemeUnit.h"
#include "schemes/controller_ecc/gmpf_variants.h"

class BBMgr_MPF_IECC : public gmpf::GmpfPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_MPF_IECC(Args... args) : GmpfPartitionScheme(gmpf::kMpfIecc, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The table style with no table page: the algorithm reads none and scans the marks.
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_TableQueryPage(int index, int& block, int& page) override
    {
        return gmpf::TableQueryPage(m_dev_blocks, index, block, page);
    }
    // 15 (on-chip ECC expected) from "Internal ECC Starting Block #" on, else 0.
    int QueryExpOnChipECCState(int block) override { return static_cast<u32>(block) < m_iecc_start_blk() ? 0 : 15; }

private:
    u32 m_iecc_start_blk() const { return m_variant_word; }
};

BB_SCHEME_UNIT(BBMgr_MPF_IECC, "MPF IECC", gmpf::kMpfIecc.file, 257)
