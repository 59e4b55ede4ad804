#include "schemes/patched_boot/patched_bch.h"

#include <array>
#include <stdexcept>

#include "ecc/bch_engine.h"

namespace patched_boot {

namespace {

constexpr unsigned kM = 13;
constexpr u32 kPoly = 0x201B; // x^13 + x^4 + x^3 + x + 1
constexpr std::size_t kMaxData = 524;

const ecc::BchCode& code_of(unsigned t)
{
    const ecc::BchCode* code = ecc::BchCode::get(kM, t, kPoly);
    if (code == nullptr)
        throw std::invalid_argument("patched BCH: no code for this t");
    return *code;
}

} // namespace

void nfc_bch_encode(const NfcBchVariant& variant, std::span<const u8> data, std::span<u8> code)
{
    const ecc::BchCode& bch = code_of(variant.t);
    if (data.size() != variant.data_bytes || code.size() != variant.code_bytes || data.size() % 2 != 0 ||
        data.size() > kMaxData || code.size() % 2 != 0 || code.size() * 8 < bch.parity_bits())
        throw std::invalid_argument("patched BCH: data or code length");

    // Pairs swapped and every bit inverted; each byte then enters most significant bit first.
    std::array<u8, kMaxData> message{};
    for (std::size_t i = 0; i < data.size(); ++i)
        message[i ^ 1] = static_cast<u8>(~data[i]);
    // The remainder flush left, zero bits behind it.
    std::array<u8, kMaxData> parity{};
    bch.encode({message.data(), data.size()}, {parity.data(), code.size()});
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i ^ 1] = static_cast<u8>(~parity[i]);
}

void ECC_Skip_MX51_14BYTE(std::span<const u8> data, std::span<u8> code)
{
    nfc_bch_encode(kMx51Bch8, data, code);
}

void ECC_Skip_iMX51_8BYTE(std::span<const u8> data, std::span<u8> code)
{
    nfc_bch_encode(kMx51Bch4, data, code);
}

void paired_table_bch13(std::span<const u8> data, std::span<u8> code)
{
    constexpr std::size_t kBytes = kPairedBchMainBytes + kPairedBchSpareBytes;
    if (data.size() != kBytes || code.size() != kPairedBchCodeBytes)
        throw std::invalid_argument("patched BCH: data or code length");
    static const ecc::BchCode& bch = code_of(kPairedBchT);

    std::array<u8, kBytes> message{};
    for (std::size_t i = 0; i < kPairedBchMainBytes; ++i)
        message[i ^ 1] = data[i];
    for (std::size_t i = 0; i < kPairedBchSpareBytes; ++i)
        message[kBytes - 1 - i] = data[kPairedBchMainBytes + i];
    // Remainder highest power first, most significant bit first, bytes reversed: byte k then
    // holds x^(8k) .. x^(8k + 7) in bits 0 .. 7.
    constexpr ecc::BchLayout kLayout{
        .message = ecc::BitOrder::LsbFirst,
        .parity_reversed = true,
    };
    bch.encode(message, code, kLayout);
}

} // namespace patched_boot
