// The catalogue's reserved-area schemes: bad blocks replaced from a reserve with a relocation
// table or map, and the KUV boot-area schemes.
#include <algorithm>

#include "catalogue/catalogue_job.h"
#include "catalogue/image_forms.h"

namespace catalogue {
namespace {

u32 kuv_limit(const sim::Settings&)
{
    return 32;
}

const Record kRecords[] = {
    // The map behind the first 8 bytes of the image's page 0 of block 0.
    {.id = 11, .settings = "", .image_blocks = 16, .own_pages = {{0, 0, 0}}},
    // Each bad block takes two entries of the bad-block table.
    {.id = 148,
     .settings = "Bad Block Table Size = 40\nBit Mask Table Size = 256\n",
     .image_blocks = 16,
     .bad_limit = [](const sim::Settings& s) { return s.number_or("Bad Block Table Size", 0) / 2; }},
    {.id = 174, .settings = "", .image_blocks = 16},
    {.id = 193, .settings = "", .image_blocks = 16},
    {.id = 214, .settings = "", .image_blocks = 16},
    // The reserve of 40 blocks below the two map blocks offers 39 replacements (its first block
    // is never one): a socket with 40 bad user blocks leaves one without a block and fails.
    {.id = 218, .settings = "", .image_blocks = 16, .bad_limit = [](const sim::Settings&) { return 39u; }},
    // Jorvane: a reserve of 40 blocks at the device's end, the relocation table in pages 0 and
    // 63 of block 0 (bytes 1024 to 1535 of page 63 blank in the image); the mark at spare byte
    // 16.
    {.id = 222,
     .settings = "Jor: Manufactory ID = 0x12C\nJor: Device ID = 0xDA\nJor: Number of Reserved blocks = 40\n"
                 "Jor: Data Swap Mode = 2\nBB: max allowed = 40\nBB: mark position = 16\n",
     .image_blocks = 16,
     .form = jorvane_image,
     .read_back = ReadBack::Detection,
     .own_pages = {{0, 0, 0}, {0, 63, 63}},
     .kept = {{0, 0}, {2008, 2047}},
     // A socket with more bad blocks than the reserve holds fails.
     .bad_limit = [](const sim::Settings& s) { return s.number_or("Jor: Number of Reserved blocks", 0); }},
    {.id = 275, .settings = "", .image_blocks = 16},
    // Block 0 holds the table (page 0, with a byte at the mark position); a bad block 0 fails
    // no socket: socket 1 has block 0 bad.
    {.id = 277,
     .settings = "Check BB Marker In DataFile = 0\n",
     .image_blocks = 16,
     .form = blank_spare,
     .sockets = "socket 4 bad 6 2047\nsocket 3 bad 5 1990 2040\nsocket 2 bad 12 1977 2046\nsocket 1 bad 0 9 14 1999\n",
     .own_pages = {{0, 0, 63}}},
    // KUV boot areas: blocks 0 to 511, the last 32 of them the reserve; a socket with more than
    // 32 bad blocks fails.
    {.id = 127, .settings = "", .image_blocks = 16, .kept = {{480, 511}}, .bad_limit = kuv_limit},
    // The same, its limit of the boot area's bad blocks given (the reserve's 32 by default): a
    // socket with more in the boot area than that, or than the reserve serves, fails.
    {.id = 169,
     .settings = "\"# of Allowable Bad Blocks in Boot Area\" = 32\n",
     .image_blocks = 16,
     .kept = {{480, 511}},
     .bad_limit =
         [](const sim::Settings& s) { return std::min(s.number_or("# of Allowable Bad Blocks in Boot Area", 32), 32u); }},
};

} // namespace

std::span<const Record> reserve_records()
{
    return kRecords;
}

} // namespace catalogue
