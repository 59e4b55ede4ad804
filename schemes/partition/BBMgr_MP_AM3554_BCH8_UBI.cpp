// Registers the QMP partition scheme under a further name and id.
#include "bbm/SchemeUnit.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER(BBMgr_MP_AM3554_BCH8_UBI, "MP AM3354 BCH8 UBI", "..\\BBMgr_MP_AM3554_BCH8_UBI", 330, &BBMgr_QualcommMPF::Construct)
