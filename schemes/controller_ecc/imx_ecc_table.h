// The i.MX NFC Hamming table schemes (ids 173 and 270) on the GMPF core: a table page whose
// table bytes start at page byte 0, followed at n = m_page_size / 4 by the signature, version 1
// and 0xFF, the 512-byte Hamming code of bytes 0 .. 511 at n + 6 and the 3-byte code of the
// signature's first three bytes at n + 9 (least significant byte first). The debug level
// starts at 0 and is the last value of "Debug Messages in Eventlog" the host gave; it is read
// again where the read-back and the mapping use it.
#pragma once

#include "schemes/controller_ecc/gmpf_table.h"

namespace gmpf {

class ImxEccTableScheme : public GmpfTableScheme {
public:
    template <class... Args>
    explicit ImxEccTableScheme(const GmpfVariant& variant, const TableVariant& table, Args... args)
        : GmpfTableScheme(variant, table, args...)
    {
        m_debug_level = 0;
        m_variant_word = 0; // no "BBT Enabled": the table is always written
    }

    // The base evaluation; then the maps, and with a debug level other than 0 the partition
    // tables (and the mapped blocks where the scheme posts them).
    bool BadBlocksReadNotify() override;

    // Offset of the signature in the table page.
    u32 SignatureOffset() const { return m_page_size / 4; }

protected:
    void ReadLevels() override {}
    void PostBanner() override;
    void CheckGeometry() override;
    std::vector<u32> PartitionDataBlocks(u32 k, bool table) const override;
    // The table partition's data counts from its Start, and its table block moves down from
    // its End: its layout is left as the settings give it.
    bool TablePartitionChecked() const override { return false; }

    void AnalyzeStart(int index) override;
    void AnalyzeHello(int, u32, int, int, std::span<const u8>) override {}
    bool HoldsTable(int s, std::span<const u8> page) const override;
    void AnalyzeFound(int s, u32 from, int index) override;
    void OwnBlockBad(int s, u32 block, int index, u32 t) override;

    virtual bool PrintsMappedBlocks() const { return true; }

    // Reads "Debug Messages in Eventlog" into the level; an absent setting keeps it.
    void ReadDebugLevel();
    // Socket s's table page in its buffer from byte n on as it stands: bytes 0 .. n - 1 0xFF,
    // the signature of `table`, the socket's bad blocks, the 16-bit swap, the two codes.
    void BuildImxTablePage(int s, flashbbt::Table table);
    // The same in `buf` with the table bytes `entries` writes: bytes 0 .. n - 1 0xFF, the
    // signature, the entries, the 16-bit swap, the two codes; the bytes past them as they stand.
    void LayTablePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries) override;
    u32 TableBytesInPage() const override { return SignatureOffset(); }
    bool TablePageSwapped() const override { return m_dev_word_size == 2; }
};

} // namespace gmpf
