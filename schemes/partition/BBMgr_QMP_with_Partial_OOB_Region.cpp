// Registers the v2.1 partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

BB_SCHEME_REGISTER(BBMgr_QMP_with_Partial_OOB_Region, "QMP with Partial OOB Region",
                   "..\\BBMgr_QMP_with_Partial_OOB_Region", 293, &BBMgr_QualcommMPF_21::Construct)
