/*
 * Encodes a bit message in three steps that pass their results through the object. The first
 * selects the code and keeps a masked copy of the message, the second divides that copy and keeps
 * the remainder, and the third copies the remainder out with zero bytes behind it. Taking in a new
 * message clears the divided flag, so a remainder of the previous one cannot be written by
 * mistake.
 */
#include "ecc/GenericBch.h"

#include <algorithm>
#include <stdexcept>

#include "ecc/bch_engine.h"

namespace {

constexpr unsigned kMinT = 2, kMaxT = 40;
constexpr unsigned kFieldM[] = {13, 14};
constexpr u32 kFieldPoly[] = {0x201B, 0x402B};

constexpr ecc::BchLayout kLayout{.message = ecc::BitOrder::LsbFirst, .parity = ecc::BitOrder::LsbFirst};

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::invalid_argument(what);
}

} // namespace

void GenericBchEncoder::read_swap_inv_data(std::span<const u8> data, int nbits, int t, int field)
{
    check(field == 0 || field == 1, "read_swap_inv_data: field selector is not 0 or 1");
    check(t >= static_cast<int>(kMinT) && t <= static_cast<int>(kMaxT) && t % 2 == 0,
          "read_swap_inv_data: t is not even from 2 to 40");
    check(nbits >= 0 && nbits <= static_cast<int>(kMaxMessageBits), "read_swap_inv_data: more than 8192 bits");
    const auto bits = static_cast<unsigned>(nbits);
    const std::size_t bytes = (bits + 7) / 8;
    if (data.size() < bytes)
        throw std::length_error("read_swap_inv_data: data shorter than nbits");

    const auto f = static_cast<std::size_t>(field);
    const ecc::BchCode* code = ecc::BchCode::get(kFieldM[f], static_cast<unsigned>(t), kFieldPoly[f]);
    if (code == nullptr || code->parity_bits() != kFieldM[f] * static_cast<unsigned>(t))
        throw std::logic_error("generic BCH code without m * t parity bits");
    // The object changes only after the checks above have passed, so a refused call leaves the
    // earlier message and remainder usable.
    code_ = code;
    nbits_ = bits;
    divided_ = false;
    msg_swap_.fill(0);
    std::copy_n(data.begin(), bytes, msg_swap_.begin());
    // Clears the bits past the message in its last byte: 13 bits take two bytes, and the second is
    // masked with 0x1F.
    if (bits % 8 != 0)
        msg_swap_[bytes - 1] = static_cast<u8>(msg_swap_[bytes - 1] & ((1u << (bits % 8)) - 1));
}

std::span<const u8> GenericBchEncoder::genpol() const
{
    if (code_ == nullptr)
        return {};
    return code_->generator();
}

int GenericBchEncoder::size_genpol() const { return static_cast<int>(genpol().size()); }

void GenericBchEncoder::pol_div_xnk(int k, int nk)
{
    check(code_ != nullptr, "pol_div_xnk: no generator selected");
    check(nk == size_genpol() - 1, "pol_div_xnk: nk is not the generator's degree");
    // A k below nbits_ encodes just the first k bits, and the same message can be divided again
    // with another k.
    check(k >= 0 && static_cast<unsigned>(k) <= nbits_, "pol_div_xnk: more bits than the message holds");
    const auto ku = static_cast<unsigned>(k);
    ecc::BchEncoder enc(*code_);
    if (ku % 8 == 0) {
        enc.update(std::span<const u8>(msg_swap_).first(ku / 8), ecc::BitOrder::LsbFirst);
    } else {
        // Leading zero bits leave the polynomial as it is: p of them in front make the k bits
        // whole bytes. Shifted byte j holds message bits 8j - p .. 8j - p + 7.
        const unsigned p = 8 - ku % 8;
        std::array<u8, kMaxMessageBits / 8> shifted;
        const std::size_t bytes = (ku + p) / 8;
        for (std::size_t j = 0; j < bytes; ++j) {
            const unsigned low = j == 0 ? 0u : msg_swap_[j - 1] >> (8 - p);
            // For k = 13, p is 3 and byte 1 gets message bits 5 to 12. Bits from 13 on are cut off
            // by the cast to u8, so a shorter k needs no mask.
            shifted[j] = static_cast<u8>((msg_swap_[j] << p) | low);
        }
        enc.update(std::span<const u8>(shifted).first(bytes), ecc::BitOrder::LsbFirst);
    }
    rmd_.fill(0);
    enc.store(std::span<u8>(rmd_).first(code_->parity_bytes()), kLayout);
    divided_ = true;
}

void GenericBchEncoder::swap_inv_write_data(int /*t*/, int nk, std::span<u8> out) const
{
    // The flag is set only after a division, so code_ is not null past this check.
    check(divided_, "swap_inv_write_data: no remainder");
    check(nk == size_genpol() - 1, "swap_inv_write_data: nk is not the generator's degree");
    // The written length is above the parity length: nk = 104 has 13 parity bytes and writes 16,
    // so three zero bytes follow.
    const std::size_t written = generic_bch_written_bytes(static_cast<unsigned>(nk));
    if (out.size() < written)
        throw std::length_error("swap_inv_write_data: output shorter than the written length");
    const std::size_t parity = code_->parity_bytes();
    std::copy_n(rmd_.begin(), parity, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(parity), out.begin() + static_cast<std::ptrdiff_t>(written), u8{0});
}
