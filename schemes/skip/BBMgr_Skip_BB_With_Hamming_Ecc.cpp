// Registers the plain skip scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/skip/BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_Skip_BB_With_Hamming_Ecc, "Skip BB With Hamming Ecc", "..\\BBMgr_Skip_BB_With_Hamming_Ecc", 315, &BBMgr_Skip::Construct)
