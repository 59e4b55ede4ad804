// Registers the QMP partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_MP_VJ_BCHBCMV72, "MP VJ BCHBCMV72", "..\\BBMgr_MP_VJ_BCHBCMV72", 348, &BBMgr_QualcommMPF::Construct)
