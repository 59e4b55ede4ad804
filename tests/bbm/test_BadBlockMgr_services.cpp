// Page data from the image window, the skip translation service, byte-order swap and
// word/byte copies, the image-size check and required settings.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "support/PureScheme.h"
#include "support/SchemeBench.h"

using sim::HostError;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::PureScheme;
using testsupport::SchemeBench;

namespace {

// 8 blocks of 4 pages of 12 + 4 bytes: a page is 16 bytes, a block 64.
Geometry small_device()
{
    Geometry g;
    g.dev_blocks = 8;
    g.img_blocks = 8;
    g.pages_per_blk = 4;
    g.blk_bad_max = 2;
    g.page_size = 12;
    g.spare_words = 4;
    return g;
}

// Expects error `code` with no message or with `message`, from the call.
template <class F>
void expect_error(F&& call, u32 code, const char* message, const char* what)
{
    try {
        call();
        ADD_FAILURE() << what << ": no error";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), code) << what;
        EXPECT_EQ(e.file(), "..\\BadBlockMgr") << what;
        if (message)
            EXPECT_EQ(e.message(), message) << what;
        else
            EXPECT_FALSE(e.has_message()) << what;
    }
}

} // namespace

TEST(PageDataGet, PointsIntoTheWindowOrIsError40)
{
    SchemeBench bench;
    Geometry g = small_device();
    g.img_blocks = 6;
    auto scheme = bench.make<PureScheme>(g);
    scheme->prog_blocks = 3;
    scheme->read_blocks = 4;
    scheme->Initialize();

    // The window holds image blocks 2 to 5 (image offsets 128 to 383).
    std::vector<u8> buffer(256);
    ImagePageInfo info;
    info.beg_data_p = buffer.data();
    info.buf_last = buffer.data() + buffer.size() - 1;
    info.set_img_offset(128);

    struct Case {
        u32 block, page;
        std::optional<u32> offset_in_window; // none: error 40
        const char* what;
    };
    const Case cases[] = {
        {2, 0, 0, "first page of the window"},
        {4, 3, 176, "last page below the larger count (4, inclusive)"},
        {2, 4, 64, "page equal to the pages per block passes its bound"},
        {5, 3, std::nullopt, "block above both counts"},
        {1, 3, std::nullopt, "page before the window"},
        {2, 5, std::nullopt, "page above the pages per block"},
        {6, 0, std::nullopt, "first page after the image range"},
    };
    for (const Case& c : cases) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        u8* data[4] = {};
        if (!c.offset_in_window) {
            expect_error([&] { scheme->PageDataGet(c.block, c.page, mode, data, info); }, 40, nullptr, c.what);
            continue;
        }
        scheme->PageDataGet(c.block, c.page, mode, data, info);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG) << c.what;
        for (u8* d : data)
            EXPECT_EQ(d, buffer.data() + *c.offset_in_window) << c.what;
    }
}

TEST(PageDataGet, LastPageOfTheWindowAndOnePastIt)
{
    SchemeBench bench;
    auto scheme = bench.make<PureScheme>(small_device());
    scheme->Initialize();
    // A window of blocks 0 and 1; the whole image range is 8 blocks.
    std::vector<u8> buffer(128);
    ImagePageInfo info;
    info.beg_data_p = buffer.data();
    info.buf_last = buffer.data() + 127;
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    scheme->PageDataGet(1, 3, mode, data, info);
    EXPECT_EQ(data[0], buffer.data() + 112);
    expect_error([&] { scheme->PageDataGet(2, 0, mode, data, info); }, 40, nullptr, "one page past the window");
    // A window one byte short of the last page's end does not hold that page.
    info.buf_last = buffer.data() + 126;
    expect_error([&] { scheme->PageDataGet(1, 3, mode, data, info); }, 40, nullptr, "page cut by the window");
}

TEST(BlockNumTranslateSkip, EachSocketSkipsItsOwnBadBlocks)
{
    SchemeBench bench;
    auto scheme = bench.make<PureScheme>();
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{2, 3}, {0}, {}, {1, 5}}});
    const u32 expected[4][4] = {
        {0, 1, 4, 5}, // bad 2, 3
        {1, 2, 3, 4}, // bad 0
        {0, 1, 2, 3}, // none
        {0, 2, 3, 4}, // bad 1, 5
    };
    for (u32 logical = 0; logical < 4; ++logical) {
        u32 physical[4] = {};
        scheme->BlockNumTranslate_Skip(logical, physical, 0);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(physical[s], expected[s][logical]) << "socket " << s << " logical " << logical;
    }
    // From block 3 on: bad block 2 no longer counts.
    u32 physical[4] = {};
    scheme->BlockNumTranslate_Skip(2, physical, 3);
    EXPECT_EQ(physical[0], 2u);
    scheme->BlockNumTranslate_Skip(3, physical, 3);
    EXPECT_EQ(physical[0], 4u);
}

TEST(BlockNumTranslateSkip, PastTheDeviceEndIsAnsweredForAnySocket)
{
    // A socket whose block lands past the device end gets that number, in use or not: the
    // algorithm leaves it out of the block, or fails it alone where the block holds data.
    sim::Settings s;
    s.set_number("sim.populated", 0x7); // socket index 3 is out of use
    SchemeBench bench(s);
    auto scheme = bench.make<PureScheme>(small_device());
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{}, {6}, {}, {7}}});
    u32 physical[4] = {};
    scheme->BlockNumTranslate_Skip(7, physical, 0);
    EXPECT_EQ(physical[0], 7u);
    EXPECT_EQ(physical[1], 8u);
    EXPECT_EQ(physical[3], 8u);
}

TEST(SwapEndian, SwapsUnitsInPlaceOrIntoAnotherBuffer)
{
    SchemeBench bench;
    auto scheme = bench.make<PureScheme>(small_device());
    struct Case {
        u8 width;
        std::vector<u8> expected;
    };
    const Case cases[] = {
        {8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {16, {2, 1, 4, 3, 6, 5, 8, 7}},
        {32, {4, 3, 2, 1, 8, 7, 6, 5}},
    };
    for (const Case& c : cases) {
        std::vector<u8> src = {1, 2, 3, 4, 5, 6, 7, 8};
        std::vector<u8> dst(8, 0xEE);
        scheme->BBMgr_SwapEndian(src.data(), 8, dst.data(), c.width);
        EXPECT_EQ(dst, c.expected) << int{c.width};
        scheme->BBMgr_SwapEndian(src.data(), 8, nullptr, c.width);
        EXPECT_EQ(src, c.expected) << int{c.width} << " in place";
    }

    // Width 0 is the bus width, length 0 a whole page: here 16 bytes of a 16-bit device.
    Geometry g = small_device();
    g.dev_width_bits = 16;
    g.page_size = 6;
    g.spare_words = 2;
    auto wide = bench.make<PureScheme>(g);
    std::vector<u8> page(18, 0);
    for (u8 i = 0; i < 18; ++i)
        page[i] = i;
    wide->BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
    EXPECT_EQ(page, (std::vector<u8>{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 16, 17}));
}

TEST(SwapEndian, RefusesMissingBuffersOddLengthsAndOtherWidths)
{
    SchemeBench bench;
    auto scheme = bench.make<PureScheme>(small_device());
    std::vector<u8> buf(8);
    expect_error([&] { scheme->BBMgr_SwapEndian(nullptr, 8, nullptr, 16); }, 553, "wrong parameters 1\n", "no buffer");
    expect_error([&] { scheme->BBMgr_SwapEndian(nullptr, 8, buf.data(), 16); }, 553, "wrong parameters 1\n", "no source");
    expect_error([&] { scheme->BBMgr_SwapEndian(buf.data(), 7, nullptr, 16); }, 553, "wrong parameters A\n", "odd");
    expect_error([&] { scheme->BBMgr_SwapEndian(buf.data(), 6, nullptr, 32); }, 553, "wrong parameters A\n", "not 4n");
    expect_error([&] { scheme->BBMgr_SwapEndian(buf.data(), 8, nullptr, 24); }, 553, "wrong parameters 2\n", "24 bits");
}

TEST(Flexmemcpy, CopiesWordsOrTheirLowBytes)
{
    SchemeBench bench;
    auto scheme = bench.make<PureScheme>(small_device());
    // Words 0x1234, 0x5678, 0x9ABC as the bus delivers them: high byte first.
    const std::vector<u8> bytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    be16 words[3];
    words[0] = 0x1234;
    words[1] = 0x5678;
    words[2] = 0x9ABC;

    std::vector<u8> low(3, 0);
    scheme->BBTable_Flexmemcpy(low.data(), bytes.data(), 3, 8);
    EXPECT_EQ(low, (std::vector<u8>{0x34, 0x78, 0xBC}));
    std::vector<u8> whole(6, 0);
    scheme->BBTable_Flexmemcpy(whole.data(), bytes.data(), 3, 16);
    EXPECT_EQ(whole, bytes);

    std::vector<u8> low_w(3, 0);
    scheme->BBTable_Flexmemcpy(low_w.data(), words, 3, 8);
    EXPECT_EQ(low_w, (std::vector<u8>{0x34, 0x78, 0xBC}));
    std::vector<u8> whole_w(6, 0);
    scheme->BBTable_Flexmemcpy(whole_w.data(), words, 3, 16);
    EXPECT_EQ(whole_w, bytes);

    // Count 0 is a whole page in bus words (12 + 4), width 0 the bus width (8).
    std::vector<u8> page_words(32);
    for (std::size_t i = 0; i < page_words.size(); ++i)
        page_words[i] = static_cast<u8>(i);
    std::vector<u8> page(17, 0xEE);
    scheme->BBTable_Flexmemcpy(page.data(), page_words.data(), 0, 0);
    for (u8 i = 0; i < 16; ++i)
        EXPECT_EQ(page[i], 2 * i + 1);
    EXPECT_EQ(page[16], 0xEE);

    expect_error([&] { scheme->BBTable_Flexmemcpy(whole.data(), bytes.data(), 3, 32); }, 553,
                 "BBTable_Flexmemcpy Error\n", "width 32");
}

TEST(UserDataSizeCheck, ImageSizeAgainstTheSchemeAndTheDeviceLimits)
{
    struct Case {
        u32 image, max_bytes, whole, die_avail_start, die_avail_end, die_user_start, die_user_end;
        const char* message; // null: passes
    };
    const Case cases[] = {
        {1000, 1000, 0, 0, 0, 0, 0, nullptr},
        {1001, 1000, 0, 0, 0, 0, 0,
         "User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)"},
        {3000, 1000, 5000, 0, 800, 0, 800, nullptr}, // the size is not held against max_bytes here
        {5001, 1000, 5000, 0, 800, 0, 800,
         "Whole user data image size exceeds whole maximum available size on the devic (5001 bytes provided, 5000 bytes max)"},
        {100, 1000, 5000, 100, 600, 0, 600,
         "User data image size for the Die exceeds maximum available size on the Die (600 bytes provided, 500 bytes max)"},
        {100, 400, 5000, 100, 600, 100, 600,
         "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme (500 "
         "bytes provided, 400 bytes max)"},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        bench.host().set_image(std::vector<u8>(c.image));
        BadBlockMgr::BB_SCHEME_PARAMS p = bench.params();
        p.whole_avail_size = c.whole;
        p.die_avail_start = c.die_avail_start;
        p.die_avail_end = c.die_avail_end;
        p.die_user_start = c.die_user_start;
        p.die_user_end = c.die_user_end;
        testsupport::SchemePtr<PureScheme> scheme(static_cast<PureScheme*>(bbm::ConstructScheme<PureScheme>(&p)));
        if (!c.message) {
            EXPECT_EQ(scheme->UserDataSizeCheck(c.max_bytes), c.image);
            continue;
        }
        expect_error([&] { scheme->UserDataSizeCheck(c.max_bytes); }, 41, c.message, c.message);
    }
}

TEST(SFValueGetPrivate, MissingSettingIsErrorInTheCallersName)
{
    SchemeBench bench;
    bench.settings().set_number("Present", 42);
    auto scheme = bench.make<PureScheme>();
    u32 value = 0;
    scheme->SFValueGetPrivate("Present", &value, 10, "..\\Caller");
    EXPECT_EQ(value, 42u);
    try {
        scheme->SFValueGetPrivate("Absent key", &value, 321, "..\\Caller");
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), 321);
        EXPECT_EQ(e.file(), "..\\Caller");
        EXPECT_EQ(e.message(), "Missing parameter: Absent key");
    }
}
