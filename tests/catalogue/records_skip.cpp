// The catalogue's skip schemes: the plain skip and its equivalents, the zone skips, the skips
// with marks, areas or page rules of their own, the identity schemes, and the skips that patch
// boot pages. Most need no setting; the example sockets put bad blocks on image blocks 5, 6, 9,
// 12 and 14 and at the device's end.
#include "catalogue/catalogue_job.h"
#include "catalogue/image_forms.h"

namespace catalogue {
namespace {

const Record kRecords[] = {
    // The identity scheme lays the image block for block: socket 4 holds a device without bad
    // blocks, the others the example's.
    {.id = 0,
     .settings = "",
     .image_blocks = 16,
     .sockets = "socket 4\nsocket 3 bad 5 1990 2040\nsocket 2 bad 12 1977 2046\nsocket 1 bad 9 14 1999\n"},
    {.id = 1, .settings = "", .image_blocks = 16},
    {.id = 6, .settings = "", .image_blocks = 16},
    // More than 22 bad blocks in one zone of 1024 blocks fail the socket.
    {.id = 21, .settings = "", .image_blocks = 16, .bad_limit = [](const sim::Settings&) { return 22u; }},
    {.id = 23, .settings = "", .image_blocks = 16},
    {.id = 54, .settings = "", .image_blocks = 16},
    {.id = 60, .settings = "Bad Block Marker Offset = 0\n", .image_blocks = 16},
    // Pages 2 to 5 of logical block 0 get no data (126 and 127 lie past this device's blocks).
    {.id = 98, .settings = "", .image_blocks = 16, .own_pages = {{0, 2, 5}}},
    // Pages 4 to 9 of logical block 0 get no data.
    {.id = 138, .settings = "", .image_blocks = 16, .own_pages = {{0, 4, 9}}},
    {.id = 139, .settings = "", .image_blocks = 16},
    // A scheme for reading devices: programming keeps the image's places, so a bad block inside
    // the image fails its socket; socket 4 keeps its bad blocks past the image.
    {.id = 140,
     .settings = "",
     .image_blocks = 16,
     .sockets = "socket 4 bad 2047\nsocket 3 bad 5 1990 2040\nsocket 2 bad 12 1977 2046\nsocket 1 bad 9 14 1999\n"},
    // Device block 0 or 1 bad fails the socket: socket 1 has block 1 bad.
    {.id = 146,
     .settings = "",
     .image_blocks = 16,
     .sockets = "socket 4 bad 6 2047\nsocket 3 bad 5 1990 2040\nsocket 2 bad 12 1977 2046\nsocket 1 bad 1 9 14 1999\n"},
    // Its mark word is spare word 5: the image's mark bytes are blank.
    {.id = 150, .settings = "", .image_blocks = 16, .form = blank_spare_head},
    {.id = 176, .settings = "", .image_blocks = 16, .own_pages = {{0, 4, 9}}},
    {.id = 181, .settings = "", .image_blocks = 16},
    {.id = 186, .settings = "", .image_blocks = 16, .own_pages = {{0, 4, 9}}},
    {.id = 192, .settings = "", .image_blocks = 16},
    {.id = 209, .settings = "", .image_blocks = 16},
    // Logical block 0 on device block 0: socket 1 has block 0 bad.
    {.id = 228,
     .settings = "",
     .image_blocks = 16,
     .sockets = "socket 4 bad 6 2047\nsocket 3 bad 5 1990 2040\nsocket 2 bad 12 1977 2046\nsocket 1 bad 0 9 14 1999\n"},
    {.id = 242, .settings = "", .image_blocks = 16},
    {.id = 251, .settings = "", .image_blocks = 16},
    // Logical block 0 on device block 0, a bad block 0 accepted: socket 1 has block 0 bad.
    {.id = 254,
     .settings = "",
     .image_blocks = 16,
     .sockets = "socket 4 bad 6 2047\nsocket 3 bad 5 1990 2040\nsocket 2 bad 12 1977 2046\nsocket 1 bad 0 9 14 1999\n"},
    // BCH parity inside the main area of the SNS partitions' pages.
    {.id = 269,
     .settings = "SNS Partition 1 Start = 0\nSNS Partition 1 Size = 8\n",
     .image_blocks = 16,
     .slots = {.name = "SNS Partition %u", .first = 1, .last = 8, .unused = "Start = 0xFFFFFFFF, Size = 0"},
     .transformed = true},
    // The identity scheme that leaves a socket's bad blocks unwritten.
    // Block for block, a bad block left out of its socket: socket 4 keeps its bad blocks past the
    // image, so that one socket takes it.
    {.id = 273,
     .settings = "",
     .image_blocks = 16,
     .sockets = "socket 4 bad 2047\nsocket 3 bad 5 1990 2040\nsocket 2 bad 12 1977 2046\nsocket 1 bad 9 14 1999\n"},
    {.id = 278, .settings = "", .image_blocks = 16},
    {.id = 299, .settings = "", .image_blocks = 16},
    {.id = 315, .settings = "", .image_blocks = 16},
    {.id = 322, .settings = "", .image_blocks = 16},
    {.id = 329, .settings = "", .image_blocks = 16},
    {.id = 341, .settings = "", .image_blocks = 16},
    {.id = 345, .settings = "", .image_blocks = 16},
    // The QNR header blocks are image blocks N-4 .. N-1 (N: the device's blocks less the
    // bad-block limit), patched per socket onto each socket's highest good blocks; this short
    // image does not reach them.
    {.id = 84,
     .settings = "",
     .image_blocks = 16,
     .own_pages_follow_image = "its header pages are the image's own header blocks, patched: an image that ends "
                               "below them has no header to write"},
    // Two SMP partitions (in main-area bytes); the table pages on each socket's two highest good
    // blocks, page 0 of logical blocks 2046 and 2047.
    {.id = 197,
     .settings = "SMP Partition Number = 2\n"
                 "SMP Partition 1 Start = 0\nSMP Partition 1 End = 2097151\nSMP Partition 1 Length = 393216\n"
                 "SMP Partition 2 Start = 2097152\nSMP Partition 2 End = 4194303\nSMP Partition 2 Length = 262146\n",
     .image_blocks = 32,
     .units = {{"SMP Partition ", Unit::MainBytes}}},
};

} // namespace

std::span<const Record> skip_records()
{
    return kRecords;
}

} // namespace catalogue
