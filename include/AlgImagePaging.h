// The image-window operations of an algorithm: Program, Verify and Read of a window of the
// host's image.
#pragma once

#include "AlgorithmTypes.h"
#include "ImagePageInfo.h"

class AlgImagePaging : public AlgorithmTypes {
public:
    virtual ~AlgImagePaging() noexcept(false) = default;
    virtual u32 Program(ImagePageInfo& info) = 0;
    virtual u32 Verify(ImagePageInfo& info) = 0;
    virtual u32 VerifySecProt() = 0;
    virtual u32 Read(ImagePageInfo& info) = 0;
    // 0: is this an image-paging algorithm (always true). Writes NULL to *out when given.
    virtual bool IsSupported(ALG_SUPPORT_QUERY_E q, void** out);
};
