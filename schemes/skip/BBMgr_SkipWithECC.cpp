// Registers the plain skip scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/skip/BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_SkipWithECC, "Skip Bad Blocks with ECC", "..\\BBMgr_SkipWithECC", 299, &BBMgr_Skip::Construct)
