/*
 * Builds the power and logarithm tables of GF(2^m) by multiplying by x repeatedly, which also
 * shows whether the polynomial is primitive. Callers come in through get(), which settles the
 * default polynomial, builds the field under a lock on the first request and returns a pointer
 * into a static cache. The tables do not change after that.
 */
#include "ecc/gf2m.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace ecc {

namespace {
// Primitive polynomials of degree 5 to 15, the defaults of the BCH codecs.
constexpr u32 kDefaultPoly[] = {0x25, 0x43, 0x83, 0x11D, 0x211, 0x409, 0x805, 0x1053, 0x201B, 0x402B, 0x8003};
constexpr unsigned kFirstDefault = 5;
} // namespace

u32 GaloisField::default_poly(unsigned m)
{
    if (m < kFirstDefault || m >= kFirstDefault + std::size(kDefaultPoly))
        return 0;
    return kDefaultPoly[m - kFirstDefault];
}

GaloisField::GaloisField(unsigned m, u32 poly) : m_(m), n_(0), poly_(poly)
{
    if (m < kMinDegree || m > kMaxDegree || (poly >> m) != 1)
        return;
    n_ = (u32{1} << m) - 1;
    pow_.assign(n_, 0);
    log_.assign(n_ + 1, 0);
    u32 x = 1;
    for (u32 i = 0; i < n_; ++i) {
        if (x == 1 && i != 0)
            return; // alpha has an order below n: poly is not primitive
        pow_[i] = x;
        log_[x] = i;
        x <<= 1;
        if (x >> m)
            x ^= poly;
    }
    ok_ = (x == 1);
}

const GaloisField* GaloisField::get(unsigned m, u32 poly)
{
    if (poly == 0)
        poly = default_poly(m);
    static std::mutex mutex;
    static std::map<std::pair<unsigned, u32>, std::unique_ptr<GaloisField>> cache;
    std::lock_guard lock(mutex);
    auto& slot = cache[{m, poly}];
    // A rejected polynomial keeps its slot too, so asking again answers null without rebuilding.
    if (!slot)
        slot.reset(new GaloisField(m, poly));
    return slot->ok_ ? slot.get() : nullptr;
}

} // namespace ecc
