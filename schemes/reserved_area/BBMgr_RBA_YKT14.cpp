/*
 * Ties the header's scheme class to its name, file string and id 277.
 */
#include "schemes/reserved_area/BBMgr_RBA_YKT14.h"

BB_SCHEME_UNIT(BBMgrRBAYKT14, "RBAYKT14", kYkt14Variant.file, 277)
