/*
 * Ties BBMgrDatalight_v33 to its scheme name and logs its destruction; Ffx33Core supplies the
 * layout.
 */
#include "schemes/ftl/BBMgr_Datalight_v33.h"

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"

BB_SCHEME_UNIT(BBMgrDatalight_v33, "Datalight FlashFX Pro 3.3", flashfx33::kDatalightV33.file, 206)

BBMgrDatalight_v33::~BBMgrDatalight_v33() { dbgputs("BBMgrDatalight_v33: dtor\n"); }
