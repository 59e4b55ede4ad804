// The properties a generated job is checked for (generator.h), each against the image, the
// devices and the same job on good devices.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/checks.h"
#include "catalogue/generator.h"
#include "catalogue/generator_draws.h"

namespace catalogue {

using Dump = std::map<u32, std::vector<u8>>;

// A job that ran, with its outcome and its devices.
struct Ran {
    nandjob::JobOutcome out;
    std::unique_ptr<nandjob::Job> job; // kept for its devices
    std::array<const Dump*, 4> dumps{}; // each socket's programmed pages; empty where absent
    std::array<u64, 4> erases{};
    SocketLayout sockets;
    std::vector<Breach> checker; // the catalogue's checks, as breaches of property 5
};

// One line of what a job was and how it ended, for CATALOGUE_TRACE.
std::string trace_text(const Ran& ran);

// Adds each breach it finds to `breaches`, with the job's reproduction.
class PropertyChecks {
public:
    PropertyChecks(const Record& record, const Shape& shape, std::vector<Breach>& breaches)
        : record_(record), shape_(shape), breaches_(breaches)
    {
    }

    void checker_breaches(const Ran& ran, const std::string& repro);
    enum class Good { Passed, Refused, Breached };
    // Property 1: the job on good devices is refused at Initialize, before anything is touched,
    // or passes every socket.
    Good good_devices(const Ran& good, const std::string& repro);
    // Property 2 for the sockets without bad blocks, and for the job as a whole.
    void one_socket(const Ran& good, const Ran& mixed, const std::string& repro);
    // Property 2 for the socket with bad blocks: alone in the job it ends the same way.
    void alone_socket(const Ran& mixed, const Ran& lone, std::size_t s, const std::string& repro);
    // Property 3: bad blocks of socket index `s`, within the limit, only on blocks the job on
    // good devices leaves blank and outside the kept areas, change nothing but those blocks.
    void never_needed(const Ran& good, const Ran& mixed, std::size_t s, u32 limit, const std::vector<Area>& areas,
                      const std::vector<u8>& image, const std::string& repro);
    // Property 2 for a socket that passes with bad blocks: an image page that the job on good
    // devices puts into a partition (an area with a declared length) stays in it; a partition
    // short of blocks fails its socket rather than spill its data.
    void within_partitions(const Ran& good, const Ran& mixed, std::size_t s, const std::vector<Area>& areas,
                           const std::vector<u8>& image, const std::string& repro);
    // Property 4: every image block with data of which a passed socket lacks a page is named in
    // a warning line.
    void unnamed_data(const Ran& ran, const std::vector<u8>& image, const std::string& repro);
    // Property 5: the same devices end the same way with verify as without.
    void same_verdict(const Ran& without, const Ran& with, const std::string& repro);

private:
    const Record& record_;
    Shape shape_;
    std::vector<Breach>& breaches_;

    void breach(int property, std::string kind, std::string what, const std::string& reproduction);
    bool blank_between(const std::vector<u8>& image) const;
    bool blank_in(const Dump& dump, u32 block) const;
};

} // namespace catalogue
