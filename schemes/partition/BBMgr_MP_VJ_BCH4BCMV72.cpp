// Registers the QMP partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_MP_VJ_BCH4BCMV72, "MP VJ BCH4BCMV72", "..\\BBMgr_MP_VJ_BCH4BCMV72", 355, &BBMgr_QualcommMPF::Construct)
