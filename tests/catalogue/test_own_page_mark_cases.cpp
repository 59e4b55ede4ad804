// Devices re-programmed while the data file's marks are not checked ("Check BB Marker In
// DataFile" = 0), where the mark is read from bytes that the scheme's own pages use: a first job
// on fresh devices, then a second job (erase, program, verify) on the devices it left, on the
// software and the state-machine models.
//   - A mark made since over one of the scheme's own pages (0x00 at the given spare bytes) is
//     kept: its block is on the socket's list and no page of it is written again.
//   - Good devices pass again: every socket passes, no block is listed that the first job did
//     not list, and, with the same image, every device holds the first job's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue_job.h"
#include "catalogue/generator.h"
#include "catalogue/image_forms.h"
#include "catalogue/reprogramming.h"
#include "core/DeviceDefinition.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/ftl/jnv_settings.h"
#include "schemes/ftl/mtk_settings.h"
#include "support/JobPages.h"
#include "tools/job/Job.h"

using namespace catalogue;
using testsupport::kJobMain;
using testsupport::kJobPage;
using testsupport::kJobPages;

namespace {

using Devices = std::array<std::map<u32, std::vector<u8>>, 4>;

// A mark made on a device since the first job: 0x00 at spare bytes `bytes` of page `page` of
// device block `block` in socket index `socket`.
struct MarkSince {
    int socket;
    u32 block, page;
    std::vector<u32> bytes;
};

struct Case {
    const char* name;
    u32 id;
    u32 image_blocks;
    std::function<void(sim::Settings&)> settings; // over the record's
    const char* sockets = nullptr;                // none: every socket good
    // The first job's image from the record's (as the record forms it, cut or extended blank
    // to image_blocks); none: as it is.
    std::function<void(std::vector<u8>&)> first_image = {};
    // The second job's image from the first's; none: the same image.
    std::function<void(std::vector<u8>&)> second_image = {};
    std::vector<MarkSince> marks = {};
    // The record's image form left out of the first job's image (its own spare data kept).
    bool without_form = false;
    // Settings of the second job alone, over the first's (a table read back from the devices the
    // first job left).
    std::function<void(sim::Settings&)> second_settings = {};
    // The marked block is one the layout cannot do without (block 0, its map partition's last
    // block): a socket with a mark made there fails at power-up, its mark kept and listed.
    bool block_needed = false;
};

void Set(sim::Settings& s, const char* key, u32 value) { s.set_number(key, value); }

constexpr const char* kGood = "socket 4\nsocket 3\nsocket 2\nsocket 1\n";

// "BB: mark position" = `spare_byte` over the record's settings.
std::function<void(sim::Settings&)> MarkAt(u32 spare_byte)
{
    return [spare_byte](sim::Settings& s) { s.set_number("BB: mark position", spare_byte); };
}

// Every page's spare area 0xFF.
void BlankSpare(std::vector<u8>& image)
{
    for (std::size_t at = 0; at < image.size(); at += kJobPage)
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at + kJobMain), kJobPage - kJobMain, u8{0xFF});
}

// Spare byte `byte` of every page 0xFF.
void SpareByteBlank(std::vector<u8>& image, u32 byte)
{
    for (std::size_t at = 0; at < image.size(); at += kJobPage)
        image[at + kJobMain + byte] = 0xFF;
}

// Image block 80, the first group address table, with the address of a byte of block 82 in main
// bytes 16-19 and spare bytes 0-3 of pages 0 and 1.
void GroupTableWords(std::vector<u8>& image)
{
    const u32 address = 82 * kJobMain * kJobPages + 0x100;
    for (u32 p = 0; p < 2; ++p) {
        u8* page = &image[(std::size_t{80} * kJobPages + p) * kJobPage];
        store_be32(page + 16, address);
        store_be32(page + kJobMain, address);
    }
}

// A firmware update: the main bytes of the pages as mkimage writes them changed, and each byte
// other than 0xFF at spare bytes `marks` of a mark page 0x5A.
std::function<void(std::vector<u8>&)> Changed(std::vector<u32> marks)
{
    return [marks](std::vector<u8>& image) { image = changed_image(image, build_device(), marks); };
}

// Every page with data from block `first` on with its spare area 0x00.
void ZeroSpareUnderDataFrom(std::vector<u8>& image, u32 first)
{
    for (std::size_t at = std::size_t{first} * kJobPages * kJobPage; at < image.size(); at += kJobPage)
        if (std::any_of(image.begin() + static_cast<std::ptrdiff_t>(at),
                        image.begin() + static_cast<std::ptrdiff_t>(at + kJobPage), [](u8 v) { return v != 0xFF; }))
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at + kJobMain), kJobPage - kJobMain, u8{0x00});
}

// Spare byte `at` of every page 0xFF but page 0 of image blocks `kept`: an image that carries no
// byte at that mark place elsewhere.
std::function<void(std::vector<u8>&)> SpareByteBlank(u32 at, std::vector<u32> kept = {})
{
    return [at, kept](std::vector<u8>& image) {
        for (std::size_t page = 0; page < image.size(); page += kJobPage) {
            const std::size_t row = page / kJobPage;
            if (row % kJobPages != 0 ||
                std::find(kept.begin(), kept.end(), static_cast<u32>(row / kJobPages)) == kept.end())
                image[page + kJobMain + at] = 0xFF;
        }
    };
}
// Every page with data from block 8 on (past the boot area, whose pages a firmware update keeps)
// with its spare area 0x00.
void ZeroSpareUnderData(std::vector<u8>& image) { ZeroSpareUnderDataFrom(image, 8); }

// "bad block detection" = 2: the table read back stands where a mark cannot be told from data.
void TableStands(sim::Settings& s) { s.set_number("bad block detection", 2); }

// "bad block detection" = 1: the scheme reads its table back.
void TableRead(sim::Settings& s) { s.set_number("bad block detection", 1); }

// Every spare byte of a page, as a driver's mark that zeroes the whole spare area.
std::vector<u32> AllSpare()
{
    std::vector<u32> bytes(kJobPage - kJobMain);
    for (u32 b = 0; b < bytes.size(); ++b)
        bytes[b] = b;
    return bytes;
}

// The DBBT template, page 0 of image block `block`, with 0xA5 at spare byte 0, which the DBBT
// page's layout keeps among its last chunk's bytes: the DBBT pages built over it read bad there.
std::function<void(std::vector<u8>&)> TemplateByteAtMark(u32 block)
{
    return [block](std::vector<u8>& image) { image[std::size_t{block} * kJobPages * kJobPage + kJobMain] = 0xA5; };
}

// A changed image whose DBBT template (page 0 of image block `block`) changed too: its main bytes
// after the header (24 on) XOR 0x5A.
std::function<void(std::vector<u8>&)> ChangedWithTemplate(u32 block)
{
    return [block](std::vector<u8>& image) {
        Changed({0})(image);
        const std::size_t at = std::size_t{block} * kJobPages * kJobPage;
        for (std::size_t i = 24; i < kJobMain; ++i)
            image[at + i] ^= 0x5A;
    };
}

// The record's first UBI partition made a UBIFS one: its blank blocks get the template page.
void UbifsPartition1(std::vector<u8>& image) { image[0x2F0] = 1; }

// 0x00 at spare byte 0 of image block 8's page 0, a block outside the partitions' image blocks.
void ZeroSpareOfBlock8(std::vector<u8>& image) { image[std::size_t{8} * kJobPages * kJobPage + kJobMain] = 0x00; }

// Sockets 4, 3 and 1 blank, socket 2 with block 5 bad.
constexpr const char* kJorvaneSockets = "socket 4\nsocket 3\nsocket 2 bad 5\nsocket 1\n";

// 222 with a reserve of one block and its mark at spare byte 0, where page 0 of block 0 holds
// the fixed 0x00 that begins its sector code.
void JorvaneOneReserve(sim::Settings& s)
{
    s.set_number("Jor: Manufactory ID", 0x2C);
    s.set_number("Jor: Device ID", 1);
    s.set_number("Jor: Number of Reserved blocks", 1);
    s.set_number("BB: mark position", 0);
}

// A changed image whose block 0 pages 0 and 63 carry data in their spare areas (0x5A), where
// the first image's were blank, around the codes the scheme lays there.
void ChangedWithBlock0Spare(std::vector<u8>& image)
{
    Changed({})(image);
    for (const std::size_t p : {std::size_t{0}, std::size_t{63}})
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(p * kJobPage + kJobMain), kJobPage - kJobMain,
                    u8{0x5A});
}

// Every spare area blank but those of page 0 of image blocks 22 and 23, which the map
// partition's map pages keep.
void SpareOnMapPagesAlone(std::vector<u8>& image)
{
    std::vector<u8> kept;
    for (const std::size_t b : {std::size_t{22}, std::size_t{23}}) {
        const auto at = image.begin() + static_cast<std::ptrdiff_t>(b * kJobPages * kJobPage + kJobMain);
        kept.insert(kept.end(), at, at + (kJobPage - kJobMain));
    }
    BlankSpare(image);
    for (std::size_t k = 0; k < 2; ++k)
        std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(k * (kJobPage - kJobMain)), kJobPage - kJobMain,
                    image.begin() + static_cast<std::ptrdiff_t>((22 + k) * kJobPages * kJobPage + kJobMain));
}

// 232's IM file: the coded pages it builds at the device's mark pages, the boot layout page
// (page 1 of image block 1) and the control block region's page (page 0 of image block 5),
// carry data at main bytes 2000 to 2002, which the sector layout puts at spare bytes 0 to 2.
constexpr std::array<std::pair<std::size_t, std::size_t>, 2> kV310CodedPages{{{1, 1}, {5, 0}}};
void V310DataOnTheMark(std::vector<u8>& image)
{
    for (const auto& [block, page] : kV310CodedPages)
        for (std::size_t i = 2000; i < 2003; ++i)
            image[(block * kJobPages + page) * kJobPage + i] = static_cast<u8>(0xA0 + i % 16);
}
// The same pages' main bytes from 64 on (behind the fields the IM file's readers take) XOR 0x5A.
void V310CodedPagesChanged(std::vector<u8>& image)
{
    for (const auto& [block, page] : kV310CodedPages)
        for (std::size_t i = 64; i < kJobMain; ++i)
            image[(block * kJobPages + page) * kJobPage + i] ^= 0x5A;
}

// 249 with its mark on the version byte of its table pages (spare byte 60).
void MbbsMarkOnVersion(sim::Settings& s) { s.set_number("BB: mark position", 60); }
// The same, every job writing its tables with version 0x00 (the job's version value 256).
void MbbsVersionZero(sim::Settings& s)
{
    MbbsMarkOnVersion(s);
    s.set_number("MBBS BCH4: BB-Table Init Version", 256);
}
// The marks read, no table read back.
void MarksAlone(sim::Settings& s) { s.set_number("bad block detection", 0); }
// Factory bad blocks below and among the MTK partitions' first blocks.
constexpr const char* kScattered = "socket 1 bad 2 9\nsocket 2 bad 5\nsocket 3\nsocket 4 bad 10 14\n";

// MTK file transfer (99) or FDM 4.5 (157): sixteen code partitions of 8 blocks at 0, 16, ...,
// 240, each with block tables, no file-system partition; the partition table or the FOTA, space
// and list pages on block 16. The mark at spare byte `spare_byte`.
std::function<void(sim::Settings&)> MtkCodePartitions(u32 id, u32 spare_byte)
{
    return [id, spare_byte](sim::Settings& s) {
        std::vector<mtktest::Part> parts;
        for (u32 i = 0; i < 16; ++i)
            parts.push_back({16 * i, 8, 1, 1});
        mtktest::set_partitions(s, parts, id == 157);
        s.set_number("BB: mark position", spare_byte);
    };
}

// 99 with the example's partitions in descending slots: the file-system partition first (blocks
// 12 on, 20 logical blocks), then partition 2 with block tables on 4-9 (its first block takes the
// partition table), then partition 3 on 0-3. The mark at spare byte `spare_byte`.
std::function<void(sim::Settings&)> MtkDescendingSlots(u32 spare_byte)
{
    return [spare_byte](sim::Settings& s) {
        mtktest::set_partitions(s, {{12, 512, 0, 20}, {4, 6, 1, 1}, {0, 4, 1, 0}}, false);
        s.set_number("BB: mark position", spare_byte);
    };
}

// Every page with data with its spare area 0x00.
void ZeroSpareOfData(std::vector<u8>& image) { ZeroSpareUnderDataFrom(image, 0); }

// MTK JNV (178) or V306 (185) with FMD 5, format 1 and the spare layout of "ECC Version" 1, on the
// V306 record's image: code partitions on blocks 1-12 placed by the image's block table, the
// file-system region from image block 13 (its map block 14, data blocks 15-24 on device blocks
// 100-109, reserves 110-115). 178 with a block-table partition and a closing U-Image where V306
// has a rotated partition and a B-Image. The mark at spare byte `spare_byte`.
std::function<void(sim::Settings&)> JnvFmd5(u32 id, u32 spare_byte)
{
    return [id, spare_byte](sim::Settings& s) {
        s.set_number("FMD Version", 0x500);
        s.set_number("ECC Version", 1);
        s.set_number("Feature set", 1);
        s.set_number("Map Table Offset", 4096);
        s.set_number("Ex-Header Block", 0x40003);
        s.set_number("Ex-Header Addr", 4048);
        jnvtest::set_jnv_partitions(s, {{1, 2, 0},
                                        {3, 2, 0},
                                        {5, 1, 0},
                                        {6, 2, 0},
                                        {8, 3, id == 185 ? 0x40u : 0x1u, 6},
                                        {11, 2, id == 185 ? 0x80u : 0x10u},
                                        {13, 12, 0x4}});
        s.set_number("BB: mark position", spare_byte);
    };
}

// A factory-bad data block of the FMD 5 region in sockets 4, 3 and 1: replaced from the reserve.
constexpr const char* kBadFsData = "socket 4 bad 102\nsocket 3 bad 105 107\nsocket 2\nsocket 1 bad 101\n";
// "ICERA: Max BB in Header Area" = 1.
void OneBadHeaderBlock(sim::Settings& s) { s.set_number("ICERA: Max BB in Header Area", 1); }

// Socket 3 with header block 2 factory-bad.
constexpr const char* kHeaderBlock2Bad = "socket 4\nsocket 3 bad 2\nsocket 2\nsocket 1\n";

// 0x81 at spare byte 0 of image block 0's page 1, which 307's table page 1 carries among its
// last sector's bytes, where the mark is read.
void ByteAtTablePageMark(std::vector<u8>& image) { image[std::size_t{1} * kJobPage + kJobMain] = 0x81; }
// The same byte 0x00.
void ZeroAtTablePageMark(std::vector<u8>& image) { image[std::size_t{1} * kJobPage + kJobMain] = 0x00; }

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        // A header block listed bad fails its socket unless the settings allow one: with its own
        // settings (none allowed) the kept mark fails the socket at power-up.
        {"152: 0x00 at spare bytes 0 and 1 of a header copy", 152, 24,
         [](sim::Settings& s) { Set(s, "ICERA: Max BB in Header Area", 1); }, nullptr, {}, {}, {{1, 3, 1, {0, 1}}}},
        {"152, its own settings: 0x00 at spare bytes 0 and 1 of a header copy", 152, 24, {}, nullptr, {}, {},
         {{1, 3, 1, {0, 1}}}, false, {}, true},
        {"210, mark position 7: 0x00 at spare byte 0 of the map page", 210, 16,
         [](sim::Settings& s) { Set(s, "BB: mark position", 7); }, kGood, {}, {}, {{1, 2046, 0, {0}}}},
        {"210, mark position 8: 0x00 at spare byte 0 of the map page", 210, 16,
         [](sim::Settings& s) { Set(s, "BB: mark position", 8); }, kGood, {}, {}, {{1, 2046, 0, {0}}}},
        {"197, mark position 1: 0x00 at spare byte 0 of the table page", 197, 10,
         [](sim::Settings& s) {
             Set(s, "SMP Partition Number", 1);
             Set(s, "SMP Partition 1 Start", 0);
             Set(s, "SMP Partition 1 End", 16 * 131072 - 1);
             Set(s, "SMP Partition 1 Length", 8 * 131072);
             Set(s, "BB: mark position", 1);
         },
         kGood, {}, {}, {{1, 2047, 0, {0}}}},
        {"197, mark offset 2: 0x00 at spare byte 0 of the table page", 197, 10,
         [](sim::Settings& s) {
             Set(s, "SMP Partition Number", 1);
             Set(s, "SMP Partition 1 Start", 0);
             Set(s, "SMP Partition 1 End", 16 * 131072 - 1);
             Set(s, "SMP Partition 1 Length", 8 * 131072);
             Set(s, "Bad Block Marker Offset", 2);
         },
         kGood, {}, {}, {{1, 2047, 0, {0}}}},
        {"237, mark position 5: the same job again", 237, 16,
         [](sim::Settings& s) {
             Set(s, "QMP Partition 1 Start", 0);
             Set(s, "QMP Partition 1 End", 15);
             Set(s, "QMP Partition 1 Length", 14);
             Set(s, "QMP Partition 1 Attribute", 1);
             Set(s, "QMP Partition 2 Start", 16);
             Set(s, "QMP Partition 2 End", 31);
             Set(s, "QMP Partition 2 Length", 14);
             Set(s, "QMP Partition 2 Attribute", 1);
             Set(s, "BB: mark position", 5);
         },
         "socket 1 bad 2 9\nsocket 2 bad 5\nsocket 3\nsocket 4 bad 10 14\n"},
        {"250, mark position 9, a UBIFS partition: the same job again", 250, 9,
         [](sim::Settings& s) { Set(s, "BB: mark position", 9); }, kGood, UbifsPartition1},
        {"250, mark position 9: 0x00 at spare bytes 9 to 11 of a blank block's template page", 250, 9,
         [](sim::Settings& s) { Set(s, "BB: mark position", 9); }, kGood, UbifsPartition1, {},
         {{2, 9, 0, {9, 10, 11}}}},
        {"323, mark position 12, its tables read back: the image's spare data, then the same main bytes with blank "
         "spare areas",
         323, 24,
         [](sim::Settings& s) {
             Set(s, "Spare area size in data file", 12);
             Set(s, "BB: mark position", 12);
         },
         nullptr, {}, BlankSpare, {}, true, [](sim::Settings& s) { Set(s, "bad block detection", 1); }},
        {"212, mark position 3, the map page's cleared byte: the same job again", 212, 16,
         [](sim::Settings& s) { Set(s, "BB: mark position", 3); }, kGood},
        {"212, mark position 3: 0x00 at spare bytes 0, 1 and 2 of the map page", 212, 16,
         [](sim::Settings& s) { Set(s, "BB: mark position", 3); }, kGood, {}, {}, {{2, 2046, 0, {0, 1, 2}}}},
        {"279, mark position 4, the map page's stamp: the same job again", 279, 16,
         [](sim::Settings& s) { Set(s, "BB: mark position", 4); }, kGood},
        {"163, mark position 8, the map page's code: the same job again", 163, 16,
         [](sim::Settings& s) { Set(s, "BB: mark position", 8); }, kGood},
        {"111, mark position 1, the context page's zero: the same job again", 111, 110,
         [](sim::Settings& s) { Set(s, "BB: mark position", 1); }, kGood},
        {"65, four language regions: the group address table and its parity block rewritten per socket", 65, 220,
         [](sim::Settings& s) { Set(s, "Tolbrixan2 - language cnt", 4); },
         "socket 4\nsocket 3 bad 81\nsocket 2\nsocket 1 bad 5\n", GroupTableWords},
        // Pages a scheme codes whole, the mark moved onto their codes.
        {"261, mark position 1: the same job again", 261, 16, MarkAt(1), kGood},
        {"218, mark position 6: the same job again", 218, 16, MarkAt(6), kGood},
        {"148, mark position 8: the same job again", 148, 16, MarkAt(8), kGood},
        {"148, mark position 8: 0x00 at spare byte 8 of a table page", 148, 16, MarkAt(8), kGood, {}, {},
         {{1, 2047, 0, {8}}}},
        {"222, mark position 32: the same job again", 222, 16, MarkAt(32), kGood},
        {"285, mark position 40: the same job again", 285, 16, MarkAt(40), kGood},
        {"285, mark position 40: 0x00 at spare byte 40 of the main table", 285, 16, MarkAt(40), kGood, {}, {},
         {{1, 2047, 0, {40}}}},
        {"272: the same job again", 272, 16, {}, kGood},
        {"272: 0x00 at spare bytes 48, 49 and 50 of a table header", 272, 16, {}, kGood, {}, {},
         {{1, 2047, 0, {48, 49, 50}}}},
        {"249, mark position 56: 0x00 at spare bytes 56, 57 and 58 of the main table", 249, 24, MarkAt(56), kGood,
         {}, {}, {{1, 2047, 0, {56, 57, 58}}}},
        {"193, mark position 9: the same job again", 193, 16, MarkAt(9), kGood},
        {"214, mark position 1: the same job again", 214, 16, MarkAt(1), kGood},
        {"174, mark position 40: the same job again", 174, 16, MarkAt(40), kGood},
        {"156, mark position 48: the same job again", 156, 24, MarkAt(48), kGood},
        {"156, mark position 48: 0x00 at spare byte 48 of a map page", 156, 24, MarkAt(48), kGood, {}, {},
         {{1, 22, 0, {48}}}, false, {}, true},
        {"269, mark position 64: 0x00 at spare byte 64 of a page it codes", 269, 16, MarkAt(64), kGood, {}, {},
         {{1, 0, 0, {64}}}, false, {}, true},
        {"261, mark position 1: 0x00 at spare bytes 1, 2 and 5 of block 0's list page", 261, 16, MarkAt(1), kGood,
         {}, {}, {{1, 0, 0, {1, 2, 5}}}, false, {}, true},
        {"218, mark position 6: 0x00 at spare byte 6 of a map page", 218, 16, MarkAt(6), kGood, {}, {},
         {{1, 2047, 0, {6}}}, false, {}, true},
        // Control and map pages whose spare groups carry each sector's code.
        {"95, mark position 8, the sectors' codes: the same job again", 95, 42, MarkAt(8), kGood},
        {"112, mark position 5: the same job again", 112, 42, MarkAt(5), kGood},
        // The boot record's words XORed with the Ex-Header's.
        {"185, mark position 69: the same job again", 185, 25, MarkAt(69), kGood},
        // A block the job leaves out (image block 8, its page 0 with 0x00 at spare byte 0) lays
        // no image page on the block a partition's data goes to.
        {"323: 0x00 at spare byte 0 of a partition's first block", 323, 24, {}, kGood, ZeroSpareOfBlock8, {},
         {{1, 12, 0, {0}}}},
        // A changed image where the DBBT is read back: its DBBT pages' 0x00 at the mark, and the first
        // image's byte at a mark, are data the DBBT keeps good.
        {"338, mark position 13, the DBBT read back: a changed image", 338, 40, MarkAt(13), kGood, {},
         Changed({0, 13}), {}, false, TableStands},
        {"325, the first image's 0xA4 at block 15's mark, the DBBT read back: a changed image", 325, 40, {},
         "socket 4\nsocket 3\nsocket 2 bad 1388\nsocket 1\n",
         [](std::vector<u8>& image) { image[(std::size_t{15} * kJobPages + 63) * kJobPage + kJobMain] = 0xA4; },
         Changed({0}), {}, false, TableStands},
        // Marks made since over the image's pages, then a changed image with the table read back:
        // the pages are no page a job lays now, and 0x00 where the mark is read is a mark whatever
        // the table, written before the marks, says.
        {"285, its table read back: a changed image over marks made since at every spare byte and at spare byte 0",
         285, 16, {}, "socket 4\nsocket 3\n", {}, Changed({}),
         {{0, 5, 0, AllSpare()}, {0, 5, 1, AllSpare()}, {1, 6, 0, {0}}}, false, TableRead},
        {"75, its table read back: a changed image over marks made since at every spare byte and at spare byte 0", 75,
         24, {}, "socket 4\nsocket 3\n", {}, Changed({}),
         {{0, 4, 0, AllSpare()}, {0, 4, 1, AllSpare()}, {1, 5, 0, {0}}}, false, TableRead},
        {"272, its table read back: a changed image over marks made since at every spare byte and at spare byte 48",
         272, 24, {}, "socket 4\nsocket 3\n", {}, Changed({}),
         {{0, 4, 0, AllSpare()}, {0, 4, 1, AllSpare()}, {1, 5, 0, {48}}}, false, TableRead},
        // Pages a scheme codes over image bytes, laid from the device's bytes: told under a changed
        // image as under the same, a mark made since at the mark byte kept.
        {"222, a reserve of one block: a changed image with data in block 0's spare areas", 222, 16,
         JorvaneOneReserve, kJorvaneSockets, {}, ChangedWithBlock0Spare},
        {"222, a reserve of one block, the table read back: a changed image with data in block 0's spare areas", 222,
         16, JorvaneOneReserve, kJorvaneSockets, {}, ChangedWithBlock0Spare, {}, false, TableStands},
        {"222, a reserve of one block: 0x00 at spare byte 0 of block 0's table page, a changed image", 222, 16,
         JorvaneOneReserve, kJorvaneSockets, {}, ChangedWithBlock0Spare, {{2, 0, 63, {0}}}, false, {}, true},
        {"222, a reserve of one block, the table read back: 0x00 at spare byte 0 of block 0's table page, a changed "
         "image",
         222, 16, JorvaneOneReserve, kJorvaneSockets, {}, ChangedWithBlock0Spare, {{2, 0, 63, {0}}}, false,
         TableStands, true},
        {"156, mark position 48, the image's bytes there on the map pages alone: a changed image", 156, 24,
         MarkAt(48), kGood, SpareOnMapPagesAlone, Changed({48})},
        {"156, mark position 48, the maps read back: a changed image", 156, 24, MarkAt(48), kGood,
         SpareOnMapPagesAlone, Changed({48}), {}, false, TableStands},
        {"156, mark position 48: 0x00 at spare byte 48 of a map page, a changed image", 156, 24, MarkAt(48), kGood,
         SpareOnMapPagesAlone, Changed({48}), {{1, 22, 0, {48}}}, false, {}, true},
        {"156, mark position 48, the maps read back: 0x00 at spare byte 48 of a map page, a changed image", 156, 24,
         MarkAt(48), kGood, SpareOnMapPagesAlone, Changed({48}), {{1, 22, 0, {48}}}, false, TableStands, true},
        {"232, data on the mark of its coded pages: the coded pages changed", 232, 24, {}, kGood, V310DataOnTheMark,
         V310CodedPagesChanged},
        {"232, data on the mark of its coded pages, the page check read back: the coded pages changed", 232, 24, {},
         kGood, V310DataOnTheMark, V310CodedPagesChanged, {}, false, TableStands},
        // On devices without bad blocks the control block region's page lies on device block 4.
        {"232: 0x00 at spare byte 0 of the control block region's page, the coded pages changed", 232, 24, {}, kGood,
         V310DataOnTheMark, V310CodedPagesChanged, {{1, 4, 0, {0}}}},
        {"232, the page check read back: 0x00 at spare byte 0 of the control block region's page, the coded pages "
         "changed",
         232, 24, {}, kGood, V310DataOnTheMark, V310CodedPagesChanged, {{1, 4, 0, {0}}}, false, TableStands},
        {"249, mark position 60 on its tables' version: a changed image", 249, 24, MbbsMarkOnVersion, kGood,
         BlankSpare, Changed({})},
        {"249, mark position 60 on its tables' version, no table read back: a changed image", 249, 24,
         MbbsMarkOnVersion, kGood, BlankSpare, Changed({}), {}, false, MarksAlone},
        {"249, mark position 60, its tables at version 0x00: the same job again", 249, 24, MbbsVersionZero, kGood,
         BlankSpare},
        {"249, mark position 60, its tables at version 0x00, no table read back: the same job again", 249, 24,
         MbbsVersionZero, kGood, BlankSpare, {}, {}, false, MarksAlone},
        {"249, mark position 60: 0x00 at spare bytes 60, 61 and 62 of the main table", 249, 24, MbbsMarkOnVersion,
         kGood, BlankSpare, {}, {{1, 2047, 0, {60, 61, 62}}}},
        // DBBT pages built over the image's template, which reads bad at spare byte 0, then an
        // image whose template changed: each DBBT page is laid over the template bytes the device
        // holds, so it is the scheme's page, marks alone deciding or the DBBT read back; 0x00 made
        // since at spare byte 0 of one of them is a mark, also where the DBBT read back calls that
        // block good: the socket passes without that block, whose pages it leaves as they are.
        {"374, its DBBT template's byte at the mark, marks alone: a changed image and template", 374, 48, {}, kGood,
         TemplateByteAtMark(8), ChangedWithTemplate(8)},
        {"374, its DBBT template's byte at the mark, the DBBT read back: a changed image and template", 374, 48, {},
         kGood, TemplateByteAtMark(8), ChangedWithTemplate(8), {}, false, TableStands},
        {"374, its DBBT template's byte at the mark, the DBBT read back: a changed image and template over 0x00 at "
         "spare byte 0 of a DBBT page",
         374, 48, {}, kGood, TemplateByteAtMark(8), ChangedWithTemplate(8), {{1, 9, 0, {0}}}, false, TableStands},
        {"342, its DBBT template's byte at the mark, marks alone: a changed image and template over 0x00 at spare "
         "byte 0 of a DBBT page",
         342, 48, {}, kGood, TemplateByteAtMark(8), ChangedWithTemplate(8), {{2, 10, 0, {0}}}},
        {"372, its DBBT template's byte at the mark, marks alone: a changed image and template", 372, 40, {}, kGood,
         TemplateByteAtMark(4), ChangedWithTemplate(4)},
        {"372, its DBBT template's byte at the mark, the DBBT read back: a changed image and template over 0x00 at "
         "spare byte 0 of a DBBT page",
         372, 40, {}, kGood, TemplateByteAtMark(4), ChangedWithTemplate(4), {{1, 5, 0, {0}}}, false, TableStands},
        // 371's version-2 DBBT page, without a DBBT read back, is laid for the count it holds.
        {"371, its DBBT template's byte at the mark, marks alone: a changed image and template", 371, 40, {}, kGood,
         TemplateByteAtMark(0), ChangedWithTemplate(0)},
        // Page 0 of each control block is the control page laid over the image's page (its bytes
        // behind the control page's two sectors and spare groups), whose group carries 0xFE at the
        // mark: under a changed image the devices still hold the first image's bytes there.
        {"28, mark position 5, the control pages over the image's pages: a changed image", 28, 39, MarkAt(5), kGood,
         SpareByteBlank(5), Changed({})},
        {"28, mark position 5: a changed image, 0x00 at spare byte 5 of a UPCB's and at spare byte 0 of an LPCB's "
         "page 0",
         28, 39, MarkAt(5), kGood, SpareByteBlank(5), Changed({}), {{1, 2016, 0, {5}}, {2, 2047, 0, {0}}}},
        // The mark read among the image's bytes under the control page: the device's byte there is
        // a field of the page laid, and 0x00 there a mark.
        {"28, mark position 40, the image's byte at the mark under each control page: a changed image", 28, 39,
         MarkAt(40), kGood, SpareByteBlank(40, {36, 37, 38}), Changed({})},
        {"28, mark position 40: a changed image, 0x00 at spare byte 40 of an LPCB's page 0", 28, 39, MarkAt(40),
         kGood, SpareByteBlank(40, {36, 37, 38}), Changed({}), {{3, 2047, 0, {40}}}},
        // The MTK partition table, FOTA, space and list pages are the image's page with the
        // scheme's fields over it, on the first block of partition 2 whatever partition 2 is.
        {"99, sixteen code partitions, mark position 2: the same job again", 99, 24, MtkCodePartitions(99, 2),
         kScattered},
        {"99, sixteen code partitions, mark position 2: 0x00 at spare byte 2 of the partition table page", 99, 24,
         MtkCodePartitions(99, 2), kScattered, {}, {}, {{1, 16, 63, {2}}}},
        {"157, sixteen code partitions, mark position 2: the same job again", 157, 24, MtkCodePartitions(157, 2),
         kScattered},
        {"157, sixteen code partitions, mark position 2: 0x00 at spare byte 2 of the space page", 157, 24,
         MtkCodePartitions(157, 2), kScattered, {}, {}, {{1, 16, 1, {2}}}},
        {"99, descending slots, the image's spare areas 0x00: the same job again", 99, 35, MtkDescendingSlots(0), kGood,
         ZeroSpareOfData},
        {"99, descending slots, mark position 44 (the partition table's code): a changed image", 99, 35,
         MtkDescendingSlots(44), kGood, BlankSpare, Changed({44})},
        // The partition table's block is the last code partition's first: marked bad, it pushes
        // the code area onto the file system's first block.
        {"99, descending slots, mark position 44: 0x00 at spare byte 44 of the partition table page", 99, 35,
         MtkDescendingSlots(44), kGood, BlankSpare, {}, {{1, 4, 63, {44}}}, false, {}, true},
        // The FMD 5 region's mapping table page carries each socket's remap records.
        {"178, FMD 5, mark position 44, bad data blocks: the same job again", 178, 25, JnvFmd5(178, 44), kBadFsData,
         jnv_v306_image},
        {"185, FMD 5, mark position 44, bad data blocks: the same job again", 185, 25, JnvFmd5(185, 44), kBadFsData,
         jnv_v306_image},
        {"185, FMD 5, mark position 44: 0x00 at spare byte 44 of the mapping table page", 185, 25, JnvFmd5(185, 44),
         kBadFsData, jnv_v306_image, {}, {{2, 115, 0, {44}}}},
        {"178, FMD 5, mark position 40 (the mapping table's code), bad data blocks: a changed image", 178, 25,
         JnvFmd5(178, 40), kBadFsData, [](std::vector<u8>& image) {
             BlankSpare(image);
             jnv_v306_image(image);
         },
         Changed({40})},
        // A bad header block within "ICERA: Max BB in Header Area" holds no copy of the table: the
        // copies of the other header blocks give it, with "bad block detection" 1 too.
        {"240, one bad header block allowed, the tables read back: a factory-bad header block", 240, 24,
         OneBadHeaderBlock, kHeaderBlock2Bad, {}, {}, {}, false, TableRead},
        {"152, one bad header block allowed, the tables read back: a factory-bad header block", 152, 24,
         OneBadHeaderBlock, kHeaderBlock2Bad, {}, {}, {}, false, TableRead},
        {"240, one bad header block allowed, the tables read back: 0x00 at spare bytes 0-2 of a bitmap page, a "
         "changed image",
         240, 24, OneBadHeaderBlock, nullptr, {}, Changed({0}), {{1, 1, 1, {0, 1, 2}}}, false, TableRead},
        {"152, one bad header block allowed, the tables read back: 0x00 at spare bytes 0-2 of a bitmap page, a "
         "changed image",
         152, 24, OneBadHeaderBlock, nullptr, {}, Changed({0}), {{2, 3, 1, {0, 1, 2}}}, false, TableRead},
        // A mark made since over an image page of the first image: under a changed image no job
        // lays that page, and its 0x00 at the mark is a mark, whatever the table read back says.
        {"240, the tables read back: 0x00 at spare bytes 0-2 of an image page since, a changed image", 240, 24, {},
         kGood, {}, Changed({0}), {{1, 5, 0, {0, 1, 2}}}, false, TableRead},
        {"240, the tables standing: 0x00 at spare bytes 0-2 of an image page since, a changed image", 240, 24, {},
         kGood, {}, Changed({0}), {{1, 5, 0, {0, 1, 2}}}, false, TableStands},
        {"152, the tables read back: 0x00 at spare bytes 0-2 of an image page since, a changed image", 152, 24, {},
         kGood, {}, Changed({0}), {{2, 6, 0, {0, 1, 2}}}, false, TableRead},
        {"335, its table read back: 0x00 at spare bytes 0-2 of an image page since, a changed image", 335, 24, {},
         kGood, {}, Changed({0}), {{1, 2, 0, {0, 1, 2}}}, false, TableRead},
        // The header page under a changed image: the first image's bytes with the header's fields
        // and codes, laid from the device's bytes. The mark on a code byte reads bad on every
        // header page and nowhere else (the image's spare areas blank): a header page is data, and
        // 0x00 made over it is a mark.
        {"240, mark position 8, blank spare areas: a changed image under the header pages' codes", 240, 24, MarkAt(8),
         kGood, BlankSpare, Changed({})},
        {"152, mark position 8, blank spare areas: a changed image under the header pages' codes", 152, 24, MarkAt(8),
         kGood, BlankSpare, Changed({})},
        {"152, mark position 8, the image's spare data but at the mark: a changed image with blank spare areas under "
         "the header pages' codes",
         152, 24, MarkAt(8), kGood, [](std::vector<u8>& image) { SpareByteBlank(image, 8); },
         [](std::vector<u8>& image) {
             Changed({})(image);
             BlankSpare(image);
         }},
        {"240, mark position 8, one bad header block allowed: 0x00 at spare byte 8 of a header page since, a changed "
         "image",
         240, 24,
         [](sim::Settings& s) {
             Set(s, "BB: mark position", 8);
             OneBadHeaderBlock(s);
         },
         kGood, BlankSpare, Changed({}), {{1, 2, 0, {8}}}},
        // A mark made since over the map pages (page 1) of a UPCB and the LPCB block: the maker's
        // byte alone on the LPCB's map, which the settings' mark then goes over, and the settings'
        // byte with others on the UPCB's. Both blocks are kept and listed; the control blocks move
        // to the next good RBA blocks.
        {"28, mark position 59, the image's byte at the mark under each control page: a changed image, 0x00 at "
         "spare byte 0 of the LPCB's map page and at spare bytes 0, 48 and 59 of the first UPCB's",
         28, 39, MarkAt(59), "socket 4\nsocket 3 bad 2004\nsocket 2\nsocket 1 bad 2003\n",
         SpareByteBlank(59, {36, 37, 38}), Changed({}), {{2, 2047, 1, {0}}, {2, 2016, 1, {0, 48, 59}}}},
        // 307's table pages carry the image's bytes in their sectors, the last sector's reaching
        // the mark: under a changed image the devices hold the first image's byte there, and
        // 0x00 made over it is a mark, which fails the socket (block 0 holds the table).
        {"307, the first image's byte at the mark under block 0's table page 1, marks alone: a changed image", 307,
         16, {}, kGood, ByteAtTablePageMark, Changed({0}), {}, false, MarksAlone},
        {"307, the image's 0x00 at the mark under block 0's table page 1, marks alone: the same job again", 307, 16,
         {}, kGood, ZeroAtTablePageMark, {}, {}, false, MarksAlone},
        {"307, the first image's byte at the mark under block 0's table page 1, marks alone: 0x00 there since", 307,
         16, {}, kGood, ByteAtTablePageMark, {}, {{1, 0, 1, {0}}}, false, MarksAlone, true},
        {"307, the first image's byte at the mark under block 0's table page 1, marks alone: 0x00 there since, a "
         "changed image",
         307, 16, {}, kGood, ByteAtTablePageMark, Changed({0}), {{2, 0, 1, {0}}}, false, MarksAlone, true},
        // The header pages over an image whose data pages' spare areas are 0x00: each reads 0x00 at
        // the mark, as the page the job writes there does. The same image again lays that page, from
        // the image's byte there: data, with the marks alone and with the tables read back.
        {"152, every data page's spare area 0x00: the same job again", 152, 24, {}, kGood, ZeroSpareOfData},
        {"240, every data page's spare area 0x00, the tables read back: the same job again", 240, 24, {}, kGood,
         ZeroSpareOfData, {}, {}, false, TableRead},
        // V306 on its record's settings (spare layout 2), its mark on an image byte of the mapping
        // table page behind the codes: socket 1's bad data block puts a remap record into its
        // table, which stays data; a mark made since over the table in one socket is that socket's
        // alone.
        {"185, mark position 83, a bad data block in socket 1: 0x00 at spare byte 83 of the mapping table page in "
         "socket 3",
         185, 25, MarkAt(83), "socket 4\nsocket 3\nsocket 2\nsocket 1 bad 108\n", {}, {}, {{1, 115, 0, {83}}}},
        {"185, mark position 83, a bad data block in socket 1: 0x00 at spare bytes 0, 48 and 83 of socket 1's mapping "
         "table page",
         185, 25, MarkAt(83), "socket 4\nsocket 3\nsocket 2\nsocket 1 bad 108\n", {}, {}, {{3, 115, 0, {0, 48, 83}}}},
        {"178, FMD 5, mark position 44: 0x00 at spare byte 44 of the mapping table page", 178, 25, JnvFmd5(178, 44),
         kBadFsData, jnv_v306_image, {}, {{2, 115, 0, {44}}}},
    };
    return cases;
}

struct Ran {
    nandjob::JobOutcome out;
    Devices left;
};

// `input` with `image` on `devices` (none: fresh devices with the sockets' factory bad blocks),
// `marks` made on them first.
Ran RunOn(nandjob::JobInput input, std::vector<u8> image, const Devices* devices, const std::vector<MarkSince>& marks)
{
    if (devices)
        for (auto& socket : input.sockets)
            socket.bad_blocks.clear();
    input.image = std::move(image);
    nandjob::Job job(std::move(input));
    for (int s = 0; s < 4; ++s) {
        sim::SimNand& nand = job.programmer().nand(s);
        if (devices)
            for (const auto& [row, bytes] : (*devices)[static_cast<std::size_t>(s)])
                nand.load_page(row / kJobPages, row % kJobPages, bytes);
        for (const MarkSince& m : marks) {
            if (m.socket != s)
                continue;
            std::vector<u8> page = nand.page(m.block, m.page);
            // A mark over a page the first job wrote, at bytes it wrote other than 0x00.
            EXPECT_TRUE(std::any_of(page.begin(), page.begin() + kJobMain, [](u8 v) { return v != 0xFF; }))
                << "block " << m.block << " page " << m.page << " holds no data";
            for (const u32 b : m.bytes)
                EXPECT_NE(page[kJobMain + b], 0x00) << "block " << m.block << " page " << m.page << " spare byte " << b;
            for (const u32 b : m.bytes)
                page[kJobMain + b] = 0x00;
            nand.load_page(m.block, m.page, page);
        }
    }
    Ran r;
    r.out = job.run();
    for (int s = 0; s < 4; ++s)
        r.left[static_cast<std::size_t>(s)] = job.programmer().nand(s).programmed();
    return r;
}

std::vector<u32> Listed(const nandjob::JobOutcome& out, std::size_t s)
{
    return out.sockets[s].bad_blocks ? out.sockets[s].bad_blocks->listed : std::vector<u32>{};
}

// The case's first job (erase, program, verify) on fresh devices on FPGA `model`, then its second
// on the devices the first left.
struct Jobs {
    nandjob::JobInput input;
    Ran first, second;
};

Jobs RunCase(const Case& c, nandjob::FpgaModel model)
{
    Jobs j;
    const Record* record = record_of(c.id);
    EXPECT_TRUE(record);
    if (!record)
        return j;
    Record r = *record;
    if (c.without_form)
        r.form = nullptr;
    const DeviceDefinition device = build_device();
    nandjob::JobInput& input = j.input;
    input = input_of(r, device, [&c](sim::Settings& s) {
        s.set_number("Check BB Marker In DataFile", 0);
        if (c.settings)
            c.settings(s);
    });
    nandjob::select_fpga(input.settings, model);
    if (c.sockets) {
        input.sockets = nandjob::parse_sockets(c.sockets, "case sockets", ".", nandjob::device_geometry(device));
        input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
    }
    std::vector<u8> image = image_of(r, device);
    image.resize(std::size_t{c.image_blocks} * kJobPages * kJobPage, 0xFF);
    if (c.first_image)
        c.first_image(image);
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};

    j.first = RunOn(input, image, nullptr, {});
    EXPECT_FALSE(j.first.out.error) << j.first.out.error->what;
    EXPECT_EQ(j.first.out.exit_status(), 0) << "first job\n" << j.first.out.event_log;

    std::vector<u8> second_image = image;
    if (c.second_image)
        c.second_image(second_image);
    if (c.second_settings)
        c.second_settings(input.settings);
    j.second = RunOn(input, second_image, &j.first.left, c.marks);
    EXPECT_FALSE(j.second.out.error) << j.second.out.error->what;
    return j;
}

class OwnPageMarkCases : public ::testing::TestWithParam<std::tuple<std::size_t, nandjob::FpgaModel>> {};

TEST_P(OwnPageMarkCases, Hold)
{
    const Case& c = Cases()[std::get<0>(GetParam())];
    const Jobs j = RunCase(c, std::get<1>(GetParam()));
    if (HasFailure())
        return;
    const nandjob::JobInput& input = j.input;
    const Ran& first = j.first;
    const Ran& second = j.second;
    if (!c.block_needed) {
        EXPECT_EQ(second.out.exit_status(), 0) << "second job\n" << second.out.event_log;
    }
    for (std::size_t s = 0; s < 4; ++s) {
        if (!input.sockets[s].populated)
            continue;
        SCOPED_TRACE(strprintf("socket index %zu", s));
        if (c.block_needed) {
            const bool marked = std::any_of(c.marks.begin(), c.marks.end(),
                                            [s](const MarkSince& m) { return m.socket == static_cast<int>(s); });
            EXPECT_EQ(second.out.sockets[s].result, marked ? nandjob::SocketOutcome::Result::Failed
                                                           : nandjob::SocketOutcome::Result::Passed)
                << second.out.event_log;
        }
        std::set<u32> expected;
        for (const u32 b : Listed(first.out, s))
            expected.insert(b);
        std::vector<const MarkSince*> marked;
        for (const MarkSince& m : c.marks)
            if (m.socket == static_cast<int>(s)) {
                expected.insert(m.block);
                marked.push_back(&m);
            }
        const std::vector<u32> listed = Listed(second.out, s);
        EXPECT_EQ(std::set<u32>(listed.begin(), listed.end()), expected) << second.out.event_log;
        // A marked block is left as it is (a mark or zeros may go over its mark pages).
        for (const MarkSince* m : marked)
            for (u32 p = 0; p < kJobPages; ++p) {
                const u32 row = m->block * kJobPages + p;
                const auto before = first.left[s].find(row), after = second.left[s].find(row);
                if (after == second.left[s].end())
                    continue;
                const bool zeros = std::all_of(after->second.begin(), after->second.end(), [](u8 v) { return v == 0; });
                if (zeros)
                    continue;
                ASSERT_NE(before, first.left[s].end()) << "block " << m->block << " page " << p << " written";
                std::vector<u8> expectedPage = before->second;
                for (const MarkSince* n : marked)
                    if (n->block == m->block && n->page == p)
                        for (const u32 b : n->bytes)
                            expectedPage[kJobMain + b] = 0x00;
                EXPECT_TRUE(after->second == expectedPage) << "block " << m->block << " page " << p << " changed";
            }
        if (c.marks.empty() && !c.second_image) {
            EXPECT_TRUE(second.left[s] == first.left[s]) << "the device differs from the first job's";
        }
    }
}

// A changed image over an image whose spare areas were all 0x00 (359, its DBBT read back): every
// data page the first job wrote is one no job lays now, with 0x00 where the mark is read, so each
// is a mark whatever the DBBT says, as a mark made since the DBBT was written would read. Each
// page is named with that price; the partitions are left without their good blocks and every
// socket fails at power-up, with nothing erased.
TEST(OwnPageMarkCasesPrice, AnEarlierImagesZeroSpareAreasUnderAChangedImageAreMarks)
{
    const Case c{"359, the image pages' spare areas 0x00 past the boot area, the DBBT read back: a changed image",
                 359, 40, {}, kGood, ZeroSpareUnderData, Changed({0}), {}, false, TableStands};
    for (const nandjob::FpgaModel model : {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine}) {
        const Jobs j = RunCase(c, model);
        if (HasFailure())
            return;
        const nandjob::JobOutcome& out = j.second.out;
        for (std::size_t s = 0; s < 4; ++s) {
            const int skt = static_cast<int>(4 - s);
            EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Failed) << out.event_log;
            EXPECT_TRUE(j.second.left[s] == j.first.left[s]) << "socket index " << s << " changed";
            for (u32 b = 8; b < 36; ++b) {
                const std::vector<u32> listed = Listed(out, s);
                EXPECT_NE(std::find(listed.begin(), listed.end(), b), listed.end()) << "block " << b;
                EXPECT_NE(out.event_log.find(strprintf("Block %u page 0 on Skt%d is neither a mark as marks are made "
                                                       "nor a page a job lays there, and reads 0x00 at spare bytes 0, "
                                                       "where the mark is read: taken as a mark, whatever a table read "
                                                       "back says (0x00 that an earlier image left there reads the "
                                                       "same)",
                                                       b, skt)),
                          std::string::npos)
                    << "block " << b << "\n" << out.event_log;
            }
        }
    }
}

// The same 323 job with the marks read and no table read back: the earlier image's spare bytes
// under this job's main areas are neither a mark made over the page (they are not 0x00) nor this
// job's page, so nothing proves the blocks good: each such page gets its line, and its block is
// taken as bad, as its mark reads.
TEST(OwnPageMarkCasesAsFiled, AnEarlierImagesSpareBytesWithoutATableAreNamedAndTakenAsBad)
{
    const Record* record = record_of(323);
    ASSERT_TRUE(record);
    Record r = *record;
    r.form = nullptr;
    const DeviceDefinition device = build_device();
    nandjob::JobInput input = input_of(r, device, [](sim::Settings& s) {
        s.set_number("Check BB Marker In DataFile", 0);
        s.set_number("Spare area size in data file", 12);
        s.set_number("BB: mark position", 12);
    });
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::StateMachine);
    std::vector<u8> image = image_of(r, device);
    image.resize(std::size_t{24} * kJobPages * kJobPage, 0xFF);
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    const Ran first = RunOn(input, image, nullptr, {});
    ASSERT_EQ(first.out.exit_status(), 0) << first.out.event_log;
    BlankSpare(image);
    const Ran second = RunOn(input, image, &first.left, {});
    ASSERT_FALSE(second.out.error) << second.out.error->what;
    // The blocks the first job wrote the image's data to: partitions 0-9 and 12-21, six each.
    const std::vector<u32> listed = Listed(second.out, 0);
    for (const u32 b : {0u, 1u, 2u, 3u, 4u, 5u, 12u, 13u, 14u, 15u, 16u, 17u}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), b), listed.end()) << "block " << b;
        EXPECT_NE(second.out.event_log.find(strprintf("Block %u page 0 on Skt4 is neither a mark as marks are made nor "
                                                      "a page a job lays there: it differs from the nearest such page "
                                                      "at spare bytes",
                                                      b)),
                  std::string::npos)
            << "block " << b << "\n" << second.out.event_log;
        EXPECT_NE(second.out.event_log.find(strprintf("Block %u reads bad by its mark on Skt4 over bytes that are not a "
                                                      "mark as marks are made, and the two cannot be told apart: it is "
                                                      "taken as bad, as its mark reads",
                                                      b)),
                  std::string::npos)
            << "block " << b;
    }
}

std::string CaseName(const ::testing::TestParamInfo<OwnPageMarkCases::ParamType>& info)
{
    const Case& c = Cases()[std::get<0>(info.param)];
    const bool software = std::get<1>(info.param) == nandjob::FpgaModel::Software;
    return strprintf("Id%u_%zu_%s", c.id, std::get<0>(info.param), software ? "Software" : "StateMachine");
}

INSTANTIATE_TEST_SUITE_P(, OwnPageMarkCases,
                         ::testing::Combine(::testing::Range<std::size_t>(0, Cases().size()),
                                            ::testing::Values(nandjob::FpgaModel::Software,
                                                              nandjob::FpgaModel::StateMachine)),
                         CaseName);

} // namespace
