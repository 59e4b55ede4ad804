// The settings file's keys that nothing in the job read: a misspelt key, a key with a stray
// quote, or a key the job's scheme does not know leaves the job on its defaults without a
// word, so the host names each such key with the file's line. A comment line that is exactly
// `key = value` for a key the job asked for (a key beginning with '#', written without its
// quotes) is named too, with the quoted form that sets it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "sim/Settings.h"

namespace nandjob {

// One line for each key of the file that is not in `read` (the simulated programmer's own
// "sim." keys are read by the host), and for each comment line as above, in the file's order.
// A job that ended before it read its settings through (`read_through` false: refused at
// Initialize, or stopped before its last operation) cannot tell a key it never reads from one
// it had not reached yet: such keys are counted in one line per file instead, ahead of the
// comment lines.
std::vector<std::string> unread_settings(const sim::Settings& settings, const std::set<std::string>& read,
                                         bool read_through);

} // namespace nandjob
