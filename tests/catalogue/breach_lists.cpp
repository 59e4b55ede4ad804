// The breaches the generator keeps (accepted_breaches) and those awaiting a mend
// (awaiting_mends), one line each: an id, a property and a kind as the generator words it.
#include "catalogue/generator.h"

namespace catalogue {

namespace {

constexpr const char* kNoneErases = "\"None\" erases the initially bad blocks with the whole device, as its setting "
                                    "asks; the power-down then finds their marks gone and fails the socket";

constexpr const char* kMarkJudged = "the mark judge takes a page for data only where it equals, byte for byte, the "
                                    "page the job writes there";
constexpr const char* kMarkErased = "not listed bad, written again";

} // namespace

std::span<const Accepted> accepted_breaches()
{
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
        {343, 3, "bad blocks the job leaves blank fail the socket at power-up", Kept::Choice,
         "its definition would place the End block's data behind the partition's End; the project fails the socket "
         "at power-up instead, so a bad block anywhere in that partition fails it"},
    };
    return accepted;
}

std::span<const Awaiting> awaiting_mends()
{
    // Refusals at Initialize whose texts name no setting: the settings they refuse are being
    // named in them.
    static const std::vector<Awaiting> awaiting = {
        {178, 6, "a refusal at Initialize names no setting and no block",
         "the refusal names the partition and the address past the device", "Partition Address exceeds device size."},
        {185, 6, "a refusal at Initialize names no setting and no block",
         "the refusal names the region header's setting and value", "FS region header error"},
        // A mark made over a page a job wrote, the same image's or the scheme's own, is taken for
        // data and erased: the mark judge proves data before it takes a page for it.
        {16, 8, "a mark made over the image's page the job wrote is not kept, its block not bad", kMarkJudged,
         kMarkErased},
        {150, 8, "a mark made over the image's page the job wrote is not kept, its block not bad", kMarkJudged,
         kMarkErased},
        {309, 8, "a mark made over the image's page the job wrote is not kept, its block not bad", kMarkJudged,
         kMarkErased},
        {160, 8, "a mark made over the scheme's own page is not kept, its block not bad", kMarkJudged, kMarkErased},
        {227, 8, "a mark made over the scheme's own page is not kept, its block not bad", kMarkJudged, kMarkErased},
        {303, 8, "a mark made over the scheme's own page is not kept, its block not bad", kMarkJudged, kMarkErased},
        {335, 8, "a mark made over the scheme's own page is not kept, its block not bad", kMarkJudged, kMarkErased},
    };
    return awaiting;
}

} // namespace catalogue
