// Byte-order helpers: the only way the module turns integers into bytes and back.
// Device structures, tables and checksums are defined byte by byte, whatever the host's
// own byte order is.
#pragma once

#include "platform/types.h"

inline u16 load_be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
inline u32 load_be32(const u8* p)
{
    return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | u32{p[3]};
}
inline u64 load_be64(const u8* p) { return (u64{load_be32(p)} << 32) | load_be32(p + 4); }

inline u16 load_le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline u32 load_le32(const u8* p)
{
    return u32{p[0]} | (u32{p[1]} << 8) | (u32{p[2]} << 16) | (u32{p[3]} << 24);
}
inline u64 load_le64(const u8* p) { return u64{load_le32(p)} | (u64{load_le32(p + 4)} << 32); }

inline void store_be16(u8* p, u16 v)
{
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}
inline void store_be32(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}
inline void store_be64(u8* p, u64 v)
{
    store_be32(p, static_cast<u32>(v >> 32));
    store_be32(p + 4, static_cast<u32>(v));
}

inline void store_le16(u8* p, u16 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void store_le32(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}
inline void store_le64(u8* p, u64 v)
{
    store_le32(p, static_cast<u32>(v));
    store_le32(p + 4, static_cast<u32>(v >> 32));
}

// A 16-bit word kept as two bytes, most significant first, on every host. An array of them reads
// and writes word values, and its bytes hold each word high byte first: the layout in which
// the algorithm hands the words of a device page to a scheme, which takes them as bytes.
struct be16 {
    u8 bytes[2];
    operator u16() const { return load_be16(bytes); }
    be16& operator=(u16 v)
    {
        store_be16(bytes, v);
        return *this;
    }
};
static_assert(sizeof(be16) == 2 && alignof(be16) == 1, "an array of be16 is its bytes, two per word");

// A 16-bit value with its two bytes exchanged.
inline constexpr u16 swap16(u16 v) { return static_cast<u16>((v << 8) | (v >> 8)); }
inline constexpr u32 swap32(u32 v)
{
    return (v << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}
