// Registers the plain skip scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/skip/BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_Skip_BB_With_BBT_With_BCH4_Ecc, "Skip BB With BBT With BCH4 Ecc", "..\\BBMgr_Skip_BB_With_BBT_With_BCH4_Ecc", 322, &BBMgr_Skip::Construct)
