/*
 * Keeps a block map and a table page per socket for a device split into boot blocks, which stay in
 * place, a program region, whose bad blocks move to a reserve at the device's top, and table
 * blocks, which slide up past bad ones. Initialize allocates both buffers,
 * ResetVariantBeforeBBScan blanks them, and BadBlocksReadNotify fills them from the socket's
 * bad-block list. BlockNumTranslate and PageDataGet only read the result, so they depend on that
 * order.
 */
#include "schemes/reserved_area/three_region_core.h"

#include <algorithm>
#include <cstdio>

#include "ecc/Bch16Table.h"
#include "platform/endian.h"
#include "schemes/reserved_area/reserve_host.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace reserved_area {

namespace {
constexpr u16 kLinePageGeometry = 62;
constexpr u16 kLineBlockGeometry = 67;
constexpr u16 kLineTranslate = 110;
constexpr u16 kLineTablePage = 178;
constexpr u16 kLineBlockMap = 184;

constexpr int kProgramList = 1;
constexpr u32 kPageWords = 2048;
constexpr u32 kSpareWords = 128;
constexpr u32 kDevBlocks = 1024;
constexpr u32 kMaxBad = 20;
constexpr u32 kDefaultProgRegion = 943;
constexpr const char* kKeyProgRegion = "The Number Of Block in Program Region";
// A run of this many listed boot blocks leaves the boot ROM no good block to start from.
constexpr u32 kBootRun = 8;

// Where the two codewords and their parity stand in the table page.
constexpr u32 kCode1Data = 0;
constexpr u32 kCode1Parity = 1024;
constexpr u32 kCode2Data = 1052;
constexpr u32 kCode2Parity = 2084;
constexpr u32 kParityBytes = ecc::kBch16TableParityBytes;
} // namespace

void ThreeRegionCore::ECC_Calculate(const u8* data, u8* parity) { ecc::Bch16TableParityOr(data, parity); }

bool ThreeRegionCore::listed(int s, u32 block) const { return is_listed(BadBlockList(s), block); }

// The page geometry is tested first, so a device wrong in both respects gets that refusal. The
// fixed 1024 blocks and 20 bad blocks are what the reserve arithmetic in MapBlocks relies on.
bbm::DeviceFit ThreeRegionCore::DeviceNeeds(const bbm::DeviceShape& device)
{
    constexpr const char* kNeeds = "2048 + 128-byte pages, 1024 blocks with at most 20 bad";
    if (device.main_words() != kPageWords || device.spare_words() != kSpareWords)
        return bbm::DeviceRefusal{553, kLinePageGeometry, "Current only support 2048+128 8bit.", kNeeds};
    if (device.blocks != kDevBlocks || device.blk_bad_max != kMaxBad)
        return bbm::DeviceRefusal{553, kLineBlockGeometry, "Current only support 1024 blocks device.", kNeeds};
    return std::nullopt;
}

void ThreeRegionCore::Initialize()
{
    BadBlockMgr::Initialize();
    bbm::RefuseUnfit(*this, DeviceNeeds(bbm::ShapeOf(*this)), m_file);
    // A refused buffer is reported before the first scan.
    for (int s = 0; s < 4; ++s) {
        m_table_page_p[s].allocate(m_page_sz_bytes);
        m_block_map_p[s].allocate(m_dev_blocks);
    }
    // Set before the host is asked, so 943 stands if the call leaves the variable untouched.
    m_prog_region_blocks = kDefaultProgRegion;
    m_prog_api_p->SFValueGet(kKeyProgRegion, &m_prog_region_blocks);
    // Both table blocks enter the program list whatever was selected before; one commit covers the
    // two.
    m_prog_api_p->SectorSelectSet(kProgramList, kTableBlock1, true);
    m_prog_api_p->SectorSelectSet(kProgramList, kTableBlock2, true);
    m_prog_api_p->SectorSelectCommit();
}

void ThreeRegionCore::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // The check guards the map index only. Blocks 1004 to 1023 pass it but have no mapping and
    // give 0xFFFFFFFF, as does every block of a socket that failed the evaluation.
    if (logical >= m_dev_blocks)
        ThrowError(40, kLineTranslate, m_file, nullptr);
    for (int s = 0; s < 4; ++s)
        physical[s] = m_block_map_p[s][logical];
}

// The limit is 1024 - 20 = 1004, the same end at which MapBlocks stops, so each block below it has
// a map entry on a socket that passed.
u32 ThreeRegionCore::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }

u32 ThreeRegionCore::NumBlocksReadGet() { return NumBlocksProgGet(); }

void ThreeRegionCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    const auto nothing = [&] {
        mode = DATA_MODE_GANG;
        std::fill_n(data, 4, nullptr);
    };
    if (block < kBootBlocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        // A listed boot block is not relocated, so its data is dropped for that socket alone; one
        // such socket is enough to switch the page to per-socket mode.
        for (int s = 0; s < 4; ++s)
            if (listed(s, block)) {
                data[s] = nullptr;
                mode = DATA_MODE_PER_SOCKET;
            }
    } else if (block < kBootBlocks + m_prog_region_blocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    } else if (block < kTableBlock1 || page > 1) {
        nothing();
    } else {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            data[s] = m_table_page_p[s].get();
    }
}

void ThreeRegionCore::ResetVariantBeforeBBScan()
{
    // The record with its count left 0xFFFF_FFFF: a socket that fails keeps that state.
    BmInfoData empty;
    empty.dwRemapCnt = 0xFFFFFFFF;
    for (int s = 0; s < 4; ++s) {
        if (!m_table_page_p[s])
            ThrowError(553, kLineTablePage, m_file, "Malloc is not successful.");
        const std::span<u8> page = m_table_page_p[s].span();
        std::fill(page.begin(), page.end(), u8{0xFF});
        store_bb_info(empty, page.first<kBmInfoBytes>());
        // ECC_Calculate ORs its parity into the page, so these bytes must start at 0; left at 0xFF
        // they would stay 0xFF. For the same reason each evaluation needs a fresh reset before it.
        std::fill_n(page.begin() + kCode1Parity, kParityBytes, u8{0});
        std::fill_n(page.begin() + kCode2Parity, kParityBytes, u8{0});

        if (!m_block_map_p[s])
            ThrowError(553, kLineBlockMap, m_file, "Malloc is not successful.");
        m_block_map_p[s].fill(0xFFFFFFFF);
        m_next_reserve_blk[s] = m_dev_blocks - 1;
    }
}

bool ThreeRegionCore::FailsEvaluation(int s, char* text, std::size_t size)
{
    const int socket = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    const u32 n = m_bad_blk_cnt[s];
    // Exactly 20 listed blocks still pass. With 21, the text is made from the uncut count and asks
    // for 22, and the stored count is then cut to 20.
    if (n > m_blk_bad_max) {
        std::snprintf(text, size, "Too many bad blocks on Skt%d, need:%d blocks", socket, static_cast<int>(n + 1));
        m_bad_blk_cnt[s] = m_blk_bad_max;
        return true;
    }
    u32 run = 0;
    for (u32 b = 0; b < kBootBlocks; ++b) {
        // An unlisted block sets the run back to 0, and a run may begin at any boot block, not
        // just at a multiple of 8.
        run = listed(s, b) ? run + 1 : 0;
        if (run == kBootRun) {
            std::snprintf(text, size, "BOOT region haven't got 1 or more normal block in each 8 blocks on Skt%d",
                          socket);
            return true;
        }
    }
    return false;
}

bool ThreeRegionCore::BadBlocksReadNotify()
{
    bool stop = false;
    bool failed[4] = {};
    for (int s = 0; s < 4; ++s) {
        char text[100];
        failed[s] = FailsEvaluation(s, text, sizeof text);
        if (failed[s] && FailSocket(*m_prog_api_p, s, text))
            stop = true;
    }
    // The decision waits until all four sockets are checked, so each failure is reported. If the
    // host lets the job go on, the failed sockets are skipped below and keep their blank map and
    // record.
    if (stop)
        return true;

    for (int s = 0; s < 4; ++s) {
        if (failed[s])
            continue;
        BmInfoData record;
        MapBlocks(s, record);
        // Listed boot blocks are only marked here; they take no reserve block and do not add to
        // the relocation count.
        for (const BadBlkTable& e : BadBlockList(s))
            if (e.dwBadBlock < kBootBlocks)
                record.dwBootMark[e.dwBadBlock] = BmInfoData::kBadBootMark;
        // The next free block starts at 1023 and drops by one per entry, so 1021 left over means
        // 1023 - 1021 = 2 entries.
        record.dwRemapCnt = m_dev_blocks - 1 - m_next_reserve_blk[s];
        u8* page = m_table_page_p[s].get();
        store_bb_info(record, std::span<u8, kBmInfoBytes>(page, kBmInfoBytes));
        // Parity comes last because it is computed over page bytes the record has just changed.
        ECC_Calculate(page + kCode1Data, page + kCode1Parity);
        ECC_Calculate(page + kCode2Data, page + kCode2Parity);
    }
    return false;
}

void ThreeRegionCore::MapBlocks(int s, BmInfoData& record)
{
    u32* map = m_block_map_p[s].get();
    u32& next = m_next_reserve_blk[s];
    const u32 end = m_dev_blocks - m_blk_bad_max;
    for (u32 b = 0; b < end; ++b) {
        map[b] = b;
        // A boot block keeps its own number even when listed, since PageDataGet withholds its data
        // instead.
        if (b < kBootBlocks)
            continue;
        if (b < kBootBlocks + m_prog_region_blocks) {
            // Each listed block takes the next reserve block; a listed reserve block gets an
            // entry of its own pointing to the one below it. At most 20 listed blocks keep the
            // chain within the reserve and the entries within the record.
            while (listed(s, map[b])) {
                // With blocks 100 and 1023 listed, entry 0 sends 100 to 1023 and entry 1 sends
                // 1023 to 1022; the map then holds 1022 for block 100, and 1021 is the next free
                // block.
                const u32 k = m_dev_blocks - next;
                record.stRemap[k - 1] = {block_address(map[b]), block_address(next)};
                map[b] = next;
                --next;
            }
        } else if (b >= kTableBlock1) {
            // The (b - 1001)-th unlisted block from 1002 upwards; at most 20 listed blocks
            // leave two of them below the device end.
            map[b] = walk_up(BadBlockList(s), kTableBlock1, b - kTableBlock1 + 1, m_dev_blocks).value();
        }
    }
}

} // namespace reserved_area
