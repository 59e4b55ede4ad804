// Reading the job's input files whole, with the errors a user can act on.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace nandjob {

// The bytes of the file at `path`; `what` names the file's role in messages ("image file").
// Throws InputError when the file does not exist, is not a regular file or cannot be read.
std::vector<u8> read_file(const std::string& path, const std::string& what);

} // namespace nandjob
