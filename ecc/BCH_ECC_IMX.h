// The BCH parity of the i.MX6 NAND boot structures: a binary BCH code over GF(2^13)
// (x^13 + x^4 + x^3 + x + 1) correcting 8 errors (13 parity bytes) or 16 errors (26 parity
// bytes) over data of any length, every byte least significant bit first, on input and on
// output. Host memory (the data copy, the control record and the working remainder) comes from
// the host interface the object was created with, and is returned before each call ends.
#pragma once

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace ecc {
class BchCode;
}

class BCH_ECC_IMX {
public:
    explicit BCH_ECC_IMX(FlashProgAPI* host);
    ~BCH_ECC_IMX();
    BCH_ECC_IMX(const BCH_ECC_IMX&) = delete;
    BCH_ECC_IMX& operator=(const BCH_ECC_IMX&) = delete;

    // eccBytes parity bytes (26: t = 16, 13: t = 8) of data[0..len - 1] into out.
    void BCHx_ECCx(const unsigned char* data, unsigned int len, unsigned int eccBytes, unsigned char* out);

private:
    // One code's parameters for the duration of a call. The field, generator and remainder
    // tables belong to the shared BCH engine, which builds them once per code.
    struct bch_control {
        u32 m;
        u32 n;
        u32 t;
        u32 parity_bits;
        u32 parity_bytes;
        const ecc::BchCode* code;
    };

    // A control record in host memory, or null (parameters invalid or host memory short).
    bch_control* init_bch(int m, int t, unsigned int poly);
    void free_bch(bch_control* bch);
    // Parity of data[0..len - 1] into ecc[0..parity_bytes - 1], plain bit order, through a
    // working remainder in host memory (remainder words, most significant coefficient first).
    void encode_bch_imx(bch_control* bch, const unsigned char* data, unsigned int len, unsigned char* ecc);

    FlashProgAPI* m_FlashProgApi_p;
};
