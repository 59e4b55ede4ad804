// Registers the QMP partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_OstrelMPF_V3, "Ostrel Multiple Partition V3 Ylvato", "..\\BBMgr_OstrelMPF_V3", 256, &BBMgr_QualcommMPF::Construct)
