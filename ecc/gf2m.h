// Arithmetic in GF(2^m) for the binary BCH codes: elements in polynomial form (bit i is the
// coefficient of x^i), the primitive element alpha = x, power and logarithm tables.
#pragma once

#include <vector>

#include "platform/types.h"

namespace ecc {

class GaloisField {
public:
    static constexpr unsigned kMinDegree = 2;
    static constexpr unsigned kMaxDegree = 16;

    // The field of degree m with the primitive polynomial poly (0: the default of m), built once
    // and kept. Null when m is out of range, poly is not of degree m or is not primitive.
    static const GaloisField* get(unsigned m, u32 poly = 0);

    // The default primitive polynomial of degree m (0 when there is none for m).
    static u32 default_poly(unsigned m);

    unsigned m() const { return m_; }
    u32 n() const { return n_; } // 2^m - 1, the order of alpha
    u32 poly() const { return poly_; }

    u32 alpha_pow(u32 e) const { return pow_[e % n_]; }
    // Exponent of a nonzero element.
    u32 log(u32 x) const { return log_[x]; }
    u32 mul(u32 a, u32 b) const
    {
        if (a == 0 || b == 0)
            return 0;
        return pow_[(log_[a] + log_[b]) % n_];
    }

private:
    // Builds the field; ok_ tells whether poly was primitive of degree m.
    GaloisField(unsigned m, u32 poly);

    unsigned m_;
    u32 n_;
    u32 poly_;
    bool ok_ = false;
    std::vector<u32> pow_; // alpha^i, i = 0 .. n - 1
    std::vector<u32> log_; // log_[alpha^i] = i; log_[0] unused
};

} // namespace ecc
