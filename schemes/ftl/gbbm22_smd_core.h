// GBBM 2.2 for the SMD image format: the partition list and the EPIA record come from the job's
// settings; the image lies in the UBA, six special blocks in the RBA per socket (two blank, two
// UPCB blocks, the LPCB block with the partition page and the locked area's map, one blank LPCB
// block). The 28 built pages (seven kinds, four sockets) lie in the host's work space. Block maps
// take up to four 512-byte sectors; on 2048-byte main areas each handed-out sector carries its own
// 3-byte code in its spare group.
//
// The scheme classes of this layout differ in their names and texts, and in whether a request for
// page 0 of block 0 rebuilds the pages first.
#pragma once

#include <array>
#include <optional>

#include "platform/debug.h"
#include "schemes/ftl/gbbm_core.h"

namespace gbbm {

// What a scheme of this layout tells its core.
struct SmdUnit {
    const char* file;
    const char* ctor_line;
    bool rebuild_at_first_page = false; // page 0 of logical block 0 rebuilds the pages first
};

inline constexpr u32 kEpiaHalfBytes = 252;
inline constexpr u32 kEpiaInfoBytes = 512;
inline constexpr u32 kMapSectors = 4;
// Sectors of a map that a device page of 2048 main bytes carries (pages 1 of the control blocks).
inline constexpr u32 kMapSectorsHandedLarge = 2;

} // namespace gbbm

class Gbbm22SmdCore : public Gbbm22Core {
public:
    // The built page kinds beyond the five of the partition layouts.
    enum : u8 { kKindUpcb2 = 5, kKindEpia = 6 };
    static constexpr u32 kKinds = 7;

    void Initialize() override;
    u32 NumBlocksReadGet() override { return m_usLogBlkAmount; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    int PCBBufferGenerate() override;

    u32 m_EPIAID = 0;
    u32 m_EPIASize = 0;
    std::array<u8, gbbm::kEpiaInfoBytes> m_EPIAInfo{};
    u32 m_NumOfPartEntry = 0;
    std::array<gbbm::PartitionEntry, gbbm::kMaxPartitions> m_Part{};      // the entries read
    std::array<gbbm::PartitionEntry, gbbm::kMaxPartitions> m_PartTable_p{}; // the partition page's

protected:
    template <class... Args>
    Gbbm22SmdCore(const gbbm::SmdUnit& smd, Args... args)
        : Gbbm22Core(gbbm::CoreUnit{.file = smd.file,
                                    .plan = kPlan,
                                    .rba_too_small = "RBA area is too small for the special blocks."},
                     args...),
          m_smd(smd)
    {
        dbgputs(smd.ctor_line);
    }

    bool MapsFit(int s) const override;
    void ServeLarge(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
    // The built pages' group with the sector's inverted 3-byte code at bytes 8 to 10, as
    // ComposeCoded hands it out on an 8-bit bus.
    void HandedSpareGroup(const u8* sector, u8* group) const override;

private:
    // One 512-byte sector of a socket's built page: sector `sector` of kind `kind`.
    struct SectorRef {
        u8 kind;
        u32 sector;
    };

    void InitializePartInfo();
    void ReadEpiaHalf(const char* key, std::size_t at);
    // Refuses the page geometries that have no layout here.
    void CheckGeometry();
    void WriteContent(u8 kind, int s, u8* page);
    // A map of the listed blocks lo <= b < hi over the sectors inside the main area.
    void WriteMap(u8* page, int s, u32 lo, u32 hi);
    // Map sectors a page carries: one on 512-word pages, two on 2048-byte main areas.
    u32 MapSectorsHanded() const;
    // 2048 main bytes: sectors a, a, b, b (b blank when absent) with the spare groups of their
    // built pages carrying each sector's inverted 3-byte code at bytes 8 to 10.
    void ComposeCoded(SectorRef a, std::optional<SectorRef> b, DATA_MODE_E& mode, u8* data[4]);

    gbbm::SmdUnit m_smd;
};
