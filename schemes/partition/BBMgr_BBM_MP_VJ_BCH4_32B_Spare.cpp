// Registers the QMP partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_BBM_MP_VJ_BCH4_32B_Spare, "MP VJ BCH4 32B Spare", "..\\BBMgr_BBM_MP_VJ_BCH4_32B_Spare", 332, &BBMgr_QualcommMPF::Construct)
