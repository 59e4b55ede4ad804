// The per-socket bad-block lists: their set-up, the recording of a power-up scan, the lines
// that show them in the event log, the evaluation that rejects sockets, and the skip
// translation over them.
#include <algorithm>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/image_data.h"
#include "bbm/skip_walk.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

using bbm::kBadBlockMgrFile;

namespace {
// The kLine constants are fixed numbers handed to ThrowError as the line of an error. They do not
// follow the place of the throw, so moving code leaves the reported numbers as they are.
constexpr u16 kLineAreaExceedsDevice = 287;
// The host's program list.
constexpr int kProgramList = 1;
constexpr u16 kLineReportNotInitialized = 371;
constexpr u16 kLineNewDevicesNotInitialized = 402;

// Event-log lines of the bad-block lists are wrapped to this many characters.
constexpr std::size_t kMaxLineLength = 85;

// The text only goes into the event log; an unlisted value gets the default text and is not
// refused.
const char* SpareAreaText(u32 value)
{
    switch (value) {
    case 0: return "unused";
    case 1: return "enabled";
    case 2: return "ecc";
    case 3: return "ecc linux";
    case 4: return "update ecc field";
    case 5: return "ecc imx31";
    default: return "unkonw option";
    }
}

// The active-socket mask, with the host-service layer brought up first when needed.
int ActiveSockets()
{
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    return theLM_Phapi.ActiveDUTMaskGet();
}
} // namespace

// The settings are checked before the lists are touched, so a refused area leaves the existing
// lists in place.
void BadBlockMgr::Initialize()
{
    u32 value = 0;
    // A missing setting counts as 0. With size 0 the area is empty and no block can fall into it.
    // On 1024 blocks, start 1000 with size 24 ends exactly at the device end and passes; size 25
    // is refused.
    m_needed_good_blk_start = m_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &value) ? value : 0;
    value = 0;
    m_needed_good_blk_size = m_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &value) ? value : 0;
    // Summed in 64 bits: an area near the top of the 32-bit range must not wrap into range.
    if (u64{m_needed_good_blk_start} + m_needed_good_blk_size > m_dev_blocks)
        ThrowError(553, kLineAreaExceedsDevice, kBadBlockMgrFile, "NeededGoodBlock area exceeds device size.");

    // Set whatever the spare area setting below says; that value is only logged.
    m_prog_spare = 1;

    value = 0;
    if (m_prog_api_p->SFValueGet(m_spec_func_spare_area_type, &value)) {
        m_prog_api_p->EventLogPost(strprintf("Spare Area settings = %s", SpareAreaText(value)).c_str());
        dbgputs("Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n");
    }
    dbgputs("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // The loop below overwrites the list pointers, so the arrays of an earlier call have to be
    // released first.
    ReleaseLists();
    // With a maximum of 20 there are 21 entries, so a count of 21 can be told from a socket that
    // just reaches its limit.
    m_bad_blk_capacity = m_blk_bad_max + 1;
    for (BadBlkTable*& list : m_bad_blk_table_p)
        list = new BadBlkTable[m_bad_blk_capacity]();
    m_bb_table_buf_p = new u32[m_bad_blk_capacity]();

    // Set only once the arrays exist, because RequireInitialized lets the list methods write
    // through the pointers on the strength of this flag.
    m_is_initialized = true;
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
}

void BadBlockMgr::RequireInitialized(u16 line) const
{
    if (!m_is_initialized)
        ThrowError(32, line, kBadBlockMgrFile, "not intialized");
}

// Must run before a new set of devices is scanned: ReportBadBlock appends at the current count, so
// old entries would otherwise stay in front of the new ones. The arrays themselves are kept.
void BadBlockMgr::NewDevicesNotify()
{
    RequireInitialized(kLineNewDevicesNotInitialized);
    for (int s = 0; s < 4; ++s) {
        std::fill_n(m_bad_blk_table_p[s], m_bad_blk_capacity, BadBlkTable{});
        m_bad_blk_cnt[s] = 0;
        m_bad_blk_found[s] = 0;
    }
}

// Bit s of the mask selects list s, so mask 0x5 records the block for indices 0 and 2. Entries
// keep the order of the calls, and a block reported twice takes two entries.
int BadBlockMgr::ReportBadBlock(u16 socket_mask, u32 block)
{
    RequireInitialized(kLineReportNotInitialized);
    for (int s = 0; s < 4; ++s) {
        if (!(socket_mask & (1u << s)))
            continue;
        // A list holds one entry more than the maximum: a full list marks a socket with too many.
        if (m_bad_blk_cnt[s] <= m_blk_bad_max && m_bad_blk_cnt[s] < m_bad_blk_capacity) {
            // The capacity test above keeps this write inside the array even if m_blk_bad_max is
            // raised after Initialize.
            m_bad_blk_table_p[s][m_bad_blk_cnt[s]].dwBadBlock = block;
            ++m_bad_blk_cnt[s];
        }
        // Counted even when the list is full: with a maximum of 20, 25 reports leave 21 listed and
        // 25 found, which PostBadBlockInfo shows.
        ++m_bad_blk_found[s];
    }
    return 0;
}

void BadBlockMgr::PostBadBlockInfo()
{
    const int active = ActiveSockets();
    for (int s = 0; s < 4; ++s) {
        std::string line = strprintf("Skt%d bad blocks= ", static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
        if (!(active & (1 << s))) {
            line += "<disabled> ";
        } else {
            line += strprintf("<%2d>", static_cast<int>(m_bad_blk_found[s]));
            if (m_bad_blk_found[s] > m_bad_blk_cnt[s])
                line += strprintf(" found(only %2d listed)", static_cast<int>(m_bad_blk_cnt[s]));
        }
        for (const BadBlkTable& e : BadBlockList(s)) {
            const std::string item = strprintf(" %d,", static_cast<int>(e.dwBadBlock));
            // The length is tested before the item is added, so a number is never split. A line of
            // 82 characters and the item " 1234," would make 88, so the line is posted and the
            // item starts the next one.
            if (line.size() + item.size() > kMaxLineLength) {
                m_prog_api_p->EventLogPost(line.c_str());
                line.clear();
            }
            line += item;
        }
        m_prog_api_p->EventLogPost(line.c_str());
    }
}

bool BadBlockMgr::BadBlocksReadNotify() { return EvaluateBadBlocks(true); }

// Posts at most one message per socket, and too many bad blocks takes precedence over the position
// checks. A stop answer for one socket does not end the loop; the others are still evaluated and
// reported.
bool BadBlockMgr::EvaluateBadBlocks(bool block0_must_be_good)
{
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        const int number = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        std::string message;
        if (m_bad_blk_cnt[s] > m_blk_bad_max) {
            message = strprintf("To many bad blocks on Skt%d, need:%d blocks", number,
                                static_cast<int>(m_bad_blk_cnt[s] + 1));
            // After this cut, a second evaluation without new reports takes the other branch for
            // this socket.
            m_bad_blk_cnt[s] = m_blk_bad_max; // later checks of the scheme see the list cut to the maximum
        } else {
            // The end is exclusive: start 10 with size 4 rejects blocks 10 to 13 and accepts 14.
            const u64 area_end = u64{m_needed_good_blk_start} + m_needed_good_blk_size;
            for (const BadBlkTable& e : BadBlockList(s)) {
                if (e.dwBadBlock == 0) {
                    // This also passes over the area test below, so a tolerated block 0 is not
                    // held against an area starting at 0.
                    if (!block0_must_be_good)
                        continue;
                    message = strprintf("Block 0 is bad on Skt%d", number);
                    break;
                }
                if (e.dwBadBlock >= m_needed_good_blk_start && e.dwBadBlock < area_end) {
                    message = strprintf("Bad block in Required good block area on Skt%d", number);
                    break;
                }
            }
        }
        if (message.empty())
            continue;
        m_prog_api_p->EventLogPost(message.c_str());
        // The mask names this socket alone. An answer of 0 is what makes the caller see a stop.
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            stop = true;
    }
    return stop;
}

// Only the value 1 applies the offset; a missing setting or another value leaves m_bb_mark_offset
// alone. The offset belongs to a page of `main_words`, hence the size check. `line` and `file` let
// the error name the caller's place.
void BadBlockMgr::MarkerOffsetSettingApply(u32 main_words, u32 offset, u16 line, const char* file)
{
    u32 setting = 0;
    if (!m_prog_api_p->SFValueGet("Bad Block Marker Offset", &setting) || setting != 1)
        return;
    if (m_page_size != main_words)
        ThrowError(553, line, file, "Invalid setting for \"BB Marker Offset\"");
    m_bb_mark_offset = offset;
}

// Device block b takes image block b - shift: with shift 4, block 10 takes image block 6. A socket
// fails if a bad block in [first, end) is selected for programming and its image block holds data.
bool BadBlockMgr::FailDataOnOwnBadBlocks(u32 first, u32 end, u32 shift, std::span<const u8> scan)
{
    const int active = ActiveSockets();
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s)))
            continue;
        std::vector<u32> bad;
        // An empty scan means that the recorded lists are used, not that no block is bad.
        if (scan.empty()) {
            for (const BadBlkTable& e : BadBlockList(s))
                bad.push_back(e.dwBadBlock);
        } else {
            // The scan has one byte per block, with bit s set where socket s is bad. Blocks past
            // its end count as good.
            for (u32 b = first; b < end && b < scan.size(); ++b)
                if (scan[b] & (1u << s))
                    bad.push_back(b);
        }
        for (const u32 b : bad) {
            // `b < shift` has to come before the subtractions: block 2 with shift 4 would wrap to
            // image block 4294967294.
            if (b < first || b >= end || b < shift || !m_prog_api_p->SectorSelectGet(kProgramList, b - shift) ||
                !bbm::ImageBlockHoldsData(*m_prog_api_p, b - shift, m_pages_per_blk, m_page_sz_bytes))
                continue;
            const int number = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
            m_prog_api_p->EventLogPost(
                strprintf("Bad block %d cannot take its image data on Skt%d", static_cast<int>(b), number).c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                stop = true;
            // One such block is enough; going on would report the same socket again.
            break;
        }
    }
    return stop;
}

void BadBlockMgr::BlockNumTranslate_Skip(u32 logical, u32 physical[4], u32 first)
{
    // A socket whose block lands past the device end keeps that number: the algorithm gives such
    // a socket no page with data (it fails that socket alone) and leaves it out of the block.
    std::fill_n(physical, 4, logical);
    // Each socket walks its own list, so one logical block can land on four different physical
    // blocks.
    for (int s = 0; s < 4; ++s)
        physical[s] = bbm::skip_walk(BadBlockList(s), first, logical);
}

void BadBlockMgr::SkipTranslate(u32 logical, u32 physical[4], u32 first)
{
    // The class qualifier keeps the call on this version, whatever a derived class defines under
    // the same name.
    BadBlockMgr::BlockNumTranslate_Skip(logical, physical, first);
}
