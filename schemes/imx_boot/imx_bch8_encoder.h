// The BCH-8 encoder of the iMX boot schemes that build their own boot pages (DBBT and chip-ID
// pages): one component that each such scheme holds and reaches through its own member
// `BCH_8bits_m13`. The code is ecc/imx_bch8.h (the shared BCH engine); what the host sees of
// this component is the schemes' memory plan for the encoder's tables, which it keeps:
//
//   set-up (the scheme's Initialize): index_of, alpah_to (32768 bytes each); TG, TGR_Temp, TGR
//   (43268 bytes each); gen_roots and gen_roots_true (32768 bytes each, only for the set-up);
//   alpah_to, TG and TGR_Temp go back; dataBits (32764 bytes) and the eight dataP lanes (32768
//   bytes each).
//
// A buffer is requested only while the component holds none, so a repeated set-up requests only
// those that went back. A refused request raises
// error 553 with its own text. What the component holds goes back with release(), which tells
// which buffers those were (the mask the schemes' destructors post); anything still held when
// the component is destroyed goes back then.
#pragma once

#include <array>
#include <span>

#include "FlashProgAPI.h"
#include "core/HostBuffer.h"
#include "ecc/imx_bch8.h"
#include "platform/types.h"

// Where a scheme reports the encoder's errors: its source file, the line of the set-up's
// memory errors and the line of the first encoding's check.
struct ImxBch8Site {
    const char* file;
    u16 setup_line;
    u16 check_line;
};

class ImxBch8Encoder {
public:
    // Bits of release()'s answer: which buffers went back.
    static constexpr u16 kReturnedDataBits = 0x01;
    static constexpr u16 kReturnedAlpahTo = 0x02;
    static constexpr u16 kReturnedIndexOf = 0x04;
    static constexpr u16 kReturnedTG = 0x08;
    static constexpr u16 kReturnedTGRTemp = 0x10;
    static constexpr u16 kReturnedTGR = 0x20;
    static constexpr u16 kReturnedDataP = 0x40;

    // Whether release() counts the lanes only when it returned one, or always.
    enum class LaneCount : u8 { WhenReturned, Always };

    ImxBch8Encoder(FlashProgAPI* host, const ImxBch8Site& site) : m_host(host), m_site(site) {}

    // The BCH set-up of the scheme's Initialize; arms the first encoding's check.
    void setup();

    // Size of each table in 32-bit entries.
    static constexpr u32 kFieldEntries = 8192;             // index_of, alpah_to, gen_roots, gen_roots_true
    static constexpr u32 kMatrixEntries = 104 * 104 + 1;  // TG, TGR_Temp, TGR
    static constexpr u32 kDataBitsEntries = 8191;
    static constexpr u32 kLaneEntries = 8192;
    static constexpr u32 kLanes = 8;

    // Parity of one chunk of a page buffer into parity (13 bytes, all written). data_pos is the
    // chunk's first data byte in page; chunk_offset its offset in the data area as the callers
    // count it: 0 (the first chunk) also encodes the 10 bytes in front of it. The bytes covered
    // must lie in page (std::out_of_range if not). The first call after a set-up, and any call
    // without the tables, raises 553 "Malloc for dataBits/dataP/TGR was not successful." when
    // the tables are missing.
    void BCH_8bits_m13(std::span<const u8> page, std::size_t data_pos, std::span<u8, ecc::imx_bch8::kParityBytes> parity,
                       int chunk_offset);

    // Returns every buffer held; answers the kReturned* bits of those returned.
    u16 release(LaneCount lanes);

private:
    void take(HostBuffer<s32>& buffer, u32 entries, const char* message);
    [[noreturn]] void fail(u16 line, const char* message) const;

    FlashProgAPI* m_host;
    ImxBch8Site m_site;
    bool m_bch_first_use = false;
    HostBuffer<s32> m_index_of{m_host};
    HostBuffer<s32> m_alpah_to{m_host};
    HostBuffer<s32> m_TG{m_host};
    HostBuffer<s32> m_TGR_Temp{m_host};
    HostBuffer<s32> m_TGR{m_host};
    HostBuffer<s32> m_dataBits{m_host};
    std::array<HostBuffer<s32>, kLanes> m_dataP{
        HostBuffer<s32>(m_host), HostBuffer<s32>(m_host), HostBuffer<s32>(m_host), HostBuffer<s32>(m_host),
        HostBuffer<s32>(m_host), HostBuffer<s32>(m_host), HostBuffer<s32>(m_host), HostBuffer<s32>(m_host)};
};
