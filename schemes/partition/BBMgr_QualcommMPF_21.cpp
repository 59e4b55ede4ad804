/*
 * Registers the v2.1 partition scheme under id 115 and defines its destructor, which only traces.
 */
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"

BB_SCHEME_UNIT(BBMgr_QualcommMPF_21, "Qualcomm Multiple Partition v2.1", partition::v21::kQualcommMPF21.file, 115)

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() { dbgputs("BBMgr_QualcommMPF_21: dtor\n"); }
