// Registers the plain skip scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/skip/BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_BBM_Skip_VJ_BCH4_32B_Spare, "Skip VJ BCH4 32B Spare", "..\\BBMgr_BBM_Skip_VJ_BCH4_32B_Spare", 329, &BBMgr_Skip::Construct)
