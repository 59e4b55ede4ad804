// Skip Qavel (id 267): the sector parity, the partition header and its page, the program list
// outside the partitions, the contiguity check and the refused partition settings.
#include <gtest/gtest.h>

#include "schemes/bbt/BBMgr_Skip_Qavel.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "tests/schemes/bbt/qavel_model.h"
#include "tests/schemes/skip/skip_checks.h"

using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::SchemeBench;
using testsupport::SchemePtr;
using Scheme = BBMgr_Skip_Qavel;

namespace {
constexpr std::size_t kMain = 2048, kPage = 2048 + 128;
// Main bytes of a block, 131072, without the spare area; the header gives offsets and sizes in
// this measure.
constexpr u32 kBlockSize = 64 * 2048;
const char* kFile = "..\\BBMgr_Skip_Qavel";

std::vector<u8> Bytes(const u8* p, std::size_t n) { return {p, p + n}; }

std::vector<u8> Le32(u32 v) { return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)}; }

// Powers up with the partitions already in the bench's settings, since Initialize reads and checks
// them. BadBlocksReadNotify must return false here, whatever bad blocks the test reports.
SchemePtr<> PoweredUp(SchemeBench& bench, const BadBlocks& bad)
{
    SchemePtr<> scheme = bench.construct(267);
    scheme->Initialize();
    SchemeBench::report(*scheme, bad);
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    return scheme;
}

// Returns the error Initialize raises for these settings. The constructor runs outside the
// wrapper, as it must accept them.
sim::HostError InitError(sim::Settings settings)
{
    SchemeBench bench(std::move(settings));
    auto scheme = bench.construct(267);
    return host_error([&] { scheme->Initialize(); });
}
} // namespace

TEST(SkipQavel, SectorParity)
{
    std::vector<u8> out(13, 0xEE);
    // All-zero data has all-zero parity, which also shows that the result is not inverted.
    EXPECT_EQ(Scheme::bch_ecc(std::vector<u8>(512, 0).data(), 512, out.data(), 13, 8), 0);
    EXPECT_EQ(out, std::vector<u8>(13, 0));
    EXPECT_EQ(Scheme::bch_ecc(std::vector<u8>(512, 0xFF).data(), 512, out.data(), 13, 8), 0);
    // The parity of an erased sector is not 0xFF. The header page stores these same 13 bytes for
    // its sectors without header data.
    EXPECT_EQ(out, (std::vector<u8>{0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}));
    const std::vector<u8> data = bchref::pattern(512, 9);
    EXPECT_EQ(Scheme::bch_ecc(data.data(), 512, out.data(), 13, 8), 0);
    EXPECT_EQ(out, qaveltest::Parity(data));
    // A data length that is not the code's message length writes nothing.
    std::vector<u8> untouched(13, 0xEE);
    EXPECT_EQ(Scheme::bch_ecc(data.data(), 511, untouched.data(), 13, 8), -1);
    EXPECT_EQ(untouched, std::vector<u8>(13, 0xEE));
}

TEST(SkipQavel, HeaderRegionsFollowEachSocketsBadBlocks)
{
    SchemeBench bench(qaveltest::NinePartitions());
    // Bad block 3 lies in the first partition, blocks 0 to 9. Socket 1 needs 11 blocks there, and
    // its later partitions move up by one.
    auto scheme = PoweredUp(bench, {{{}, {3}, {}, {}}});
    const auto& q = static_cast<Scheme&>(*scheme);
    for (int s : {0, 1}) {
        const u8* head = q.Head(s);
        // Four fixed bytes, then the partition count 9 as 32 bits, low byte first.
        EXPECT_EQ(Bytes(head, 8), (std::vector<u8>{0xAD, 0xF1, 0x05, 0xB0, 0x09, 0, 0, 0}));
        const u32 shift = s == 1 ? 1 : 0; // socket 1's partition 1 takes one block more
        for (u32 j = 0; j < 9; ++j) {
            const u8* e = head + 8 + 28 * j;
            // Entries are 28 bytes from byte 8 on. Entry 1 starts at block 10 on socket 0, byte
            // offset 0x140000, and at block 11 on socket 1.
            const u32 offset = 10 * j + (j > 0 ? shift : 0);
            const u32 size = 10 + (j == 0 ? shift : 0);
            EXPECT_EQ(Bytes(e, 12), [&] {
                std::vector<u8> v = Le32(kBlockSize * offset);
                // The second word is the partition's Length of 8 blocks, 0x100000 bytes, and
                // ignores bad blocks. The third is the room it takes: 10 blocks, or 11 for socket
                // 1's first partition.
                for (u32 w : {8 * kBlockSize, kBlockSize * size}) {
                    const std::vector<u8> b = Le32(w);
                    v.insert(v.end(), b.begin(), b.end());
                }
                return v;
            }()) << "socket " << s << " entry " << j;
        }
        // The name follows the three words, 12 bytes into an entry: 8 + 12 = 20 for the first. It
        // ends with a zero byte, otherwise the string would run on.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(head + 20)), "boot1");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(head + 8 + 28 * 8 + 12)), "QavelFS");
        // Nine entries end at 8 + 9 x 28 = 260; zeros fill the header up to its full 428 bytes.
        EXPECT_EQ(Bytes(head + 260, 168), std::vector<u8>(168, 0));
    }
}

TEST(SkipQavel, HeaderPage)
{
    SchemeBench bench(qaveltest::NinePartitions());
    auto scheme = PoweredUp(bench, {{{}, {3}, {}, {}}});
    skiptest::ImageWindow window(*scheme, 2);
    for (int s = 0; s < 4; ++s) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[4] = {};
        scheme->PageDataGet(0, 0, mode, data, window.info());
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const std::vector<u8> page = Bytes(data[s], kPage);
        EXPECT_EQ(Bytes(page.data(), 428), Bytes(static_cast<Scheme&>(*scheme).Head(s), 428));
        // Behind the header the main area is 0xFF, not the image's data.
        EXPECT_EQ(Bytes(page.data() + 428, kMain - 428), std::vector<u8>(kMain - 428, 0xFF));
        // The spare area is four parts of 32 bytes, one for each 512-byte sector, with the parity
        // at bytes 3 to 15 of a part. Bytes 1 and 2 are set in the first part alone, and byte 0
        // stays 0xFF.
        std::vector<u8> spare(128, 0xFF);
        spare[1] = 0x85;
        spare[2] = 0x19;
        const std::vector<u8> p0 = qaveltest::Parity(Bytes(page.data(), 512));
        std::copy(p0.begin(), p0.end(), spare.begin() + 3);
        // The 428-byte header fits in sector 0, so sectors 1 to 3 are erased and share one parity.
        for (std::size_t q = 1; q < 4; ++q) {
            const std::vector<u8> erased = {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A};
            std::copy(erased.begin(), erased.end(), spare.begin() + 32 * q + 3);
        }
        EXPECT_EQ(Bytes(page.data() + kMain, 128), spare) << s;
    }
    // Every other page is the image's, one buffer for all sockets.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    u8* data[4] = {};
    scheme->PageDataGet(0, 1, mode, data, window.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[3], window.page(0, 1));
}

TEST(SkipQavel, ProgramListLeavesOutTheGaps)
{
    SchemeBench bench(qaveltest::NinePartitions());
    PoweredUp(bench, {});
    std::vector<sim::ListCall> expected;
    // Sixteen partition slots are handled from the last down, each closed by a commit even when it
    // removes nothing, as slots 10 to 15 and slot 0 do.
    for (u32 i = 16; i-- > 0;) {
        if (i == 9)
            for (u32 b = 2047; b >= 88; --b)
                expected.push_back({1, b, false});
        if (i >= 1 && i < 9)
            expected.push_back({1, 10 * i - 1, false}), expected.push_back({1, 10 * i - 2, false});
        expected.push_back(sim::kCommit);
    }
    // Block 0 is selected last, after all removals.
    expected.push_back({1, 0, true});
    expected.push_back(sim::kCommit);
    const auto& calls = bench.host().list_calls();
    // Only the end of the call list is compared, since power-up may have made calls before. The
    // check keeps the iterator below from starting before the list.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<sim::ListCall>(calls.end() - static_cast<std::ptrdiff_t>(expected.size()), calls.end()), expected);
}

TEST(SkipQavel, PartitionsNotContiguous)
{
    sim::Settings s;
    // Start, End and Length of each. Partition 3 starts at 21 where 20 would follow on. Six
    // partitions are missing as well, yet the gap is what gets reported.
    const u32 parts[3][3] = {{0, 9, 8}, {10, 19, 8}, {21, 29, 8}};
    for (u32 p = 0; p < 3; ++p) {
        const std::string key = "QMP Partition " + std::to_string(p + 1);
        s.set_number(key + " Start", parts[p][0]);
        s.set_number(key + " End", parts[p][1]);
        s.set_number(key + " Length", parts[p][2]);
    }
    SchemeBench bench(s);
    auto scheme = bench.construct(267);
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "Partition 3 Start 21 does not follow Partition 2 End 19.");
    const auto& ev = bench.host().events();
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev[ev.size() - 2], "BBMgr_Skip_Qavel::Initialize===> Partition table check failed!");
    // The event counts partitions from 0 and the error message from 1, so both mean the same pair.
    // The text is compared letter by letter, spelling included.
    EXPECT_EQ(ev.back(), "Partition 2 start 21 not contiguous with Parition 1 end 19\n");
}

TEST(SkipQavel, UnusablePartitionSettingsRefused)
{
    struct Case {
        const char* what;
        std::string key;
        u32 value;
        const char* message;
    };
    // A case changes one setting of a valid set of nine. A null message marks the one that needs a
    // setting absent, which no value can express; its key and value are not used.
    const Case cases[] = {
        {"partition 9 has no end", "QMP Partition 9 End", 0, nullptr},
        {"partition 2 starts inside partition 1", "QMP Partition 2 Start", 5, "Partition overlap."},
        {"partition 3 runs into partition 4", "QMP Partition 3 Length", 11,
         "Partition 3 Length 11 is larger than the partition (10 blocks)."},
        {"partition 9 holds more than its blocks", "QMP Partition 9 Length", 11,
         "Partition 9 Length 11 is larger than the partition (10 blocks)."},
        {"partition 9 ends past the device", "QMP Partition 9 End", 2048, "Partition 9 End 2048 lies past the device."},
        {"partition 9 starts behind its end", "QMP Partition 9 Start", 95, "Partition 9 Start 95 is greater than its End 89."},
    };
    for (const Case& c : cases) {
        sim::Settings s = qaveltest::NinePartitions();
        if (!c.message)
            s = [] {
                // Builds the nine partitions anew and leaves out the last End.
                sim::Settings t;
                for (u32 p = 1; p <= 9; ++p) {
                    const std::string key = "QMP Partition " + std::to_string(p);
                    t.set_number(key + " Start", 10 * (p - 1));
                    if (p < 9)
                        t.set_number(key + " End", 10 * (p - 1) + 9);
                    t.set_number(key + " Length", 8);
                }
                return t;
            }();
        else
            s.set_number(c.key, c.value);
        const sim::HostError e = InitError(s);
        EXPECT_EQ(e.code(), 553u) << c.what;
        EXPECT_EQ(e.message(), c.message ? c.message : "The partition header describes nine partitions: partition 9 has no End.")
            << c.what;
    }
    // With no partition settings at all Initialize refuses too; just the code is checked.
    const sim::HostError none = InitError({});
    EXPECT_EQ(none.code(), 553u);
}

TEST(SkipQavel, UnitAndRefusedMemory)
{
    skiptest::ExpectUnit({267, "Skip Qavel", kFile, "BBMgr_Skip: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"}, {},
                         qaveltest::NinePartitions());
    SchemeBench bench(qaveltest::NinePartitions());
    auto scheme = bench.construct(267);
    // Set after construction and relative to the count so far, so the third allocation from here
    // on fails, inside Initialize.
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 3);
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Malloc is not successful.");
}
