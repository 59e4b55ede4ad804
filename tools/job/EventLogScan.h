// What the host reads from the module's event-log posts: each socket's bad-block line after
// the power-up scan, and the posts with which a power-up ends early; and the event log it
// writes from them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace nandjob {

// One socket's "Skt%d bad blocks= " post with its continuation posts.
struct BadBlockReport {
    bool disabled = false;     // "<disabled> ": the socket was not in use
    std::optional<u32> found;  // "< n>": bad blocks found
    std::vector<u32> listed;   // the block numbers listed
};

// The last report of each socket among `posts`, by socket index; none for a socket that has no
// report.
std::array<std::optional<BadBlockReport>, 4> bad_block_reports(const std::vector<std::string>& posts);

// The first post among `posts` that ends a power-up early (a device that does not reset, a
// failed scan, sockets rejected for their bad blocks with the host asking to stop); none when
// there is no such post.
std::optional<std::string> power_up_failure(const std::vector<std::string>& posts);

// The event log as the job writes it: the posts in order, each followed by a newline where it
// does not end in one, so that one post ends before the next begins; the posts' own texts are
// kept as they are, and an empty post adds nothing.
std::string event_log_text(const std::vector<std::string>& posts);

} // namespace nandjob
