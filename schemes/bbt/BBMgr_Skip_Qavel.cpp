#include "schemes/bbt/BBMgr_Skip_Qavel.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/skip_walk.h"
#include "core/LM_Phapi.h"
#include "ecc/bch_engine.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Qavel";
constexpr u16 kLineNotContiguous = 176;
constexpr u16 kLineGap = 121;
constexpr u16 kLineNoMemory = 190;
constexpr u16 kLineLayout = 199;
constexpr u16 kLinePartition = 123;
constexpr u16 kLineNine = 196;
constexpr int kProgramList = 1;
constexpr u32 kHeadBufBytes = 1812;
constexpr u32 kHeadsBytes = 4 * BBMgr_Skip_Qavel::kHeadBytes;
constexpr u32 kSectorBytes = 512, kParityBytes = 13, kParityAt = 3;
constexpr u8 kMarker[2] = {0x85, 0x19}; // spare bytes 1 and 2

constexpr const char* kNames[BBMgr_Skip_Qavel::kEntries] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                                           "k1",    "root0", "root1", "QavelFS"};
} // namespace

BB_SCHEME_UNIT(BBMgr_Skip_Qavel, "Skip Qavel", kFile, 267)

int BBMgr_Skip_Qavel::bch_ecc(const u8* data, u32 data_len, u8* parity, u32 parity_len, int t)
{
    const u64 n = 8 * u64{parity_len} + 4096;
    const u64 k = n - 13 * static_cast<u64>(t);
    if (t <= 0 || data_len != k / 8 || (t != 4 && t != 8 && t != 12) || n - k != 8 * u64{parity_len})
        return -1;
    const ecc::BchCode* code = ecc::BchCode::get(13, static_cast<unsigned>(t));
    code->encode({data, data_len}, {parity, parity_len}, ecc::BchLayout{});
    return 0;
}

void BBMgr_Skip_Qavel::TakeOut(u32 high, u32 low)
{
    for (u32 b = high + 1; b-- > low;)
        m_prog_api_p->SectorSelectSet(kProgramList, b, false);
}

void BBMgr_Skip_Qavel::CheckGap(u32 i) const
{
    // Behind the last partition: its blocks must end inside the device.
    if (!Defined(i)) {
        if (u64{m_start[i - 1]} + m_length[i - 1] > m_dev_blocks)
            ThrowError(553, kLineGap, kFile, "Partition Length is invalid value.");
        return;
    }
    if (i == 0)
        return;
    if (u64{m_start[i - 1]} + m_length[i - 1] <= m_start[i])
        return;
    // Partition i starts inside the one before it (or follows an undefined one), or the one
    // before it holds more blocks than there is room for up to partition i.
    const bool inside = !Defined(i - 1) || m_start[i] < m_start[i - 1] ||
                        (m_end[i - 1] != kUndefined && m_start[i] <= m_end[i - 1]);
    ThrowError(553, kLineGap, kFile, inside ? "Partition overlap." : "Partition Length is invalid value.");
}

// Each defined partition's blocks lie on the device and hold its data: an End past the device,
// a Start behind the End or a Length larger than the partition would give the header a region
// the device does not have, whatever the sockets hold.
void BBMgr_Skip_Qavel::CheckPartitions() const
{
    for (u32 i = 0; i < kPartitions; ++i) {
        if (!Defined(i) || m_end[i] == kUndefined)
            continue;
        const u32 n = i + 1;
        if (m_end[i] >= m_dev_blocks)
            ThrowError(553, kLinePartition, kFile,
                       strprintf("Partition %u End %u lies past the device.", n, m_end[i]).c_str());
        if (m_start[i] > m_end[i])
            ThrowError(553, kLinePartition, kFile,
                       strprintf("Partition %u Start %u is greater than its End %u.", n, m_start[i], m_end[i]).c_str());
        if (m_length[i] > m_end[i] - m_start[i] + 1)
            ThrowError(553, kLinePartition, kFile,
                       strprintf("Partition %u Length %u is larger than the partition (%u blocks).", n, m_length[i],
                                 m_end[i] - m_start[i] + 1)
                           .c_str());
    }
}

void BBMgr_Skip_Qavel::Initialize()
{
    BadBlockMgr::Initialize();
    for (u32 p = 1; p <= kPartitions; ++p) {
        if (!m_prog_api_p->SFValueGet(strprintf("QMP Partition %d Start", static_cast<int>(p)).c_str(), &m_start[p - 1]))
            m_start[p - 1] = kUndefined;
        if (!m_prog_api_p->SFValueGet(strprintf("QMP Partition %d End", static_cast<int>(p)).c_str(), &m_end[p - 1]))
            m_end[p - 1] = kUndefined;
        if (!m_prog_api_p->SFValueGet(strprintf("QMP Partition %d Length", static_cast<int>(p)).c_str(), &m_length[p - 1]))
            m_length[p - 1] = 0;
    }

    CheckPartitions();
    // Blocks outside the partitions are not programmed. A gap that is no block count (a
    // partition that starts inside the one before it, or runs past the next one or the device
    // end) is refused before the list is touched.
    for (u32 i = 0; i < kPartitions; ++i)
        if (Defined(i) || (i > 0 && Defined(i - 1)))
            CheckGap(i);
    for (u32 i = kPartitions; i-- > 0;) {
        m_gap[i] = 0;
        if (Defined(i)) {
            if (i == kPartitions - 1 && m_start[i] + m_length[i] < m_dev_blocks)
                TakeOut(m_dev_blocks - 1, m_start[i] + m_length[i]);
            m_gap[i] = i == 0 ? m_start[0] : m_start[i] - (m_start[i - 1] + m_length[i - 1]);
            if (m_gap[i])
                TakeOut(m_start[i] - 1, m_start[i] - m_gap[i]);
        } else if (i > 0 && Defined(i - 1)) {
            const u32 end = m_start[i - 1] + m_length[i - 1];
            m_gap[i] = m_dev_blocks - end;
            if (m_gap[i])
                TakeOut(m_dev_blocks - 1, end);
        }
        m_prog_api_p->SectorSelectCommit();
    }

    m_blocksize = m_pages_per_blk * m_mainarea_sz_bytes;
    dbgprintf("m_blocksize = 0x%X\n", m_blocksize);
    m_prog_api_p->SectorSelectSet(kProgramList, 0, true);
    m_prog_api_p->SectorSelectCommit();

    // The header's regions follow each other: a partition that does not begin right after the
    // one before it is a setting the header cannot describe, refused before anything is erased.
    for (u32 i = 0; i < kPartitions && Defined(i); ++i) {
        if (i + 1 < kPartitions && Defined(i + 1) && m_start[i + 1] != m_end[i] + 1) {
            m_prog_api_p->EventLogPost("BBMgr_Skip_Qavel::Initialize===> Partition table check failed!");
            m_prog_api_p->EventLogPost(strprintf("Partition %d start %d not contiguous with Parition %d end %d\n",
                                                 static_cast<int>(i + 1), static_cast<int>(m_start[i + 1]),
                                                 static_cast<int>(i), static_cast<int>(m_end[i]))
                                           .c_str());
            ThrowError(553, kLineNotContiguous, kFile,
                       strprintf("Partition %u Start %u does not follow Partition %u End %u.", i + 2, m_start[i + 1],
                                 i + 1, m_end[i])
                           .c_str());
        }
    }
    // The header describes nine partitions: each must have a start and an end to translate.
    for (u32 i = 0; i < kEntries; ++i)
        if (!Defined(i) || m_end[i] == kUndefined)
            ThrowError(553, kLineNine, kFile,
                       strprintf("The partition header describes nine partitions: partition %u has no %s.", i + 1,
                                 Defined(i) ? "End" : "Start")
                           .c_str());
    // The header page's four sectors and their parity fields must lie inside the page.
    if (m_mainarea_sz_bytes < 4 * kSectorBytes || m_spare_sz_bytes < 64)
        ThrowError(553, kLineLayout, kFile, "Page too small for the partition header");

    if (!m_head_p) {
        if (!m_head_p.reserve(m_prog_api_p, kHeadBufBytes))
            ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
        std::fill_n(m_head_p.get(), kHeadsBytes, u8{0});
    }
    for (HostBuffer<u8>& page : m_page_p) {
        if (page)
            continue;
        if (!page.reserve(m_prog_api_p, m_dev_page_sz_bytes + 100))
            ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
        page.fill(0xFF);
    }
}

u32 BBMgr_Skip_Qavel::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }

u32 BBMgr_Skip_Qavel::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_Skip_Qavel::GenerateHead()
{
    u8* heads = m_head_p.get();
    std::fill_n(heads, kHeadsBytes, u8{0});
    for (std::size_t s = 0; s < 4; ++s) {
        // Each socket's own skip walk: a block the walk pushes past the device has no place in
        // that socket's header.
        const std::span<const BadBlkTable> list = BadBlockList(static_cast<int>(s));
        const auto place = [&](u32 logical) { return bbm::skip_walk(list, 0, logical); };
        u8* head = heads + kHeadBytes * s;
        store_le32(head, kMagic);
        store_le32(head + 4, kEntries);
        u32 offset = m_blocksize * place(m_start[0]);
        for (u32 j = 0; j < kEntries; ++j) {
            const u32 last = std::min(place(m_end[j]), m_dev_blocks - 1);
            u8* entry = head + 8 + kEntryBytes * j;
            const u32 size = m_blocksize * (last - offset / m_blocksize + 1);
            HeadEntry(entry, j, offset, size);
            offset += size;
        }
    }
    return 0;
}

void BBMgr_Skip_Qavel::HeadEntry(u8* entry, u32 j, u32 offset, u32 size) const
{
    store_le32(entry, offset);
    store_le32(entry + 4, m_blocksize * m_length[j]);
    store_le32(entry + 8, size);
    std::memcpy(entry + 12, kNames[j], std::strlen(kNames[j]));
}

// A partition whose last block a socket's bad blocks push past the device has a region the
// header cannot describe on that socket: the socket fails with a line, the others go on.
bool BBMgr_Skip_Qavel::FailShortSockets()
{
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s)))
            continue;
        const std::span<const BadBlkTable> list = BadBlockList(s);
        for (u32 j = 0; j < kEntries; ++j) {
            const u32 last = bbm::skip_walk(list, 0, m_end[j]);
            if (last < m_dev_blocks)
                continue;
            m_prog_api_p->EventLogPost(strprintf("Partition %u (%s) End %u lies past the device's last block on "
                                                 "SKT %d \n",
                                                 j + 1, kNames[j], m_end[j],
                                                 static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)))
                                           .c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                stop = true;
            break;
        }
    }
    return stop;
}

bool BBMgr_Skip_Qavel::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool stop = FailShortSockets();
    GenerateHead();
    return stop;
}

void BBMgr_Skip_Qavel::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block != 0 || page != 0)
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (std::size_t s = 0; s < 4; ++s) {
        LayHeadPage(m_page_p[s].get(), Head(static_cast<int>(s)));
        data[s] = m_page_p[s].get();
    }
}

void BBMgr_Skip_Qavel::LayHeadPage(u8* buf, const u8* head) const
{
    std::fill_n(buf, m_dev_page_sz_bytes, u8{0xFF});
    std::copy_n(head, kHeadBytes, buf);
    u8* spare = buf + m_mainarea_sz_bytes;
    spare[1] = kMarker[0];
    spare[2] = kMarker[1];
    for (u32 q = 0; q < 4; ++q)
        bch_ecc(buf + q * (m_mainarea_sz_bytes / 4), kSectorBytes, spare + q * (m_spare_sz_bytes / 4) + kParityAt,
                kParityBytes, 8);
}

void BBMgr_Skip_Qavel::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                   std::vector<std::vector<u8>>& laid)
{
    // Logical block 0 lies on the first good block, behind at most the reserve's bad blocks.
    if (block > m_blk_bad_max || page != 0 || device.size() != m_dev_page_sz_bytes)
        return;
    std::array<u8, kHeadBytes> head{};
    store_le32(head.data(), kMagic);
    store_le32(head.data() + 4, kEntries);
    for (u32 j = 0; j < kEntries; ++j) {
        const u32 at = 8 + kEntryBytes * j;
        const u32 offset = load_le32(device.Take(at, 4).data()), size = load_le32(device.Take(at + 8, 4).data());
        HeadEntry(head.data() + at, j, offset, size);
    }
    LayHeadPage(laid.emplace_back(m_dev_page_sz_bytes).data(), head.data());
}

bool BBMgr_Skip_Qavel::OwnPageWithMarkByte(u32& block, u32& page)
{
    const u32 mark = m_mark_place.spare_byte;
    const u32 quarter = m_spare_sz_bytes / 4;
    const bool marker = mark == 1 || mark == 2;
    const bool parity = quarter && mark < 4 * quarter && mark % quarter >= kParityAt &&
                        mark % quarter < kParityAt + kParityBytes;
    if (!marker && !parity)
        return false;
    block = 0;
    page = 0;
    return true;
}

BBMgr_Skip_Qavel::~BBMgr_Skip_Qavel()
{
    for (HostBuffer<u8>& page : m_page_p)
        page.reset();
    m_head_p.reset();
    dbgputs("BBMgr_Skip: dtor\n");
}
