/*
 * Places an image with a boot/code area, a gap and a file-system area on devices with bad blocks,
 * one map per socket. Initialize reads and checks the settings, allocates the maps and takes the
 * gap out of the program list. Once the bad blocks are known, BadBlocksReadNotify fails the
 * sockets that cannot hold the layout, builds the maps and then looks for file-system data left
 * without a device block. BlockNumTranslate answers from those maps, which hold kNoBlock until
 * they are built.
 */
#include "schemes/partition/efs/efs_partition.h"

#include <algorithm>

#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "platform/strfmt.h"
#include "schemes/partition/slot_partition.h"

namespace partition::efs {

namespace {
constexpr int kEraseList = 0;
constexpr int kProgramList = 1;
constexpr u16 kLineImageStart = 121;
constexpr u16 kLineDeviceSize = 124;
constexpr u16 kLineBootSize = 127;
constexpr u16 kLineFsPastDevice = 129;
} // namespace

// One cursor walks the good blocks through the boot area and the gap, then restarts at the
// file-system start. With boot_code 3, image_fs_start 5, dev_fs_start 6 and blocks 1 and 4 bad,
// logical 0 to 2 land on 0, 2, 3. A skip-mapped gap puts 3 on 5, while 4 would reach block 6 and
// is returned unmapped; logical 5 then takes block 6.
std::vector<u32> MapEfsSocket(std::span<const bbm::BadBlkTable> list, const EfsLayout& layout, u32 prog_blocks,
                              bool skip_gap, std::span<u32> map)
{
    const auto listed = [list](u32 b) {
        return std::any_of(list.begin(), list.end(), [b](const bbm::BadBlkTable& e) { return e.dwBadBlock == b; });
    };
    u32 d = 0;
    const auto next_good = [&] {
        // The search knows no device end: a block past it is not in the list and counts as good,
        // so callers must compare the result with their own limit.
        while (listed(d))
            ++d;
        return d++;
    };
    const auto set = [map](u32 l, u32 value) {
        if (l < map.size())
            map[l] = value;
    };
    std::vector<u32> unmapped;
    for (u32 l = 0; l < layout.boot_code; ++l)
        set(l, next_good());
    for (u32 l = layout.boot_code; l < layout.image_fs_start; ++l) {
        const u32 g = skip_gap ? next_good() : kNoBlock;
        if (g < layout.dev_fs_start) {
            set(l, g);
        } else {
            set(l, kNoBlock);
            // Only a skip-mapped gap reports its blocks, since the caller takes the reported ones
            // out of the erase list.
            if (skip_gap)
                unmapped.push_back(l);
        }
    }
    // The restart fixes the file system's place whatever the areas below consumed; a gap search
    // that ran past this point gives its block back.
    d = layout.dev_fs_start;
    // Starts at the larger value so that a boot area reaching past the image's file-system start
    // keeps the entries it was given above.
    for (u32 l = std::max(layout.boot_code, layout.image_fs_start); l < prog_blocks; ++l) {
        const u32 g = next_good();
        set(l, g < map.size() ? g : kNoBlock);
    }
    return unmapped;
}

EfsPartitionScheme::~EfsPartitionScheme()
{
    for (auto& map : m_dwBlockMap)
        map.reset();
}

void EfsPartitionScheme::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    FlashProgAPI& host = *m_prog_api_p;
    host.SFValueGet(m_DevFSStart_str, &m_DevFSStartBlk);
    host.SFValueGet(m_ImageFSStart_str, &m_ImageFSStartBlk);
    host.SFValueGet(m_BootCodeSize_str, &m_BootCodeBlks);
    if (m_ImageFSStartBlk > m_DevFSStartBlk)
        host.ExceptionThrow(553, kLineImageStart, m_file, "Device FS start is less than the Image FS start.");
    // The file-system start must be a device block and the boot/code area must end at or below
    // it: otherwise the maps would be written past their end and the padding count would wrap.
    if (m_DevFSStartBlk >= m_dev_blocks)
        host.ExceptionThrow(553, kLineDeviceSize, m_file, "Device FS start exceeds device size.");
    if (m_BootCodeBlks > m_DevFSStartBlk)
        host.ExceptionThrow(553, kLineBootSize, m_file, "Boot/Code Partition Size exceeds Device FS start.");
    // The default settings, start 1023 and boot size 900, give 123 padding blocks.
    m_PaddingBlks = m_DevFSStartBlk - m_BootCodeBlks;
    // A map that already exists is kept, so a second Initialize does not allocate again.
    for (auto& map : m_dwBlockMap)
        if (!map)
            RequireMemory(map.allocate(m_dev_blocks, kNoBlock), host, m_file, kNoMemory);
    // The gap is never programmed, even where a skip-mapped gap has device blocks. The loop does
    // nothing when the boot area reaches the image's file-system start.
    for (u32 b = m_BootCodeBlks; b < m_ImageFSStartBlk; ++b)
        host.SectorSelectSet(kProgramList, b, false);
    CheckFsEnd();
}

// Logical block FsFirstBlock() + j lies on device block m_DevFSStartBlk + j at best: with the
// device's file-system start above the image's, the last ones lie past the device on every
// device. One that holds data can never be placed: the job is refused before anything is
// erased. (Erased ones stay unwritten.)
void EfsPartitionScheme::CheckFsEnd()
{
    const u32 first = FsFirstBlock();
    for (u32 l = first; l < NumBlocksProgGet(); ++l) {
        // With the device start at 1000, the image start at 900 and 1024 device blocks, image
        // block 924 falls on 1024 and is the first one past the end. The sum is 64-bit so that it
        // cannot wrap back into the device.
        const u64 device = u64{m_DevFSStartBlk} + (l - first);
        if (device < m_dev_blocks || m_prog_api_p->SectorSelectGet(kProgramList, l) == 0 ||
            !bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes))
            continue;
        m_prog_api_p->ExceptionThrow(
            553, kLineFsPastDevice, m_file,
            strprintf("Image block %u of the file system would lie past the device's %u blocks: %s %u is %u blocks "
                      "above %s %u.",
                      l, m_dev_blocks, m_DevFSStart_str, m_DevFSStartBlk, m_DevFSStartBlk - m_ImageFSStartBlk,
                      m_ImageFSStart_str, m_ImageFSStartBlk)
                .c_str());
    }
}

void EfsPartitionScheme::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (std::size_t s = 0; s < 4; ++s)
        physical[s] = logical < m_dwBlockMap[s].size() ? m_dwBlockMap[s][logical] : kNoBlock;
}

std::string EfsPartitionScheme::PaddingShortfall(int s, std::span<const bbm::BadBlkTable> list) const
{
    // The file-system start itself is counted too, so with 2 padding blocks, two bad blocks below
    // it and a bad start block make a shortfall.
    const auto below = static_cast<u32>(std::count_if(
        list.begin(), list.end(), [this](const bbm::BadBlkTable& e) { return e.dwBadBlock <= m_DevFSStartBlk; }));
    if (below <= m_PaddingBlks)
        return {};
    return strprintf("There are too many bad blocks before the FS start on the device need:%d blocks of padding on "
                     "DUT%d \n",
                     static_cast<int>(m_PaddingBlks), HostSocket(s));
}

std::string EfsPartitionScheme::Shortfall(int s, std::span<const bbm::BadBlkTable> list) const
{
    if (std::any_of(list.begin(), list.end(),
                    [this](const bbm::BadBlkTable& e) { return e.dwBadBlock == m_DevFSStartBlk; }))
        return strprintf("Device FS Start block is bad on DUT %d.", HostSocket(s));
    return PaddingShortfall(s, list);
}

// A true answer from the base, or a host answer of 0 to a failure report for a shortfall, stops
// the job, and no maps are built. All four sockets are checked before that is decided, so each
// gets its own log line.
bool EfsPartitionScheme::BadBlocksReadNotify()
{
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        const std::string line = Shortfall(s, BadBlockList(s));
        if (line.empty())
            continue;
        m_prog_api_p->EventLogPost(line.c_str());
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            stop = true;
    }
    // FailUnplacedData reads the maps, so they have to be complete before it runs.
    if (!stop) {
        MapBlocks();
        for (int s = 0; s < 4; ++s)
            FailUnplacedData(s);
    }
    return stop;
}

// A socket whose bad blocks push the file system's last image blocks past the device: an erased
// one stays unwritten, one that holds data fails the socket before its device is erased.
void EfsPartitionScheme::FailUnplacedData(int s)
{
    const auto dut = static_cast<u16>(HostSocket(s));
    // The mask is indexed by the scheme's own socket number, the state by the host's. Sockets
    // outside the mask or not in the active state are passed over.
    if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) || m_prog_api_p->SocketStateGet(dut) != SKT_STATE_ACTIVE)
        return;
    const HostBuffer<u32>& map = m_dwBlockMap[static_cast<std::size_t>(s)];
    // Image blocks past the map need no look here: the file system never lies lower on the device
    // than in the image, so CheckFsEnd has already refused those that hold data.
    for (u32 l = FsFirstBlock(); l < NumBlocksProgGet() && l < map.size(); ++l) {
        if (map[l] != kNoBlock || m_prog_api_p->SectorSelectGet(kProgramList, l) == 0 ||
            !bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes))
            continue;
        m_prog_api_p->EventLogPost(
            strprintf("Image block %d of the file system would lie past the device's last block on DUT%d \n",
                      static_cast<int>(l), static_cast<int>(dut))
                .c_str());
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
        // The first such block settles the socket; going on would report the same failure again.
        return;
    }
}

void EfsPartitionScheme::MapBlocks()
{
    for (int s = 0; s < 4; ++s) {
        const std::vector<u32> unmapped = MapEfsSocket(BadBlockList(s), Layout(), NumBlocksProgGet(), m_skip_gap,
                                                       m_dwBlockMap[static_cast<std::size_t>(s)].span());
        // The erase list is addressed by block alone, without a socket, so a gap block left
        // unmapped in one socket is taken out for all four.
        for (u32 l : unmapped)
            m_prog_api_p->SectorSelectSet(kEraseList, l, false);
    }
}

} // namespace partition::efs
