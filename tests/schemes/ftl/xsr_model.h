// What scheme 262 builds, worked out from its layouts for the tests: the settings of a job, the
// partition page, and the 1024-word pages with their sector codes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "schemes/ftl/gbbm_reference.h"
#include "tests/ecc/xsr_ecc_model.h"

namespace xsrtest {

using Bytes = std::vector<u8>;

using gbbmtest::Partition;

// The area settings (no OS keys), the partition list and the format setting.
inline sim::Settings xsr_settings(const gbbmtest::Areas& a, const std::vector<Partition>& parts, u32 format = 0)
{
    sim::Settings s;
    s.set_number("UBA area: Start block", a.uba_start);
    s.set_number("Unlocked area: Start block", a.unlocked_start);
    s.set_number("RBA area: Start block", a.rba_start);
    s.set_number("RBA area: Number of blocks", a.rba_blocks);
    gbbmtest::set_partitions(s, parts);
    s.set_number("Partition Table Format start size", format);
    return s;
}

inline void put_le32(Bytes& b, std::size_t at, u32 v)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<u8>(v >> (8 * i));
}

// The partition page's main area: "PARTI", three 0x00, version 00 10 01 00, the count, the
// records, 0x00 to the end.
inline Bytes partition_main(const std::vector<Partition>& records, u32 main_bytes)
{
    Bytes m(main_bytes, 0x00);
    const std::string sig = "PARTI";
    std::copy(sig.begin(), sig.end(), m.begin());
    put_le32(m, 8, 0x00011000);
    put_le32(m, 12, static_cast<u32>(records.size()));
    for (std::size_t j = 0; j < records.size(); ++j) {
        put_le32(m, 16 + 16 * j, records[j].id);
        put_le32(m, 20 + 16 * j, records[j].attr);
        put_le32(m, 24 + 16 * j, records[j].start);
        put_le32(m, 28 + 16 * j, records[j].length);
    }
    return m;
}

// A built page of 2048 + 64 bytes: `main` (padded with 0xFF), the spare bytes
// FF FF FF FF FF FE FF FF and 0xFF; the bytes of each 16-bit word exchanged with `exchange`.
inline Bytes built_large(Bytes main, bool exchange)
{
    main.resize(2048, 0xFF);
    Bytes spare(64, 0xFF);
    spare[5] = 0xFE;
    main.insert(main.end(), spare.begin(), spare.end());
    if (exchange)
        for (std::size_t i = 0; i + 1 < main.size(); i += 2)
            std::swap(main[i], main[i + 1]);
    return main;
}

// A page of four 512-byte sectors and four 16-byte slots taken from the given pages (sector
// and slot 0 of each), blank where none is given.
inline Bytes compose(const std::array<const Bytes*, 4>& sectors, const std::array<const Bytes*, 4>& slots)
{
    Bytes page(2112, 0xFF);
    for (std::size_t k = 0; k < 4; ++k) {
        if (sectors[k])
            std::copy_n(sectors[k]->begin(), 512, page.begin() + static_cast<std::ptrdiff_t>(512 * k));
        if (slots[k])
            std::copy_n(slots[k]->begin() + 2048, 16, page.begin() + static_cast<std::ptrdiff_t>(2048 + 16 * k));
    }
    return page;
}

// The sector codes: the ECC_GenM code (e0, e1, e2) of sector k with byte o at address o ^ 1
// goes to slot k as e1, e0 at bytes 8 and 9, the slot's byte 11 at byte 10, e2 at byte 11.
inline Bytes with_codes(Bytes page)
{
    for (std::size_t k = 0; k < 4; ++k) {
        const auto e = xsrmodel::code(page.data() + 512 * k, 1, xsrmodel::kEccGenM);
        u8* slot = page.data() + 2048 + 16 * k;
        slot[10] = slot[11];
        slot[8] = e[1];
        slot[9] = e[0];
        slot[11] = e[2];
    }
    return page;
}

} // namespace xsrtest
