// The systematic Reed-Solomon sector code of the mixed-style and DaVinci table pages:
// RS(520, 512) over GF(2^10), t = 4. Each 512-byte sector (one byte per symbol, the first
// byte the coefficient of x^519) gets eight 10-bit parity symbols p_0 .. p_7 (p_k the
// coefficient of x^k of m(x) * x^8 mod g(x)), packed into 10 bytes as one 80-bit stream in
// which p_k holds bits 10k .. 10k + 9, least significant bit first; byte n takes stream bits
// 8n .. 8n + 7. A sector read back is checked by comparing its stored parity with a fresh one.
//
// The record keeps the code's numbers, its generator g(x) = (x + alpha)(x + alpha^2) ..
// (x + alpha^2t) and its field by value. Encode divides on the shared Reed-Solomon engine,
// whose tables are built once per field.
#pragma once

#include <array>
#include <span>
#include <stdexcept>

#include "ecc/BinaryGaloisField.h"
#include "ecc/reed_solomon.h"
#include "platform/types.h"

class ReedSolomonECC {
public:
    static constexpr u32 kMaxErrCap = 4;

    // The code of codeLen symbols, dataLen of them data, correcting errCap symbols, over a copy
    // of field. Data symbols are bytes, so the field has degree 8 or more; std::invalid_argument
    // when codeLen is not dataLen + 2 * errCap, errCap is not 1 .. kMaxErrCap or the code word
    // is longer than 2^m - 1 symbols.
    ReedSolomonECC(u32 codeLen, u32 dataLen, u32 errCap, const BinaryGaloisField& field)
        : m_CodeLen(codeLen), m_DataLen(dataLen), m_ErrCap(errCap), m_Field(field)
    {
        if (errCap < 1 || errCap > kMaxErrCap || codeLen != dataLen + 2 * errCap ||
            BinaryGaloisField::Order(field.m_PrimPoly) < 8 || codeLen >= field.m_NumElements)
            throw std::invalid_argument("ReedSolomonECC: parameters out of range");
        m_GenPoly.fill(0);
        m_GenPoly[0] = 1;
        for (u32 i = 1; i <= 2 * errCap; ++i) {
            m_GenPoly[i] = 1;
            const u32 root = m_Field.AlphaFromIndex(static_cast<int>(i));
            for (u32 j = i - 1; j >= 1; --j)
                m_GenPoly[j] = (m_GenPoly[j] != 0 ? m_Field.Multiply(root, m_GenPoly[j]) : 0) ^ m_GenPoly[j - 1];
            m_GenPoly[0] = m_Field.AlphaFromIndex(static_cast<int>(i * (i + 1) / 2));
        }
    }

    // Parity bytes per code word: 2t symbols of m bits (10 for RS(520, 512)).
    u32 ParityBytes() const
    {
        return (2 * m_ErrCap * static_cast<u32>(BinaryGaloisField::Order(m_Field.m_PrimPoly)) + 7) / 8;
    }

    // The parity of data[0 .. m_DataLen - 1] into parity[0 .. ParityBytes() - 1]. Answers
    // false and writes nothing when either span has another length.
    bool Encode(std::span<const u8> data, std::span<u8> parity) const
    {
        const unsigned m = static_cast<unsigned>(BinaryGaloisField::Order(m_Field.m_PrimPoly));
        const ecc::ReedSolomonEncoder* code = ecc::ReedSolomonEncoder::get(m, m_Field.m_PrimPoly, 2 * m_ErrCap);
        if (code == nullptr || data.size() != m_DataLen || parity.size() != ParityBytes())
            return false;
        std::array<u16, BinaryGaloisField::kTableSize> symbols;
        for (std::size_t k = 0; k < data.size(); ++k)
            symbols[k] = data[k];
        std::array<u16, 2 * kMaxErrCap> p;
        const std::span<u16> ps(p.data(), 2 * m_ErrCap);
        code->remainder(std::span<const u16>(symbols.data(), data.size()), ps);
        ecc::pack_symbols(ps, m, 0, parity);
        return true;
    }

    u32 m_CodeLen; // symbols per code word
    u32 m_DataLen; // data symbols per code word
    u32 m_ErrCap;  // t; 2t parity symbols
    std::array<u32, 2 * kMaxErrCap + 1> m_GenPoly; // entry k = coefficient of x^k
    BinaryGaloisField m_Field;
};
