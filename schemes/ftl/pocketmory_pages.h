// The pages the PocketMory scheme builds for each socket and bank, and their spare areas: the
// context page (the VFL context record, then zeros) and the flag page (the four slot flags,
// then 0xFF). Their spare areas carry a page-type byte and a 7-byte BCH code of every 512 main
// bytes, and the code of the spare bytes themselves, on pages of 2048 or 4096 main bytes.
#pragma once

#include <span>

#include "platform/types.h"
#include "schemes/ftl/pocketmory_map.h"

namespace pocketmory {

constexpr u32 kParityBytes = 7;
constexpr u8 kFlagPage = 0;    // MakeSpareData type of the flag page
constexpr u8 kContextPage = 1; // and of the context page

// The 7-byte code of `length` data bytes: BCH-4 over GF(2^13) (x^13 + x^4 + x^3 + x + 1) with
// the generator multiplied by (x + 1), 53 bits, most significant bit first in data and parity,
// the last 3 bits 0. A length of 0 or less gives zeros.
void enc_reg(int length, const u8* data, u8* parity);

// The code of the single byte f: (f(x) * x^53 mod g(x)) * x^3 in t0 (most significant) to t6.
void enc_mult(u8 f, u8* t0, u8* t1, u8* t2, u8* t3, u8* t4, u8* t5, u8* t6);

// Fills the spare area of a built page from its main area of `main_bytes` (2048 or 4096; any
// other size gets only spare bytes 0 to 3). The spare area must hold 64 (104) bytes.
void MakeSpareData(const u8* main, u8* spare, u8 type, u32 main_bytes);

// A context page (main then spare, `page` of at least main_bytes + 64 bytes) from a record.
void BuildContextPage(std::span<u8> page, u32 main_bytes, std::span<const u8, kCxtBytes> record);

// A flag page from a record's four slot flags.
void BuildFlagPage(std::span<u8> page, u32 main_bytes, std::span<const u8, kCxtBytes> record);

} // namespace pocketmory
