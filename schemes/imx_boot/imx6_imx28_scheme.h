// The design that scheme 371 (Generic MPF IMX6 IMX28 B) and its sibling 372 (Skip DBBT MPF BCH8
// iMX6 C) share on the own BCH-8 layer: "BBT Enabled" read ahead of the layer's settings and
// kept, the base set-up between two line feeds on the debug channel, and each partition slot's
// blocks without data taken out of the program list, one commit per slot.
#pragma once

#include "schemes/imx_boot/own_bch8_scheme.h"

namespace imx {

class Imx6Imx28Scheme : public OwnBch8Scheme {
public:
    u32 m_BBTEnabled = 0; // "BBT Enabled": stored, read by nothing

protected:
    using OwnBch8Scheme::OwnBch8Scheme;

    void ReadSettings() override;
    void InitializeBase() override;
    void DeselectBlocks() override;
};

} // namespace imx
