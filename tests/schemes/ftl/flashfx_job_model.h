// The parts of the FlashFX whole-job models that every such job shares: the image of a few data
// blocks, one socket's reserve (map copies, replacements, map entries) and the marked pages of
// its factory bad blocks.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/endian.h"
#include "platform/types.h"
#include "schemes/ftl/flashfx_bench.h"
#include "schemes/ftl/flashfx_bmp.h"

namespace flashfxtest {

constexpr u32 kJobBlocks = 2048, kJobPages = 64, kJobMain = 2048, kJobPage = kJobMain + 128;
constexpr u32 kJobEntries = (kJobMain - 32) / 4;
using JobPage = std::vector<u8>;
using JobPageMap = std::map<std::pair<u32, u32>, JobPage>;

// The image: `page(block, p)` for the data blocks, 0xFF elsewhere.
template <class PageOf>
std::vector<u8> JobImage(const std::set<u32>& data_blocks, PageOf&& page)
{
    std::vector<u8> image(std::size_t{kJobBlocks} * kJobPages * kJobPage, 0xFF);
    for (u32 b : data_blocks)
        for (u32 p = 0; p < kJobPages; ++p) {
            const JobPage bytes = page(b, p);
            std::copy(bytes.begin(), bytes.end(), image.begin() + (std::size_t{b} * kJobPages + p) * kJobPage);
        }
    return image;
}

// An image page of the job's geometry: byte i of page `page` of block `block` is
// i * step.byte + page * step.page + block * step.block (mod 256), plus step.spare in the spare
// area, with the two bad-block mark bytes 0xFF.
struct PatternSteps {
    u32 byte, page, block, spare;
};
inline JobPage PatternPage(u32 block, u32 page, PatternSteps step)
{
    JobPage p(kJobPage);
    for (u32 i = 0; i < kJobPage; ++i)
        p[i] = static_cast<u8>(i * step.byte + page * step.page + block * step.block + (i >= kJobMain ? step.spare : 0));
    p[kJobMain] = p[kJobMain + 1] = 0xFF;
    return p;
}

// One socket's FlashFX reserve, in device blocks: the lower map copy, the replacements, the map
// entries (entry e: area block area_blocks - 1 - e).
struct JobReserve {
    u32 map_lower = 0;
    std::map<u32, u32> replacement;
    std::vector<u32> entries = std::vector<u32>(kJobEntries, flashfx::BMP_ENTRY_FREE);
};

// The reserve of an area of `area_blocks` blocks from device block `area_start` whose reserve
// begins at area block `reserve_start`: bad reserve blocks entered as bad, the map copies on the
// top two free neighbours, then each bad user block replaced from the top down.
inline JobReserve JobReserveOf(const std::set<u32>& bad, u32 area_start, u32 area_blocks, u32 reserve_start)
{
    using flashfx::BMP_ENTRY_FREE;
    JobReserve r;
    const auto entry = [&](u32 area_block) -> u32& { return r.entries.at(area_blocks - 1 - area_block); };
    for (u32 b : bad)
        if (b >= area_start + reserve_start)
            entry(b - area_start) = flashfx::BMP_ENTRY_BAD;
    for (u32 upper = area_blocks - 1; upper > reserve_start + 1; --upper)
        if (entry(upper) == BMP_ENTRY_FREE && entry(upper - 1) == BMP_ENTRY_FREE) {
            entry(upper) = entry(upper - 1) = flashfx::BMP_ENTRY_MAP;
            r.map_lower = area_start + upper - 1;
            break;
        }
    u32 next = area_blocks - 1;
    for (u32 b : bad) {
        if (b < area_start || b >= area_start + reserve_start)
            continue;
        while (entry(next) != BMP_ENTRY_FREE)
            --next;
        r.replacement[b] = area_start + next;
        entry(next) = 0x80000000u + (b - area_start);
        --next;
    }
    return r;
}

// The pages a factory bad block keeps: its mark pages with a zero spare area.
inline void AddMarkedPages(JobPageMap& pages, const std::set<u32>& bad, const std::vector<u32>& mark_pages)
{
    for (u32 b : bad)
        for (u32 p : mark_pages) {
            JobPage marked(kJobPage, 0xFF);
            std::fill(marked.begin() + kJobMain, marked.end(), u8{0x00});
            pages[{b, p}] = marked;
        }
}

// Page 0 of a composite's map copy: signature, the model's entries, the stamp over spare bytes 0
// to 7 and the code of main bytes 0 to 511 at spare 8 to 10 and 12 to 14, every other spare byte
// 0xFF. Answers what differs first, or "".
inline std::string MapPageDifference(const JobPage& page, u32 spare_bytes, const JobReserve& r)
{
    if (page.size() != kJobMain + spare_bytes)
        return "page size";
    if (!std::equal(std::begin(flashfx::kBmpSignature), std::end(flashfx::kBmpSignature), page.begin()))
        return "signature";
    for (u32 i = 0; i < kJobEntries; ++i)
        if (load_le32(&page[32 + 4 * i]) != r.entries[i])
            return "entry " + std::to_string(i);
    JobPage spare(spare_bytes, 0xFF);
    const u8 stamp[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    std::copy(std::begin(stamp), std::end(stamp), spare.begin());
    const std::array<u8, 3> code = SectorCode(page.data());
    std::copy(code.begin(), code.end(), spare.begin() + 8);
    std::copy(code.begin(), code.end(), spare.begin() + 12);
    if (!std::equal(spare.begin(), spare.end(), page.begin() + kJobMain))
        return "spare area";
    return "";
}

} // namespace flashfxtest
