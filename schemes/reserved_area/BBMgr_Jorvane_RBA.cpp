// "Jorvane RBA style" (id 222): the last "Jor: Number of Reserved blocks" blocks are a reserve.
// Image blocks lie one to one; each listed bad block of a socket is replaced by rank, the lowest
// by the block below "Jor: Next Block of Reserved Area", the next by the one below that, and a
// translation follows a replacement that is itself listed. Block 0 carries the relocation table:
// identity and geometry words on page 0, the entries on the table page, each page's sector
// protected by a parity word and a CRC byte in the spare area. At power-up the table can be read
// back from devices that carry one (a socket without one has its factory marks read); a table
// whose entries are not the ones this job writes with its settings fails its socket. The verify
// gets a per-block bit-error budget.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bbm/image_data.h"
#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "core/LM_Phapi.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/jorvane_table.h"
#include "schemes/reserved_area/reserve_host.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Jorvane_RBA";
constexpr u16 kLineManufactory = 205, kLineDevice = 212, kLineReserved = 219, kLineReservedRange = 224,
              kLineNextRange = 229, kLineMainArea = 262, kLineMemory = 279, kLineInfo = 292, kLineOutPage = 377, kLineTranslate = 331,
              kLineChain = 327, kLinePageRange = 361;
constexpr const char* kNoMemory = "No Enough memory allocated\n";
constexpr u32 kUnlimited = 0xFFFFFFFF;
constexpr const char* kMaxErrorBitsKey = "Max Error Bits Per Block";

int ActiveMask()
{
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    return theLM_Phapi.ActiveDUTMaskGet();
}
} // namespace

class BBMgrJorvaneRBA final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgrJorvaneRBA(Args... args)
        : BadBlockMgr(args...), m_reserved_blks(m_blk_bad_max), m_next_reserved_blk(m_dev_blocks),
          m_table_page_p{Buffer(), Buffer(), Buffer(), Buffer()},
          m_replace_blk_p{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                          HostBuffer<u32>(m_prog_api_p)},
          m_BadBlockInfo_p(m_prog_api_p), m_out_page_p{Buffer(), Buffer(), Buffer(), Buffer()}
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override { BlockNumTranslate(logical, physical, 0); }
    virtual void BlockNumTranslate(u32 logical, u32 physical[4], u32 unused);
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_reserved_blks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Its table or map pages come per socket from the scheme's own buffers, which the Stratoflux
    // engine cannot stream: the job is refused at Initialize where the engine would run.
    bool StreamedImageSupported() override { return false; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The header page and the table page of block 0 carry the table laid into the image's page.
    bool ImagePageReplaced(u32 block, u32 page) override
    {
        return block == 0 && (page == 0 || page == jorvane::TablePageOf(m_mainarea_sz_bytes));
    }
    // Block 0's header and table pages are the image's pages with the table laid in: a byte
    // the image carries at the mark there is the data file's, as on every other page, but for
    // the sector's code, which is the scheme's own (its code on the mark is refused as the
    // scheme's own page).
    bool ImageSpareByte(u32 block, u32 page, u32 spare_byte, u64& image_offset) override
    {
        if (ImagePageReplaced(block, page)) {
            const u64 at = u64{m_mainarea_sz_bytes} + spare_byte;
            const u32 code = jorvane::CodeAt(page, m_mainarea_sz_bytes);
            if (at >= code && at < u64{code} + jorvane::kCodeBytes)
                return false;
        }
        image_offset = ImageSpareOffset(block, page, spare_byte);
        return true;
    }
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override { return 1; }
    bool BB_GetBadBlockInfo(u8* info) override;
    // The sockets whose table page held no table: their factory marks tell.
    u8 BB_MarkScanSockets(u32) override { return m_no_table; }
    int ErrorBitsAllowedPerSector(int block) override;
    int TotallyErrorBitsAllowedInBlock(int) override { return static_cast<int>(m_max_error_bits); }
    // "Max Error Bits Per Block" gives every block its budget.
    const char* BlockErrorBitsSetting() override { return kMaxErrorBitsKey; }
    // Page 0's code begins with 0x00 at the spare area's first byte, where the device keeps its
    // mark: block 0's pages as this job composes them for a socket without bad blocks.
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // Page 0 or the table page of block 0 as PageDataGet lays it over the image's page: every
    // byte the image gives it read as a field (the main area, with the header words an earlier
    // job wrote on page 0, in its settings' byte order, and its entries on the table page, and
    // the spare bytes around the sector's code), the entries read from it again on the table
    // page, and the sector's code computed over them. So the page is told whatever image and
    // settings an earlier job laid there. The code begins with a fixed 0x00 at the spare area's
    // first byte of page 0: a mark there, set over such a page, cannot be told from it.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~BBMgrJorvaneRBA() override = default;

private:
    HostBuffer<u8> Buffer() const { return HostBuffer<u8>(m_prog_api_p); }
    jorvane::TableFields Fields() const;
    // The most entries a table of these settings carries: the reserve, the slots a read-back
    // takes, the buffer.
    u32 TableSlots() const;
    // The most bad blocks a socket may list: TableSlots, and no replacement below the image's
    // blocks.
    u32 TableRoom();
    // Why entry i of a table read back is not one this job writes, after entry `before` (none
    // for the first): "" when it is.
    std::string ForeignEntry(std::size_t i, const jorvane::Entry& e, const jorvane::Entry* before, int s) const;
    void ReadRequired(const char* key, u32* value, u16 line);

    u32 m_reserved_blks;
    u32 m_next_reserved_blk;
    u32 m_data_swap_mode = 2;
    std::array<HostBuffer<u8>, 4> m_table_page_p;
    std::array<HostBuffer<u32>, 4> m_replace_blk_p;
    u32 m_manufactory_id = 0xFF;
    u32 m_device_id = 0xFF;
    u32 m_table_offset = 0;
    std::array<int, 4> m_table_state{-1, -1, -1, -1};
    HostBuffer<u8> m_BadBlockInfo_p;
    std::array<HostBuffer<u8>, 4> m_out_page_p;
    u32 m_max_error_bits = kUnlimited;
    s32 m_no_error_bits_start = 0;
    s32 m_no_error_bits_num = 0;
    // Per socket: the entries of its table and replacement array; 0 for a socket failed by the
    // count check, which then translates as identity.
    std::array<u32, 4> m_entries{};
    // Since the last scan began: the sockets whose table page held no table, per socket the line
    // that fails it for a table this job does not write ("" where none), and whether the host
    // answered such a failure with stop.
    u8 m_no_table = 0;
    std::array<std::string, 4> m_foreign_table;
    bool m_stop = false;
};

BB_SCHEME_UNIT(BBMgrJorvaneRBA, "Jorvane RBA style", kFile, 222)

void BBMgrJorvaneRBA::ReadRequired(const char* key, u32* value, u16 line)
{
    if (!m_prog_api_p->SFValueGet(key, value))
        ThrowError(553, line, kFile, strprintf("Missed Special Feature '%s'", key).c_str());
}

void BBMgrJorvaneRBA::Initialize()
{
    BadBlockMgr::Initialize();
    m_manufactory_id = 0xFF;
    ReadRequired("Jor: Manufactory ID", &m_manufactory_id, kLineManufactory);
    m_device_id = 0xFF;
    ReadRequired("Jor: Device ID", &m_device_id, kLineDevice);
    m_reserved_blks = m_blk_bad_max;
    ReadRequired("Jor: Number of Reserved blocks", &m_reserved_blks, kLineReserved);
    if (m_reserved_blks > m_dev_blocks)
        ThrowError(553, kLineReservedRange, kFile, "the value of 'Jor: Number of Reserved blocks' is over range!");
    m_prog_api_p->SFValueGet("Jor: Next Block of Reserved Area", &m_next_reserved_blk);
    // The replacements count down from it: they must lie within the device and above every
    // block the image may occupy (a socket with more bad blocks than fit between is failed).
    if (m_next_reserved_blk > m_dev_blocks || m_next_reserved_blk < NumBlocksProgGet())
        ThrowError(553, kLineNextRange, kFile, "the value of 'Jor: Next Block of Reserved Area' is over range!");
    m_prog_api_p->SFValueGet("Jor: Data Swap Mode", &m_data_swap_mode);

    m_max_error_bits = kUnlimited;
    m_prog_api_p->SFValueGet(kMaxErrorBitsKey, &m_max_error_bits);
    m_prog_api_p->EventLogPost(strprintf("Only #%d error-bits allowed at maximum per block\n",
                                         static_cast<int>(m_max_error_bits))
                                   .c_str());
    u32 start = 0, num = 0;
    m_prog_api_p->SFValueGet("No Error Bits Area: Start Block", &start);
    m_prog_api_p->SFValueGet("No Error Bits Area: Num Blocks", &num);
    m_no_error_bits_start = static_cast<s32>(start);
    m_no_error_bits_num = static_cast<s32>(num);
    m_prog_api_p->EventLogPost(strprintf("#%d Block(s) from #%d DO NOT allow error-bits\n", m_no_error_bits_num,
                                         m_no_error_bits_start)
                                   .c_str());

    // The table lies in block 0 at a place known only for 512- and 2048-byte main areas.
    if (m_mainarea_sz_bytes == 512)
        m_table_offset = 0x3C00;
    else if (m_mainarea_sz_bytes == 2048)
        m_table_offset = 0x1FC00;
    else
        ThrowError(553, kLineMainArea, kFile, "Only 512 or 2048 bytes main area supportted by this BBM now");

    reserved_area::DeselectProgramRange(*m_prog_api_p, m_dev_blocks - m_reserved_blks, m_reserved_blks);

    for (std::size_t s = 0; s < 4; ++s) {
        if (!m_replace_blk_p[s].allocate(m_reserved_blks, 0) || !m_table_page_p[s].allocate(m_page_sz_bytes, 0xFF))
            ThrowError(553, kLineMemory, kFile, kNoMemory);
        if (!m_out_page_p[s])
            m_out_page_p[s].allocate(m_page_sz_bytes, 0xFF);
        m_entries[s] = 0;
    }
    if (!m_BadBlockInfo_p && !m_BadBlockInfo_p.allocate(m_dev_blocks, 0))
        ExcErrorMsg(32, kLineInfo, kFile, "assert failed: m_BadBlockInfo_p");
}

u32 BBMgrJorvaneRBA::TableSlots() const
{
    const u32 buffer = m_page_sz_bytes > jorvane::kEntriesAt ? (m_page_sz_bytes - jorvane::kEntriesAt) / 4 : 0;
    return std::min({m_reserved_blks, jorvane::kReadSlots, buffer});
}

u32 BBMgrJorvaneRBA::TableRoom()
{
    // Initialize keeps the next block of the reserve at or above NumBlocksProgGet.
    return std::min(TableSlots(), m_next_reserved_blk - NumBlocksProgGet());
}

std::string BBMgrJorvaneRBA::ForeignEntry(std::size_t i, const jorvane::Entry& e, const jorvane::Entry* before,
                                          int s) const
{
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    if (e.bad >= m_dev_blocks)
        return strprintf("Relocation table lists block %d, past the device, on DUT%d \n", static_cast<int>(e.bad), dut);
    // This job writes its entries in ascending block order, entry i replaced by the i-th block
    // below the next block of the reserve, at most TableSlots of them. A table written in
    // another swap mode reads the replacements as the bad blocks, and bytes that no table
    // wrote are no entries.
    if (i >= TableSlots() || (before && e.bad <= before->bad) || e.replacement != m_next_reserved_blk - 1 - i)
        return strprintf("Relocation table entry %d {block %d, replacement %d} is not one these settings write, "
                         "on DUT%d \n",
                         static_cast<int>(i), static_cast<int>(e.bad), static_cast<int>(e.replacement), dut);
    return "";
}

jorvane::TableFields BBMgrJorvaneRBA::Fields() const
{
    return {m_manufactory_id,
            m_device_id,
            m_mainarea_words * m_pages_per_blk,
            static_cast<u32>(u64{m_dev_blocks} * m_mainarea_words * m_pages_per_blk),
            m_blk_bad_max,
            m_table_offset,
            m_mainarea_sz_bytes};
}

bool BBMgrJorvaneRBA::OwnPageWithMarkByte(u32& block, u32& page)
{
    const bbm::MarkPlace& mark = m_mark_place;
    std::vector<u8> table(m_page_sz_bytes);
    jorvane::BuildTablePage(table, Fields(), {}, {}, m_data_swap_mode);
    for (const u32 p : {0u, jorvane::TablePageOf(m_mainarea_sz_bytes)}) {
        if (!mark.OnPage(p))
            continue;
        const std::vector<u8> image =
            bbm::ImagePage(*m_prog_api_p, 0, p, m_pages_per_blk, m_page_sz_bytes);
        std::vector<u8> bytes = image;
        jorvane::LayIntoPage(bytes, p, table, 0, m_mainarea_sz_bytes);
        // A mark the image's own page carries is the data file's, which the program refuses.
        if (mark.Carries(bytes, m_mainarea_sz_bytes) && !mark.Carries(image, m_mainarea_sz_bytes)) {
            block = 0;
            page = p;
            return true;
        }
    }
    return false;
}

void BBMgrJorvaneRBA::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                  std::vector<std::vector<u8>>& laid)
{
    const bool table = page == jorvane::TablePageOf(m_mainarea_sz_bytes);
    if (block != 0 || (page != 0 && !table) || device.size() != m_page_sz_bytes)
        return;
    // Every byte but the code's, on both sides of it: the main area (and on the table page the
    // spare bytes in front of the code), then the spare bytes behind it. On page 0 the code is
    // all this job adds.
    std::vector<u8> own(m_page_sz_bytes, 0xFF);
    const u32 code = jorvane::CodeAt(page, m_mainarea_sz_bytes);
    if (u64{code} + jorvane::kCodeBytes > m_page_sz_bytes)
        return;
    for (const auto& [from, to] : {std::pair{0u, code}, std::pair{code + jorvane::kCodeBytes, m_page_sz_bytes}}) {
        const std::span<const u8> image = device.Take(from, to - from);
        std::copy(image.begin(), image.end(), own.begin() + from);
    }
    if (!table) {
        jorvane::LayCode(own, page, m_mainarea_sz_bytes);
        laid.push_back(std::move(own));
        return;
    }
    std::vector<u32> bad, replacement;
    for (const jorvane::Entry& e : jorvane::ReadEntries(own, m_mainarea_sz_bytes, m_data_swap_mode)) {
        bad.push_back(e.bad);
        replacement.push_back(e.replacement);
    }
    if (bad.size() > TableSlots())
        return;
    std::vector<u8> buffer(m_page_sz_bytes);
    jorvane::BuildTablePage(buffer, Fields(), bad, replacement, m_data_swap_mode);
    jorvane::LayIntoPage(own, page, buffer, static_cast<u32>(bad.size()), m_mainarea_sz_bytes);
    laid.push_back(std::move(own));
}

bool BBMgrJorvaneRBA::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify() || m_stop)
        return true;
    bool stop = false;
    const jorvane::TableFields fields = Fields();
    for (int s = 0; s < 4; ++s) {
        const std::size_t i = static_cast<std::size_t>(s);
        const auto list = BadBlockList(s);
        const u32 n = m_bad_blk_cnt[s];
        // No more replacements than the reserve holds above the image's blocks, no more entries
        // than a read-back takes back.
        if (n > TableRoom()) {
            m_entries[i] = 0;
            stop |= reserved_area::FailSocket(
                *m_prog_api_p, s,
                strprintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(n),
                          static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), static_cast<int>(TableRoom()))
                    .c_str());
            continue;
        }
        std::vector<u32> bad(list.size());
        for (std::size_t k = 0; k < list.size(); ++k) {
            bad[k] = list[k].dwBadBlock;
            const auto rank = std::count_if(list.begin(), list.end(),
                                            [&](const BadBlkTable& e) { return e.dwBadBlock <= bad[k]; });
            m_replace_blk_p[i][k] = m_next_reserved_blk - static_cast<u32>(rank);
        }
        m_entries[i] = static_cast<u32>(bad.size());
        jorvane::BuildTablePage(m_table_page_p[i].span(), fields, bad,
                                std::span<const u32>(m_replace_blk_p[i].get(), bad.size()), m_data_swap_mode);
    }
    return stop;
}

void BBMgrJorvaneRBA::BlockNumTranslate(u32 logical, u32 physical[4], u32)
{
    std::fill_n(physical, 4, logical);
    for (int s = 0; s < 4; ++s) {
        const std::size_t i = static_cast<std::size_t>(s);
        const auto list = BadBlockList(s).first(std::min<std::size_t>(m_entries[i], BadBlockList(s).size()));
        u32 b = logical;
        // Follow replacements that are themselves listed; a cycle ends after as many steps as
        // the list has entries.
        for (std::size_t steps = 0;; ++steps) {
            const auto it = std::find_if(list.begin(), list.end(), [b](const BadBlkTable& e) { return e.dwBadBlock == b; });
            if (it == list.end())
                break;
            if (steps == list.size())
                ThrowError(40, kLineChain, kFile, nullptr);
            b = m_replace_blk_p[i][static_cast<std::size_t>(it - list.begin())];
        }
        physical[s] = b;
        if (b >= m_dev_blocks)
            ThrowError(40, kLineTranslate, kFile, nullptr);
    }
}

void BBMgrJorvaneRBA::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        ThrowError(40, kLinePageRange, kFile, nullptr);
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != 0 || (page != 0 && page != jorvane::TablePageOf(m_mainarea_sz_bytes)))
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (std::size_t s = 0; s < 4; ++s) {
        if (!m_out_page_p[s] && !m_out_page_p[s].allocate(m_page_sz_bytes, 0xFF))
            ThrowError(553, kLineOutPage, kFile, kNoMemory);
        const std::span<u8> out = m_out_page_p[s].span().first(m_page_sz_bytes);
        std::copy_n(data[s], m_page_sz_bytes, out.begin());
        jorvane::LayIntoPage(out, page, m_table_page_p[s].span(), m_entries[s], m_mainarea_sz_bytes);
        data[s] = out.data();
    }
}

int BBMgrJorvaneRBA::BB_InitialHandleBBMark()
{
    m_table_state.fill(-1);
    m_no_table = 0;
    m_foreign_table.fill("");
    m_stop = false;
    if (m_BadBlockInfo_p)
        m_BadBlockInfo_p.fill(0);
    return 1;
}

int BBMgrJorvaneRBA::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index != 0)
        return 0;
    block = 0;
    page = static_cast<int>(jorvane::TablePageOf(m_mainarea_sz_bytes));
    return 1;
}

int BBMgrJorvaneRBA::BB_TableAnalyzeResult(int index, be16** words)
{
    if (index != 0)
        return 0;
    const int active = ActiveMask();
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s)))
            continue;
        const std::size_t i = static_cast<std::size_t>(s);
        u8* page = m_table_page_p[i].get();
        m_table_page_p[i].fill(0xFF);
        BBTable_Flexmemcpy(page, words[s], m_page_size + m_spare_words, 0);
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        m_table_state[i] = 0;
        if (!jorvane::HoldsTable(m_table_page_p[i].span(), m_mainarea_sz_bytes)) {
            m_no_table = static_cast<u8>(m_no_table | (1u << s));
            continue;
        }
        // The entries in the byte order this job writes them in, each one this job could have
        // written; else the socket's bad blocks are not known.
        const std::vector<jorvane::Entry> entries =
            jorvane::ReadEntries(m_table_page_p[i].span(), m_mainarea_sz_bytes, m_data_swap_mode);
        for (std::size_t k = 0; k < entries.size() && m_foreign_table[i].empty(); ++k)
            m_foreign_table[i] = ForeignEntry(k, entries[k], k ? &entries[k - 1] : nullptr, s);
        if (!m_foreign_table[i].empty())
            continue;
        for (const jorvane::Entry& e : entries)
            m_BadBlockInfo_p[e.bad] = static_cast<u8>(m_BadBlockInfo_p[e.bad] | (1u << s));
    }
    return 1;
}

bool BBMgrJorvaneRBA::BB_GetBadBlockInfo(u8* info)
{
    if (!info)
        return false;
    const int active = ActiveMask();
    for (int s = 0; s < 4; ++s)
        if ((active & (1 << s)) && m_table_state[static_cast<std::size_t>(s)] == -1)
            return false;
    // A table this job does not write (another device's, another byte order, bytes no table
    // wrote) does not tell the socket's bad blocks: the socket fails before anything is erased.
    for (int s = 0; s < 4; ++s) {
        const std::string& line = m_foreign_table[static_cast<std::size_t>(s)];
        if ((active & (1 << s)) && !line.empty())
            m_stop |= reserved_area::FailSocket(*m_prog_api_p, s, line.c_str());
    }
    std::copy_n(m_BadBlockInfo_p.get(), m_dev_blocks, info);
    return true;
}

int BBMgrJorvaneRBA::ErrorBitsAllowedPerSector(int block)
{
    if (s64{m_no_error_bits_start} <= block && block < s64{m_no_error_bits_start} + m_no_error_bits_num)
        return 0;
    return ErrorBitsAllowedPerPage(block);
}
