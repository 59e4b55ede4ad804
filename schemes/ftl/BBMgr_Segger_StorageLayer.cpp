// Skip scheme for targets whose Segger Emfile StorageLayer reads image block 0 with software
// ECC: every page of block 0 carries in its spare area the 3-byte Hamming code of each 256-byte
// chunk of its 2048-byte main area. Every other page is the image page.
#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "core/HostBuffer.h"
#include "platform/debug.h"
#include "schemes/ftl/segger_skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Segger_StorageLayer";
constexpr u16 kLineMainSize = 276;
constexpr u16 kLineSpareSize = 279;
constexpr u16 kLineNoMemory = 284;
} // namespace

class BBMgr_Segger_StorageLayer final : public segger::SeggerSkip {
public:
    template <class... Args>
    explicit BBMgr_Segger_StorageLayer(Args... args) : SeggerSkip(args...)
    {
        dbgputs("BBMgr_Segger_StorageLayer: Ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // A page of image block 0 as a job lays it: its main area, whatever image a job laid there
    // (the field taken from the device page), the codes of that main area in their places, and
    // every other spare byte the image's page's, as this job lays it. The image's page alone is
    // not what the device holds. Image block 0 lies on the first good block, wherever that is.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // Every page of image block 0, in every socket: the codes take their spare bytes.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;
    ~BBMgr_Segger_StorageLayer() override { dbgputs("BBMgr_Segger_StorageLayer: dtor\n"); }

private:
    // Builds the page of image block 0 in the buffer and hands it to every socket.
    int CaculateEccAndStore(u8* data[4]);

    HostBuffer<u8> m_PageBuf_p;
};

BB_SCHEME_UNIT(BBMgr_Segger_StorageLayer, "Skip with Segger StorageLayer", kFile, 310)

void BBMgr_Segger_StorageLayer::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != segger::kMainBytes)
        ThrowError(553, kLineMainSize, kFile, "Current only support 2048 bytes devices.");
    // The codes lie up to spare byte 63.
    if (m_spare_sz_bytes < segger::kSpareBytes)
        ThrowError(553, kLineSpareSize, kFile, "Current only support 64 or more spare bytes.");
    if (!m_PageBuf_p && !m_PageBuf_p.reserve(m_prog_api_p, m_dev_page_sz_bytes))
        ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.\n");
    m_PageBuf_p.fill(0xFF);
}

void BBMgr_Segger_StorageLayer::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block == 0)
        CaculateEccAndStore(data);
}

void BBMgr_Segger_StorageLayer::LayOwnPages(u32, u32 page, u32, bbm::DeviceFields& device,
                                            std::vector<std::vector<u8>>& laid)
{
    if (page >= m_pages_per_blk || device.size() != m_dev_page_sz_bytes || device.size() < segger::kMainBytes)
        return;
    std::vector<u8> built = bbm::ImagePage(*m_prog_api_p, 0, page, m_pages_per_blk, m_page_sz_bytes);
    built.resize(m_dev_page_sz_bytes, 0xFF);
    const std::span<const u8> main = device.Main(segger::kMainBytes);
    std::copy(main.begin(), main.end(), built.begin());
    segger::StoreStorageLayerEcc(built);
    laid.push_back(std::move(built));
}

bbm::PageReplacement BBMgr_Segger_StorageLayer::ImagePageReplacement(u32 block, u32)
{
    bbm::PageReplacement r;
    if (block != 0)
        return r;
    r.own = bbm::PageReplacement::kEverySocket;
    for (const bbm::PageBytes& b : segger::StorageLayerEccBytes())
        r.Take(m_mainarea_sz_bytes + b.first, m_mainarea_sz_bytes + b.last);
    return r;
}

int BBMgr_Segger_StorageLayer::CaculateEccAndStore(u8* data[4])
{
    std::copy_n(data[0], m_dev_page_sz_bytes, m_PageBuf_p.get());
    segger::StoreStorageLayerEcc(m_PageBuf_p.span());
    for (int s = 0; s < 4; ++s)
        data[s] = m_PageBuf_p.get();
    return 0;
}
