// Base class of every bad-block scheme.
//
// A scheme object decides, for one job, which device block receives which image block in each
// of the four sockets, which data each page receives, which sockets are rejected after the
// power-up scan, and a number of smaller policies of the algorithm. Everything the algorithm
// asks of a scheme goes through the virtual operations below, in this order; three of them
// are pure, the others have defaults that most schemes keep. The class also keeps the
// per-socket lists of the bad blocks reported at power-up, which nearly every scheme reads.
//
// Deriving a scheme: override the three pure operations (and whatever else differs), give the
// class a constructor with the 14 arguments of this one (or inherit it) and a static
// `Construct` factory, and register it with the macros of bbm/SchemeUnit.h. Schemes live in
// the module's aligned buffer pool: create them with `new (ALIGNED_BUF_POOL)` and destroy them
// with DeleteObj.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "FlashProgAPI.h"
#include "ImagePageInfo.h"
#include "bbm/BadBlkTable.h"
#include "bbm/DeviceFields.h"
#include "bbm/MarkPlace.h"
#include "bbm/PageReplacement.h"
#include "platform/endian.h"
#include "platform/types.h"

namespace bbm {
// Source file named in the errors of the base class and the registry.
inline constexpr const char* kBadBlockMgrFile = "..\\BadBlockMgr";
} // namespace bbm

class BadBlockMgr {
public:
    // The values every scheme is constructed from; a factory passes fields 1 to 13 in this
    // order to its class's constructor.
    struct BB_SCHEME_PARAMS {
        u32 dev_blocks;           // blocks of the device
        u32 img_blocks;           // blocks of the image address range
        u32 pages_per_blk;        // pages per block
        u32 blk_bad_max;          // maximum bad blocks per socket ("BB: max allowed")
        u32 page_size;            // main-area bus words per page
        u32 spare_words;          // spare-area bus words per page
        FlashProgAPI* prog_api_p; // the host interface
        u8 dev_width_bits;        // bus width in bits, 8 or 16
        u32 die_avail_start;      // start of the die's available area, bytes
        u32 die_user_start;       // start of the die's user-data area, bytes
        u32 die_avail_end;        // end of the die's available area, bytes
        u32 die_user_end;         // end of the die's user-data area, bytes
        u32 whole_avail_size;     // largest user-data size of the whole device; 0 = no limit
    };

    using BadBlkTable = bbm::BadBlkTable;

    // How PageDataGet hands out a page.
    enum DATA_MODE_E : u32 {
        DATA_MODE_GANG = 0,       // data[0] for every socket at once; NULL: the page is not written
        DATA_MODE_PER_SOCKET = 1, // data[i] for socket index i; NULL leaves socket i out of the page
    };

    // The questions a scheme unit's query function answers.
    enum BB_SUPPORT_QUERY_E : u32 {
        BB_SUPPORT_QUERY_SCHEME_NAME = 0, // display name (const char*)
        BB_SUPPORT_QUERY_UNIQUE_ID = 1,   // unique id (a u32 in the pointer-sized slot)
        BB_SUPPORT_QUERY_FILE_NAME = 2,   // source file name (const char*)
        BB_SUPPORT_QUERY_SCHEME_CTR = 3,  // factory (SchemeCtr)
    };

    // Placement tag of the scheme objects' operator new.
    enum ALIGNED_BUF_E : u32 {
        ALIGNED_BUF_POOL = 1,
    };

    // How bad blocks are detected at power-up (the answer of BB_QueryStyle).
    enum BB_MARK_STYLE_E : int {
        BBMARK_DEFAULT = 0,   // the algorithm reads the manufacturer's marks
        BBMARK_PAGECHECK = 1, // the scheme names pages, expected words and masks per block
        BBMARK_TABLE = 2,     // the scheme names the pages of its own table and analyses them
    };

    using SchemeCtr = BadBlockMgr* (*)(BB_SCHEME_PARAMS* params);
    using QueryFunc = bool (*)(BB_SUPPORT_QUERY_E selector, void** out);

    static constexpr int MAX_BB_SCHEMES = 256;

    // Keys of job settings shared by the schemes.
    static constexpr const char* m_spec_func_RBA_start = "RBA area: Start block";
    static constexpr const char* m_spec_func_RBA_size = "RBA area: Number of blocks";
    static constexpr const char* m_spec_func_UBA_start = "UBA area: Start block";
    static constexpr const char* m_spec_func_BB_type = "Bad block handling type";
    static constexpr const char* m_spec_func_spare_area_type = "Spare area";
    static constexpr const char* m_spec_func_needed_good_blk_start = "Required good block area: Start block";
    static constexpr const char* m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

    BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_words,
                FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start, u32 die_user_start,
                u32 die_avail_end, u32 die_user_end, u32 whole_avail_size, u32 bb_mark_offset);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // Storage from the aligned buffer pool; the tag is not looked at.
    static void* operator new(std::size_t size, ALIGNED_BUF_E tag);
    // Returns the storage of a constructor that failed to the pool.
    static void operator delete(void* p, ALIGNED_BUF_E tag);
    // Returns storage to the pool (DeleteObj is the way schemes are destroyed).
    static void operator delete(void* p);

    // Runs the destructor, then returns the object's storage to the pool.
    void DeleteObj();

    // --- the scheme's operations, in the order of the class's table ---

    // Reads the required-good-block settings and allocates the lists. A scheme that changes
    // m_blk_bad_max does so before calling this.
    virtual void Initialize();
    // The device block of each socket index for a logical block.
    virtual void BlockNumTranslate(u32 logical, u32 physical[4]) = 0;
    // Exclusive bound of the logical blocks of program, verify, blank check and erase by map.
    virtual u32 NumBlocksProgGet() = 0;
    // Exclusive bound of the read loop (and of verify when the host's operation is 13).
    virtual u32 NumBlocksReadGet() = 0;
    virtual u32 NumWordsProgPerPageGet(u32 block, u32 page);
    virtual u32 NumWordsReadPerPageGet(u32 block, u32 page);
    // The page of the image window, for all sockets at once.
    virtual void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);
    // Where a page read from the device is stored: always this class's PageDataGet.
    virtual void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info);
    // Records a bad block in the list of every socket of the mask; answers 0.
    virtual int ReportBadBlock(u16 socket_mask, u32 block);
    virtual int ReportBackBadBlock(u8* info);
    // Empties the lists before a new scan is reported.
    virtual void NewDevicesNotify();
    // The evaluation after the scan; true when a socket failed and the host asked to stop.
    virtual bool BadBlocksReadNotify();
    virtual void NewImageDataNotify();
    virtual u32 GetBadBlockMarkOffset();
    // The per-socket bad-block lines in the event log.
    virtual void PostBadBlockInfo();
    virtual int GetBlocksToMarkBad(int* count, u32** blocks, u8* info, int* reserved);
    virtual void CleanUpGetBlocksToMarkBad(int* count, u32** blocks);
    virtual int FillBadBlocksWithZeros();
    virtual int EraseBadBlockBeforeFillWithZeros();
    virtual bool HasSpecialBBmark();
    virtual u16* GetSpecialBBmark();
    virtual void ResetVariantBeforeBBScan();
    virtual int GetNumBlocksPreProg();
    virtual u32 GetPreProgBlock(u32 index, u32* out);
    // Skip translation from block `first` on. A socket whose block lands at or past the device
    // end gets that number: the algorithm leaves the socket out of the block, and fails it alone
    // where the block holds data for it.
    virtual void BlockNumTranslate_Skip(u32 logical, u32 physical[4], u32 first);
    // Swaps the bytes of every 16-bit (or 32-bit) unit of len bytes; dst NULL works in place.
    virtual void BBMgr_SwapEndian(u8* src, u32 len, u8* dst, u8 width);
    virtual int BBMDisturbBlankCheck();
    // Copies count bus words of a buffer that holds 16-bit words high byte first (a page as the
    // table scan hands it over, taken as bytes): whole words (width 16) or the low byte of each
    // (width 8).
    virtual void BBTable_Flexmemcpy(u8* dst, const u8* src, u32 count, u8 width);
    virtual int BB_QueryStyle();
    virtual int BB_InitialHandleBBMark();
    virtual int BB_MarkQueryPage(int n, int block, int& page, u16* expected, u16* mask);
    virtual u16 BB_MarkAnalyzePageResult(int n, int block, u16* words);
    virtual int BB_MarkGetNumPages(int block);
    virtual int BB_TableQueryPage(int index, int& block, int& page);
    // words[i]: the page read from socket index i, one word per bus word (an 8-bit bus drives
    // the low byte), kept high byte first so that its bytes can go to BBTable_Flexmemcpy.
    virtual int BB_TableAnalyzeResult(int index, be16** words);
    virtual int BB_TableGetNumPages();
    virtual bool BB_GetBadBlockInfo(u8* info);
    virtual int GetPIValue(u32* value, u32 index);
    virtual int QueryExpOnChipECCState(int block);
    virtual int NeedBBMStyleErase();
    virtual int ErrorBitsAllowedPerPage(int block);
    virtual int ErrorBitsAllowedPerSector(int block);
    virtual int TotallyErrorBitsAllowedInBlock(int block);
    virtual ~BadBlockMgr();
    // Asked for every device block after BB_GetBadBlockInfo answered true: the sockets (bit i =
    // socket index i) for which the scheme's table does not tell whether `block` is bad (a socket
    // without a table, say). The algorithm reads every block's marks in every socket: for these
    // sockets a mark that reads bad counts as it does where no table is read; for the others it
    // counts against the table's answer only where it can be told from data. 0 by default.
    virtual u8 BB_MarkScanSockets(u32 block);
    // The pages of its own the scheme's layout writes at page `page` of device block `block` in
    // socket index `socket`, each whole (main then spare area, as the device holds it): a table,
    // list, map, header or marker page, or an image page as the scheme lays it with bytes of its
    // own (codes, sector fields). Laid from the scheme's own state; the fields its format changes
    // from job to job only from `device`, each named there by offset. More than one where the
    // layout may write either (a main table or its mirror). None where the layout writes the
    // image's page as it is there, or nothing. The algorithm compares every byte of each with the
    // device's page while the data file's marks are not checked: an equal page is data, one equal
    // but for bytes that read 0x00, one of them at the mark, is a mark made over it.
    virtual void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                             std::vector<std::vector<u8>>& laid);
    // The job setting that gives TotallyErrorBitsAllowedInBlock its answer, for the lines that
    // name it; null by default (the answer is the scheme's own).
    virtual const char* BlockErrorBitsSetting();
    // Whether the scheme's pages can come from a window the host streams through the
    // Stratoflux engine. A scheme that hands pages from elsewhere than the window's own place,
    // or per-socket pages the engine cannot take, answers false, and the algorithm refuses the
    // job at Initialize when the engine would run. True by default.
    virtual bool StreamedImageSupported();
    // A block of the program whose page the scheme leaves out of socket index `socket` alone,
    // while the other sockets take it from the window: the first such logical block. The
    // engine's transfer reaches every socket in use, so on the Stratoflux engine that socket
    // fails at power-up. False by default.
    virtual bool BlockLeftOutOfSocket(int socket, u32& block);
    // A page the scheme composes itself (a table, list, map or header page of its format) that
    // carries a byte other than 0xFF where the device keeps its bad-block mark (m_mark_place),
    // with the job's settings: its logical block and page. While the data file's marks are checked, the
    // algorithm refuses such a job at Initialize, as it would refuse the page when programmed.
    // False by default.
    virtual bool OwnPageWithMarkByte(u32& block, u32& page);
    // Whether the scheme's format programs page `page` of logical block `block` in parts (more
    // than one program between two erases of its block): the algorithm's check that no page is
    // programmed twice leaves such a page out. False by default.
    virtual bool PageProgrammedInParts(u32 block, u32 page);
    // Whether the layout, with the job's settings and the bad blocks found at power-up, writes
    // page `page` of image block `block` with content of its own (a table, map, header or marker
    // page) in place of the image's page, or leaves that image page out although its block is
    // in the program list, in some socket. The job names image data there as not programmed.
    // False by default.
    virtual bool ImagePageReplaced(u32 block, u32 page);
    // The same page told socket by socket: where the layout leaves it out, and where its own
    // content takes which of its bytes. By default ImagePageReplaced's answer, the whole page in
    // every socket, not told whether left out or written over.
    virtual bbm::PageReplacement ImagePageReplacement(u32 block, u32 page);
    // Where page `page` of logical block `block`, as PageDataGet hands it to the devices, takes
    // its spare byte `spare_byte` from: true with `image_offset` the byte's place in the image,
    // false where the page carries a byte of the scheme's own there (a code, parity, a table or
    // header field) or no image byte at all. While the data file's marks are checked, the
    // algorithm asks it at Initialize for the spare bytes where the device keeps its bad-block
    // mark, and refuses an image whose byte there would write a mark, before anything is
    // erased. By default the same spare byte of page `page` of image block `block` wherever
    // ImagePageReplacement leaves that byte to the image in some socket.
    virtual bool ImageSpareByte(u32 block, u32 page, u32 spare_byte, u64& image_offset);
    // Whether the algorithm's walk of the program phase at power-up may ask for the pages of
    // logical block `block` before the program does: false for a block whose pages come from a
    // window the host composes for that block alone, or whose pages advance the scheme's state
    // (a count of chip IDs handed out). The program's guard alone holds such a block. True by
    // default.
    virtual bool WalkedBeforeErase(u32 block);
    // The last device block that a page of logical block `block` may go to: the End of the
    // partition that holds the block, where the scheme keeps each partition's data within it.
    // The walk of the program phase and the program's guard fail a socket whose device block for
    // a page with data lies past it. 0xFFFFFFFF by default: the device's end alone bounds it.
    virtual u32 LastDeviceBlockOf(u32 /*block*/) { return 0xFFFFFFFF; }
    // Whether the layout takes page `page` of image block `block`, a block at or past the blocks
    // it programs (NumBlocksProgGet), into a page of its own: it reads that image page and lays
    // its own content over part of it. The job does not refuse image data there as data the
    // program never reaches, and names it by ImagePageReplacement. False by default.
    virtual bool ImagePageTakenPastProgram(u32 /*block*/, u32 /*page*/) { return false; }
    // What logical block `block` is where the layout fills it with content of its own (a control
    // block, a table or map block) rather than with an image block's data: a short name, as
    // "LPCB control block", for the lines that name the block. Null by default: the block is
    // named as an image block.
    virtual const char* OwnBlockName(u32 /*block*/) { return nullptr; }

    // --- services for schemes ---

    // BBTable_Flexmemcpy straight from the words of a table page.
    void BBTable_Flexmemcpy(u8* dst, const be16* src, u32 count, u8 width)
    {
        BBTable_Flexmemcpy(dst, reinterpret_cast<const u8*>(src), count, width);
    }
    // Checks the job's image size against max_bytes and the device and die limits; answers it.
    u32 UserDataSizeCheck(u32 max_bytes);
    // A required numeric setting; a missing one is error 553 in the caller's name.
    void SFValueGetPrivate(const char* key, u32* value, u16 line, const char* file);
    // 5 - n: the host's socket number of socket index n - 1.
    static u32 SocketNumChange(u32 n);

    // --- the registry of schemes (bbm/BBSchemeRegistry.cpp) ---

    static int AddBBScheme(QueryFunc query);
    static int GetAllBBSchemes();
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, char* key);
    static bool GetBBSchemeCallBack(int id, QueryFunc* out);
    static bool BBSchemeGetName(QueryFunc query, const char** out);
    static bool BBSchemeContruct(QueryFunc query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);
    // The registered query functions, in registration order.
    static std::span<const QueryFunc> BBSchemeEntries();
    // Empties the registry; the built-in schemes register again at its next use.
    static void BBSchemesReset();

    // --- members ---
    u32 m_dev_blocks;
    u32 m_img_blocks;
    u32 m_die_avail_start;
    u32 m_die_user_start;
    u32 m_whole_avail_size;
    u32 m_die_avail_end;
    u32 m_die_user_end;
    u32 m_pages_per_blk;
    u32 m_page_size;         // main-area bus words per page
    u32 m_mainarea_words;    // the same
    u32 m_spare_words;
    u32 m_page_words;        // main + spare words
    u32 m_mainarea_sz_bytes;
    u32 m_spare_sz_bytes;
    u32 m_dev_page_sz_bytes; // bytes of a whole device page
    u32 m_page_sz_bytes;     // the same; the image page stride of PageDataGet
    u32 m_dev_word_size;     // bytes per bus word, 1 or 2
    u32 m_dev_width_bits;
    u32 m_prog_spare = 0;    // nonzero: page operations include the spare words
    u32 m_blk_bad_max;
    u32 m_needed_good_blk_start = 0;
    u32 m_needed_good_blk_size = 0; // 0: no required-good-block area
    bool m_is_initialized = false;
    FlashProgAPI* m_prog_api_p;
    BadBlkTable* m_bad_blk_table_p[4] = {};
    u32* m_bb_table_buf_p = nullptr; // scratch words, as many as a list has entries
    u32 m_bad_blk_cnt[4] = {};       // valid entries of each list
    u32 m_bad_blk_found[4] = {};     // bad blocks reported per socket, not capped
    u32 m_bb_mark_offset;            // 0: the algorithm keeps its own mark offset
    u32 m_bad_blk_capacity = 0;      // entries allocated per list (0 before Initialize)
    // Where the algorithm reads the bad-block mark, as it sets it before it asks
    // OwnPageWithMarkByte; until then the first spare word of pages 0, 1 and the last.
    bbm::MarkPlace m_mark_place;

protected:
    // The valid entries of socket s's list: the first m_bad_blk_cnt[s], but never more than
    // the list holds (a scheme that reads a table from the device may set a larger count).
    std::span<const BadBlkTable> BadBlockList(int s) const;
    // The skip walk for all four sockets from block `first` on, as BlockNumTranslate_Skip walks
    // it whatever a scheme overrides there.
    void SkipTranslate(u32 logical, u32 physical[4], u32 first);
    // The image offset of spare byte `spare_byte` of page `page` of image block `block`.
    u64 ImageSpareOffset(u32 block, u32 page, u32 spare_byte) const
    {
        return (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes + m_mainarea_sz_bytes + spare_byte;
    }
    // Reports an error to the host; does not return.
    [[noreturn]] void ThrowError(u32 code, u16 line, const char* file, const char* message) const;
    // The base evaluation. A scheme whose logical block 0 may sit on a bad device block 0
    // leaves the block-0 test out (and block 0 out of the required-good-block test).
    bool EvaluateBadBlocks(bool block0_must_be_good);
    // The check of the layouts that keep image block b - `shift` on device block b: in each
    // socket in use, the first listed bad block b of [first, end) whose image block the program
    // list holds and holds data fails that socket with "Bad block %d cannot take its image data
    // on Skt%d", as its data would go onto the bad block or nowhere. True when the host answered
    // the failure with stop. With `scan`, the power-up scan's byte per device block as
    // ReportBackBadBlock hands it (bit s: bad in socket index s), the socket's bad blocks are
    // those it marks, also those a list cut at "BB: max allowed" leaves out.
    bool FailDataOnOwnBadBlocks(u32 first, u32 end, u32 shift = 0, std::span<const u8> scan = {});
    // Job setting "Bad Block Marker Offset" = 1: the mark is read at spare word `offset`,
    // which only devices of `main_words` main-area words have; others are error 553 at `line`.
    void MarkerOffsetSettingApply(u32 main_words, u32 offset, u16 line, const char* file);

private:
    void ReleaseLists();
    void RequireInitialized(u16 line) const;
};
