// The programs of this test executable's flavour: the plain tests run the plain job runner, the
// sanitized tests the sanitized one.
#include "support/Flavour.h"

namespace testsupport {
const char* NandjobProgram() { return NANDJOB_PROGRAM; }
const char* MkimageProgram() { return MKIMAGE_PROGRAM; }
} // namespace testsupport
