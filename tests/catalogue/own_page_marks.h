// The scheme's own pages at the mark pages, over the whole catalogue (the generator's
// properties 7 and 8, for every page of the kind). A page a first job wrote at a mark page that
// is not the image's page as laid there, byte for byte, is the scheme's (own_pages_at_marks): a
// table, header, list, map or marker page, or an image page that carries bytes of the scheme's
// own (codes in its spare area, a main area the scheme transforms). While "Check BB Marker In
// DataFile" is off, a byte at the mark on such a page may be the scheme's, and the power-up's
// mark judge compares the page with the one the scheme lays there. On the devices a passed draw
// left (the sockets that passed), jobs with that check off and, where the scheme reads a table
// back, "bad block detection" 2 (the table stands where a mark cannot be told from data):
//   - that only power up, with the same image and with a changed one, nothing edited: no block
//     of such a page is listed bad, no line says that its mark cannot be told apart, and its
//     socket passes (with a changed image where the marks decide, the first image's bytes at a
//     mark may fairly read as one);
//   - with 0x00 over such pages (the settings' place; the maker's spare byte 0 too, where the
//     settings move the mark off it; with OwnPageRun, three spare bytes at once as well, a
//     changed image as well, and jobs that erase and program), one page of a block a job,
//     every block at once: each block is kept as a mark, on the host's list and, where the
//     job programs, with none of its pages written again; where its socket fails before it
//     lists its bad blocks, that failure keeps it when it was the only block marked in the
//     socket, and the blocks are marked again one a job otherwise. With a changed image, a
//     page laid from the first image (the first job again with the changed image on fresh
//     devices writes other bytes there) is no page this job lays: the judge's line that it
//     cannot be told apart is its answer, and the table read back decides.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/reprogramming.h"

namespace catalogue {

// The kinds of breach it finds: with the same image and with a changed one (property 7), and
// with a mark made over the pages (property 8).
struct OwnPageKinds {
    const char* taken;  // the block is listed bad
    const char* untold; // the judge's line says the mark cannot be told from data
    const char* fails;  // the socket fails, and no own page shows why
};
inline constexpr OwnPageKinds kOwnSameImage{
    "the scheme's own page at a mark page is taken as a mark with the same image",
    "the scheme's own page at a mark page cannot be told from a mark with the same image",
    "a socket with the scheme's own pages at mark pages fails at power-up with the same image"};
inline constexpr OwnPageKinds kOwnChangedImage{
    "the scheme's own page at a mark page is taken as a mark with a changed image",
    "the scheme's own page at a mark page cannot be told from a mark with a changed image",
    "a socket with the scheme's own pages at mark pages fails at power-up with a changed image"};
inline constexpr const char* kOwnMarkLost = "0x00 over the mark byte of the scheme's own page is not kept as a mark";
inline constexpr const char* kOwnMakerMarkLost =
    "0x00 at the maker's spare byte 0 of the scheme's own page is not kept as a mark";
inline constexpr const char* kOwnSeveralMarkLost =
    "0x00 at three spare bytes of the scheme's own page is not kept as a mark";

// How the marks over the scheme's own pages are made and judged.
struct OwnPageRun {
    // Jobs that erase and program with the marks made, not only power up: a mark is kept where
    // its block is listed and no page of it is written again but for a mark or the zero fill.
    bool whole_jobs = false;
    // 0x00 at three spare bytes at once too: the maker's byte, the settings' place and a third.
    bool three_bytes = false;
    // Every mark made with a changed image as well as with the same image.
    bool changed_image = false;
};

// The judge's line that a block's mark on socket index s cannot be told from data, where it
// posted one.
std::optional<std::string> untold_line(const std::string& log, u32 block, std::size_t s);

// Whether page `page` of `block` follows the image: the job `with` left other bytes there than
// the job `first`, in socket index s, both passed there.
bool follows_image(const Ran& first, const Ran& with, std::size_t s, u32 block, u32 page, const Shape& shape);

class OwnPageMarks {
public:
    // With `trace`, a line for each first job checked: its blocks with such pages, and the jobs.
    OwnPageMarks(const Record& record, const DeviceDefinition& device, std::vector<Breach>& breaches,
                 Reprogramming::RunJob run, bool trace)
        : record_(record), device_(device), shape_(shape_of(device)), breaches_(breaches), run_(std::move(run)),
          trace_(trace)
    {
    }

    // Checks the pages of `first`, a job of `base` and `image` (of `length` bytes, blank past the
    // vector) that `first_repro` tells; `marks` are the spare bytes the scheme's scan reads as
    // marks. Answers the jobs it ran.
    u32 run(const Ran& first, const nandjob::JobInput& base, const std::vector<u8>& image, u64 length,
            const std::vector<u32>& marks, const std::string& first_repro, const OwnPageRun& how = {});

private:
    struct Pass;
    struct BlockPage {
        u32 block, page;
    };

    const Record& record_;
    const DeviceDefinition& device_;
    Shape shape_;
    std::vector<Breach>& breaches_;
    Reprogramming::RunJob run_;
    bool trace_;

    void taken_as_own(Pass& pass, bool changed);
    // Whether the first job's page at `block`, `page` in socket s follows the image: the first
    // job again on fresh devices with the changed image (run once a pass) writes other bytes.
    bool follows_changed_image(Pass& pass, std::size_t s, u32 block, u32 page);
    // 0x00 over spare bytes `bytes` of the pages (the settings' place, the maker's, or three),
    // with the same image or a changed one; a breach of `kind` where one is not kept.
    void marks_kept(Pass& pass, const std::vector<u32>& bytes, const char* kind, bool changed);
    // Whether the block of `e` holds what the first job left, the mark made over page `e.page`,
    // but for bits cleared since in spare areas (a mark written, the zero fill).
    bool untouched(const Pass& pass, const Ran& ran, std::size_t s, const BlockPage& e,
                   const std::vector<u32>& bytes) const;
    void breach(int property, std::string kind, std::string what, const std::string& repro);
};

} // namespace catalogue
