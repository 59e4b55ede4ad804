// The YAFFS 256-byte line and column parity for two streams at once, packed bit-interleaved
// into a 16-byte spare image, and the split of a 512-byte sector (256 16-bit words) into the
// two streams of its odd-numbered and even-numbered bits.
#pragma once

// Spare image of two 256-byte streams: bytes 0 .. 7, 14 and 15 are 0xFF, bytes 8 .. 13 hold
// the parities of both streams (the first stream's in the odd bits 7, 5, 3, 1).
void yaffs_ECCCalculate(const unsigned char* first, const unsigned char* second, unsigned char* out);

// Splits 256 16-bit words, each read as its first byte plus 256 times its second byte:
// odd[k] gets bits 15, 13, .., 1 of word k as bits 7 .. 0, even[k] bits 14, 12, .., 0.
int stream_split(const unsigned short* words, unsigned char* odd, unsigned char* even);

// The spare image of a 512-byte sector seen as 256 16-bit words: odd stream first.
void EccGen_UQB6B(const unsigned short* data, unsigned char* out);
