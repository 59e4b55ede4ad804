/*
 * Declares the scheme unit of id 9 and a destructor that writes a debug line.
 */
#include "schemes/partition/efs/BBMgr_QualcommEFS.h"

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"

BB_SCHEME_UNIT(BBMgr_QualcommEFS, "Qualcomm MSM6100 EFS style", BBMgr_QualcommEFS::kFile, 9)

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { dbgputs("BBMgr_QualcommEFS: dtor\n"); }
