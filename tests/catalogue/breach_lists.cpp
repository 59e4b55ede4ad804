// The breaches the generator keeps (accepted_breaches) and those awaiting a mend
// (awaiting_mends), one line each: an id, a property and a kind as the generator words it.
#include "catalogue/generator.h"
#include "catalogue/hook_agreement.h"

namespace catalogue {

namespace {

// Shared by the entries of id 0 for properties 3, 5 and 6. Its entry for property 8 has a text of
// its own, because the block there was marked after an earlier job and not from the start.
constexpr const char* kNoneErases = "\"None\" erases the initially bad blocks with the whole device, as its setting "
                                    "asks; the power-down then finds their marks gone and fails the socket";

// Shared by both entries of id 197, which differ only in kind. One cause gives both: a bad block
// ahead of a partition moves the partition's data although it lies outside it, and a partition's
// length is no limit that could fail the socket.
constexpr const char* kWholeDeviceSkip = "Skip_iMX51_2Kpage skips bad blocks from block 0 over the whole device; its "
                                         "partitions only choose the blocks it programs";

} // namespace

// Answers a view, not a copy. The list behind it lives until the program ends, so a caller may
// keep the span, but cannot change an entry through it. The lines are not sorted by id (117 comes
// after 302), so a search has to go through the list. One id may have several lines, as 302 has
// for properties 2, 7 and 8, and even one id and property may come twice with different kinds, as
// 267 and 197 do for property 3.
std::span<const Accepted> accepted_breaches()
{
    // Built at the first call and kept for later ones. Each entry gives id, property, kind, why it
    // is kept (Definition, or Choice for id 343 alone) and the reason in words. Some add a sixth
    // string, a piece of wording that belongs to one case, such as "its first block" for 382 and
    // 380; the others leave it out. The kind has to follow the generator's wording, so a word
    // changed there needs the same change here. Id 174 takes its kind from the constant
    // kHookNoMarkPage, which spares it a second spelling.
    static const std::vector<Accepted> accepted = {
        {0, 3, "bad blocks the job leaves blank fail the socket at power-down", Kept::Definition, kNoneErases},
        {0, 5, "a bad block's mark erased or its block written", Kept::Definition, kNoneErases},
        {0, 6, "a socket fails at power-down", Kept::Definition, kNoneErases},
        {0, 8, "a bad block's mark erased or its block written", Kept::Definition,
         "\"None\" erases every block, one marked bad since the last job among them, as its setting asks"},
        {213, 3, "bad blocks the job leaves blank move image pages", Kept::Definition,
         "MTK_MTD_MP counts a partition's physical start in good blocks from block 0: bad blocks below it move its "
         "data"},
        {267, 2, "a partition's image data lands outside it and the socket passes", Kept::Definition,
         "Skip Qavel skips from block 0 over the whole device; each socket's header tells where its partitions moved"},
        {267, 3, "bad blocks the job leaves blank move image pages", Kept::Definition,
         "Skip Qavel skips from block 0 over the whole device; each socket's header tells where its partitions moved"},
        {302, 2, "a partition's image data lands outside it and the socket passes", Kept::Definition,
         "MP BBT with 12BitECC puts the data of partition 4's bad blocks on the pool of replacement blocks at the "
         "device's top"},
        {117, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Definition,
         "Y3800 fails a socket with four listed bad blocks in a row, wherever they lie"},
        {182, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Definition,
         "ZVarnico Q613 fails a socket whose block 7 is bad, with partitions from index 1 in use"},
        {249, 8, "a socket with a new mark holds other pages than a fresh device with that block bad",
         Kept::Definition,
         "Multi bad block scheme multi partition style writes a table it read back again with its version byte raised "
         "by one; a fresh device's table starts at the first version"},
        {249, 9, "the same image re-programmed leaves other bytes than the first job", Kept::Definition,
         "Multi bad block scheme multi partition style raises the version byte of the table it read back at each job",
         "every page that differs differs in byte 2108 alone"},
        {302, 7, "a device that passed fails when re-programmed with a changed image", Kept::Definition,
         "where its table markers show, MP BBT with 12BitECC's page check reads the controller's marker at main byte "
         "512 of pages 0 and 1; an image with data other than 0xFF there reads as marked on the device it wrote"},
        {209, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Definition,
         "Block 0 Only skips over the whole device, with no count it programs below the device's end: a bad "
         "block below an image as long as the device moves its last block's data past the end, and the power-up "
         "walk fails that socket before its device is touched"},
        {356, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Definition,
         "Skip MPF BCH8 MDM fails a socket in which the first two blocks of its first or second partition are both "
         "bad, whatever the image holds there",
         "found bad blocks"},
        {197, 3, "bad blocks the job leaves blank move image pages", Kept::Definition, kWholeDeviceSkip},
        {197, 3, "a partition short of its declared length does not fail its socket at power-up", Kept::Definition,
         kWholeDeviceSkip},
        {267, 3, "a partition short of its declared length does not fail its socket at power-up", Kept::Definition,
         "Skip Qavel fails no socket itself: its partitions' Lengths only choose the blocks it programs"},
        {141, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Definition,
         "TI X-Loader and FFX3.0 counts the bad blocks in each boot image's area against the area's padding blocks, "
         "whatever the image holds there",
         "too many bad blocks in Image"},
        {302, 8, "a socket with a new mark ends otherwise than a fresh device with that block bad", Kept::Definition,
         "where its table markers show, MP BBT with 12BitECC's page check reads the controller's marker at main byte "
         "512 of pages 0 and 1; a changed image with data other than 0xFF there reads as marked on the device the "
         "first job wrote, not on a fresh one"},
        {11, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Definition,
         "File System style gives every listed bad block, those of its reserve at the device's end too, a good "
         "block of that reserve: with every reserve block bad there is none, whatever the image holds",
         "Reserved area for map table is used up"},
        {227, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Definition,
         "Skip_VJ_BBT skips bad blocks up to the device's end, where its table blocks lie: an image as "
         "long as the device whose last data block moves onto a table block fails the socket, wherever the bad "
         "blocks before it lie",
         "which holds the bad block table"},
        {382, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Definition,
         "Skip MPF BLOCK ONE fails a socket in which a partition's first block is bad, whatever the image holds "
         "there",
         "its first block"},
        {380, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Definition,
         "Skip MPF BCH8 QSC fails a socket in which a partition's first block is bad, whatever the image holds "
         "there",
         "its first block"},
        {86, 3, "a partition short of its declared length does not fail its socket at power-up", Kept::Definition,
         "BroadCom XOR Remapping gives its partitions in remapped block numbers (device block r XOR 0x7E0 on this "
         "device): bad blocks at a partition's numbers lie outside it on the device"},
        {174, 11, kHookNoMarkPage, Kept::Definition,
         "Fennrick NAND reads its marks through a list of its own, spare byte 0 and its \"Bad Block Marker Offset\" "
         "byte together, whatever \"BB: mark position\" says: a table page's byte at that position alone is no "
         "mark"},
        {343, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Choice,
         "its definition would place the End block's data behind the partition's End; the project fails the socket "
         "at power-up instead, so a bad block anywhere in that partition fails it"},
    };
    // The vector turns into a span over its own storage. That holds only because the vector is
    // static; with a local one the span would point to freed memory after the return.
    return accepted;
}

// Has the same form as accepted_breaches(), but for breaches that are to go away and not to stay.
// A line belongs in one list or the other by that difference: a breach that follows from a
// scheme's definition or from a choice goes above, with its reason.
std::span<const Awaiting> awaiting_mends()
{
    // With no entries, a loop over the answer runs zero times. The vector is const, so a new line
    // is added in these braces and not at run time.
    static const std::vector<Awaiting> awaiting = {};
    // The span of an empty vector has size 0, so a caller must not take its first element without
    // asking for the size.
    return awaiting;
}

} // namespace catalogue
