// The BCH-4 DBBT schemes (ids 338 and 346): partitions 1 and 2 laid block for
// block, the others on each socket's good blocks, the blocks without partition
// data out of the program list, and the marker position for the DBBT pages'
// parity from the image's first page. The two ids differ only in their records
// (imx_variants.h).
#pragma once

#include "schemes/imx_boot/imx_scheme.h"

namespace imx {

class Bch4DbbtScheme : public DbbtScheme {
public:
    using DbbtScheme::BlockNumTranslate;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override { Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;

    void MapBlocks();
    // Builds each socket's DBBT pages from its bad-block list. The pages are not
    // built yet, so the scheme is not registered.
    void CreateDBBTPage() { }

    u32 m_bb_marker_byte = 0;

protected:
    using DbbtScheme::DbbtScheme;
    // The buffers in the order the scheme returns them.
    void ReleaseBuffers();
};

} // namespace imx
