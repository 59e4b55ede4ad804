// The generator's property 11: a scheme's answers about the pages it wrote agree with each
// other and with the pages. Once a job that erased and programmed fresh devices has powered them
// down, the scheme is asked about every page it wrote at the pages it reads its mark from
// (m_mark_place), in each socket that passed, on blocks not bad:
//   - a page that is not the image's page as laid there and shows a byte other than 0xFF where
//     the mark is read (the mark place, or the maker's spare byte 0) is one the scheme lays there
//     (LayOwnPages): the mark judge compares it with those;
//   - a page of the scheme's own that is no image page (a table, list, map or header page, or
//     an image page whose main area the scheme changed) with a byte other than 0xFF at the mark
//     place means OwnPageWithMarkByte answers true;
//   - an image page whose spare bytes the scheme wrote otherwise (codes, fields) is named by
//     ImagePageReplacement for those bytes in that socket;
//   - where such a page's byte at the mark place is not the image's, ImageSpareByte answers false
//     there, or names an image byte equal to the page's.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/generated_checks.h"

class BadBlockMgr;

namespace catalogue {

inline constexpr const char* kHookNotLaid =
    "LayOwnPages lays no page equal to a page the job wrote at a mark page, with a byte at a mark";
inline constexpr const char* kHookNoMarkPage =
    "OwnPageWithMarkByte answers false where a page of the scheme's own carries a byte at the mark place";
inline constexpr const char* kHookUnnamedBytes =
    "ImagePageReplacement does not name the image page's spare bytes that the scheme's own content takes";
inline constexpr const char* kHookImageSpareByte =
    "ImageSpareByte answers the image's byte where the page carries a byte of the scheme's own at the mark place";

class HookAgreement {
public:
    HookAgreement(const std::vector<u8>& image, const Shape& shape) : image_(image), shape_(shape) {}

    // Asks the scheme about the pages of every device of `job` (Job::set_after_power_down).
    void ask(BadBlockMgr& scheme, nandjob::Job& job);
    // The disagreements in the sockets of `ran` that passed, off their bad blocks, as breaches
    // of property 11 (one a kind and socket).
    std::vector<Breach> breaches(const Ran& ran) const;
    // The sockets of `ran` that passed with a disagreement of `kind` off their bad blocks.
    std::set<std::size_t> sockets_with(const char* kind, const Ran& ran) const;

private:
    struct Seen {
        std::size_t socket;
        u32 block;
        const char* kind;
        std::string what;
    };

    const std::vector<u8>& image_;
    Shape shape_;
    std::vector<Seen> seen_;

    // Blocks a layout may move an image block by, either way.
    static constexpr u32 kNearBlocks = 64;

    void ask_page(BadBlockMgr& scheme, std::size_t s, u32 block, u32 page, const std::vector<u8>& bytes,
                  const std::vector<bool>& at_mark, std::optional<bool>& own_mark_page);
    // The image page (block, page) whose main area a device page at `block`, `page` carries: the
    // one its header names, else that page of an image block near `block`. None where it
    // carries none.
    std::optional<std::pair<u32, u32>> image_page_of(u32 block, u32 page, const std::vector<u8>& bytes) const;
};

} // namespace catalogue
