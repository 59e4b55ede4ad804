// The chip-ID page of the BCH-8 iMX schemes: page 0 of the chip-ID block carries 32 chip-ID
// bytes behind ten 0xFF bytes, under the DBBT pages' BCH-8 parity, built per active socket on a
// copy of the window page.
#include <algorithm>

#include "schemes/imx_boot/bch8_dbbt_scheme.h"

namespace imx {

namespace {
constexpr u32 kChipIdBytes = 32;
constexpr u32 kChipIdAt = 10; // ahead of it the metadata bytes, 0xFF
} // namespace

void Bch8DbbtScheme::ChipIdPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                    std::span<const u8, 32> sig, u32& generated)
{
    const int blk = static_cast<int>(block), pg = static_cast<int>(page);
    const Texts& texts = m_variant.texts;
    if (texts.chip_block)
        PostLine(texts.chip_block, blk, static_cast<int>(m_ChipID_prog), sig[0], sig[1], sig[2]);
    mode = DATA_MODE_PER_SOCKET;
    const u8* window = data[0];
    for (HostBuffer<u8>& q : m_page_data)
        std::copy_n(window, m_page_sz_bytes, q.get());
    const bool own_sig = sig[0] != 0xFF || sig[1] != 0xFF;
    const u32 active = ActiveMask();
    for (std::size_t s = 0; s < 4; ++s) {
        if (!(active & (1u << s)))
            continue;
        u8* q = m_page_data[s].get();
        if (own_sig)
            std::copy(sig.begin(), sig.end(), q);
        if (std::any_of(q, q + kChipIdBytes, [](u8 b) { return b != 0xFF; })) {
            PostLine(texts.relocated, blk, pg,
                     static_cast<int>(kChipIdAt), q[0], q[1], q[2], q[3]);
            std::copy_backward(q, q + kChipIdBytes, q + kChipIdAt + kChipIdBytes);
            std::fill_n(q, kChipIdAt, u8{0xFF});
            ParityPage(m_page_data[s].span());
            ++generated;
            const u8* d = q + kChipIdAt;
            const u8* p = m_last_parity.data();
            PostLine(texts.chip_parity, blk, pg, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], p[0], p[1],
                     p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12]);
        }
        if (m_dev_word_size * 8 == 16)
            SwapEndianBuff(q, m_page_sz_bytes);
        data[s] = q;
    }
}

} // namespace imx
