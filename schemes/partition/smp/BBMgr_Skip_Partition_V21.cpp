// Skip with Partition V21 style (id 215): the SMP partition core with a special range of
// logical blocks laid onto the device in pairs of consecutive good blocks.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/smp/smp_variants.h"

namespace {
constexpr u16 kLineOddRange = 131;
} // namespace

class BBMgr_SkipMPF_V21 : public partition::smp::SmpPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_SkipMPF_V21(Args... args) : SmpPartitionScheme(partition::smp::kSkipPartitionV21, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_SkipMPF_V21() override { dbgputs("BBMgr_SkipMPF_V21: dtor\n"); }

protected:
    void SettingsRead() override
    {
        m_SpecRangeStart = 509;
        m_SpecRangeEnd = 3708;
        m_prog_api_p->SFValueGet("SWP: Special Range Start Block", &m_SpecRangeStart);
        m_prog_api_p->SFValueGet("SWP: Special Range End Block", &m_SpecRangeEnd);
        if ((m_SpecRangeEnd - m_SpecRangeStart + 1) % 2 != 0)
            Refuse(553, kLineOddRange, "The special Range must have even number of blocks!");
    }

    // Inside a special range that lies wholly in the partition, each two logical blocks take
    // the next two consecutive good blocks, tried from the cursor on in steps of two; every
    // other block takes the next good block.
    void WalkPartition(u32 i, std::span<const bbm::BadBlkTable> list, std::span<u32> map) override
    {
        const u32 start = m_PartStart[i], end = m_PartEnd[i];
        if (start > m_SpecRangeStart || m_SpecRangeEnd > end) {
            SmpPartitionScheme::WalkPartition(i, list, map);
            return;
        }
        const auto listed = [list](u32 b) {
            return std::any_of(list.begin(), list.end(), [b](const bbm::BadBlkTable& e) { return e.dwBadBlock == b; });
        };
        u32 c = start;
        for (u32 l = start; l <= end;) {
            if (m_SpecRangeStart <= l && l <= m_SpecRangeEnd) {
                while (listed(c) || listed(c + 1))
                    c += 2;
                map[l] = c;
                map[l + 1] = c + 1;
                l += 2;
                c += 2;
            } else {
                while (listed(c))
                    ++c;
                map[l++] = c++;
            }
        }
    }

private:
    u32 m_SpecRangeStart = 509;
    u32 m_SpecRangeEnd = 3708;
};

BB_SCHEME_UNIT(BBMgr_SkipMPF_V21, "Skip with Partition V21 style", partition::smp::kSkipPartitionV21.file, 215)
