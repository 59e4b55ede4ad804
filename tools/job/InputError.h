// Bad input to a job: a file that cannot be read, a line that does not parse, a value the
// programmer cannot take. The message names what is wrong (file and line where there is one).
#pragma once

#include <stdexcept>

namespace nandjob {

struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace nandjob
