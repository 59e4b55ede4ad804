// The plain skip scheme: logical block k goes to the k-th good block of each socket. Base of
// most skip and partition schemes. A subclass that overrides only one of the two
// BlockNumTranslate forms adds `using BBMgr_Skip::BlockNumTranslate;` to keep the other in view.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The three-argument form from block 0, asked through the table.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // min(image blocks, device blocks - maximum bad blocks), 32-bit unsigned.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    ~BBMgr_Skip() override;
    // The skip walk from block `first` on; error 40 when a socket's block lands at or past the
    // device end, active socket or not.
    virtual void BlockNumTranslate(u32 logical, u32 physical[4], u32 first);
};
