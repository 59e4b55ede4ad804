// The BCH8 partition scheme with 256 slots and a check of the first two blocks of partitions 1
// and 2: a socket in which both are bad is failed, where the partition holds image data.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/strfmt.h"
#include "schemes/bbt/image_data.h"
#include "schemes/partition/bch8_slot_scheme.h"

class BBMgr_Skip_BCH8_MDM final : public partition::Bch8SlotScheme {
public:
    template <class... Args>
    explicit BBMgr_Skip_BCH8_MDM(Args... args) : Bch8SlotScheme(partition::kSkipBch8Mdm, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        Bch8SlotScheme::Initialize();
        m_image_data.Reset(m_dev_blocks, m_pages_per_blk, m_page_sz_bytes);
    }

protected:
    void SocketMapped(int s) override;

private:
    // Whether the data blocks of partition j (Start to Start + Length - 1, those the program
    // list holds) hold image data.
    bool HoldsData(u32 j);

    bbt::ImageData m_image_data; // each image block read once a job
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
        // A partition without image data needs no good first block: the job writes nothing there.
        if (first[s] <= start + 1 || !HoldsData(j))
            continue;
        // The third value is the partition's Start.
        m_prog_api_p->EventLogPost(
            strprintf("Not\tenough good\tblocks in partition\t%d on DUT%d, found bad blocks %d \n", static_cast<int>(j),
                      static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), static_cast<int>(start))
                .c_str());
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
    }
}

bool BBMgr_Skip_BCH8_MDM::HoldsData(u32 j)
{
    const u32 start = m_slots.m_PartStart[j];
    const u64 end = std::min<u64>(u64{start} + m_slots.m_PartLength[j], m_dev_blocks);
    for (u64 l = start; l < end; ++l) {
        const auto b = static_cast<u32>(l);
        if (m_prog_api_p->SectorSelectGet(1, b) != 0 && m_image_data.HoldsData(*m_prog_api_p, b))
            return true;
    }
    return false;
}
