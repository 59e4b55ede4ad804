// "Multiple Partition Style": up to 256 optional partitions, each with a style. Style 0 writes a
// block to the device block of the same number and leaves out the sockets in which it is bad;
// style 1 skips bad blocks counted from the partition's first block. No block maps: every
// translation is worked out from the current bad-block lists. Blocks in no partition leave the
// program list. A socket fails at power-up where a style-0 block it leaves out holds image data,
// or where its bad blocks push a style-1 partition's data past the partition's End.
#include <algorithm>
#include <string>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "bbm/skip_walk.h"
#include "core/LM_Phapi.h"
#include "ecc/ReedSolomonECC.h"
#include "platform/build_stamp.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/on_demand/partition_keys.h"
#include "schemes/partition/slot_partition.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Multiple_Partition_Style";
constexpr const char* kUnitTime = __TIME__;
constexpr u16 kLineEndPastDevice = 139;
constexpr u16 kLineNoUsedPartition = 146;
constexpr u16 kLineNoPartition = 205;
constexpr u16 kLineStyle = 221;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPartitions = 256;
} // namespace

class BBMgr_MultiPartitionStyle final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_MultiPartitionStyle(Args... args)
        : BadBlockMgr(args...), m_RSEcc(520, 512, 4, BinaryGaloisField(10))
    {
        dbgputs("BBMgr_MultiPartitionStyle: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override;
    // A partition of style 0 leaves a socket out of the pages of its bad blocks, which the
    // Stratoflux engine cannot do: such a layout is refused at Initialize where the engine would
    // run.
    bool StreamedImageSupported() override;
    // A partition's blocks stay within its End, whichever its style.
    u32 LastDeviceBlockOf(u32 block) override
    {
        const u32 p = FindPartition(block);
        return p == kPartitions ? kNone : m_PartEnd[p];
    }
    ~BBMgr_MultiPartitionStyle() override { dbgputs("BBMgr_MultiPartitionStyle: dtor\n"); }

    // The partition index of a logical block; kPartitions when no partition holds it.
    u32 FindPartition(u32 block) const;
    bool IsPartitionUsed(u32 i) const { return m_PartStart[i] != kNone && m_PartLength[i] != 0 && m_PartLength[i] != kNone; }

    u32 m_PartLogStart[kPartitions] = {};
    u32 m_PartStart[kPartitions] = {};
    u32 m_PartEnd[kPartitions] = {};
    u32 m_PartLength[kPartitions] = {};
    u32 m_PartStyle[kPartitions] = {};
    ReedSolomonECC m_RSEcc; // built with the object; nothing reads it
    u32 m_bbmarklocation = 0;
    u16 m_bbmarkmask = 0;

private:
    // Socket s's first block of a style-0 partition that PageDataGet leaves out while the image
    // holds data there fails the socket.
    void FailDroppedData(int s);
    // Socket s, where its bad blocks in a style-1 partition push a block of the partition's data
    // that holds image data past the partition's End, fails.
    void FailOverrunData(int s);

    // The answer of BBMDisturbBlankCheck, fixed by its first call on this object.
    int m_disturb_answer = -1;
};

BB_SCHEME_UNIT(BBMgr_MultiPartitionStyle, "Multiple Partition Style", kFile, 337)

void BBMgr_MultiPartitionStyle::Initialize()
{
    dbgprintf("*******VuvAraz was built at %s*******************\n", build::stamp_time(kUnitTime));
    BadBlockMgr::Initialize();
    for (u32 i = 0; i < kPartitions; ++i) {
        const auto read = [this, i](const char* what, u32 missing) {
            u32 v = 0;
            return m_prog_api_p->SFValueGet(strprintf("QMP Partition %u %s", i + 1, what).c_str(), &v) ? v : missing;
        };
        m_PartStart[i] = read("Start", kNone);
        m_PartLogStart[i] = m_PartStart[i];
        m_PartEnd[i] = read("End", kNone);
        m_PartLength[i] = read("Length", 0);
        m_PartStyle[i] = read("Attribute", kNone);
        if (m_PartStyle[i] == kNone)
            m_PartStyle[i] = 1;
    }
    for (u32 i = 0; i < kPartitions; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        if (m_PartEnd[i] > m_dev_blocks && m_PartEnd[i] != kNone) {
            partition::PostEndPastDevice(*m_prog_api_p, i + 1, std::to_string(m_PartEnd[i]));
            ThrowError(553, kLineEndPastDevice, kFile, "Partition End Address exceeds device size.");
        }
        m_prog_api_p->EventLogPost((strprintf("Partition#%d: ", static_cast<int>(i)) +
                                    strprintf("start = 0x%X, end = 0x%X, length = 0x%X ", m_PartStart[i], m_PartEnd[i],
                                              m_PartLength[i]) +
                                    strprintf("style = 0x%X\n", m_PartStyle[i]))
                                       .c_str());
    }
    // Without a used partition every block leaves the program list: a job that programs or
    // verifies would pass with nothing written.
    bool used = false;
    for (u32 i = 0; i < kPartitions && !used; ++i)
        used = IsPartitionUsed(i);
    if (!used && bbm::JobUsesImage(*m_prog_api_p))
        ThrowError(553, kLineNoUsedPartition, kFile, on_demand::kNoUsedPartition);
    m_prog_api_p->EventLogPost("style: 0x00, None; 0x01, skip bb; other, not supportted!\n");
    for (u32 k = 0; k < NumBlocksProgGet(); ++k)
        if (FindPartition(k) == kPartitions) {
            m_prog_api_p->SectorSelectSet(1, k, false);
            m_prog_api_p->SectorSelectCommit();
        }
    m_bbmarklocation = m_dev_word_size * (m_bb_mark_offset + m_mainarea_words);
    m_bbmarkmask = 0xFF00;
    if (m_dev_word_size == 2)
        m_prog_api_p->EventLogPost("Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                                   "remapping function under 16bit mode.\n");
    m_prog_api_p->EventLogPost(
        strprintf("BB Mark Location = #%d, m_bbmarkmask = 0x%X\n", static_cast<int>(m_bbmarklocation), m_bbmarkmask)
            .c_str());
}

u32 BBMgr_MultiPartitionStyle::FindPartition(u32 block) const
{
    for (u32 i = 0; i < kPartitions; ++i)
        if (IsPartitionUsed(i) && m_PartStart[i] <= block && block <= m_PartEnd[i] && m_PartLogStart[i] <= block &&
            block - m_PartLogStart[i] < m_PartLength[i])
            return i;
    return kPartitions;
}

void BBMgr_MultiPartitionStyle::BlockNumTranslate(u32 logical, u32 physical[4])
{
    const u32 p = FindPartition(logical);
    if (p == kPartitions)
        ThrowError(40, kLineNoPartition, kFile, nullptr);
    std::fill_n(physical, 4, logical);
    if (m_PartStyle[p] == 0)
        return;
    if (m_PartStyle[p] != 1) {
        // The setting refused, by name and value, before the scheme's own error.
        m_prog_api_p->EventLogPost(strprintf("\"QMP Partition %u Attribute\" = %u: only 0 (None) and 1 (skip bb) are "
                                             "handled\n",
                                             p + 1, m_PartStyle[p])
                                       .c_str());
        ThrowError(40, kLineStyle, kFile, nullptr);
    }
    BadBlockMgr::BlockNumTranslate_Skip(logical, physical, m_PartStart[p]);
}

void BBMgr_MultiPartitionStyle::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    const u32 p = FindPartition(block);
    if (p == kPartitions || m_PartStyle[p] != 0)
        return;
    const u32 device = block - m_PartLogStart[p] + m_PartStart[p];
    for (int s = 0; s < 4; ++s)
        if (bbm::listed(BadBlockList(s), device)) {
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
}

// The base evaluation, then every socket in use that has not failed: a block of a style-0
// partition stays on its own number and is left out of the sockets where that block is bad.
// Where it holds image data the socket would pass without it: it fails now, before its device
// is erased, with a line naming the block and its partition. An erased block may stay unwritten.
bool BBMgr_MultiPartitionStyle::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop)
        for (int s = 0; s < 4; ++s) {
            FailDroppedData(s);
            FailOverrunData(s);
        }
    return stop;
}

// A skip partition's blocks are read by walking its good blocks from Start to End: image data
// that a socket's bad blocks push past End lies where no reader of the partition finds it (on
// the next partition's blocks, or behind every partition). The walk is monotone, so the
// highest data block of the partition that list 1 holds tells it; the socket fails before its
// device is erased. Erased blocks may land anywhere: they are not written.
void BBMgr_MultiPartitionStyle::FailOverrunData(int s)
{
    const u16 dut = static_cast<u16>(SocketNumChange(static_cast<u32>(s) + 1));
    if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) || m_prog_api_p->SocketStateGet(dut) != SKT_STATE_ACTIVE)
        return;
    for (u32 i = 0; i < kPartitions; ++i) {
        if (!IsPartitionUsed(i) || m_PartStyle[i] != 1)
            continue;
        const u64 top = std::min({u64{m_PartLogStart[i]} + m_PartLength[i], u64{m_PartEnd[i]} + 1,
                                  u64{NumBlocksProgGet()}});
        for (u64 b = top; b-- > m_PartLogStart[i];) {
            const auto l = static_cast<u32>(b);
            if (FindPartition(l) != i || m_prog_api_p->SectorSelectGet(1, l) == 0 ||
                !bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes))
                continue;
            if (bbm::skip_walk(BadBlockList(s), m_PartStart[i], l) <= m_PartEnd[i])
                break;
            m_prog_api_p->EventLogPost(strprintf("Not enough blocks in partition %d on DUT%d \n", static_cast<int>(i),
                                                 static_cast<int>(dut))
                                           .c_str());
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            return;
        }
    }
}

void BBMgr_MultiPartitionStyle::FailDroppedData(int s)
{
    const u16 dut = static_cast<u16>(SocketNumChange(static_cast<u32>(s) + 1));
    if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) || m_prog_api_p->SocketStateGet(dut) != SKT_STATE_ACTIVE)
        return;
    for (const bbm::BadBlkTable& e : BadBlockList(s)) {
        // Style 0 keeps every block on its own number: the bad device block is the image block.
        const u32 block = e.dwBadBlock;
        const u32 p = block < NumBlocksProgGet() ? FindPartition(block) : kPartitions;
        if (p == kPartitions || m_PartStyle[p] != 0 || m_prog_api_p->SectorSelectGet(1, block) == 0 ||
            !bbm::ImageBlockHoldsData(*m_prog_api_p, block, m_pages_per_blk, m_page_sz_bytes))
            continue;
        m_prog_api_p->EventLogPost(strprintf("Image block %d of partition %d holds data, and bad block %d leaves it "
                                             "no device block on DUT%d \n",
                                             static_cast<int>(block), static_cast<int>(p), static_cast<int>(block),
                                             static_cast<int>(dut))
                                       .c_str());
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
        return;
    }
}

bool BBMgr_MultiPartitionStyle::StreamedImageSupported()
{
    for (u32 i = 0; i < kPartitions; ++i)
        if (IsPartitionUsed(i) && m_PartStyle[i] == 0)
            return false;
    return true;
}

int BBMgr_MultiPartitionStyle::BBMDisturbBlankCheck()
{
    if (m_disturb_answer < 0) {
        m_disturb_answer = 0;
        for (u32 i = 0; i < kPartitions; ++i)
            if (IsPartitionUsed(i) && m_PartStyle[i] == 0) {
                m_disturb_answer = 1;
                break;
            }
    }
    return m_disturb_answer;
}
