// The BCH8 partition scheme with 256 slots and a check of the first two blocks of partitions 1
// and 2: a socket in which both are bad is failed.
#include "bbm/SchemeUnit.h"
#include "platform/strfmt.h"
#include "schemes/partition/bch8_slot_scheme.h"

class BBMgr_Skip_BCH8_MDM final : public partition::Bch8SlotScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_BCH8_MDM(Args... args) : Bch8SlotScheme(partition::kSkipBch8Mdm, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

protected:
    void SocketMapped(int s) override;
};

BB_SCHEME_UNIT(BBMgr_Skip_BCH8_MDM, "Skip MPF BCH8 MDM", partition::kSkipBch8Mdm.file, 356)

void BBMgr_Skip_BCH8_MDM::SocketMapped(int s)
{
    for (u32 j = 0; j < 2; ++j) {
        if (!m_slots.IsPartitionUsed(j))
            continue;
        const u32 start = m_slots.m_PartStart[j];
        u32 first[4];
        m_slots.Translate(start, first);
        if (first[s] <= start + 1)
            continue;
        // The third value is the partition's Start.
        m_prog_api_p->EventLogPost(
            strprintf("Not\tenough good\tblocks in partition\t%d on DUT%d, found bad blocks %d \n", static_cast<int>(j),
                      static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), static_cast<int>(start))
                .c_str());
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
    }
}
