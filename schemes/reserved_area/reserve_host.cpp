#include "schemes/reserved_area/reserve_host.h"

#include <algorithm>

#include "ImagePageInfo.h"

namespace reserved_area {

namespace {
constexpr int kProgramList = 1;
} // namespace

bool FailSocket(FlashProgAPI& host, int s, const char* line, u32 data)
{
    host.EventLogPost(line);
    return host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, data) == 0;
}

void DeselectProgramRange(FlashProgAPI& host, u32 first, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        host.SectorSelectSet(kProgramList, first + i, false);
    host.SectorSelectCommit();
}

std::vector<u8> ImagePage(FlashProgAPI& host, u32 block, u32 page, u32 pages, u32 page_bytes)
{
    std::vector<u8> bytes(page_bytes, 0xFF);
    const u64 offset = (u64{block} * pages + page) * page_bytes;
    if (offset > 0xFFFFFFFFu)
        return bytes;
    ImagePageInfo destination;
    destination.beg_data_p = bytes.data();
    destination.buf_last = bytes.data() + bytes.size() - 1;
    host.ImageBufGet(static_cast<u32>(offset), &destination, page_bytes);
    return bytes;
}

bool ImageBlockHoldsData(FlashProgAPI& host, u32 block, u32 pages, u32 page_bytes)
{
    for (u32 p = 0; p < pages; ++p) {
        const std::vector<u8> bytes = ImagePage(host, block, p, pages, page_bytes);
        if (std::any_of(bytes.begin(), bytes.end(), [](u8 b) { return b != 0xFF; }))
            return true;
    }
    return false;
}

bool SettleUnplacedBlocks(FlashProgAPI& host, int s, std::span<const u32> blocks, u32 pages, u32 page_bytes,
                          const std::function<std::string(u32 block)>& line)
{
    bool deselected = false;
    for (const u32 b : blocks) {
        if (ImageBlockHoldsData(host, b, pages, page_bytes)) {
            if (deselected)
                host.SectorSelectCommit();
            return FailSocket(host, s, line(b).c_str());
        }
        host.SectorSelectSet(kProgramList, b, false);
        deselected = true;
    }
    if (deselected)
        host.SectorSelectCommit();
    return false;
}

bool MarkPlace::Carries(std::span<const u8> page_bytes, u32 main_bytes) const
{
    const u64 at = u64{main_bytes} + u64{word} * word_bytes;
    for (u64 k = at; k < at + word_bytes && k < page_bytes.size(); ++k)
        if (page_bytes[static_cast<std::size_t>(k)] != 0xFF)
            return true;
    return false;
}

MarkPlace MarkPlaceOf(FlashProgAPI& host, u32 scheme_offset, u32 spare_words, u32 word_bytes, u32 pages)
{
    u32 word = scheme_offset;
    u32 value = 0;
    if (host.SFValueGet("BB: mark position", &value) && value < spare_words)
        word = value;
    return {word, word_bytes, pages};
}

} // namespace reserved_area
