// The GMPF partition scheme with the flash bad-block table for the i.MX25 NAND flash
// controller (ids 252 and 381): the table is always written, into page 0 of a table area of
// the four top logical blocks mapped down over the socket's top bad blocks; its pages 1 and up
// are 0xFF; the table bytes past 512 lie from page byte 528 on; chunk 0 (and chunk 1 above 2048
// blocks) carries the i.MX25 parity; inactive sockets get an all-0xFF table page; a table that
// marks its own block bad has that block written anew; a socket whose table area moves onto
// another image block's device block fails at power-up. The diagnostic lines go to the debug
// channel.
#pragma once

#include "schemes/controller_ecc/gmpf_table.h"
#include "schemes/controller_ecc/gmpf_variants.h"

class BBMgr_GMPF_NFC_IMX25_BBT : public gmpf::GmpfTableScheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_NFC_IMX25_BBT(Args... args) : BBMgr_GMPF_NFC_IMX25_BBT(gmpf::kGmpfNfcImx25Bbt, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base evaluation, then the maps; no partition or mapped-block lines.
    bool BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 GetPreProgBlock(u32 index, u32* physical) override;

protected:
    void ReadLevels() override {}
    void PostBanner() override {}
    void CheckGeometry() override;
    void BuildDescriptor() override;
    std::vector<u32> PartitionDataBlocks(u32 k, bool table) const override;
    void MapTablePartition(int s, u32 k, bool short_of_blocks) override;
    // The table area of four blocks.
    u32 TablePartitionBlocks() const override;
    // A socket in use whose table area, moved down over its bad blocks, lands on the device
    // block of another image block of the program list fails: both would be programmed there.
    void MapReservedBlocks(int s) override;

    // The table page as BuildPage writes it: its head, the table bytes, then SealPage.
    void LayTablePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries) override;
    u32 TableBytesInPage() const override;
    bool TablePageSwapped() const override { return m_dev_word_size == 2; }
    // The main table on one of the last four blocks, the mirror as far as four blocks below
    // its own logical block.
    bool TableBlockCandidate(u32 block) const override;

    void AnalyzeStart(int) override {}
    void AnalyzeHello(int s, u32 from, int index, int active, std::span<const u8> page) override;
    void AnalyzeFound(int s, u32 from, int index) override;
    void OwnBlockBad(int s, u32 block, int index, u32 t) override;

    // The same scheme under another unit (its file named in the errors).
    template <class... Args>
    explicit BBMgr_GMPF_NFC_IMX25_BBT(const gmpf::GmpfVariant& variant, Args... args)
        : GmpfTableScheme(variant, gmpf::kImx25Table, args...)
    {
        m_variant_word = 0; // the table is always written
    }

private:
    void FailTableArea(int s, u32 k) { FailTablePartition(s, k, "Too many bad (%d) blocks in part %d on DUT%d"); }
    // Fails socket s whose four last blocks, where the table is read back, are all bad; the
    // failure carries page 0 of the device's last block.
    void FailNoRoomForTable(int s);
    void BuildPage(int s, flashbbt::Table table, u32 block);
    // Chunk 0's signature and blank parity into `buf`, a page of 0xFF.
    static void LayPageHead(std::span<u8> buf, flashbbt::Table table);
    // Closes the table page in `buf` once its bad blocks are cleared: the 16-bit swap, then the
    // parity of the chunks that hold table bytes.
    void SealPage(std::span<u8> buf);
};
