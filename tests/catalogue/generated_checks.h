// The properties a generated job is checked for (generator.h), each against the image, the
// devices and the same job on good devices.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
    std::array<u64, 4> erases{}, programs{};
    SocketLayout sockets;
    std::vector<Breach> checker; // the catalogue's checks, as breaches of property 5 (8 and 9 where
                                 // they show on a re-programmed device)
    std::string repro;           // the job, for a reproduction
};

// A job the generator runs: its settings, image and sockets, and the operations erase,program
// (with verify where asked). A re-programming job starts with a first job's devices (the
// pages of each socket it populates), then `edit` changes them; `marks` are the marks set
// since, which the job must keep.
struct JobRun {
    const nandjob::JobInput& base;
    const std::vector<u8>& image;
    u64 length; // the image's size, blank past `image`
    SocketLayout sockets;
    bool verify = false;
    const Ran* devices = nullptr;
    std::function<void(nandjob::Job&)> edit = {};
    std::array<std::optional<u32>, 4> marks{}; // by socket, a block marked bad since
    // By socket, blocks marked bad since whose keeping the caller checks (the aimed draw's).
    std::array<std::set<u32>, 4> marked_since{};
    bool power_up_only = false; // no operation: Initialize, PowerUp and PowerDown alone
    bool blank_check = false;   // erase,blank-check,program
};

// Whether a device page is the image page its header names (mkimage's page header: the image
// block and page), its main area unchanged.
bool is_image_page(const std::vector<u8>& image, const Shape& shape, const std::vector<u8>& page);

// Whether a page now holds what it held before but for bits cleared in its spare area: a
// bad-block mark written over it, or the zero fill (every byte 0x00).
bool only_marks_added(const std::vector<u8>& before, const std::vector<u8>& now, u32 main_bytes);

// Whether `page`, a job's page at device row `row`, is the image's page as laid: the page its
// header names, byte for byte, main and spare area, or, for a page without a header (a boot
// area's FCB page, a blank page with a byte the image holds at a mark), the image's page at
// that very row, which a layout that lays the area block for block writes there as the image
// holds it. Any other page a job writes is the scheme's own: a table, header, list, map or
// marker page, or an image page that carries bytes of the scheme's own (codes in its spare
// area, a main area the scheme transforms).
bool laid_as_image(const std::vector<u8>& image, const Shape& shape, u32 row, const std::vector<u8>& page);

// Whether page `p` of a block is one the power-up's scan reads a mark on.
bool is_mark_page(u32 p);

// A socket's bad blocks in a job: those it was given and those it listed.
std::set<u32> bad_in(const Ran& ran, std::size_t s);

// The scheme's own pages at mark pages that a job left, by socket index (the sockets that
// passed it): each device block, not bad, with its written mark pages that are not laid as the
// image's page.
using OwnPages = std::map<u32, std::vector<u32>>;
std::array<OwnPages, 4> own_pages_at_marks(const Ran& ran, const std::vector<u8>& image, const Shape& shape);

// Whether the job was refused at Initialize (553, 552 or 41, or the job runner's refusal
// after it) with every device as it started.
bool refused_at_initialize(const Ran& ran);

// Whether a job's error names an image block: a refusal of the image, not of the settings.
bool names_an_image_block(const Ran& ran);

// One line of what a job was and how it ended, for CATALOGUE_TRACE.
std::string trace_text(const Ran& ran);

// How socket index `s` ended: its result, the host operation of its first failure and its
// event-log line.
std::string socket_end(const Ran& ran, std::size_t s);

// The first row at which two dumps differ, as "block B page P"; rows of the blocks `left_out`
// not compared.
std::optional<std::string> first_difference(const Dump& a, const Dump& b, u32 pages,
                                            const std::set<u32>& left_out = {});
// Where two dumps differ only in one byte of some pages each (the same byte wherever they
// differ, no page in one dump alone): that byte.
std::optional<std::size_t> only_differing_byte(const Dump& a, const Dump& b);

// The event-log lines of the record's own job on an FPGA model.
using UsualLines = std::function<const std::vector<std::string>&(nandjob::FpgaModel)>;

// Adds each breach it finds to `breaches`, with the job's reproduction.
class PropertyChecks {
public:
    // `usual` answers the lines a refusal's own lines are told from.
    PropertyChecks(const Record& record, const Shape& shape, std::vector<Breach>& breaches, UsualLines usual)
        : record_(record), shape_(shape), breaches_(breaches), own_(record_input(record).settings),
          usual_lines_(std::move(usual))
    {
    }

    // The catalogue's checks (property 5, or 8 and 9), and property 6, for every job the
    // generator runs.
    void every_job(const Ran& ran, const std::string& repro);
    enum class Good { Passed, Refused, Breached };
    // Property 1: the job on good devices is refused at Initialize, before anything is touched,
    // or passes every socket (a failure after the power-up is property 6's).
    Good good_devices(const Ran& good, const std::string& repro);
    // Property 2 for the sockets without bad blocks, and for the job as a whole.
    void one_socket(const Ran& good, const Ran& mixed, const std::string& repro);
    // Property 2 for the socket with bad blocks: alone in the job it ends the same way.
    void alone_socket(const Ran& mixed, const Ran& lone, std::size_t s, const std::string& repro);
    // Property 3: bad blocks of socket index `s`, within the limit, only on blocks the job on
    // good devices leaves blank and outside the kept areas, change nothing but those blocks.
    void never_needed(const Ran& good, const Ran& mixed, std::size_t s, u32 limit, const std::vector<Area>& areas,
                      const std::vector<u8>& image, const std::string& repro);
    // Property 3 for a partition short of good blocks: with more bad blocks of socket index `s`
    // than its size less its declared length, whatever the image holds there, the socket fails
    // at power-up, no block of it is erased and no page programmed but on its bad blocks (their
    // marks, the zero fill).
    void short_partition(const Ran& mixed, std::size_t s, const std::vector<Area>& areas, const std::string& repro);
    // Property 2 for a socket that passes with bad blocks: an image page that the job on good
    // devices puts into a partition (an area with a declared length) stays in it; a partition
    // short of blocks fails its socket rather than spill its data.
    void within_partitions(const Ran& good, const Ran& mixed, std::size_t s, const std::vector<Area>& areas,
                           const std::vector<u8>& image, const std::string& repro);
    // Property 5 for a socket whose bad blocks carry marks other than the simulated device's
    // own (every byte 0x00, or the maker's byte alone): where it passes, each of them is on
    // the host's list.
    void marks_read(const Ran& mixed, std::size_t s, const std::string& repro);
    // Property 4: every image block with data of which a passed socket lacks a page is named in
    // a warning line.
    void unnamed_data(const Ran& ran, const std::vector<u8>& image, const std::string& repro);
    // Property 10: every image block with data that a partition's declared length covers (from
    // its first block on; its whole size where it declares none) has every page on each socket
    // that passed, a warning or not. The areas are device blocks; `offset` image blocks lie in
    // front of the partitions' data (a v2.1 QMP data offset).
    void partitions_laid(const Ran& ran, const std::vector<u8>& image, const std::vector<Area>& areas, u32 offset,
                         const std::string& repro);

private:
    const Record& record_;
    Shape shape_;
    std::vector<Breach>& breaches_;
    sim::Settings own_; // the record's job's settings, before a draw changes them
    UsualLines usual_lines_;

    // Property 6: nothing fails after the power-up; a refusal at Initialize names its cause in
    // its own lines.
    void after_power_up(const Ran& ran, const std::string& repro);
    void breach(int property, std::string kind, std::string what, const std::string& reproduction);
    bool blank_between(const std::vector<u8>& image) const;
    // A breach where a socket that passed lacks a page with data of an image block among
    // `blocks` (the record's own pages aside, with `own_aside`).
    void data_missing(int property, const char* kind, const Ran& ran, const std::vector<u8>& image,
                      const std::vector<u32>& blocks, bool own_aside, const std::string& repro);
    bool blank_in(const Dump& dump, u32 block) const;
};

} // namespace catalogue
