// The EFS partition layout: an image of a boot/code area, a gap and an embedded file-system
// area. The boot/code area's logical blocks take the first good blocks of the device, the gap
// is not programmed, and the file-system area's logical blocks take the good blocks from the
// device's file-system start on. The device blocks between the boot/code area and the
// file-system start are padding that absorbs the bad blocks below the file-system start.
//
// The schemes differ in which sockets they fail (the Shortfall hook) and in whether the gap is
// skip-mapped below the file-system start.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/HostBuffer.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace partition::efs {

inline constexpr u32 kNoBlock = 0xFFFFFFFF;

// The layout in blocks, as the three settings give it.
struct EfsLayout {
    u32 boot_code;      // logical blocks of the boot/code area
    u32 image_fs_start; // first logical block of the file-system area
    u32 dev_fs_start;   // first device block of the file-system area
};

// Socket map of a socket's ascending bad-block list: the boot/code area on the good blocks from
// block 0 on; the gap without device blocks or, with `skip_gap`, on the next good blocks while
// they lie below the file-system start; the file-system area from logical block
// max(boot_code, image_fs_start) below `prog_blocks` on the good blocks from dev_fs_start on,
// without a device block where that lies past the map (the device). Answers the gap blocks that
// a skip-mapped gap left without a device block. Entries from `prog_blocks` on are left as they
// are.
std::vector<u32> MapEfsSocket(std::span<const bbm::BadBlkTable> list, const EfsLayout& layout, u32 prog_blocks,
                              bool skip_gap, std::span<u32> map);

class EfsPartitionScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BlockNumTranslate;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    bool BadBlocksReadNotify() override;

    EfsLayout Layout() const { return {m_BootCodeBlks, m_ImageFSStartBlk, m_DevFSStartBlk}; }
    // The first logical block of the file-system area.
    u32 FsFirstBlock() const { return std::max(m_BootCodeBlks, m_ImageFSStartBlk); }
    u32 PaddingBlks() const { return m_PaddingBlks; }

protected:
    template <class... Args>
    explicit EfsPartitionScheme(const char* file, bool skip_gap, Args... args)
        : BBMgr_Qualcomm(args...), m_file(file), m_skip_gap(skip_gap),
          m_dwBlockMap{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                       HostBuffer<u32>(m_prog_api_p)}
    {
    }
    ~EfsPartitionScheme() override;

    // The line that fails socket s, or none when the socket holds the image. By default a bad
    // file-system start, or more bad blocks at or below it than padding blocks.
    virtual std::string Shortfall(int s, std::span<const bbm::BadBlkTable> list) const;
    // The padding line: more bad blocks at or below the file-system start than padding blocks.
    std::string PaddingShortfall(int s, std::span<const bbm::BadBlkTable> list) const;
    static int HostSocket(int s) { return static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)); }

    u32 m_ImageFSStartBlk = 1023;
    u32 m_DevFSStartBlk = 1023;
    u32 m_PaddingBlks = 0;
    u32 m_BootCodeBlks = 900;
    const char* m_DevFSStart_str = "EFS: Device Start block";
    const char* m_ImageFSStart_str = "EFS: Image Start block";
    const char* m_BootCodeSize_str = "EFS: Boot/Code Partition Size";

private:
    void MapBlocks();
    // The file system's image blocks that the layout lays past the device's last block even on a
    // device without bad blocks: error 553 where one holds data.
    void CheckFsEnd();
    // Socket s, in use and not failed, whose map leaves a file-system image block of the program
    // list that holds data without a device block fails, with a line naming the block.
    void FailUnplacedData(int s);

    const char* m_file;
    bool m_skip_gap;
    std::array<HostBuffer<u32>, 4> m_dwBlockMap;
};

} // namespace partition::efs
