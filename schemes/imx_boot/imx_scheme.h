// The layer every iMX DBBT scheme shares on BBMgr_Qualcomm: the partition table
// of 16 partitions with its checks, the boot-area settings, the per-socket page
// buffers and block maps, and the steps of Initialize and of the power-up that
// work on them. A scheme's class derives from it and adds its own steps and
// answers; this layer writes no line of its own beyond the lines its steps post
// for the scheme.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "bbm/image_data.h"
#include "core/HostBuffer.h"
#include "schemes/imx_boot/imx_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace imx {

inline constexpr u32 kPartitions = 16;
inline constexpr u32 kUnused = 0xFFFFFFFF; // a Start or End of a partition not
                                           // in use; a map word without a block

// What a scheme's maps add to the family's: the file and line of the End assertion, and the
// line that fails a socket with more than one bad block in partition index 0.
struct MapExtras {
    const char* file = nullptr; // nullptr: the scheme's own
    u16 assert_end_line = partition::kAssertEndLine;
    const char* first_slot_excess = nullptr;
    u16 assert_start_line = 0; // the Start assertion's line; 0: the core's
};

// A setting as the event log names it: its key in quotes and its value.
std::string SettingText(const char* key, u32 value);

class DbbtScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BlockNumTranslate;

    int GetNumBlocksPreProg() override { return 0; }
    int BBMDisturbBlankCheck() override { return 1; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    // What the core's read loop reaches: as far as its program loop.
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The DBBT pages are each socket's own and the FCB page is checked in the window: the
    // Stratoflux engine's stream cannot carry them.
    bool StreamedImageSupported() override { return false; }

    // The boot area: image pages with the FCB check of block 0, page 0 in the FCB area; each
    // socket's DBBT pages as pages 0 and 4 of the DBBT area; a socket left out of a boot-area
    // block bad in it. Blocks from the firmware start block on go to ImageAreaPageData; a socket
    // whose map lays such a block on itself where it is bad is left out of it too.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Whether ImagePageReplacement writes the page over in some socket, or leaves it out in a
    // socket in use.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // What PageDataGet does with the page, socket by socket: the DBBT pages the scheme's own in
    // every socket, a boot-area block left out in each socket that lists it as bad, a block from
    // the firmware start on left out in each socket that lays it on itself where it is bad.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;
    // The sockets whose bad-block list holds `block`.
    u8 ListedBad(u32 block) const;
    // Of those, the sockets whose map lays `block` on itself (a partition laid block for block, or
    // outside the partitions): from the firmware start on they get nothing of it, since the
    // power-up failed a socket whose image holds data there.
    u8 LaidOnItselfBad(u32 block) const;

    // The DBBT read-back of a power-up: the DBBT page and the list page of every block of the
    // DBBT area, block by block (none while the scheme writes no DBBT); a socket's DBBT is the
    // first block's pair it reads whole (imx_dbbt_format.h); a DBBT page without its list page is
    // no DBBT. Devices with and without a DBBT page are not programmed together.
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(u8* info) override;
    // A DBBT read back adds to the factory marks, never replaces them: every block's marks are
    // read in every socket as well. A socket without a whole DBBT gets its bad blocks from them,
    // and so does every socket for the blocks past "iMX DBBT last partition included in DBBT";
    // elsewhere a socket's DBBT stands where a mark cannot be told from data a job wrote there
    // (a mark made as marks are made, a factory mark, still counts).
    u8 BB_MarkScanSockets(u32 block) override;
    // Bus words of a probed page into bytes: whole words (width 16) or their low bytes (8);
    // 0 words are a page, width 0 the bus width; another width is error 553.
    void Flexmemcpy(u8* dst, const be16* src, u32 words, u8 width);

    // Each socket's DBBT page and list page from its bad-block list, with their parity and, on
    // a 16-bit bus, their byte pairs exchanged; nothing while DBBT creation is off. A socket
    // whose list does not fit its list page is failed; its page lists what fits.
    void CreateDBBTPage();
    // The DBBT page for a list of `count` entries with its parity (a version-2 page's checksum
    // only with `checksum`, whose lines the checksum routine may post), built over `templ` where
    // the scheme's DBBT page keeps a template's bytes.
    void BuildHeaderPage(std::span<u8> header, u32 count, bool checksum, std::span<const u8> templ);
    // The list page of `entries` with its parity; false where the scheme leaves it erased.
    bool BuildEncodedListPage(std::span<u8> page, std::span<const BadBlkTable> entries);
    // The DBBT page or list page of the first DBBT block, where the job's settings would read a
    // bad-block mark on it (8-bit bus): an own page built over the image's template keeps the
    // template's bytes there.
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // A DBBT page or list page of the DBBT area as CreateDBBTPage lays it for the entries the
    // socket's DBBT read back at this power-up lists: the entries, the counts that follow from
    // them, the parity; none where no DBBT was read back whole. A DBBT page built over a template
    // is laid over the template bytes the device page holds (DeviceTemplate), so that it is the
    // page an earlier job wrote there whatever image brought its template.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // The blocks the socket's DBBT read back at this power-up lists, ascending.
    std::vector<BadBlkTable> ReadBackEntries(u32 socket) const;
    // Whether a page (main then spare area, as the device holds it) shows a bad-block mark where
    // the job's settings read it.
    bool ShowsMark(std::span<const u8> page);
    // Exchanges the bytes of every pair of len bytes.
    static void SwapEndianBuff(u8* buf, u32 len);

    bool IsPartitionUsed(u32 index) const { return index < kPartitions && m_part_start[index] != kUnused; }
    const Variant& variant() const { return m_variant; }
    // Whether (block, page) of the boot area carries the socket's DBBT page, or with `list` its
    // list page: the DBBT area's blocks, from DbbtFirstBlock up to the firmware start, each
    // with the DBBT page at DbbtHeaderPage and the list page kListPageAfter pages on.
    bool IsDbbtPage(u32 block, u32 page, bool list) const;
    static constexpr u32 kListPageAfter = 4;
    // The DBBT area's first block (the FCB copies before it) and the page of its DBBT page.
    virtual u32 DbbtFirstBlock() const { return m_FCB_copies; }
    virtual u32 DbbtHeaderPage() const { return 0; }
    // The last line formatted for the event log.
    const char* msg_buf() const { return m_msg_buf.data(); }

    using PartitionWords = std::array<u32, kPartitions>;
    PartitionWords m_part_start{};
    PartitionWords m_part_end{};
    PartitionWords m_part_length{};
    PartitionWords m_part_size{}; // End - Start + 1, 32-bit
    PartitionWords m_part_attribute{};
    std::array<PartitionWords, 4> m_part_bad_cnt{};
    PartitionWords m_part_gap{};
    std::array<HostBuffer<u32>, 4> m_BlockMap_p;
    std::array<HostBuffer<u8>, 4> m_page_data;
    std::array<HostBuffer<u8>, 4> m_DBBT_page;
    std::array<HostBuffer<u8>, 4> m_DBBT_BB_page;
    HostBuffer<u8> m_DBBT_ImagePage0;
    s32 m_DBBT_found = -1;
    HostBuffer<u8> m_DBBT_bb_info;
    std::array<u32, 4> m_DBBT_bb_cnt{};
    u32 m_num_partitions = 0;
    u32 m_last_part_start = kUnused;
    u32 m_FW_start_blk = 0;
    u32 m_FCB_copies = 0;
    u32 m_DBBT_create = 0;
    u32 m_DBBT_copies = 0;
    u32 m_DBBT_last_part = 0;
    u32 m_DBBT_last_blk = 0;
    u32 m_debug_level = 0;
    // Per socket, how far the read-back got: a DBBT page seen, the DBBT page of the block just
    // read waiting for its list page, and a whole DBBT taken.
    std::array<bool, 4> m_DBBT_header{};
    std::array<bool, 4> m_DBBT_pending{};
    std::array<bool, 4> m_DBBT_listed{};
    // Per socket, whether a block of the DBBT area could have taken a DBBT: its DBBT page read
    // back without a bad-block mark, or on a page that carries none.
    std::array<bool, 4> m_DBBT_room{};

protected:
    template <class... Args>
    explicit DbbtScheme(const Variant& variant, Args... args)
        : BBMgr_Qualcomm(args...), m_BlockMap_p{Buffer<u32>(), Buffer<u32>(), Buffer<u32>(), Buffer<u32>()},
          m_page_data{Buffer<u8>(), Buffer<u8>(), Buffer<u8>(), Buffer<u8>()}, m_DBBT_page{Buffer<u8>(), Buffer<u8>(),
                                                                                           Buffer<u8>(), Buffer<u8>()},
          m_DBBT_BB_page{Buffer<u8>(), Buffer<u8>(), Buffer<u8>(), Buffer<u8>()}, m_DBBT_ImagePage0(m_prog_api_p),
          m_DBBT_bb_info(m_prog_api_p), m_variant(variant)
    {
    }

    // Formats a line into m_msg_buf, cut at its 99th character, and posts it.
    void PostLine(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Image bytes at `offset` into `page`, at most a device page: the bytes delivered.
    u32 ImageBytes(u32 offset, HostBuffer<u8>& page);
    // Error 553 of the scheme's unit; does not return.
    [[noreturn]] void Fail(u16 line, const char* message) const;
    // An optional setting: the host's value when it has the key, else `fallback`.
    u32 Optional(const char* key, u32 fallback) const;
    // "iMX FW Starting Block #", "iMX FCB Copies" and "iMX DBBT Copies (if
    // enabled)" with the scheme's defaults.
    void ReadBootArea();
    // "iMX DBBT last partition included in DBBT" (0 by default); m_DBBT_last_blk
    // starts at 0.
    void ReadDbbtLastPart();

    // Each socket's read-back buffer and DBBT pages, one device page each, taken
    // while missing; `message` when the host has no memory for one of them.
    void AllocateSocketPages(const char* message);
    // `buffer`, of `count` elements, taken while missing; error `message` on
    // `line` otherwise.
    template <class T> void Require(HostBuffer<T>& buffer, u32 count, const char* message, u16 line = kLineNoMemory)
    {
        if (!buffer && !buffer.allocate(count))
            Fail(line, message);
    }
    // One page of the image at `offset` into `page`; error "ImageBufGet failed"
    // unless the host delivers exactly one device page.
    void ReadImagePage(u32 offset, HostBuffer<u8>& page);
    // The image page at `offset` as a program window holds it: the bytes the host delivers,
    // 0xFF past them (past the image's end).
    void ImagePageAsWindowed(u32 offset, HostBuffer<u8>& page);

    // The 16 partitions from the job, read and checked; then m_num_partitions,
    // m_last_part_start and m_DBBT_last_blk.
    void ReadPartitionTable();
    // The per-socket block maps, taken while missing; each holds the identity
    // until the first power-up builds it.
    void AllocateMaps();
    // Socket s's map and counts from its bad-block list: partition index 0 (and 1 with
    // one_to_one_second) laid block for block, the others skipping; indexes 0 and 1 fall short
    // only without a good block; last_exempt spares the last used partition from index 2 on the
    // shortage test; none_past_device makes walked blocks past the device the no-block value.
    void MapSocket(int s, bool one_to_one_second, bool last_exempt, bool none_past_device,
                   const partition::WalkTrace& trace = {}, const MapExtras& extras = {});
    // The four maps' words of `logical`; the no-block value past a map.
    void Translate(u32 logical, u32 physical[4]) const;
    // Returns each socket's map and pages to the host, socket by socket.
    void ReleaseSocketBuffers();

    partition::SlotTable Table() const { return {m_part_start, m_part_end, m_part_length, m_part_size}; }
    // Program list 1 trimmed to the used partitions' data (partition::TrimProgramList), once the
    // boot area is found inside that data where the scheme's record asks it: the FCB blocks and,
    // where the scheme writes its DBBT, the DBBT area. Else error 553 from `file`, naming the
    // partition that leaves a boot block out, before the list changes.
    void TrimToPartitionData(const char* file);

    // The placement checks of a power-up, after the maps and before the DBBT pages, for every
    // socket still in use; the first finding fails the socket with its line: a factory-bad
    // block from the firmware start on that its own logical block is laid on (in a partition
    // laid block for block, or outside the partitions) while the program list holds it and it
    // would receive data; a logical block of the program list with image data that the map
    // places on no device block.
    void CheckPlacement();
    // Whether image block `block` holds a byte other than 0xFF.
    bool ImageBlockHoldsData(u32 block)
    {
        return bbm::ImageBlockHoldsData(*m_prog_api_p, block, m_pages_per_blk, m_dev_page_sz_bytes);
    }
    // Whether logical block `block` gets a page the scheme builds itself besides its image data.
    virtual bool OwnDataBlock(u32) const { return false; }
    // Whether logical block `block`, which no device block takes, may stay unwritten although
    // its image holds data (read into `page`). None by default.
    virtual bool MayStayUnwritten(u32, HostBuffer<u8>&) { return false; }

    // The answer every page starts from: the base answer, the image page in every slot.
    virtual void WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);
    // Pages from the firmware start block on, after the base answer; the base answer stands.
    virtual void ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]);
    // Socket s left out of page `page` of boot-area block `block`, which is bad in it.
    virtual void BootBlockLeftOut(int, u32, u32) {}
    // The DBBT page of a socket with its parity, before a 16-bit bus exchanges its pairs.
    virtual void DbbtHeaderEncoded(std::span<const u8>) {}
    // The DBBT page of a socket, before its parity: the whole page set but for the parity, over
    // `templ` where the scheme's DBBT page keeps a template's bytes.
    virtual void BuildDbbtHeader(std::span<u8> page, std::span<const u8> templ, u32 list_pages) = 0;
    // The template the job's DBBT pages are built over: the image's; none where the scheme's DBBT
    // page keeps no template byte.
    virtual std::span<const u8> DbbtTemplate() { return {}; }
    // The template a DBBT page laid against a device page is built over: every byte the page
    // keeps from its template taken from the device page as a field, the others the image's;
    // false where the device page cannot be one built over a template (none where the scheme's
    // DBBT page keeps no template byte).
    virtual bool DeviceTemplate(bbm::DeviceFields&, std::vector<u8>& templ)
    {
        templ.clear();
        return true;
    }
    // The list page of `entries` before its parity; false leaves it without parity. By default
    // erased with the list, V3 leaving an empty list's page erased, V2 on its own background
    // for any count.
    virtual bool BuildListPage(std::span<u8> page, std::span<const BadBlkTable> entries);
    // The parity of a built DBBT page, in place.
    virtual void ParityPage(std::span<u8> page) = 0;
    // Bytes of a list page, from its first, in which the list lies.
    virtual u32 ListDataBytes() const = 0;
    // The list's bytes of a probed page as the scheme laid them out.
    virtual std::span<const u8> ListData(std::span<const u8> page) { return page.first(ListDataBytes()); }

    static constexpr u16 kLineNoMemory = 120;

    // The active sockets' mask, the host-service layer initialised first where it is not.
    u32 ActiveMask() const;

    // The DBBT area's blocks (none while the scheme writes no DBBT or its pages lie past a
    // block's pages).
    u32 DbbtAreaBlocks() const;
    // The index of the used partition whose blocks hold `block`; -1 outside them.
    int PartitionOf(u32 block) const;

    const Variant& m_variant;
    std::array<char, 100> m_msg_buf{};
    // Set to 1 when the image's FCB page matches its checksum, where the scheme keeps one.
    u32* m_fcb_seen = nullptr;

private:
    template <class T> HostBuffer<T> Buffer() const { return HostBuffer<T>(m_prog_api_p); }
    void CheckEnd(u32 k);
    // Start, Length and overlap of slot k, once its End is checked.
    void CheckSlot(u32 k);
    void TakeHeader(int s, int index, std::span<const u8> page);
    void TakeList(int s, int index, std::span<const u8> page);
};

} // namespace imx
