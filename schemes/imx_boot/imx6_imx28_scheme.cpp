/*
 * Hooks into OwnBch8Scheme: reading settings and base set-up each add a step around the inherited
 * call, while block deselection does its trimming without one.
 */
#include "schemes/imx_boot/imx6_imx28_scheme.h"

#include "platform/debug.h"
#include "schemes/partition/slot_partition.h"

namespace imx {

void Imx6Imx28Scheme::ReadSettings()
{
    m_BBTEnabled = Optional(kBbtEnabledKey, 0);
    OwnBch8Scheme::ReadSettings();
}

void Imx6Imx28Scheme::InitializeBase()
{
    dbgprintf("\n");
    OwnBch8Scheme::InitializeBase();
    dbgprintf("\n");
}

void Imx6Imx28Scheme::DeselectBlocks()
{
    TrimToPartitionData(m_variant.file);
}

} // namespace imx
