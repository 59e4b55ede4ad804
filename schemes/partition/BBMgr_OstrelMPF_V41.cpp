// Registers the QMP partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_OstrelMPF_V41, "Ostrel Multiple Partition v4.1", "..\\BBMgr_OstrelMPF_V41", 294, &BBMgr_QualcommMPF::Construct)
