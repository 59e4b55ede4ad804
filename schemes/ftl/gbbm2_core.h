// The GBBM2 schemes with three control blocks (ids 33 and 28): two UPCB blocks at the bottom of
// the RBA and one LPCB block at its top, five built page kinds per socket, and the pages they
// hand out on 512-word devices and, put together from sectors, on 2048-byte main areas.
#pragma once

#include "bbm/DeviceFit.h"
#include "schemes/ftl/gbbm_core.h"

namespace gbbm {

// The built page kinds of the GBBM2 schemes are those of gbbm::PageKind; kind 1 is the
// partition page where a scheme has one, else an empty page.
inline constexpr u32 kGbbm2Kinds = 5;

// Two control blocks upward (first and second UPCB), one downward (LPCB).
inline constexpr RbaPlan kGbbm2Plan{
    .up = 2,
    .down = 1,
};

// What sets the GBBM2 schemes apart.
struct Gbbm2Unit {
    const char* file;
    // Whether the scheme puts 2048-word pages together (on an 8-bit bus); otherwise it builds
    // them at power-up and refuses to hand out control pages of that size.
    bool composes_2048_words;
    // Whether Initialize reads the two OS settings after the areas.
    bool os_keys = true;
    // Whether the UBA ends at the RBA start (see gbbm::CoreUnit).
    bool uba_from_device = false;
    // The spare bytes a 512-word page on a 16-bit bus needs for what the scheme writes there.
    u32 spare512_16bit_bytes = kSpareValueBytes;
    // The third header byte of the locked area's map.
    u8 lbmp_flag = kMapHeaderFlag;
};

} // namespace gbbm

class Gbbm2Core : public GbbmCore {
public:
    // The control blocks of each socket, by socket index.
    u32 (&m_first_UPCB_blk)[4] = m_special_blk[0];
    u32 (&m_second_UPCB_blk)[4] = m_special_blk[1];
    u32 (&m_first_LPCB_blk)[4] = m_special_blk[2];

    // The control blocks by what they are.
    const char* OwnBlockName(u32 block) override
    {
        static constexpr const char* kNames[] = {"first UPCB control block", "second UPCB control block",
                                                 "LPCB control block"};
        const u32 k = block - m_usLogBlkAmount;
        return block >= m_usLogBlkAmount && k < std::size(kNames) ? kNames[k] : nullptr;
    }

protected:
    template <class... Args>
    Gbbm2Core(const gbbm::Gbbm2Unit& unit, Args... args)
        : GbbmCore(gbbm::CoreUnit{.file = unit.file,
                                  .plan = gbbm::kGbbm2Plan,
                                  .rba_too_small = "RBA area is too small for the control blocks.",
                                  .uba_from_device = unit.uba_from_device},
                   args...),
          m_composes_2048(unit.composes_2048_words), m_os_keys(unit.os_keys),
          m_spare512_16bit_bytes(unit.spare512_16bit_bytes), m_lbmp_flag(unit.lbmp_flag)
    {
    }

    // The settings, checks, buffers and block lists of both schemes; `own_settings` reads what
    // a scheme adds after the areas.
    template <class F>
    void InitializeGbbm2(F own_settings)
    {
        ReadUnlockedStartAndBadMax();
        BadBlockMgr::Initialize();
        AllocatePageBuffers(gbbm::kGbbm2Kinds);
        ReadAreaSettings(m_os_keys);
        own_settings();
        CheckAreas();
        CheckLayoutFits();
        // The three control blocks in both lists, so that they are programmed and verified
        // whatever the job's own selection is: an image shorter than the UBA leaves them past the
        // blocks the host selects, and a device without them is one no target can read.
        SelectBlocks(m_usLogBlkAmount, NumBlocksProgGet());
    }

    // The replacement, then the five pages of every socket whose map fits one sector;
    // `spare512` says what 512-word pages get.
    int GeneratePages(gbbm::Spare512 spare512);
    // The main area of socket s's page of kind 1 (cleared to 0xFF before); GBBM2 leaves it so.
    virtual void BuildPartitionPage(int, u8*) {}

    // The 512-word pages of the control blocks.
    void PageDataGet512(u32 k, u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);

    // The control pages the schemes that leave 2048- and 256-word pages undeveloped build:
    // those pages are refused (error 552 "Under development.") when their pages are asked for.
    static bbm::DeviceFit ControlPageNeeds(const bbm::DeviceShape& device);
    // Raises ControlPageNeeds' refusal.
    [[noreturn]] void UnderDevelopment() const;

private:
    // Refuses geometries whose layouts would pass a page buffer.
    void CheckLayoutFits();

    bool m_composes_2048;
    bool m_os_keys;
    u32 m_spare512_16bit_bytes;
    u8 m_lbmp_flag;
};
