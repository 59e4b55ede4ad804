// Registers the QMP partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_OstrelMPF_V21, "Ostrel Multiple Partition V2.1", "..\\BBMgr_OstrelMPF_V21", 167, &BBMgr_QualcommMPF::Construct)
