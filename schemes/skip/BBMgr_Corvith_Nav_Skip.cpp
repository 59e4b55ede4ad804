/*
 * Registers a scheme that takes its behaviour from StandaloneSkip and adds only its unit settings
 * and a debug line on destruction.
 */
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/standalone_skip.h"

namespace {
constexpr skip::SkipUnit kUnit{
    .file = "..\\BBMgr_Corvith_Nav_Skip",
};
} // namespace

// The plain skip scheme in a unit of its own.
class BBMgr_Corvith_Nav_Skip final : public skip::StandaloneSkip {
public:
    template <class... Args>
    explicit BBMgr_Corvith_Nav_Skip(Args... args) : StandaloneSkip(kUnit, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Corvith_Nav_Skip() override { dbgputs("BBMgr_Corvith_Nav_Skip: dtor\n"); }
};

// Takes the name from kUnit, so registration and base share one string.
BB_SCHEME_UNIT(BBMgr_Corvith_Nav_Skip, "Corvith Navigation Skip", kUnit.file, 23)
