// Registers the QMP partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_Qualcomm_IPQ40XX_BCH4, "Qualcomm IPQ40XX BCH4", "..\\BBMgr_Qualcomm_IPQ40XX_BCH4", 331, &BBMgr_QualcommMPF::Construct)
