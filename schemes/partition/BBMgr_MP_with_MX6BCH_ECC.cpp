// Registers the QMP partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_MP_with_MX6BCH_ECC, "MP with MX6 BCH ECC", "..\\BBMgr_MP_with_MX6BCH_ECC", 296, &BBMgr_QualcommMPF::Construct)
