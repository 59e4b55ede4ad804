// Registers the v2.1 partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

BB_SCHEME_REGISTER(BBMgr_QualcommMPF_21_Enhance, "QMP v2.1 Enhance", "..\\BBMgr_QualcommMPF_21_Enhance", 266,
                   &BBMgr_QualcommMPF_21::Construct)
