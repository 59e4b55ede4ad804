// What the Skip Qavel tests share: nine partitions of the "QMP Partition" settings and the
// header page's parity from the BCH definition, each byte most significant bit first.
#pragma once

#include <string>
#include <vector>

#include "sim/Settings.h"
#include "tests/schemes/bbt/bch8_parity.h"

namespace qaveltest {

// Partition p (1 .. 9) starts at block 10 (p - 1), ends 9 blocks later and holds 8 blocks of
// data; the two blocks behind each partition's data are left unprogrammed.
inline void AddNinePartitions(sim::Settings& s)
{
    for (u32 p = 1; p <= 9; ++p) {
        const std::string key = "QMP Partition " + std::to_string(p);
        s.set_number(key + " Start", 10 * (p - 1));
        s.set_number(key + " End", 10 * (p - 1) + 9);
        s.set_number(key + " Length", 8);
    }
}

inline sim::Settings NinePartitions()
{
    sim::Settings s;
    AddNinePartitions(s);
    return s;
}

// The parity of a header page sector, most significant bit first.
inline std::vector<u8> Parity(const std::vector<u8>& sector) { return bbttest::Bch8Parity(sector, false); }

} // namespace qaveltest
