/*
 * Reads the job's settings into the state RelocationCore works from: the reserve's size, its upper
 * end and the flags for spare codes and filling. Initialize runs in a fixed order, since the range
 * checks, the deselection and the buffers all depend on the reserve size read early on.
 */
#include "schemes/reserved_area/monahans_core.h"

#include "ecc/monahans_ecc.h"

namespace reserved_area {

namespace {
constexpr u16 kLineMissingReserve = 219;
constexpr u16 kLineReserveOverRange = 224;
constexpr u16 kLineNextOverRange = 266;

constexpr u32 kDefaultReserve = 16;
constexpr const char* kKeyReserve = "MON: Number of Reserved blocks";
constexpr const char* kKeyForceFill = "MON: Force filling FF to reserved bad block tables";
constexpr const char* kKeyNext = "MON: Next Block of Reserved Area";
} // namespace

void MonahansCore::Initialize()
{
    BadBlockMgr::Initialize();
    ReadLeadingSettings();
    RequireLargePages();

    m_rba_blocks = kDefaultReserve;
    if (!m_prog_api_p->SFValueGet(kKeyReserve, &m_rba_blocks))
        ThrowError(553, kLineMissingReserve, m_file, "Missed Special Feature 'MON: Number of Reserved blocks'");
    // A larger reserve would wrap the unsigned m_dev_blocks - m_rba_blocks used by
    // NumBlocksProgGet and DeselectReserve.
    if (m_rba_blocks > m_dev_blocks)
        ThrowOverRange(kKeyReserve, kLineReserveOverRange);
    RequireTableSpace();

    u32 value = 0;
    m_table_ecc_on = m_prog_api_p->SFValueGet(m_spec_func_spare_area_type, &value) && value != 0 ? 1 : 0;
    ReadCodeSettings();
    if (m_table_ecc_on)
        RequireCodeFits();

    value = 0;
    m_force_ff_fill = m_prog_api_p->SFValueGet(kKeyForceFill, &value) && value == 1 ? 1 : 0;

    m_rba_end = m_dev_blocks;
    // The replacements come from below N; the reserve below N must lie within the device and
    // above every block the image occupies.
    if (m_prog_api_p->SFValueGet(kKeyNext, &value)) {
        // With 1024 device blocks, a reserve of 16 and a 900-block image, values from 916 to 1024
        // pass. The sum is 64 bits wide so that it cannot wrap.
        if (value > m_dev_blocks || value < u64{m_rba_blocks} + NumBlocksProgGet())
            ThrowOverRange(kKeyNext, kLineNextOverRange);
        m_rba_end = value;
    }

    DeselectReserve();
    AllocateBuffers();
}

void MonahansCore::PlaceMonahansCodes(std::span<u8> page, const SectorCode& code)
{
    PlaceSectorCodes(page, code, m_dev_word_size == 2);
}

void MonahansCore::PlaceMonahansCodes(std::span<u8> page)
{
    const u8 word_size = static_cast<u8>(m_dev_word_size);
    PlaceMonahansCodes(page, [word_size](const u8* sector, u8* code) { ECC_Monahans_6BYTE(sector, code, word_size); });
}

} // namespace reserved_area
