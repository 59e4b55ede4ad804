/*
 * Registers the QMP partition scheme under id 26 and defines its destructor, which only traces.
 */
#include "schemes/partition/BBMgr_QualcommMPF.h"

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"

BB_SCHEME_UNIT(BBMgr_QualcommMPF, "Qualcomm Multiple Partition style", partition::kQualcommMPF.file, 26)

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { dbgputs("BBMgr_QualcommMPF: dtor\n"); }
