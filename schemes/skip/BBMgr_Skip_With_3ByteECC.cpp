// Registers the plain skip scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/skip/BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_Skip_With_3ByteECC, "Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC", 278, &BBMgr_Skip::Construct)
