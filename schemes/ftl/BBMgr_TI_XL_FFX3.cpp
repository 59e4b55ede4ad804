/*
 * Lays two boot images on the good blocks of each socket and hands everything from the file system
 * start on to FlashFx3Area. Initialize must run first: it takes the layout from the host settings
 * or built-in defaults, checks it, sizes the paddings and allocates the maps. BadBlocksReadNotify
 * then checks each socket's bad blocks against those paddings and calls MapBlocks before the map
 * pages are generated. BlockNumTranslate only looks up what MapBlocks stored, so its results below
 * the file system start hold for the last bad-block evaluation that got that far.
 */
#include "schemes/ftl/BBMgr_TI_XL_FFX3.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

using namespace flashfx;

namespace {
constexpr const char* kFile = "..\\BBMgr_TI_XL_FFX3";
constexpr u16 kLineOrder = 118;
constexpr u16 kLineFsStartRange = 121;
constexpr u16 kLineReserveRange = 124;
constexpr u16 kLineMapNoMemory = 128;
constexpr u16 kLineNoArea = 146;

constexpr int kProgramList = 1;
constexpr u32 kMapListEntries = 1024;

const char* kOrderText = "Image 1 followed by 2 then File System";
// The host is asked for the setting by this exact text, so the spelling is part of the lookup and
// differs from the other four keys.
const char* kImg1StartKey = "TI Parition: 1st Image Start Block";
const char* kImg2StartKey = "TI Partition: 2nd Image Start Block";
const char* kFsStartKey = "TI Partition: FS Image Start Block";
const char* kImg1SizeKey = "TI Partition: 1st Image Code Size (blocks)";
const char* kImg2SizeKey = "TI Partition: 2nd Image Code Size (blocks)";
// Both padding texts take the padding size first and the DUT number second, and
// BadBlocksReadNotify passes them in that order.
const char* kImg1Padding = "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n";
const char* kImg2Padding = "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n";

// Reads an optional numeric setting into `value`; a key the host does not know keeps it.
void Setting(FlashProgAPI* host, const char* key, u32& value)
{
    // A separate variable receives the answer, so the default in `value` is overwritten only when
    // the host reports the key as found.
    u32 found = 0;
    if (host->SFValueGet(key, &found))
        value = found;
}
} // namespace

// The four map buffers only receive the host interface here; their memory is requested in
// Initialize, once the layout has been checked.
BBMgr_TI_XL_FFX3::BBMgr_TI_XL_FFX3(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                                   u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                                   u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                                   u32 bb_mark_offset)
    : FlashFx3Area(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                   dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                   bb_mark_offset, kFile),
      m_BlockMap_p{HostBuffer<u32>(prog_api_p), HostBuffer<u32>(prog_api_p), HostBuffer<u32>(prog_api_p),
                   HostBuffer<u32>(prog_api_p)}
{
}

void BBMgr_TI_XL_FFX3::Initialize()
{
    BadBlockMgr::Initialize();
    // Defaults for settings the host does not supply: image 1 on blocks 0 to 51 with block 52 as
    // padding, image 2 on blocks 53 to 108 with blocks 109 to 164 as padding, and the file system
    // from block 165.
    m_Img1StartBlk = 0;
    m_Img1Blks = 52;
    m_Img2StartBlk = 53;
    m_Img2Blks = 56;
    m_FSStartBlk = 165;
    Setting(m_prog_api_p, kImg1StartKey, m_Img1StartBlk);
    Setting(m_prog_api_p, kImg2StartKey, m_Img2StartBlk);
    Setting(m_prog_api_p, kFsStartKey, m_FSStartBlk);
    Setting(m_prog_api_p, kImg1SizeKey, m_Img1Blks);
    Setting(m_prog_api_p, kImg2SizeKey, m_Img2Blks);
    m_prog_api_p->EventLogPost(strprintf("1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_Img1StartBlk),
                                         static_cast<int>(m_Img1Blks))
                                   .c_str());
    m_prog_api_p->EventLogPost(strprintf("2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_Img2StartBlk),
                                         static_cast<int>(m_Img2Blks))
                                   .c_str());
    m_prog_api_p->EventLogPost(strprintf("FFX ptn, start at blk #%d\n", static_cast<int>(m_FSStartBlk)).c_str());

    // Each image must fit before the next start block, or its padding would be negative. The
    // setting that breaks the order goes to the event log, by name and value, before the
    // scheme's words.
    const std::string order = OrderFault();
    if (!order.empty()) {
        m_prog_api_p->EventLogPost(order.c_str());
        ThrowError(553, kLineOrder, kFile, kOrderText);
    }
    // The FS start bounds the paddings taken out of the program list and the boot-image maps:
    // it must name a device block before anything is sized or walked by it.
    if (m_FSStartBlk >= m_dev_blocks)
        ThrowError(553, kLineFsStartRange, kFile, strprintf("the value of '%s' is over range!", kFsStartKey).c_str());
    // The reserve area holds the two map blocks at least.
    if (m_blk_bad_max < 2)
        ThrowError(553, kLineReserveRange, kFile, "the value of 'BB: max allowed' is over range!");
    // These unsigned subtractions cannot wrap, because OrderFault has already shown that each
    // image ends at or before the next start. The defaults give 53 - 0 - 52 = 1 and 165 - 53 - 56
    // = 56.
    m_Img1PadBlks = m_Img2StartBlk - m_Img1StartBlk - m_Img1Blks;
    m_Img2PadBlks = m_FSStartBlk - m_Img2StartBlk - m_Img2Blks;

    // A buffer kept from an earlier Initialize is reused. The size is the whole device, which
    // covers any file system start accepted above.
    for (HostBuffer<u32>& map : m_BlockMap_p)
        if (!map && !map.allocate(m_dev_blocks))
            ThrowError(553, kLineMapNoMemory, kFile, "Malloc is not successful.");

    // Deselects the blocks between the end of image 1 and the start of image 2, only block 52 with
    // the defaults. An image that fills its room exactly leaves this loop nothing to do.
    for (u32 b = m_Img1StartBlk + m_Img1Blks; b < m_Img2StartBlk; ++b)
        m_prog_api_p->SectorSelectSet(kProgramList, b, false);
    for (u32 b = m_Img2StartBlk + m_Img2Blks; b < m_FSStartBlk; ++b)
        m_prog_api_p->SectorSelectSet(kProgramList, b, false);
    std::fill(std::begin(m_bad_blk_cnt), std::end(m_bad_blk_cnt), 0u);
    AreaSetUp();
    // The FlashFX area needs at least one block below the map blocks.
    if (m_FSStartBlk >= m_BMPLogBlk) {
        // The settings that leave the area no block, by name and value, before the scheme's words.
        m_prog_api_p->EventLogPost(strprintf("\"%s\" = %u with \"BB: max allowed\" = %u: the map blocks start at block "
                                             "%u, which leaves the FlashFX area no block.\n",
                                             kFsStartKey, m_FSStartBlk, m_blk_bad_max, m_BMPLogBlk)
                                       .c_str());
        ThrowError(553, kLineNoArea, kFile, kOrderText);
    }
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // The boot maps are filled only below the file system start, so higher blocks must go to the
    // area's own translation.
    if (logical >= m_FSStartBlk) {
        FlashFx3Area::BlockNumTranslate(logical, physical);
        return;
    }
    for (std::size_t s = 0; s < m_BlockMap_p.size(); ++s)
        physical[s] = m_BlockMap_p[s] ? m_BlockMap_p[s][logical] : 0;
}

// Returning true stops the job. Every socket is examined before that decision, so one run reports
// all the sockets that lack padding.
bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        const auto list = BadBlockList(s);
        const auto below = [&](u32 block) {
            return static_cast<u32>(std::count_if(list.begin(), list.end(),
                                                  [block](const BadBlkTable& e) { return e.dwBadBlock < block; }));
        };
        // Counts every bad block below image 2, those in the padding included, since a bad padding
        // block cannot take in a shifted one. With the defaults, bad blocks 10 and 52 give 2
        // against a padding of 1, and the socket fails.
        const u32 image1 = below(m_Img2StartBlk);
        const u32 image2 = below(m_FSStartBlk) - image1;
        // A bad block before image 1 pushes the blocks in front of it onto image 1's first block:
        // those blocks have no padding, whatever image 1's padding holds.
        const auto first = std::find_if(list.begin(), list.end(),
                                         [this](const BadBlkTable& e) { return e.dwBadBlock < m_Img1StartBlk; });
        std::string text;
        if (image1 > m_Img1PadBlks)
            text = strprintf(kImg1Padding, static_cast<int>(m_Img1PadBlks), static_cast<int>(4 - s));
        else if (first != list.end())
            text = strprintf("Bad block %u lies below image 1 on DUT%d: the %u blocks before image 1 (\"%s\" = %u) "
                             "have no padding, and skipping it puts the last of them on image 1's first block \n",
                             first->dwBadBlock, 4 - s, m_Img1StartBlk, kImg1StartKey, m_Img1StartBlk);
        else if (image2 > m_Img2PadBlks)
            text = strprintf(kImg2Padding, static_cast<int>(m_Img2PadBlks), static_cast<int>(4 - s));
        // The non-short-circuit |= calls FailSocket for each failing socket even when an earlier
        // one has already asked to stop.
        if (!text.empty())
            stop |= FailSocket(s, text);
    }
    if (stop)
        return true;
    MapBlocks();
    return BMPBufferGenerate();
}

// The start blocks are compared first, so the differences below cannot wrap. Sizes are held
// against the gap rather than added to a start, which could overflow with a huge setting. With
// starts 0 and 53, a size of 53 passes with no padding and 54 is reported.
std::string BBMgr_TI_XL_FFX3::OrderFault() const
{
    if (m_Img1StartBlk >= m_Img2StartBlk)
        return strprintf("\"%s\" = %u is not below \"%s\" = %u: image 1 must come before image 2.\n", kImg1StartKey,
                         m_Img1StartBlk, kImg2StartKey, m_Img2StartBlk);
    if (m_Img2StartBlk >= m_FSStartBlk)
        return strprintf("\"%s\" = %u is not below \"%s\" = %u: image 2 must come before the file system.\n",
                         kImg2StartKey, m_Img2StartBlk, kFsStartKey, m_FSStartBlk);
    if (m_Img1Blks > m_Img2StartBlk - m_Img1StartBlk)
        return strprintf("\"%s\" = %u: image 1, from block %u, runs into image 2 at block %u (\"%s\"), which leaves "
                         "room for %u blocks.\n",
                         kImg1SizeKey, m_Img1Blks, m_Img1StartBlk, m_Img2StartBlk, kImg2StartKey,
                         m_Img2StartBlk - m_Img1StartBlk);
    if (m_Img2Blks > m_FSStartBlk - m_Img2StartBlk)
        return strprintf("\"%s\" = %u: image 2, from block %u, runs into the file system at block %u (\"%s\"), which "
                         "leaves room for %u blocks.\n",
                         kImg2SizeKey, m_Img2Blks, m_Img2StartBlk, m_FSStartBlk, kFsStartKey,
                         m_FSStartBlk - m_Img2StartBlk);
    return {};
}

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3() { dbgputs("BBMgr_TI_XL_FFX3: dtor\n"); }

bool BBMgr_TI_XL_FFX3::IsBad(int s, u32 block) const
{
    return bbm::listed(BadBlockList(s), block);
}

void BBMgr_TI_XL_FFX3::MapBlocks()
{
    struct Run {
        u32 first, blocks, start; // logical blocks [first, first + blocks) laid from device block start up
    };
    // Each run begins again at its own start block, so bad blocks in image 1 never shift image 2.
    // With the defaults the first run is empty.
    const Run runs[] = {{0, m_Img1StartBlk, 0},
                        {m_Img1StartBlk, m_Img1Blks, m_Img1StartBlk},
                        {m_Img2StartBlk, m_Img2Blks, m_Img2StartBlk}};
    for (int s = 0; s < 4; ++s) {
        HostBuffer<u32>& map = m_BlockMap_p[static_cast<std::size_t>(s)];
        std::fill_n(map.get(), m_FSStartBlk, 0u); // the paddings
        for (const Run& run : runs) {
            // `at` carries on from one logical block to the next, so each bad block shifts the
            // rest of its run by one. With the defaults and block 10 bad, logical 9 stays on 9, 10
            // goes to 11 and 51 goes to 52.
            u32 at = run.start;
            for (u32 k = 0; k < run.blocks; ++k, ++at) {
                // The last device block ends the search: a socket that gets here has failed.
                while (at < m_dev_blocks - 1 && IsBad(s, at))
                    ++at;
                // `at` can step past the end of the device on a socket that ran out of good
                // blocks; the limit keeps the stored number a real block.
                map[run.first + k] = std::min(at, m_dev_blocks - 1);
            }
        }
    }
}

flashfx::BmpValues BBMgr_TI_XL_FFX3::HeaderValues()
{
    const u32 area = m_dev_blocks - m_FSStartBlk;
    // Multiplying before dividing keeps the fraction until the final rounding down. A 1024-block
    // device with the file system at 165 has an area of 859, so the reserve is 2577 / 128 = 20 and
    // `a` starts as 839.
    const u32 reserve = 3 * area / 128;
    u32 a = area - reserve;
    InsertParityBit(a, 1, 31);
    u16 b = static_cast<u16>(m_page_size * m_pages_per_blk);
    InsertParityBit(b, 1, 15);
    u16 c = static_cast<u16>(reserve);
    InsertParityBit(c, 1, 15);
    return {a, b, c};
}

u32 BBMgr_TI_XL_FFX3::MapListEntries() { return kMapListEntries; }

// Uses the file system start as read by Initialize; before that call the member is still 0.
flashfx::ReplacedEntryForm BBMgr_TI_XL_FFX3::EntryForm() { return {m_FSStartBlk, true}; }

BB_SCHEME_UNIT(BBMgr_TI_XL_FFX3, "TI X-Loader and FFX3.0", kFile, 141)
