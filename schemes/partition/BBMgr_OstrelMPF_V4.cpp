// Registers the QMP partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_OstrelMPF_V4, "Ostrel Multiple Partition v4", "..\\BBMgr_OstrelMPF_V4", 292, &BBMgr_QualcommMPF::Construct)
