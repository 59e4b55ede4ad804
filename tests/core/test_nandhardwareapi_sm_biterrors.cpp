// Decoding of the state machine's bit-error records into per-sector counts: sector structures,
// active sockets, the stop at the summary's total, and records that name no counter.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/core/sm_rig.h"

using namespace sim;
using smtest::SmRig;

namespace {

using Counts = unsigned char[NANDHardwareAPI::BITERR_SECTORS][4];

// Both numbers are added on top of the plain FPGA settings. The last test builds the same settings
// without them to get a run with per-sector checking off.
Settings per_sector(u32 structure, u32 version = 0xF116)
{
    Settings s = smtest::fpga(version, 4);
    s.set_number("Error bits allowed per sector", 1);
    s.set_number("sector structure for error bits", structure);
    return s;
}

// The summary and records as the machine would leave them.
void inject(SmRig& rig, u32 summary, const std::vector<u32>& records)
{
    // A full mask fixes all 32 bits, so the summary reads as given whatever the machine did
    // before. Records are consecutive 32-bit words, 4 bytes apart.
    rig.fpga().stick(addr::SM_BITERR, 0xFFFFFFFF, summary);
    for (std::size_t r = 0; r < records.size(); ++r)
        rig.fpga().stick(addr::ERR_RECORDS + 4 * static_cast<u32>(r), 0xFFFFFFFF, records[r]);
}

// A clear bit disables the socket: 0x5 keeps indexes 0 and 2 and disables 1 and 3. Call it after
// start(), as the tests here do.
void only_sockets(SmRig& rig, u32 mask)
{
    for (int i = 0; i < 4; ++i)
        if (!(mask & (1u << i)))
            rig.prog().host().SocketStateSet(SKT_STATE_DISABLED, socket_number(i));
}

} // namespace

// Here the machine writes the record itself. The flip mask 0x03 turns two bits of byte 600, so the
// record is 600 << 16 | 2 = 0x2580002: position in the upper half, the count of socket index 0 in
// the lowest nibble. That one record already reaches the summary's total of 2, so the log shows no
// second one.
TEST(NandBitErrors, ARecordOfTheMachineCountsInItsSectorAndTheWalkStopsAtTheSummary)
{
    HardwareSetup hw;
    hw.sockets[0].faults.read_flips = {{5, 9, 600, 0x03}};
    SmRig rig(per_sector(0), hw);
    rig.start();
    only_sockets(rig, 0x1);
    const std::vector<u8> page = smtest::pattern(2176, 2);
    ASSERT_EQ(rig.program(5, 9, page), 0);
    ASSERT_EQ(rig.compare(5, 9, page), 0x1);

    Counts counts{};
    debug::Capture dbg;
    EXPECT_EQ(rig.api().GetBitErrStatus(counts, 2048, 128), 2u);
    Counts expected{};
    expected[1][0] = 2; // byte 600 lies in the second 528-byte sector
    EXPECT_EQ(std::memcmp(counts, expected, sizeof counts), 0);
    EXPECT_EQ(dbg.text(), "dwErrBRegValue = 0x2\nErrBRecord = 0x2580002\n");
}

// The injected error always belongs to socket index 1: its summary byte is bits 8 to 15 and its
// record nibble bits 4 to 7, hence 3u << 8 and 3u << 4. Structure 0 divides the position by 528,
// so 2175 gives sector 4. Structures 1 and 3 divide main bytes by 512 and spare bytes by the spare
// share of a sector: 40 / 16 and 70 / 32 both give 2.
TEST(NandBitErrors, SectorOfARecordByTheSectorStructure)
{
    struct Case {
        u32 structure, width;
        u16 main_bytes, spare_bytes;
        u32 position; // bus words
        int sector;   // -1: no counter
    };
    const Case cases[] = {
        {0, 8, 2048, 128, 600, 1},
        {0, 8, 2048, 128, 2175, 4},
        {1, 8, 2048, 128, 1100, 2},
        {1, 8, 2048, 128, 2048 + 40, 2},  // 16 spare bytes per sector
        {2, 8, 2048, 128, 1600, 2},       // 2176 / 4 = 544-byte sectors
        {2, 8, 2048, 2, 1600, 3},         // spare not above the sector count: 528 bytes
        {3, 8, 2048, 128, 1100, 2},
        {3, 8, 2048, 128, 2048 + 70, 2},  // 544 - 512 = 32 spare bytes per sector
        {1, 16, 4096, 256, 2048 + 8, 1},  // byte 16 of the spare area
        {0, 8, 2048, 128, 0xFFFF, -1},    // sector 124
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "structure " << c.structure << " position " << c.position);
        SmRig rig(per_sector(c.structure));
        // The length is in bus words, so 2176 fits both the 2048 + 128 byte page at width 8 and
        // the 4096 + 256 byte page at width 16. In the 16-bit case word 2056 is byte 4112, which
        // is spare byte 16.
        rig.start(2048 + 128, c.width);
        inject(rig, 3u << 8, {(c.position << 16) | (3u << 4)});
        Counts counts{};
        debug::Capture dbg;
        EXPECT_EQ(rig.api().GetBitErrStatus(counts, c.main_bytes, c.spare_bytes), 3u << 8);
        Counts expected{};
        // With sector -1 the counters must stay zero although the summary is still returned; the
        // log line is then the one sign of the dropped record.
        if (c.sector >= 0)
            expected[c.sector][1] = 3;
        EXPECT_EQ(std::memcmp(counts, expected, sizeof counts), 0);
        const bool ignored = dbg.text().find("outside the counters; ignored") != std::string::npos;
        EXPECT_EQ(ignored, c.sector < 0);
    }
}

// The summary gives 2 errors to index 0 and 1 to index 2. The records at 10, 600 and 1200 fall in
// sectors 0, 1 and 2 and add one active error apiece, which makes 3. The record at 1300 must
// therefore stay unread, as the three logged records show.
TEST(NandBitErrors, OnlyActiveSocketsCountUpToTheSummarysTotal)
{
    SmRig rig(per_sector(0));
    rig.start();
    only_sockets(rig, 0x5);
    // Socket index 1 is not active: its 9 errors neither count nor add to the total of 3.
    inject(rig, (1u << 16) | (9u << 8) | 2u,
           {(10u << 16) | (9u << 4) | 1u, (600u << 16) | (1u << 8), (1200u << 16) | 1u, (1300u << 16) | 5u});
    Counts counts{};
    counts[0][0] = 0xFF; // a count is a byte and wraps
    debug::Capture dbg;
    rig.api().GetBitErrStatus(counts, 2048, 128);
    Counts expected{};
    expected[0][0] = 0x00;
    expected[1][2] = 1;
    expected[2][0] = 1;
    EXPECT_EQ(std::memcmp(counts, expected, sizeof counts), 0);
    EXPECT_EQ(smtest::occurrences(dbg.text(), "ErrBRecord = "), 3u);
}

// The return value is the raw summary, with the errors of disabled sockets left in: mask 0xD
// switches off index 1, the one with errors, and 0x300 still comes back. A record that is read
// gets logged, so an empty log proves that none was. With 256 main bytes there is not one 512-byte
// sector to share the page among.
TEST(NandBitErrors, TheSummaryAloneWhereRecordsAreNotToBeRead)
{
    struct Case {
        const char* name;
        Settings settings;
        u32 active;
        bool counts;
        u16 main_bytes;
    };
    Settings off = smtest::fpga(0xF116, 4);
    const Case cases[] = {
        {"no counters", per_sector(0), 0xF, false, 2048},
        {"per-sector checking off", off, 0xF, true, 2048},
        {"errors only in sockets not active", per_sector(0), 0xD, true, 2048},
        {"a main area of no whole sector", per_sector(2), 0xF, true, 256},
    };
    for (const Case& c : cases) {
        SmRig rig(c.settings);
        rig.start();
        only_sockets(rig, c.active);
        inject(rig, 0x00000300, {(2u << 16) | (3u << 4)});
        Counts counts{};
        debug::Capture dbg;
        EXPECT_EQ(rig.api().GetBitErrStatus(c.counts ? counts : nullptr, c.main_bytes, 16), 0x300u) << c.name;
        EXPECT_EQ(dbg.text(), "") << c.name;
        const Counts none{};
        EXPECT_EQ(std::memcmp(counts, none, sizeof counts), 0) << c.name;
    }
}
