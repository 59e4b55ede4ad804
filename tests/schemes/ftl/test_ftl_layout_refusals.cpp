// Layouts and settings of the flash-translation-layer schemes that cannot work whatever the
// sockets hold, each refused by a whole job at Initialize with error 553 and a text that names
// the setting, partition or page, before any device is erased or programmed: MTK JNV file-system
// areas past the program loop or the device, placement values past the regions, format 0 with
// code partitions, Max spans below their partition, no partition in use; a ZoFFS reserve in
// the boot area; an MTK (99, 178) placement table that puts more FS blocks into a region than it
// holds;
// ECC bytes or a FlashFX status byte on the bad-block mark; a FlashFX area too
// small for its map blocks; a V310 IM file naming a block twice or putting a byte on the mark;
// a PocketMory partition 5 whose image blocks take the context block's slot; and the schemes
// whose own pages the Stratoflux engine cannot stream.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "schemes/ftl/jnv_settings.h"
#include "schemes/ftl/mtk_settings.h"
#include "schemes/ftl/mtk_v310_image.h"
#include "schemes/ftl/pocketmory_settings.h"
#include "support/RefusalJobs.h"

using namespace testsupport;
using jnvtest::JnvPart;

namespace {

constexpr u32 kNone = 0xFFFFFFFF;
// The FS placement table: page 0 of image block 2 (the pattern page is the page before it).
constexpr u32 kMto = 2 * kJobPages * kJobPage;

struct Refusal {
    const char* what;
    u32 id;
    std::function<void(nandjob::JobInput&)> set;
    std::string message;
    const char* file;
};

// Scheme 178 with FMD 4.x: the partitions, the format, and an FS area from logical block
// `fs_start` whose regions start at `physical` (`fs_blocks` physical blocks), its placement
// table (the count, then the values) at kMto; no FS area when fs_start is kNone.
std::function<void(nandjob::JobInput&)> Jnv(std::vector<JnvPart> parts, u32 format, u32 fs_start = kNone,
                                            u32 physical = 0, u32 fs_blocks = 0, std::vector<u32> table = {},
                                            u32 count = 0)
{
    return [=](nandjob::JobInput& input) {
        sim::Settings& s = input.settings;
        s.set_number("FMD Version", 0x400);
        s.set_number("ECC Version", 1);
        s.set_number("Feature set", format);
        s.set_number("Map Table Offset", kMto);
        s.set_number("FielSystem Start Block", fs_start);
        s.set_number("FielSystem Start Physical Block", physical);
        s.set_number("FileSystem Physical number of Blocks", fs_blocks);
        jnvtest::set_jnv_partitions(s, parts);
        std::vector<u8>& image = *input.image;
        store_le32(&image[kMto], count != 0 ? count : static_cast<u32>(table.size()));
        for (std::size_t j = 0; j < table.size(); ++j)
            store_le32(&image[kMto + 4 + 4 * j], table[j]);
    };
}

std::vector<u32> Rising(u32 n)
{
    std::vector<u32> v(n);
    for (u32 i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

const char* const kJnvFile = "..\\BBMgr_MTK_JNV";

const Refusal kJnvRefusals[] = {
    {"FS and pattern blocks past the program loop (device blocks less BB: max allowed)", 178,
     Jnv({{2, 2, 0}}, 2, 1920, 1000, 256, Rising(100)),
     "FS blocks and pattern blocks 1920 to 2020 reach past block 2007, the last one programmed (device blocks less "
     "BB: max allowed).",
     kJnvFile},
    {"a code partition past the program loop", 178, Jnv({{2, 2, 0}, {2000, 20, 0}}, 3),
     "MTK Partition 1 (blocks 2000 to 2019) reaches past block 2007, the last one programmed (device blocks less BB: "
     "max allowed).",
     kJnvFile},
    {"format 0 with a code partition", 178, Jnv({{2, 25, 0}}, 0),
     "Format 0 of Feature set places no block of MTK Partition 0 (blocks 2 to 26).", kJnvFile},
    {"FS regions past the device", 178, Jnv({{2, 2, 0}}, 2, 30, 1900, 256, Rising(10)),
     "FS regions from FielSystem Start Physical Block 1900 (1 regions of 256 blocks) exceed device size.", kJnvFile},
    {"more FS blocks than the regions hold", 178, Jnv({{2, 2, 0}}, 2, 30, 1000, 256, Rising(4), 300),
     "FS area of 300 blocks exceeds the 244 blocks its 1 regions hold.", kJnvFile},
    {"a placement value past the regions", 178, Jnv({{2, 2, 0}}, 2, 30, 1000, 512, {0, 1, 2, 600}),
     "FS block 3 has the placement value 600, past the 488 blocks its 2 regions hold.", kJnvFile},
    // 256 FS blocks, all placed in region 0 (values below 244), which holds 255 after its pattern
    // block; the two regions' 488 blocks would hold them all.
    {"FS blocks that the placement table puts into region 0 past its end", 178,
     Jnv({{2, 2, 0}}, 2, 30, 1000, 512, std::vector<u32>(256, 0)),
     "Region 0 (device blocks 1000 to 1255) cannot hold FS block 255 (image block 285): the placement table in image "
     "block 2 puts more FS blocks into it in a row than the 255 blocks after its pattern block.",
     kJnvFile},
    {"a Max span below its partition's size", 178, Jnv({{2, 2, 0}, {4, 2, 0}, {6, 3, 0, 2}, {9, 2, 0}}, 2),
     "MTK Partition 2 Max Blks 2 is below its Size 3: partition 3 would share its blocks.", kJnvFile},
    {"partition 0 not used", 178, Jnv({{kNone, 0, 0}, {kNone, 0, 0}}, 2),
     "MTK Partition 0 is not used: every image block would be a header block.", kJnvFile},
    {"no partition with blocks", 185, Jnv({{2, 0, 0}, {kNone, 0, 0}}, 3),
     "No MTK Partition is used: no block would be programmed.", "..\\BBMgr_MTK_JNV_V306"},
};

std::function<void(nandjob::JobInput&)> ZoFFS(u32 version)
{
    return [=](nandjob::JobInput& input) {
        input.settings.set_number("ZoFFS Version", version);
        input.settings.set_number("BootCode SizeBlock", 4);
    };
}

std::function<void(nandjob::JobInput&)> StoreFrom(u32 byte)
{
    return [=](nandjob::JobInput& input) { input.settings.set_number("ECC store from", byte); };
}

std::function<void(nandjob::JobInput&)> Number(const char* key, u32 value)
{
    return [=](nandjob::JobInput& input) { input.settings.set_number(key, value); };
}

// 111 with the tests' one-bank partitions, partition 5 holding `length` image blocks: from 2 on,
// its second block is the slot the context block goes to.
std::function<void(nandjob::JobInput&)> PocketMoryContextLength(u32 length)
{
    return [=](nandjob::JobInput& input) {
        pocketmorytest::Parts parts = pocketmorytest::OneBank();
        parts[4].length = length;
        pocketmorytest::SetParts(input.settings, parts);
    };
}

// 279 with its FlashFX area (the last of two v2.1 partitions) from block `start` to the device's
// end.
std::function<void(nandjob::JobInput&)> QmpFx4(u32 start)
{
    return [=](nandjob::JobInput& input) {
        sim::Settings& s = input.settings;
        s.set_number("QMP Max Partitions", 2);
        s.set_number("QMP Data Offset", 0);
        s.set_number("QMP Partition 0 Start", 0);
        s.set_number("QMP Partition 0 End", 9);
        s.set_number("QMP Partition 0 Length", 4);
        s.set_number("QMP Partition 1 Start", start);
        s.set_number("QMP Partition 1 End", 2047);
        s.set_number("QMP Partition 1 Length", 1);
    };
}

// 99 with code partitions 1 (blocks 0 to 3) and 2 (4 to 9, with a block table) and the FS
// partition from block 12 with two regions (12 to 267 and 268 to 523) and 480 FS blocks: the
// placement table in the image's last block, 494, puts FS blocks 0 to 199 into region 0 and the
// other 280 into region 1, which holds 255 after its pattern block.
std::function<void(nandjob::JobInput&)> MtkRegionOverfilled()
{
    return [](nandjob::JobInput& input) {
        mtktest::set_partitions(input.settings, {{0, 4, 1, 0}, {4, 6, 1, 1}, {12, 512, 0, 480}}, false);
        std::vector<u8>& image = *input.image;
        image.assign(std::size_t{495} * kJobPages * kJobPage, 0xFF);
        const std::size_t table = std::size_t{494} * kJobPages * kJobPage;
        for (u32 l = 0; l < 480; ++l)
            store_le32(&image[table + 4 * l], l < 200 ? l : 244 + (l - 200) % 244);
    };
}

// The map page of 210 (page 0 of logical block 2000) with its status byte or a header code on the
// mark byte.
const char* kMapPageOnTheMark = "Bad block scheme's own page has a bad block mark: blk=2000, page=0; \"Check BB Marker "
                                "In DataFile\" = 0 lets it through\n";

const Refusal kAreaRefusals[] = {
    {"163: map blocks that push the reserve into block 7", 163, ZoFFS(2001),
     "'ZoFFS Version' 2001 map blocks and 'BB: max allowed' 40 reserved blocks reach into the boot area (blocks 0 to "
     "7)",
     "..\\BBMgr_ZoFFS_ADI"},
    {"163: map blocks that leave no room below the reserve", 163, ZoFFS(2008),
     "'ZoFFS Version' 2008 map blocks and 'BB: max allowed' 40 reserved blocks reach into the boot area (blocks 0 to "
     "7)",
     "..\\BBMgr_ZoFFS_ADI"},
    {"263: sector codes from the mark byte on", 263, StoreFrom(0),
     "The value 0 of [ECC store from] puts ECC bytes on the bad block mark (spare byte 0)",
     "..\\BBMgr_Datalight_FlashFX_Tera"},
    {"208: sector codes from the mark byte on", 208, StoreFrom(0),
     "The value 0 of [ECC store from] puts ECC bytes on the bad block mark (spare byte 0)",
     "..\\BBMgr_Datalight_v33_BCM5892"},
    // 127 blocks reserve 2: the map search, over all reserve blocks but the last, finds no pair.
    {"279: a FlashFX area too small for its map blocks", 279, QmpFx4(1921),
     "\"QMP Partition 1 Start\" = 1921 leaves the FlashFX area 127 blocks, whose reserve has no room for the two map "
     "blocks",
     "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4"},
    {"99: FS blocks that the placement table puts into region 1 past its end", 99, MtkRegionOverfilled(),
     "Region 1 (device blocks 268 to 523) cannot hold FS block 455 (image block 467): the placement table in image "
     "block 494 puts more FS blocks into it in a row than the 255 blocks after its pattern block.",
     "..\\BBMgr_MTK"},
    {"111: partition 5's image blocks over the context block's slot", 111, PocketMoryContextLength(8),
     "PocketMory partition settings leave partition 5 no room on a device without bad blocks",
     "..\\BBMgr_SAM_PocketMory"},
    {"210: the status byte on the mark byte", 210, Number("Block Status Position", 0), kMapPageOnTheMark,
     "..\\vuvaraz"},
    {"210: the first header code on the mark byte", 210, Number("ECC1 store from", 0), kMapPageOnTheMark,
     "..\\vuvaraz"},
};

void ExpectAllRefused(std::span<const Refusal> refusals, const std::vector<nandjob::Operation>& operations)
{
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        nandjob::JobInput input = JobOf(r.id, 4, {0, 1, 2, 3}, {});
        input.operations = operations;
        r.set(input);
        ExpectRefusedUntouched(std::move(input), r.message, r.file);
    }
}

const std::vector<nandjob::Operation> kProgram = {nandjob::Operation::Erase, nandjob::Operation::Program};
const std::vector<nandjob::Operation> kVerify = {nandjob::Operation::Erase, nandjob::Operation::Program,
                                                 nandjob::Operation::Verify};

// An IM file of 24 blocks of the build's pages: the tests' standard layout.
std::vector<u8> Im(const std::function<void(v310test::ImSpec&)>& change = {})
{
    v310test::Geo g;
    g.blocks = 24;
    g.pages = kJobPages;
    v310test::ImSpec spec = v310test::StandardSpec();
    spec.regions[0].second.data_bytes = kJobMain * kJobPages + 100;
    if (change)
        change(spec);
    return v310test::BuildIm(g, spec);
}

nandjob::JobInput V310Job(std::vector<u8> image)
{
    nandjob::JobInput input = JobOf(232, 1, {}, {});
    input.image = std::move(image);
    return input;
}

} // namespace

TEST(FtlLayoutRefusals, MtkJnvLayoutsRefusedAtInitialize)
{
    ExpectAllRefused(kJnvRefusals, kProgram);
    ExpectAllRefused(kJnvRefusals, kVerify);
}

TEST(FtlLayoutRefusals, ReserveAndCodeBytesRefusedAtInitialize)
{
    ExpectAllRefused(kAreaRefusals, kProgram);
    ExpectAllRefused(kAreaRefusals, kVerify);
}

// The neighbour that works: codes that start behind the mark byte.
TEST(FtlLayoutRefusals, CodesBehindTheMarkAreTaken)
{
    nandjob::JobInput input = JobOf(263, 4, {}, {});
    StoreFrom(1)(input);
    nandjob::Job job(std::move(input));
    ExpectPassed(job.run());
}

// The neighbour that works: a FlashFX area of 128 blocks reserves 3.
TEST(FtlLayoutRefusals, FlashfxAreaJustLargeEnoughIsTaken)
{
    nandjob::JobInput input = JobOf(279, 4, {0, 1, 2, 3}, {});
    QmpFx4(1920)(input);
    nandjob::Job job(std::move(input));
    ExpectPassed(job.run());
}

// A block named twice in the IM file's control information would take two image blocks.
TEST(FtlLayoutRefusals, V310BlockNamedTwiceInTheControlInformation)
{
    for (const auto& ops : {kProgram, kVerify}) {
        nandjob::JobInput input = V310Job(Im([](v310test::ImSpec& s) { s.phy[7] = 6; }));
        input.operations = ops;
        ExpectRefusedUntouched(std::move(input), "IM File Error.\n", "..\\BBMgr_MTK_JNV_V310");
    }
}

// The sector layout puts main byte 2000 of a page on the device's mark byte (2048): a page of
// the program list with data there is refused while the data file's marks are checked, named
// as the image's page and byte.
TEST(FtlLayoutRefusals, V310PageWithAByteOnTheMark)
{
    const std::vector<u8> marked = [] {
        std::vector<u8> image = Im();
        image[(9u * kJobPages + 1) * kJobPage + 2000] = 0x00; // page 1 of code image 1's first block
        return image;
    }();
    for (const auto& ops : {kProgram, kVerify}) {
        nandjob::JobInput input = V310Job(marked);
        input.operations = ops;
        ExpectRefusedUntouched(std::move(input),
                               "Datafile has invalid bad block mark: image block 9 page 1 main byte 2000 holds 0x00 "
                               "where the device keeps its bad block mark; \"Check BB Marker In DataFile\" = 0 lets it "
                               "through\n",
                               "..\\vuvaraz");
    }
    // Byte 2000 of a page the device keeps no mark in, or the check off: the job runs.
    for (const bool check : {true, false}) {
        std::vector<u8> image = Im();
        image[(9u * kJobPages + (check ? 5 : 1)) * kJobPage + 2000] = 0x00;
        nandjob::JobInput input = V310Job(image);
        if (!check)
            input.settings.set_number("Check BB Marker In DataFile", 0);
        nandjob::Job job(std::move(input));
        ExpectPassed(job.run());
    }
}

// FMD 4.x pattern pages copy the image page in front of the placement table, here page 63 of
// header block 1: a mark byte there would go onto page 0 of the pattern block (30 + 10).
TEST(FtlLayoutRefusals, MtkJnvPatternPageWithAByteOnTheMark)
{
    for (const auto& ops : {kProgram, kVerify}) {
        nandjob::JobInput input = JobOf(178, 4, {0, 1, 2, 3}, {});
        input.operations = ops;
        Jnv({{2, 2, 0}}, 2, 30, 1000, 256, Rising(10))(input);
        (*input.image)[kMto - kJobPage + kJobMain] = 0x00;
        ExpectRefusedUntouched(std::move(input),
                               "Bad block scheme's own page has a bad block mark: blk=40, page=0; \"Check BB Marker In "
                               "DataFile\" = 0 lets it through\n",
                               "..\\vuvaraz");
    }
}

// Schemes whose own pages come from their own buffers: with the mass-storage engine the job is
// refused before anything is touched; the engine switched off by the special feature, it runs.
TEST(FtlLayoutRefusals, OwnPagesTheStratofluxEngineCannotStream)
{
    struct Case {
        u32 id;
        const char* example; // settings of examples/schemes, or none
    };
    const Case cases[] = {{16, "windows-ce.txt"}, {28, "gbbm.txt"}, {76, "flashfx.txt"},
                          {111, "pocketmory.txt"}, {141, nullptr},  {172, "xsr.txt"},
                          {206, nullptr},         {210, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        nandjob::JobInput input = JobOf(c.id, 4, {0, 1, 2, 3}, {});
        if (c.example)
            input.settings = sim::Settings::from_file(std::string(EXAMPLES_DIR) + "/schemes/" + c.example);
        input.settings.set_number("Bad block handling type", c.id);
        nandjob::select_fpga(input.settings, nandjob::FpgaModel::MassStorage);
        input.operations = kProgram;
        ExpectRefusedUntouched(input, "SX not compatible with this BBM\n", "..\\vuvaraz");
        input.settings.set_number("Disable Stratoflux", 1);
        nandjob::Job job(std::move(input));
        ExpectPassed(job.run());
    }
    nandjob::JobInput input = V310Job(Im());
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::MassStorage);
    ExpectRefusedUntouched(std::move(input), "SX not compatible with this BBM\n", "..\\vuvaraz");
}
