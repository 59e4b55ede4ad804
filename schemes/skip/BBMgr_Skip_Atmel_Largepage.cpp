// Registers the plain skip scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/skip/BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_Skip_Atmel_Largepage, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage", 181, &BBMgr_Skip::Construct)
