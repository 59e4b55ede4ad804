// Skip With Block0 BBT: device block 0 carries, in every socket, a table of one byte per device
// block (0xA5 bad, 0xFF good) and the socket's bad-block count; device blocks 1 to 4 stay free
// and image blocks 1 onward go to the good blocks from device block 5 on.
//
// A table page is written in sectors: 12 bytes of the image page, then for each 512-byte sector
// of the main area its bytes and 13 bytes of BCH parity (t = 8 over GF(2^13)); the first
// sector's parity also covers the 12 bytes in front of it. Everything after the last sector's
// parity is the image page's.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/HostBuffer.h"
#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_Skip_With_Block0_BBT : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    static constexpr u8 kBadBlock = 0xA5;
    static constexpr u8 kGoodBlock = 0xFF;
    static constexpr u32 kLeadBytes = 12;    // image bytes in front of the first sector
    static constexpr u32 kSectorBytes = 512;
    static constexpr u32 kParityBytes = 13;
    static constexpr u32 kSectorStride = kSectorBytes + kParityBytes;
    static constexpr u32 kCountAt = 24;      // logical byte of the bad-block count in page 0
    static constexpr u32 kTableAt = 28;      // logical byte of block 0's entry in page 0

    // Selects block 0 for programming and takes the table buffers.
    void Initialize() override;
    // Logical block 0 to device block 0; logical block n >= 1 from device block n + 4 on.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // Block 0's first m_BBTPages pages: each socket's table page; any other page the image's.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base evaluation, sockets without a good block among 1 to 4 failed, then the tables.
    bool BadBlocksReadNotify() override;
    // A table page loses image data where its table, count and parity bytes take the place of
    // image bytes that hold some, in a socket in use.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // The table pages of block 0, laid as PageDataGet lays them over an image's page: every
    // byte the image gave the page (the lead bytes, the sectors' bytes around the table, those
    // behind the last parity), the count and the entries (each bad or good) are those of the job
    // that wrote them (they come from the device page), but for an image byte where the device
    // reads 0x00 at the mark, which is this job's image's, and an entry on a byte the mark is
    // read from, which is laid both bad and good; every sector's parity computed over that. So
    // the page is told whatever image an earlier job laid there.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    ~BBMgr_Skip_With_Block0_BBT() override;
    void BlockNumTranslate(u32 logical, u32 physical[4], u32 first) override;

    // The parity of one sector of nbits / 8 bytes (t = 8, field 0: GF(2^13)) into out, 16
    // bytes written: 13 of parity and 3 zero bytes.
    static void CalcBCH8m3ECC(int t, int nbits, int field, const u8* data, u8* out);
    // The parity of every sector of a raw table page of `sectors` sectors.
    static void GenECC4WholePage(std::span<u8> page, u32 sectors);

    u32 TablePages() const { return m_BBTPages; }

private:
    // Refuses a job whose image holds data in a block that lands past the device on every device.
    void RefuseDataPastDevice();
    // Names, for socket index i, each bad block whose table entry lands where the device keeps
    // its bad-block mark on a table page: the program refuses that page there while the data
    // file's marks are checked.
    void NameEntriesOnMark(int i);
    u32 Sectors() const { return m_mainarea_sz_bytes / kSectorBytes; }
    // Socket index i's table page `page`, built over the image's page in the socket's buffer.
    std::span<u8> TablePage(std::size_t i, u32 page, const u8* image);
    // Where table page `page` holds entries: from logical byte `at` of its main area, `n` entries
    // from the table's entry `from` on.
    struct EntrySpan {
        u32 at, from, n;
    };
    EntrySpan EntriesOf(u32 page) const;
    // The byte of a raw table page that holds byte `i` of its main area in table order.
    static u32 RawByte(u32 i) { return kLeadBytes + kSectorStride * (i / kSectorBytes) + i % kSectorBytes; }
    // The main area's bytes of a raw table page in table order, sector by sector, and back.
    std::vector<u8> SectorData(std::span<const u8> raw) const;
    void PutSectorData(std::span<u8> raw, const std::vector<u8>& work) const;
    // Lays table page `page` over `raw` (the image's page): `count` (page 0) and the page's
    // entries, then every sector's parity.
    void LayTablePage(std::span<u8> raw, u32 page, u32 count, const u8* entries) const;

    std::array<HostBuffer<u8>, 4> m_BBT_p;
    std::array<HostBuffer<u8>, 4> m_BBTBuf_p;
    u32 m_BBTPages = 0;
    bool m_mark_checked = true; // "Check BB Marker In DataFile" is not 0
};
