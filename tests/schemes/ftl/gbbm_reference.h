// Independent models for the GBBM tests: the 3-byte Hamming code of a 512-byte sector worked out
// bit by bit from the definition of its line and column parities, and the job settings of a
// GBBM area layout.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"
#include "sim/Settings.h"

namespace gbbmtest {

// LP0..LP17 and CP0..CP5 of 512 bytes, packed as byte 0 = LP7..LP0, byte 1 = LP15..LP8,
// byte 2 = CP5..CP0 LP17 LP16, complemented when `invert`.
inline std::array<u8, 3> hamming512(std::span<const u8> data, bool invert)
{
    int lp[18] = {};
    int cp[6] = {};
    const u8 cp_mask[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (u32 j = 0; j < 512; ++j)
        for (u32 bit = 0; bit < 8; ++bit) {
            if (!((data[j] >> bit) & 1))
                continue;
            for (u32 a = 0; a < 9; ++a)
                lp[2 * a + ((j >> a) & 1)] ^= 1;
            for (u32 c = 0; c < 6; ++c)
                if ((cp_mask[c] >> bit) & 1)
                    cp[c] ^= 1;
        }
    std::array<u8, 3> out{};
    for (u32 i = 0; i < 8; ++i) {
        out[0] = static_cast<u8>(out[0] | (lp[i] << i));
        out[1] = static_cast<u8>(out[1] | (lp[8 + i] << i));
    }
    out[2] = static_cast<u8>(lp[16] | (lp[17] << 1));
    for (u32 c = 0; c < 6; ++c)
        out[2] = static_cast<u8>(out[2] | (cp[c] << (2 + c)));
    if (invert)
        for (u8& b : out)
            b = static_cast<u8>(~b);
    return out;
}

struct Areas {
    u32 uba_start;
    u32 unlocked_start;
    u32 rba_start;
    u32 rba_blocks;
};

// The six area settings of a GBBM2 job.
inline sim::Settings gbbm_settings(const Areas& a)
{
    sim::Settings s;
    s.set_number("UBA area: Start block", a.uba_start);
    s.set_number("Unlocked area: Start block", a.unlocked_start);
    s.set_number("RBA area: Start block", a.rba_start);
    s.set_number("RBA area: Number of blocks", a.rba_blocks);
    s.set_number("OS: Start block", 0);
    s.set_number("OS: Number of blocks", 0);
    return s;
}

struct Partition {
    u32 id, attr, start, length;
};

// "Partition N ID", "Attribute", "Start" and "Length" of each partition, N from 1.
inline void set_partitions(sim::Settings& s, const std::vector<Partition>& parts)
{
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string n = "Partition " + std::to_string(i + 1) + " ";
        s.set_number(n + "ID", parts[i].id);
        s.set_number(n + "Attribute", parts[i].attr);
        s.set_number(n + "Start", parts[i].start);
        s.set_number(n + "Length", parts[i].length);
    }
}

} // namespace gbbmtest
