// What differs between the test executables: the job runner program each of them runs.
#pragma once

namespace testsupport {
// The job runner of this test executable's flavour (the sanitized one for the sanitized tests).
const char* NandjobProgram();
// The image writer for sample jobs.
const char* MkimageProgram();
} // namespace testsupport
