#include "schemes/skip/protected_area_skip.h"

#include <vector>

#include "platform/debug.h"

namespace skip {

namespace {
constexpr u32 kSpareWords = 64;
} // namespace

bbm::DeviceFit ProtectedAreaSkip::SpareNeeds(const ProtectedAreaRule& rule, const bbm::DeviceShape& device)
{
    if (device.spare_words() != kSpareWords)
        return bbm::DeviceRefusal{553, rule.spare_line, "Only Large page devices supportted by this BBM now",
                                  "64 spare words a page"};
    return std::nullopt;
}

void ProtectedAreaSkip::Initialize()
{
    dbgprintf("%s::Initialize()\n", m_rule.class_name);
    BadBlockMgr::Initialize();
    bbm::RefuseUnfit(*this, SpareNeeds(m_rule, bbm::ShapeOf(*this)), m_rule.unit.file);
    SetProtectedArea();
    if (m_pSpecialBBMark)
        return;

    // One code per spare word; on the 16-bit bus the whole first word, on the 8-bit bus the
    // scheme's own bytes; the end code in the last entry.
    std::vector<MarkRun> runs;
    if (m_dev_word_size == 1)
        runs.assign(m_rule.narrow_marks.begin(), m_rule.narrow_marks.end());
    else if (m_dev_word_size == 2)
        runs.push_back({0, 1, kMarkWordAnd});
    else
        ThrowError(553, m_rule.width_line, m_rule.unit.file, "device data width specified niether 16 nor 8!?");
    runs.push_back({m_spare_words - 1, 1, kMarkEnd});
    // The algorithm never reads this list: without host memory it is simply not built.
    BuildMarkDescriptor(m_pSpecialBBMark, m_spare_words, runs);
}

int ProtectedAreaSkip::ReportBadBlock(u16 socket_mask, u32 block)
{
    if (!m_is_initialized)
        ThrowError(32, m_rule.init_line, m_rule.unit.file, "not intialized");
    // Unsigned distance from the range's first block: no sum that could wrap.
    if (block < m_good_area_start || block - m_good_area_start >= m_good_area_size)
        return BadBlockMgr::ReportBadBlock(socket_mask, block);

    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        if (!(socket_mask & (1u << s)))
            continue;
        dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
                  m_rule.class_name, static_cast<int>(block), static_cast<int>(m_good_area_start),
                  static_cast<int>(m_good_area_start + m_good_area_size - 1));
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), block * 4096 + 2048, 0) == 0)
            stop = true;
    }
    return stop ? 1 : 0;
}

bool ProtectedAreaSkip::HasSpecialBBmark() { return false; }

u16* ProtectedAreaSkip::GetSpecialBBmark() { return m_pSpecialBBMark.get(); }

} // namespace skip
