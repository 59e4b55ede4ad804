#include <algorithm>
#include <string>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/skip/BBMgr_Skip.h"
#include "schemes/skip/blank_page.h"
#include "core/HostBuffer.h"
#include "schemes/skip/sns_parity.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_SNS";
constexpr u16 kLineLayout = 118;
constexpr u16 kLineSetting = 127;
constexpr u16 kLineNoMemory = 186;

constexpr int kPartitions = 8;
constexpr u32 kUnused = 0xFFFFFFFFu;
} // namespace

// The plain skip mapping; the non-blank pages of up to eight image areas, the SNS partitions,
// get their spare chunks recomputed with the SNS parity instead of the spare bytes the image
// brings.
class BBMgr_Skip_SNS final : public BBMgr_Skip {
public:
    // The pages of one partition: from StartPage of StartBlock to EndPage of EndBlock (logical
    // blocks); all four kUnused when the partition is not used.
    struct SnsPartition {
        u32 StartBlock = kUnused;
        u32 EndBlock = kUnused;
        u32 StartPage = kUnused;
        u32 EndPage = kUnused;
    };

    template <class... Args>
    explicit BBMgr_Skip_SNS(Args... args) : BBMgr_Skip(args...), m_pSnPageBuf(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        // Every unit of a page, with its spare chunk, must lie inside the page.
        if (!skip::sns::LayoutFits(m_mainarea_sz_bytes, m_spare_sz_bytes) || m_pages_per_blk == 0 ||
            m_page_size * m_pages_per_blk == 0)
            ThrowError(553, kLineLayout, kFile, "Page layout does not fit the SNS ECC units");

        for (int n = 0; n < kPartitions; ++n) {
            SFValueGetPrivate(strprintf("SNS Partition %d Start", n + 1).c_str(), &m_SnsStart[n], kLineSetting, kFile);
            SFValueGetPrivate(strprintf("SNS Partition %d Size", n + 1).c_str(), &m_SnsSize[n], kLineSetting, kFile);
        }
        SnsPartition ranges[kPartitions];
        for (int n = 0; n < kPartitions; ++n) {
            ranges[n] = PagesOf(m_SnsStart[n], m_SnsSize[n]);
            const bool used = m_SnsStart[n] != kUnused && m_SnsSize[n] <= m_page_size;
            SnUpdateinfo[n] = used ? ranges[n] : SnsPartition{};
        }
        for (int n = 0; n < kPartitions; ++n) {
            dbgprintf("SnUpdateinfo[%d].StartBlock = %X\n", n, SnUpdateinfo[n].StartBlock);
            dbgprintf("SnUpdateinfo[%d].EndBlock = %X\n", n, SnUpdateinfo[n].EndBlock);
            dbgprintf("SnUpdateinfo[%d].StartPage = %X\n", n, SnUpdateinfo[n].StartPage);
            dbgprintf("SnUpdateinfo[%d].EndPage = %X\n", n, SnUpdateinfo[n].EndPage);
        }
        for (int n = 0; n < kPartitions; ++n)
            if (m_SnsStart[n] != kUnused)
                for (u64 b = ranges[n].StartBlock; b <= ranges[n].EndBlock; ++b)
                    dbgprintf("PROGRAM_SECTOR_OP = %x\n", static_cast<unsigned>(b));
        m_prog_api_p->SectorSelectCommit();

        if (!m_pSnPageBuf && !m_pSnPageBuf.allocate(m_page_sz_bytes, 0xFF))
            ThrowError(553, kLineNoMemory, kFile, "Not Enough Available Memory.");
    }

    // The image page; inside an SNS partition a page that is not blank is handed as a copy with
    // its spare chunks recomputed, for programming and verifying alike.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        mode = DATA_MODE_GANG;
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        const SnsPartition* part = PartitionOf(block, page);
        if (!part)
            return;
        if (skip::IsBlankData({data[0], m_page_sz_bytes})) {
            if (part->StartBlock == part->EndBlock)
                dbgprintf("SN Data is blank : block = %d, page = %d\n", static_cast<int>(block),
                          static_cast<int>(page));
            return;
        }
        dbgprintf("update ECC : block = %d, page = %d\n", static_cast<int>(block), static_cast<int>(page));
        std::copy_n(data[0], m_page_sz_bytes, m_pSnPageBuf.get());
        skip::sns::SetSpareAreaValues(m_pSnPageBuf.span(), skip::sns::UnitCount(m_mainarea_sz_bytes));
        data[0] = m_pSnPageBuf.get();
    }

    // A page of an SNS partition comes from the scheme's copy, not from its place in the
    // window, which the Stratoflux engine cannot take.
    bool StreamedImageSupported() override
    {
        return std::all_of(std::begin(SnUpdateinfo), std::end(SnUpdateinfo),
                           [](const SnsPartition& r) { return r.StartBlock == kUnused; });
    }

    // The pages of SNS partitions PageDataGet hands for device block `block`: each image page
    // that is not blank, its spare chunks the SNS parity of the units it carries. The skip walk
    // puts logical block l on device block l or above, past at most as many bad blocks as a
    // socket may list: each logical block that may lie there with a partition's page at `page`
    // gives one. A unit's data runs into the spare area, so the page comes from the image alone.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override
    {
        if (device.size() != m_page_sz_bytes || block >= m_dev_blocks || page >= m_pages_per_blk)
            return;
        const u32 lowest = block > m_blk_bad_max ? block - m_blk_bad_max : 0;
        for (u32 l = lowest; l <= block; ++l) {
            if (!PartitionOf(l, page))
                continue;
            std::vector<u8> own = bbm::ImagePage(*m_prog_api_p, l, page, m_pages_per_blk, m_page_sz_bytes);
            if (skip::IsBlankData(own))
                continue;
            skip::sns::SetSpareAreaValues(own, skip::sns::UnitCount(m_mainarea_sz_bytes));
            laid.push_back(std::move(own));
        }
    }
    ~BBMgr_Skip_SNS() override
    {
        dbgputs("BBMgr_Skip: dtor\n");
        m_pSnPageBuf.reset();
    }

    u32 m_SnsStart[kPartitions] = {}; // "SNS Partition N Start": main-area bus-word address in the image
    u32 m_SnsSize[kPartitions] = {};  // "SNS Partition N Size": bus words
    SnsPartition SnUpdateinfo[kPartitions];

private:
    // The pages from the one that holds main-area word `start` on, floor(size / W) further
    // pages (W main-area words per page), all 32-bit unsigned.
    SnsPartition PagesOf(u32 start, u32 size) const
    {
        const u32 w = m_page_size;
        const u32 p = m_pages_per_blk;
        const u32 b = w * p;
        SnsPartition r;
        r.StartBlock = start / b;
        r.StartPage = (start - r.StartBlock * b) / w;
        r.EndBlock = r.StartBlock + size / b;
        r.EndPage = r.StartPage + (size - (size / b) * b) / w;
        while (r.EndPage >= p) {
            r.EndPage -= p;
            r.EndBlock += 1;
        }
        return r;
    }

    // The first partition that holds the page, if any.
    const SnsPartition* PartitionOf(u32 block, u32 page) const
    {
        for (const SnsPartition& r : SnUpdateinfo) {
            if (r.StartBlock == kUnused || block < r.StartBlock || block > r.EndBlock)
                continue;
            const bool holds = r.StartBlock == r.EndBlock ? page >= r.StartPage && page <= r.EndPage
                                                          : (block != r.StartBlock || page >= r.StartPage) &&
                                                                (block != r.EndBlock || page <= r.EndPage);
            if (holds)
                return &r;
        }
        return nullptr;
    }

    HostBuffer<u8> m_pSnPageBuf; // one page: what the algorithm gets for a recomputed page
};

BB_SCHEME_UNIT(BBMgr_Skip_SNS, "Skip SNS", kFile, 269)
