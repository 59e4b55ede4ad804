// Device bad-block tables with two bits per block: block b is described by bits 2(b mod 4) and 2(b
// mod 4) + 1 of table byte b / 4 (the lowest block of a byte in its two least significant bits); 11
// is good, 00 bad, 01 and 10 count as good. Pure functions shared by the schemes that write or read
// such a table (the flash bad-block table, the VJ and ST tables); only the mixed-devices rule talks
// to the host.
#pragma once

#include <array>
#include <span>

#include "FlashProgAPI.h"
#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace bbm {

inline constexpr u32 kNoTableBlock = 0xFFFFFFFF;

// The event-log line of a socket whose image block would land on one of its table blocks: logical
// block, device block, host socket number. The device block holds the table; it need not be bad.
inline constexpr const char* kImageOnTableBlock =
    "Image block %d lands on block %d, which holds the bad block table, on SKT %d \n";

// The table byte of block b and the shift of its two bits in it.
constexpr u32 TwoBitByte(u32 block)
{
    return block / 4;
}
constexpr u32 TwoBitShift(u32 block)
{
    return 2 * (block % 4);
}
// The AND mask that clears block b's two bits in its table byte: 0xFC, 0xF3, 0xCF, 0x3F.
constexpr u8 TwoBitClearMask(u32 block)
{
    return static_cast<u8>(~(3u << TwoBitShift(block)));
}

// Replaces the two bits of `block` in table[TwoBitByte(block)] by `mark` (not masked, as the table
// writers do: a mark of 0 makes the block bad). A block whose byte lies outside the table changes
// nothing; answers whether the byte was written.
inline bool SetTwoBitMark(std::span<u8> table, u32 block, u8 mark = 0)
{
    const u32 at = TwoBitByte(block);
    if (at >= table.size())
        return false;
    const u32 shift = TwoBitShift(block);
    table[at] = static_cast<u8>((table[at] & TwoBitClearMask(block)) | (u32{mark} << shift));
    return true;
}

// The bad blocks of a table read back: for table words j = 0 .. words - 1 (word(j) answers word j
// as read), a word equal to 0xFF is passed over whole; otherwise each of the four fields of its low
// byte that is 00 names block 4j + q bad, and bad(block, j) is called, in ascending block order. A
// field of a block at or past dev_blocks is ignored.
template <class Word, class Bad>
void ForEachTwoBitBad(u32 words, u32 dev_blocks, Word&& word, Bad&& bad)
{
    for (u32 j = 0; j < words; ++j) {
        const u32 w = word(j);
        if (w == 0xFF)
            continue;
        for (u32 q = 0; q < 4; ++q) {
            const u64 b = u64{4} * j + q;
            if (((w >> (2 * q)) & 3u) == 0 && b < dev_blocks)
                bad(static_cast<u32>(b), j);
        }
    }
}

// Whether `table` reads as a table writer leaves it: the field of every block below dev_blocks
// 11 (good) or `bad_field` (a listed block), every bit past the last block's field 1.
inline bool TwoBitTableInForm(std::span<const u8> table, u32 dev_blocks, u8 bad_field)
{
    for (std::size_t j = 0; j < table.size(); ++j)
        for (u32 q = 0; q < 4; ++q) {
            const u32 field = (table[j] >> (2 * q)) & 3u;
            const bool block = u64{4} * j + q < dev_blocks;
            if (field != 3u && (!block || field != bad_field))
                return false;
        }
    return true;
}

// The highest and the next-highest device block below dev_blocks that the list does not name (the
// list in any order); kNoTableBlock where there is none.
std::array<u32, 2> TwoHighestUnlisted(std::span<const BadBlkTable> list, u32 dev_blocks);

// The rule for a run that mixes devices with a table and devices without: every active socket (bit
// s of `active`) whose table_block[s] is 0 (no table found) gets the event-log line "Fresh and
// Reprogram devices are mixed %x" (with its host socket number) and is reported failed (operation
// 6, data 1; the answer is not used). The failure's address is page 0 of the block another socket's
// table was read back from, the page this socket holds no table in.
void FailFreshSockets(FlashProgAPI& host, int active, const std::array<u32, 4>& table_block);

// A device block that both an image block and a table copy land on would be programmed twice and
// one of them lost: socket s (host socket number `host_socket`) gets the kImageOnTableBlock line
// for logical block `logical` on device block `block` and is reported failed (operation 6,
// address: page 0 of that block, data 1); answers the host's answer to that report. A socket that holds no device
// (not in LM_Phapi::ActiveDUTMaskGet) is left alone: the answer is then 1.
int FailImageOnTableBlock(FlashProgAPI& host, int s, u32 logical, u32 block, u32 host_socket);

// A socket whose table its layout puts below the blocks a power-up reads tables back from
// (`first` to the device's last block, `last`), all of them bad, holds a table no later job
// finds: socket s (host socket number `host_socket`) gets the line "No room for the bad block
// table on Skt%d: blocks %d-%d, where it is read back, are all bad" and is reported failed
// (operation 6, address: page 0 of block `last`, data 1).
void FailTableOutOfReach(FlashProgAPI& host, int s, u32 host_socket, u32 first, u32 last);

// The first logical block l below `end` that the job programs into socket s (`programmed(l)`)
// and whose device block `map(l)` is one of the socket's two table blocks `tables` fails the
// socket with FailImageOnTableBlock; a table without a block (kNoTableBlock) is never met.
// Answers the host's answer to the report, 1 when no image block lands on a table block.
template <class Map, class Programmed>
int FailFirstImageOnTable(FlashProgAPI& host, int s, u32 end, const std::array<u32, 2>& tables, u32 host_socket,
                          Map&& map, Programmed&& programmed)
{
    for (u32 l = 0; l < end; ++l) {
        const u32 b = map(l);
        if (b == kNoTableBlock || (b != tables[0] && b != tables[1]) || !programmed(l))
            continue;
        return FailImageOnTableBlock(host, s, l, b, host_socket);
    }
    return 1;
}

// The end of a table read-back: false without `info` or when no socket's table was taken
// (`index` -1); else the mixed-devices rule for the active sockets whose taken[s] is 0 (with the
// index of the page taken last), the read-back's bits copied to info, and true.
bool HandOverTableInfo(FlashProgAPI& host, u8* info, std::span<const u8> block_info, const std::array<u32, 4>& taken,
                       int index);

} // namespace bbm
