// The sockets file of a job: which sockets of the programmer hold a device, and what each
// device is like before the job starts.
//
// One statement per line about a socket, named by its host number 1 to 4 (socket index i is
// number 4 - i); several lines may speak of the same socket:
//
//   socket N                        a blank device without bad blocks (what every socket holds
//                                   unless the file says otherwise)
//   socket N absent                 no device: the host leaves the socket unused
//   socket N bad B B ...            factory bad blocks, by device block number
//   socket N content FILE           the device starts with FILE's content: a dump in the layout
//                                   the job writes (main then spare bytes, page by page) of the
//                                   whole device or of its first pages; a relative path is taken
//                                   from the sockets file's folder
//   socket N fault KIND [key=value ...]
//       program-fail block=B [page=P]  the page program fails (without page=: every page)
//       erase-fail block=B             the block erase fails
//       stuck-busy                     the device never shows ready
//       wrong-id ID ID ...             the device answers these Read-ID bytes
//       no-device                      the host takes the socket as populated, no device answers
//       bit-flip block=B page=P byte=N mask=M
//                                      every read of the page inverts the bits M of byte N
//
// Blank lines and lines starting with '#' are ignored; numbers are decimal or 0x-hexadecimal.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/SimNand.h"

namespace nandjob {

struct SocketSpec {
    bool populated = true;
    std::vector<u32> bad_blocks;
    std::string content_path; // empty: the device starts blank
    sim::Faults faults;
};

// By socket index.
using SocketSpecs = std::array<SocketSpec, 4>;

// Parses the text of a sockets file; `origin` names it in messages, `base_dir` is where
// relative content paths start. Block, page and byte numbers are checked against the device
// geometry, content files for their size. Throws InputError naming the file and line.
SocketSpecs parse_sockets(const std::string& text, const std::string& origin, const std::string& base_dir,
                          const sim::NandGeometry& device);

SocketSpecs load_sockets_file(const std::string& path, const sim::NandGeometry& device);

// Socket-index mask of the populated sockets, as the host's "sim.populated" setting takes it.
u32 populated_mask(const SocketSpecs& sockets);

} // namespace nandjob
