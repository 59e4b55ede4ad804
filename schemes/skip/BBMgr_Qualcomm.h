// The skip scheme under the name of its first product family; the direct base of most
// partition schemes. It maps and counts exactly as BBMgr_Skip.
#pragma once

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void NewImageDataNotify() override;
    ~BBMgr_Qualcomm() override;
};
