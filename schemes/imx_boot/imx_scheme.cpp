#include "schemes/imx_boot/imx_scheme.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/endian.h"
#include "platform/strfmt.h"

namespace imx {

namespace {
// Source lines of the family's errors, the same in every unit.
constexpr u16 kLineMissingKey = 168;
constexpr u16 kLineEndPastDevice = 176;
constexpr u16 kLineStartPastEnd = 190;
constexpr u16 kLineLengthPastSize = 197;
constexpr u16 kLineOverlap = 202;
constexpr u16 kLineLastPart = 214;
constexpr u16 kLineBootArea = 229;

constexpr int kProgramList = 1;

// The placement checks' lines: the block, the partition index (from 0) where the line names
// one, the host's socket number.
constexpr const char* kBadBlockData = "Bad block %d in partition %d on DUT%d would receive image data \n";
constexpr const char* kBadBlockDataOutside = "Bad block %d outside the partitions on DUT%d would receive image data \n";
constexpr const char* kNoDeviceBlock = "Image block %d of partition %d has no device block on DUT%d \n";
constexpr const char* kPastEnd = "Image block %d of partition %d would land on block %d behind the partition's End %d "
                                 "on DUT%d \n";
} // namespace

std::string SettingText(const char* key, u32 value) { return strprintf("\"%s\" = %u", key, value); }

void DbbtScheme::PostLine(const char* fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(m_msg_buf.data(), m_msg_buf.size(), fmt, ap);
    va_end(ap);
    m_prog_api_p->EventLogPost(m_msg_buf.data());
}

void DbbtScheme::Fail(u16 line, const char* message) const { ThrowError(553, line, m_variant.file, message); }

u32 DbbtScheme::Optional(const char* key, u32 fallback) const
{
    u32 value = fallback;
    return m_prog_api_p->SFValueGet(key, &value) ? value : fallback;
}

void DbbtScheme::ReadBootArea()
{
    m_FW_start_blk = Optional(kFwStartKey, m_variant.fw_start_default);
    m_FCB_copies = Optional(kFcbCopiesKey, m_variant.fcb_copies_default);
    m_DBBT_copies = Optional(kDbbtCopiesKey, m_variant.dbbt_copies_default);
}

void DbbtScheme::ReadDbbtLastPart()
{
    m_DBBT_last_blk = 0;
    m_DBBT_last_part = Optional(kDbbtLastPartKey, 0);
}

void DbbtScheme::AllocateSocketPages(const char* message)
{
    for (std::size_t s = 0; s < 4; ++s) {
        for (HostBuffer<u8>* page : {&m_page_data[s], &m_DBBT_page[s], &m_DBBT_BB_page[s]})
            if (!*page)
                page->allocate(m_page_sz_bytes);
        if (!m_page_data[s] || !m_DBBT_page[s] || !m_DBBT_BB_page[s])
            Fail(m_variant.lines.socket_pages, message);
    }
}

u32 DbbtScheme::ImageBytes(u32 offset, HostBuffer<u8>& page)
{
    ImagePageInfo destination;
    destination.beg_data_p = page.get();
    if (page)
        destination.buf_last = page.get() + page.size() - 1;
    const u32 length = std::min(m_dev_page_sz_bytes, page.size());
    return m_prog_api_p->ImageBufGet(offset, &destination, length);
}

void DbbtScheme::ReadImagePage(u32 offset, HostBuffer<u8>& page)
{
    if (ImageBytes(offset, page) != m_dev_page_sz_bytes)
        Fail(m_variant.lines.image_read, "ImageBufGet failed");
}

void DbbtScheme::ImagePageAsWindowed(u32 offset, HostBuffer<u8>& page)
{
    const u32 delivered = std::min(ImageBytes(offset, page), page.size());
    std::fill(page.get() + delivered, page.get() + page.size(), u8{0xFF});
}

void DbbtScheme::CheckEnd(u32 k)
{
    const u32 end = m_part_end[k];
    const bool refused =
        m_variant.table.end_check == partition::EndCheck::PastDevice ? end > m_dev_blocks : end >= m_dev_blocks;
    if (end != kUnused && refused) {
        if (m_variant.table.end_line)
            PostLine(m_variant.texts.end_line, k, static_cast<int>(m_dev_blocks), static_cast<int>(end));
        Fail(kLineEndPastDevice, m_variant.texts.end_error);
    }
    // A partition in use is walked up to its End in every socket: an End at the device's block
    // count, or 0xFFFFFFFF, would stop every power-up.
    if (m_part_start[k] != kUnused && end >= m_dev_blocks)
        Fail(kLineEndPastDevice,
             partition::EndPastDeviceText(k + 1, std::to_string(end)).c_str());
}

void DbbtScheme::CheckSlot(u32 k)
{
    const Texts& texts = m_variant.texts;
    const auto dev = static_cast<int>(m_dev_blocks);
    const u32 start = m_part_start[k], end = m_part_end[k];
    if (end == kUnused)
        return;
    if (end < start) {
        PostLine(texts.start_line, k, dev, static_cast<int>(start), static_cast<int>(end));
        Fail(kLineStartPastEnd, texts.start_error);
    }
    if (m_part_size[k] < m_part_length[k]) {
        PostLine(texts.length_line, k, dev, static_cast<int>(start), static_cast<int>(end));
        Fail(kLineLengthPastSize, texts.length_error);
    }
    // An unused previous partition has End 0xFFFFFFFF: the used ones come first. The kept text
    // names neither partition: the line before it names both and the End it must pass.
    if (k > 0 && start <= m_part_end[k - 1]) {
        m_prog_api_p->EventLogPost(partition::StartNotPastPreviousEndText(k + 1, start, k, m_part_end[k - 1]).c_str());
        Fail(kLineOverlap, texts.overlap);
    }
}

void DbbtScheme::ReadPartitionTable()
{
    const TableRules& rules = m_variant.table;
    for (u32 k = 0; k < kPartitions; ++k) {
        const u32 n = k + 1;
        const auto read = [&](const char* key, u32& value) {
            SFValueGetPrivate(strprintf(key, n).c_str(), &value, kLineMissingKey, m_variant.file);
        };
        read(kStartKey, m_part_start[k]);
        read(kEndKey, m_part_end[k]);
        read(kLengthKey, m_part_length[k]);
        if (rules.attribute_keys)
            read(kAttributeKey, m_part_attribute[k]);
        m_part_size[k] = m_part_end[k] - m_part_start[k] + 1;
        if (rules.end_checked_per_slot || rules.all_checks_per_slot)
            CheckEnd(k);
        if (rules.all_checks_per_slot)
            CheckSlot(k);
    }
    if (!rules.end_checked_per_slot && !rules.all_checks_per_slot)
        for (u32 k = 0; k < kPartitions; ++k)
            CheckEnd(k);
    if (!rules.all_checks_per_slot)
        for (u32 k = 0; k < kPartitions; ++k)
            CheckSlot(k);

    m_num_partitions = 0;
    for (u32 k = 0; k < kPartitions; ++k)
        if (m_part_start[k] != kUnused)
            m_num_partitions = k + 1;
    m_last_part_start = m_num_partitions ? m_part_start[m_num_partitions - 1] : kUnused;
    if (m_DBBT_last_part > kPartitions)
        Fail(kLineLastPart, "iMX DBBT last partition included in DBBT exceeds 16.");
    if (m_DBBT_last_part != 0)
        m_DBBT_last_blk = m_part_end[m_DBBT_last_part - 1];
}

void DbbtScheme::AllocateMaps()
{
    for (HostBuffer<u32>& map : m_BlockMap_p) {
        if (map)
            continue;
        Require(map, m_dev_blocks, m_variant.texts.no_memory, m_variant.lines.maps);
        for (u32 b = 0; b < map.size(); ++b)
            map[b] = b;
    }
}

int DbbtScheme::PartitionOf(u32 block) const
{
    for (u32 k = 0; k < m_num_partitions; ++k)
        if (IsPartitionUsed(k) && m_part_start[k] <= block && block <= m_part_end[k])
            return static_cast<int>(k);
    return -1;
}

void DbbtScheme::TrimToPartitionData(const char* file)
{
    // The boot ROM reads the FCB blocks and the DBBT area; with no partition in use nothing is
    // trimmed.
    const u32 dbbt_blocks = DbbtAreaBlocks();
    const u32 dbbt_first = DbbtFirstBlock();
    const u32 boot_end = std::min(m_FW_start_blk, m_dev_blocks);
    for (u32 b = 0; b < boot_end && m_num_partitions != 0 && m_variant.boot_area_in_data; ++b) {
        const bool fcb = b < m_FCB_copies;
        const bool dbbt = dbbt_blocks != 0 && b >= dbbt_first;
        if (!fcb && !dbbt)
            continue;
        // The partition that leaves the block out: the one whose blocks hold it, else the
        // first one behind it, else the last one.
        u32 named = m_num_partitions - 1;
        bool in_data = false;
        for (u32 k = m_num_partitions; k-- > 0;) {
            if (!IsPartitionUsed(k))
                continue;
            in_data = in_data || (b >= m_part_start[k] && u64{b} < u64{m_part_start[k]} + m_part_length[k]);
            if (b <= m_part_end[k])
                named = k;
        }
        if (in_data)
            continue;
        ThrowError(553, kLineBootArea, file,
                   strprintf("Boot block %u (%s) lies outside the data of QMP Partition %u (Start %u, Length %u): "
                             "it would not be programmed.",
                             b, fcb ? "FCB" : "DBBT", named + 1, m_part_start[named], m_part_length[named])
                       .c_str());
    }
    partition::TrimProgramList(*m_prog_api_p, m_dev_blocks, Table(), m_part_gap);
}

void DbbtScheme::MapSocket(int s, bool one_to_one_second, bool last_exempt, bool none_past_device,
                           const partition::WalkTrace& trace, const MapExtras& extras)
{
    const auto socket = static_cast<std::size_t>(s);
    const partition::MapRules rules{
        .identity = true,
        .one_to_one_below = one_to_one_second ? 2u : 1u,
        .any_good_below = 2,
        .any_good_shortage = m_variant.texts.any_good_shortage,
        .shortage = m_variant.texts.shortage,
        .last_exempt = last_exempt,
        .none_past_device = none_past_device,
        .first_slot_excess = extras.first_slot_excess,
        .assert_end_line = extras.assert_end_line,
        .assert_start_line = extras.assert_start_line,
    };
    partition::MapSlots(*m_prog_api_p, extras.file ? extras.file : m_variant.file, rules, Table(), m_num_partitions, s, BadBlockList(s),
                        m_BlockMap_p[socket].span(), m_part_bad_cnt[socket], trace);
    // Partition index 1 laid on its good blocks falls short, as the later ones do, when its bad
    // blocks outnumber its spare blocks: its last image blocks would land behind its End, on
    // the next partition's first blocks (the last used partition of a scheme that exempts it
    // aside).
    // The last used partition from index 2 on, where the scheme exempts it from the shortage
    // test: its blocks that bad blocks push behind its End and whose image is blank get no
    // device block rather than land behind the partition (one with data fails the socket in
    // CheckPlacement).
    const u32 last = m_num_partitions - 1;
    if (last_exempt && m_num_partitions > 2) {
        const std::span<u32> map = m_BlockMap_p[socket].span();
        for (u32 l = m_part_start[last]; l <= m_part_end[last] && l < map.size(); ++l) {
            if (map[l] == kUnused || map[l] <= m_part_end[last] || !m_prog_api_p->SectorSelectGet(kProgramList, l))
                continue;
            if (!(OwnDataBlock(l) || ImageBlockHoldsData(l)) || MayStayUnwritten(l, m_page_data[socket]))
                map[l] = kUnused;
        }
    }
    const u32 k = 1;
    const u32 count = m_part_bad_cnt[socket][k];
    const bool exempt = last_exempt && last == k;
    if (!one_to_one_second && IsPartitionUsed(k) && !exempt && count < m_part_size[k] &&
        count > m_part_size[k] - m_part_length[k]) {
        PostLine(m_variant.texts.shortage, static_cast<int>(k), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
    }
}

void DbbtScheme::CheckPlacement()
{
    const u32 image_from = m_FW_start_blk;
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        const int number = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        if (m_prog_api_p->SocketStateGet(static_cast<u16>(number)) != SKT_STATE_ACTIVE)
            continue;
        const HostBuffer<u32>& map = m_BlockMap_p[socket];
        HostBuffer<u8>& page = m_page_data[socket];
        bool failed = false;
        const auto fail = [&](const char* line, auto... args) {
            PostLine(line, args...);
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            failed = true;
        };
        // A bad block whose own logical block is laid on it: below the firmware start the page
        // producer leaves the socket out of it.
        for (const BadBlkTable& entry : BadBlockList(s)) {
            const u32 b = entry.dwBadBlock;
            if (b < image_from || b >= map.size() || map[b] != b || !m_prog_api_p->SectorSelectGet(kProgramList, b))
                continue;
            if (!OwnDataBlock(b) && !ImageBlockHoldsData(b))
                continue;
            const int k = PartitionOf(b);
            if (k < 0)
                fail(kBadBlockDataOutside, static_cast<int>(b), number);
            else
                fail(kBadBlockData, static_cast<int>(b), k, number);
            break;
        }
        // A logical block with data that the map gives no device block, or lays behind the End
        // of its partition (the last one, which is not tested for shortage, where bad blocks
        // push its blocks there).
        for (u32 l = 0; l < map.size() && !failed; ++l) {
            if (!m_prog_api_p->SectorSelectGet(kProgramList, l))
                continue;
            const int k = PartitionOf(l);
            const bool past_end = map[l] < m_dev_blocks && k >= 0 && map[l] > m_part_end[static_cast<std::size_t>(k)];
            if (map[l] < m_dev_blocks && !past_end)
                continue;
            if (!(OwnDataBlock(l) || ImageBlockHoldsData(l)) || MayStayUnwritten(l, page))
                continue;
            if (past_end)
                fail(kPastEnd, static_cast<int>(l), k, static_cast<int>(map[l]),
                     static_cast<int>(m_part_end[static_cast<std::size_t>(k)]), number);
            else
                fail(kNoDeviceBlock, static_cast<int>(l), k, number);
        }
    }
}

void DbbtScheme::Translate(u32 logical, u32 physical[4]) const
{
    for (std::size_t s = 0; s < 4; ++s) {
        const HostBuffer<u32>& map = m_BlockMap_p[s];
        physical[s] = logical < map.size() ? map[logical] : kUnused;
    }
}

void DbbtScheme::ReleaseSocketBuffers()
{
    for (std::size_t s = 0; s < 4; ++s) {
        m_BlockMap_p[s].reset();
        m_page_data[s].reset();
        m_DBBT_page[s].reset();
        m_DBBT_BB_page[s].reset();
    }
}

} // namespace imx
