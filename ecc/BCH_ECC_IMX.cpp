/*
 * Computes BCH parity over 13-bit field elements for a data block, at a strength chosen by the
 * number of parity bytes wanted. BCHx_ECCx copies the data into host memory, has init_bch build a
 * control block, lets encode_bch_imx produce the parity and writes it bit-reversed to the caller's
 * buffer. Work memory comes from the host interface, and failures leave through its
 * ExceptionThrow.
 */
#include "ecc/BCH_ECC_IMX.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/HostBuffer.h"
#include "ecc/bch_engine.h"

namespace {
constexpr const char* kFile = "..\\BCH_ECC_iMX";
constexpr u32 kErrConfig = 553;
constexpr u16 kLineCopyAlloc = 1259;
constexpr u16 kLineInit = 1276;
// A refused working remainder is reported like the other allocation failures of the call.
constexpr u16 kLineEncodeAlloc = 1276;

constexpr int kM = 13;
constexpr unsigned kParityBufBytes = 512;
constexpr unsigned kMinM = 5, kMaxM = 15;
} // namespace

BCH_ECC_IMX::BCH_ECC_IMX(FlashProgAPI* host) : m_FlashProgApi_p(host) {}

BCH_ECC_IMX::~BCH_ECC_IMX() = default;

void BCH_ECC_IMX::BCHx_ECCx(const unsigned char* data, unsigned int len, unsigned int eccBytes, unsigned char* out)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    unsigned char parity[kParityBufBytes] = {};

    // The encoder reads the data from a copy in host memory, padded to whole 32-bit groups.
    const u64 copy_bytes = (u64{len} + 3) / 4 * 4;
    HostBuffer<u8> copy(host);
    // The 64-bit rounding cannot wrap: a len of 0xFFFFFFFE rounds to 0x100000000 and is refused
    // here.
    if (copy_bytes > 0xFFFFFFFFu || !copy.allocate(static_cast<u32>(copy_bytes)))
        host->ExceptionThrow(kErrConfig, kLineCopyAlloc, kFile, "Malloc pDatBigEn failed!.");
    u8* bytes = copy.get(); // zero-filled: the padding of the last group
    if (len > 0)
        std::memcpy(bytes, data, len);

    bch_control* bch = nullptr;
    // Parity bits are 13 times the correctable errors: 13 * 16 = 208 bits or 26 bytes, 13 * 8 =
    // 104 bits or 13 bytes. Another size leaves bch null and ends in the init_bch error.
    if (eccBytes == 26)
        bch = init_bch(kM, 16, 0);
    else if (eccBytes == 13)
        bch = init_bch(kM, 8, 0);
    auto release = [this](bch_control* p) { free_bch(p); };
    std::unique_ptr<bch_control, decltype(release)> control(bch, release);
    if (!control)
        host->ExceptionThrow(kErrConfig, kLineInit, kFile, "init_bch failed!.");

    // Passes len, not the padded size, so the padding stays out of the parity.
    encode_bch_imx(control.get(), bytes, len, parity);
    // Each parity byte is mirrored on its way out: 0x01 becomes 0x80.
    for (unsigned i = 0; i < eccBytes; ++i)
        out[i] = ecc::reverse_bits8(parity[i]);
}

BCH_ECC_IMX::bch_control* BCH_ECC_IMX::init_bch(int m, int t, unsigned int poly)
{
    if (m < static_cast<int>(kMinM) || m > static_cast<int>(kMaxM) || t <= 0 || m * t >= (1 << m) - 1)
        return nullptr;
    const ecc::BchCode* code = ecc::BchCode::get(static_cast<unsigned>(m), static_cast<unsigned>(t), poly);
    if (!code)
        return nullptr;
    void* place = m_FlashProgApi_p->MemAlloc(sizeof(bch_control));
    if (!place)
        return nullptr;
    // Built in host memory and released by free_bch without a destructor call, so bch_control must
    // stay trivially destructible.
    auto* bch = new (place) bch_control{};
    bch->m = static_cast<u32>(m);
    bch->n = (u32{1} << m) - 1;
    bch->t = static_cast<u32>(t);
    bch->parity_bits = code->parity_bits();
    bch->parity_bytes = static_cast<u32>((m * t + 7) / 8);
    bch->code = code;
    return bch;
}

void BCH_ECC_IMX::free_bch(bch_control* bch)
{
    if (bch)
        m_FlashProgApi_p->MemFree(bch);
}

void BCH_ECC_IMX::encode_bch_imx(bch_control* bch, const unsigned char* data, unsigned int len, unsigned char* ecc)
{
    FlashProgAPI* host = m_FlashProgApi_p;
    // Rounded up to whole words: 208 bits take 7 words (28 bytes), of which the final copy takes
    // the first 26.
    const u32 words = (bch->m * bch->t + 31) / 32;
    HostBuffer<u8> work(host);
    if (!work.allocate(4 * words)) {
        std::fputs("encode_bch(): memory allocation failed.\n", stdout);
        std::fflush(stdout);
        host->ExceptionThrow(kErrConfig, kLineEncodeAlloc, kFile, "encode_bch(): memory allocation failed.");
    }
    // The remainder words in big-endian byte order are the parity bytes, flush left.
    u8* rem = work.get();
    ecc::BchEncoder enc(*bch->code);
    enc.update({data, len}, ecc::BitOrder::LsbFirst);
    enc.store({rem, 4 * std::size_t{words}}, ecc::BchLayout{});
    std::memcpy(ecc, rem, bch->parity_bytes);
}
