/*
 * Registers the scheme and answers a new-image notification with nothing, bypassing any inherited
 * handling.
 */
#include "schemes/skip/BBMgr_Qualcomm.h"

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"

BB_SCHEME_UNIT(BBMgr_Qualcomm, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm", 6)

void BBMgr_Qualcomm::NewImageDataNotify() {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() { dbgputs("BBMgr_Qualcomm: dtor\n"); }
