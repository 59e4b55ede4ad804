#include "schemes/ftl/pocketmory_pages.h"

#include <algorithm>
#include <array>

#include "ecc/bch_engine.h"

namespace pocketmory {

namespace {
constexpr u32 kBlock = 512; // bytes under one code

const ecc::BchCode& Code()
{
    static const ecc::BchCode& code = *ecc::BchCode::get(13, 4, 0x201B, true);
    return code;
}

// Where one page size keeps its codes: the work block W (spare bytes 4 on) holds the main
// codes from `first_code`, 8 bytes apart; W[0 .. `coded` - 1] goes to the spare area, whose
// own code follows it, and a copy of that code behind.
struct SpareLayout {
    u32 main_bytes;
    u32 first_code; // in W
    u32 coded;      // bytes of W copied to spare bytes 4 on
};
constexpr SpareLayout kLayouts[] = {{2048, 12, 44}, {4096, 20, 84}};
constexpr u32 kSpareCopyAt = 4;
constexpr u32 kTypeAt = 4; // in W: spare byte 8
} // namespace

void enc_reg(int length, const u8* data, u8* parity)
{
    std::fill_n(parity, kParityBytes, u8{0});
    if (length <= 0)
        return;
    Code().encode({data, static_cast<std::size_t>(length)}, {parity, kParityBytes});
}

void enc_mult(u8 f, u8* t0, u8* t1, u8* t2, u8* t3, u8* t4, u8* t5, u8* t6)
{
    std::array<u8, kParityBytes> t{};
    enc_reg(1, &f, t.data());
    u8* out[kParityBytes] = {t0, t1, t2, t3, t4, t5, t6};
    for (u32 i = 0; i < kParityBytes; ++i)
        *out[i] = t[i];
}

void MakeSpareData(const u8* main, u8* spare, u8 type, u32 main_bytes)
{
    std::array<u8, kBlock> w;
    w.fill(0xFF);
    spare[0] = 0xFF;
    spare[1] = 0x00;
    spare[2] = 0xFF;
    spare[3] = 0xFF;
    if (type == kFlagPage || type == kContextPage)
        w[kTypeAt] = type == kFlagPage ? 0xFF : 0x00;
    const auto layout = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                     [main_bytes](const SpareLayout& l) { return l.main_bytes == main_bytes; });
    if (layout == std::end(kLayouts))
        return;
    for (u32 k = 0; k < main_bytes / kBlock; ++k) {
        u8* code = &w[layout->first_code + 8 * k];
        enc_reg(kBlock, main + std::size_t{k} * kBlock, code);
        code[kParityBytes] = 0x00;
    }
    std::copy_n(w.begin(), layout->coded, spare + kSpareCopyAt);
    u8* own = spare + kSpareCopyAt + layout->coded;
    enc_reg(kBlock, w.data(), own);
    own[kParityBytes] = 0x00;
    std::copy_n(own, kParityBytes + 1, own + kParityBytes + 1);
}

void BuildContextPage(std::span<u8> page, u32 main_bytes, std::span<const u8, kCxtBytes> record)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    std::fill_n(page.begin(), main_bytes, u8{0x00});
    std::copy(record.begin(), record.end(), page.begin());
    MakeSpareData(page.data(), page.data() + main_bytes, kContextPage, main_bytes);
}

void BuildFlagPage(std::span<u8> page, u32 main_bytes, std::span<const u8, kCxtBytes> record)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    std::copy_n(record.begin() + cxt::kFlags, kSlots, page.begin());
    MakeSpareData(page.data(), page.data() + main_bytes, kFlagPage, main_bytes);
}

} // namespace pocketmory
