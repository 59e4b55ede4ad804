// Skip Qavel: the image laid on with the plain skip translation, blocks outside the partitions
// of the "QMP Partition" settings left unprogrammed, and page 0 of block 0 built per socket as a
// partition header: nine entries telling where each named partition begins on that socket's
// device and how much room it takes, with a marker and BCH parity (t = 8 over GF(2^13), 13
// bytes per 512-byte quarter of the main area) in the spare area.
#pragma once

#include <array>
#include <vector>

#include "core/HostBuffer.h"
#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_Qavel : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    static constexpr u32 kPartitions = 16;
    static constexpr u32 kEntries = 9;
    static constexpr u32 kHeadBytes = 428;
    static constexpr u32 kEntryBytes = 28;
    static constexpr u32 kMagic = 0xB005F1AD;
    static constexpr u32 kUndefined = 0xFFFFFFFF;

    // Reads the partitions, takes the blocks outside them out of the program list, refuses
    // partitions that do not follow each other and takes the buffers.
    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Page 0 of block 0: each socket's header page; any other page the image's.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base evaluation; when it lets the run go on, the headers.
    bool BadBlocksReadNotify() override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // The header page's marker (spare bytes 1 and 2) and its four parity fields.
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // The header page, in page 0 of the first good block: where each partition begins on the
    // socket and the room it takes are the bad blocks of the job that wrote it (they come from
    // the device page); the rest of the header, the marker and the parity as PageDataGet lays
    // them.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // Page 0 of block 0 is the header page, not the image's.
    bool ImagePageReplaced(u32 block, u32 page) override { return block == 0 && page == 0; }
    ~BBMgr_Skip_Qavel() override;

    // Builds the four sockets' headers; answers 0.
    int GenerateHead();
    // Fails each socket in use whose bad blocks push a partition's last block past the device;
    // true when a failure's answer asks to stop.
    bool FailShortSockets();
    // The parity of a 512-byte sector: n = 8 * parity_len + 4096 bits, k = n - 13 t; -1 and
    // nothing written when data_len is not k / 8 or the code is not one of t = 4, 8, 12 with
    // 13 t parity bits; else parity_len bytes, most significant bit first, and 0.
    static int bch_ecc(const u8* data, u32 data_len, u8* parity, u32 parity_len, int t);

    // Socket s's header (kHeadBytes bytes).
    const u8* Head(int s) const { return m_head_p.get() + std::size_t{kHeadBytes} * static_cast<u32>(s); }

private:
    // Entry j of a header: its partition's first byte `offset` on the device and the `size`
    // bytes it takes there, its length and name.
    void HeadEntry(u8* entry, u32 j, u32 offset, u32 size) const;
    // The header page with `head` (kHeadBytes bytes) into `buf` (a device page).
    void LayHeadPage(u8* buf, const u8* head) const;
    bool Defined(u32 i) const { return m_start[i] != kUndefined; }
    // Takes the blocks from `high` down to `low` out of the program list.
    void TakeOut(u32 high, u32 low);
    // Error 553 unless the gap in front of partition i (or behind the last one, when i is the
    // first undefined partition) is a block count.
    void CheckGap(u32 i) const;
    // Error 553 for a defined partition whose End lies past the device, whose Start lies
    // behind its End or whose Length exceeds it.
    void CheckPartitions() const;

    std::array<u32, kPartitions> m_start{};
    std::array<u32, kPartitions> m_end{};
    std::array<u32, kPartitions> m_length{};
    std::array<u32, kPartitions> m_gap{};
    u32 m_blocksize = 0;
    HostBuffer<u8> m_head_p;
    std::array<HostBuffer<u8>, 4> m_page_p;
};
