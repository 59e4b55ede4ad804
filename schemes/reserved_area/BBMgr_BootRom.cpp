// "Boot Rom": a reserve of "RBA area: Number of blocks" blocks, by default the device's last
// blocks, from which bad blocks are replaced top-down or bottom-up ("Reserved block
// direction"); the relocation table page carries the boot ROM's BCH parity, computed over the
// page buffer as it stands on both bus widths.
#include "bbm/SchemeUnit.h"
#include "schemes/reserved_area/relocation_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_BootRom";
constexpr u16 kLineMissingReserve = 158;
constexpr u16 kLineReserveOverRange = 163;
constexpr u16 kLineStartOverRange = 181;
constexpr u16 kLineWordSize = 322;
constexpr const char* kKeyDirection = "Reserved block direction";
} // namespace

class BBMgr_BootRom final : public reserved_area::RelocationCore {
public:
    template <class... Args>
    explicit BBMgr_BootRom(Args... args) : RelocationCore(kFile, 0, args...)
    {
        m_rba_blocks = 2 * m_dev_blocks / 100;
        m_rba_start = m_dev_blocks - m_rba_blocks;
        m_table_ecc_on = 1;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        RequireLargePages();
        RequireCodeFits();

        if (!m_prog_api_p->SFValueGet(m_spec_func_RBA_size, &m_rba_blocks))
            ThrowError(553, kLineMissingReserve, m_file, "Missed Special Feature 'RBA area: Number of blocks'");
        if (m_rba_blocks > m_dev_blocks)
            ThrowOverRange(m_spec_func_RBA_size, kLineReserveOverRange);
        RequireTableSpace();

        u32 value = 0;
        if (m_prog_api_p->SFValueGet(kKeyDirection, &value))
            m_rba_top_down = value == 1 ? 1 : 0;

        // The reserve [start, start + R) must lie within the device and above every block the
        // image occupies.
        m_rba_end = m_dev_blocks;
        if (m_prog_api_p->SFValueGet(m_spec_func_RBA_start, &value)) {
            if (u64{value} + m_rba_blocks > m_dev_blocks || value < NumBlocksProgGet())
                ThrowOverRange(m_spec_func_RBA_start, kLineStartOverRange);
            m_rba_start = value;
            m_rba_end = value + m_rba_blocks;
        } else {
            m_rba_start = m_dev_blocks - m_rba_blocks;
        }

        DeselectReserve();
        AllocateBuffers();
    }

    u32 m_rba_start;        // first block of the reserve; bottom-up replacements count up from it
    u8 m_rba_top_down = 1;  // 1: replacements from the top of the reserve downwards

protected:
    std::optional<u32> ReplacementOfRank(reserved_area::BadList list, u32 r) override
    {
        if (m_rba_top_down)
            return reserved_area::walk_down(list, m_rba_end, r);
        return reserved_area::walk_up(list, m_rba_start, r, m_dev_blocks);
    }
    // The table's fields are laid out for 8- and 16-bit buses only.
    void BeforeTableWrite() override
    {
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            ThrowError(553, kLineWordSize, m_file, "Not Supportted A\n");
    }
    bool CodeFits() override { return BootRomParityFits(); }
    void FillTableSpare(std::span<u8> page) override { PlaceBootRomParity(page, page.data()); }
};

BB_SCHEME_UNIT(BBMgr_BootRom, "Boot Rom", kFile, 225)
