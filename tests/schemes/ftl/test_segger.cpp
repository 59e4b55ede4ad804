// The Segger Emfile skip schemes: the StorageLayer Hamming codes of image block 0 (id 310) against
// a model of the code from its parity definitions, their spare places, the refused geometries,
// and the plain skip with the on-chip ECC answer that both ids share; a whole job with 310.
#include <gtest/gtest.h>

#include <numeric>

#include "schemes/ftl/segger_skip.h"
#include "schemes/skip/whole_job.h"
#include "support/BlockWindow.h"
#include "support/HostErrors.h"
#include "support/JobPages.h"
#include "tests/ecc/bch_reference.h"

using namespace testsupport;

namespace {

using Bytes = std::vector<u8>;

// E of a 256-byte chunk from its definition: line parities over the byte addresses i XOR 3,
// column parities over the bit numbers, all inverted; bits 16, 17 zero.
u32 ModelE(std::span<const u8> d)
{
    u32 e = 0;
    for (u32 m = 0; m < 8; ++m) {
        u32 clear = 0, set = 0;
        for (u32 i = 0; i < 256; ++i) {
            const u32 par = static_cast<u32>(__builtin_parity(d[i]));
            (((i ^ 3) >> m) & 1 ? set : clear) ^= par;
        }
        e |= (clear ^ 1) << (2 * m) | (set ^ 1) << (2 * m + 1);
    }
    for (u32 j = 0; j < 3; ++j) {
        u32 clear = 0, set = 0;
        for (u32 i = 0; i < 256; ++i)
            for (u32 b = 0; b < 8; ++b)
                ((b >> j) & 1 ? set : clear) ^= (d[i] >> b) & 1;
        e |= (clear ^ 1) << (18 + 2 * j) | (set ^ 1) << (19 + 2 * j);
    }
    return e;
}

Bytes Stored(u32 e) { return {static_cast<u8>(e >> 8), static_cast<u8>(e), static_cast<u8>((e >> 16) | 3)}; }

// The finished spare bytes of 512-byte sector k from the image's spare bytes and the two codes.
Bytes ModelPage(Bytes page)
{
    const Bytes image = page;
    for (u32 k = 0; k < 4; ++k) {
        const Bytes l = Stored(ModelE({page.data() + 512 * k, 256}));
        const Bytes h = Stored(ModelE({page.data() + 512 * k + 256, 256}));
        u8* s = page.data() + 2048 + 16 * k;
        const u8* img = image.data() + 2048 + 16 * k;
        s[8] = h[1], s[9] = h[0], s[10] = img[11], s[11] = h[2];
        s[12] = l[0], s[13] = img[12], s[14] = l[2], s[15] = l[1];
    }
    return page;
}

TEST(SeggerStorageLayer, CodesOfSingleChunks)
{
    struct Case {
        Bytes head;
        std::size_t at;
        u32 e;
        Bytes stored;
    };
    const Case cases[] = {
        {{0x01}, 0, 0xA8AAA5, {0xAA, 0xA5, 0xAB}},
        {{0x80}, 255, 0x54555A, {0x55, 0x5A, 0x57}},
        {{'a', 'b', 'c'}, 0, 0xC0FFFC, {0xFF, 0xFC, 0xC3}},
    };
    for (const Case& c : cases) {
        Bytes page(2048 + 64, 0);
        std::copy(c.head.begin(), c.head.end(), page.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_EQ(ModelE({page.data(), 256}), c.e);
        for (std::size_t i = 2048; i < page.size(); ++i)
            page[i] = static_cast<u8>(i); // the image's own spare bytes
        const u8 at12 = page[2048 + 12], at11 = page[2048 + 11];
        segger::StoreStorageLayerEcc(page);
        // chunk 0's code at 12, 14, 15 around the image byte moved from 12 to 13
        EXPECT_EQ((Bytes{page[2048 + 12], page[2048 + 15], page[2048 + 14]}), c.stored);
        EXPECT_EQ(page[2048 + 13], at12);
        EXPECT_EQ(page[2048 + 10], at11); // chunk 1's exchange moves byte 11 to 10
    }
}

TEST(SeggerStorageLayer, PageAgainstTheModel)
{
    Bytes page = bchref::pattern(2048 + 64, 7);
    const Bytes want = ModelPage(page);
    segger::StoreStorageLayerEcc(page);
    EXPECT_EQ(page, want);

    Bytes erased(2048 + 128, 0xFF);
    segger::StoreStorageLayerEcc(erased);
    EXPECT_EQ(erased, Bytes(2048 + 128, 0xFF));
}

Geometry WithMain(u32 main, u32 spare)
{
    Geometry g;
    g.page_size = main;
    g.spare_words = spare;
    return g;
}

TEST(SeggerStorageLayer, RefusedGeometries)
{
    struct Case {
        u32 main, spare;
        u16 line;
        const char* message;
    };
    const Case cases[] = {{512, 16, 276, "Current only support 2048 bytes devices."},
                          {2048, 32, 279, "Current only support 64 or more spare bytes."}};
    for (const Case& c : cases) {
        SchemeBench bench;
        SchemePtr<> s = bench.construct(310, WithMain(c.main, c.spare));
        const sim::HostError e = host_error([&] { s->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.file(), "..\\BBMgr_Segger_StorageLayer");
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST(SeggerSchemes, PagesTranslationAndOnChipEcc)
{
    for (u32 id : {310u, 317u}) {
        SCOPED_TRACE(id);
        SchemeBench bench;
        const Geometry g;
        SchemePtr<> s = bench.construct(id, g);
        s->Initialize();
        SchemeBench::report(*s, {{{}, {3}, {}, {}}});
        EXPECT_FALSE(s->BadBlocksReadNotify());
        u32 phys[4];
        s->BlockNumTranslate(5, phys);
        EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{5, 6, 5, 5}));
        EXPECT_EQ(s->QueryExpOnChipECCState(0), 0);
        EXPECT_EQ(s->QueryExpOnChipECCState(1), 15);
        EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
        EXPECT_EQ(s->NumBlocksReadGet(), 2008u);

        for (u32 block : {0u, 1u}) {
            BlockWindow w(g, block);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
            u8* data[4] = {};
            s->PageDataGet(block, 2, mode, data, w.info());
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
            const Bytes image(w.page_p(g, 2), w.page_p(g, 2) + 2176);
            const Bytes got(data[0], data[0] + 2176);
            EXPECT_EQ(got, id == 310 && block == 0 ? ModelPage(image) : image);
            EXPECT_EQ(data[3], data[0]);
        }
    }
    {
        SchemeBench bench;
        Geometry g;
        g.img_blocks = 1000;
        EXPECT_EQ(bench.construct(310, g)->NumBlocksProgGet(), 1000u);
    }
}

// The codes take spare bytes 8 to 15 of each 16 of every page of image block 0 (ModelPage), in
// every socket: the image's bytes there are not answered for the mark.
TEST(SeggerStorageLayer, CodeBytesAreNamedAsTheSchemes)
{
    SchemeBench bench;
    SchemePtr<> s = bench.construct(310, Geometry{});
    s->Initialize();
    const bbm::PageReplacement r = s->ImagePageReplacement(0, 5);
    EXPECT_EQ(r.own, bbm::PageReplacement::kEverySocket);
    const std::vector<bbm::PageBytes> taken(r.Bytes().begin(), r.Bytes().end());
    EXPECT_EQ(taken, (std::vector<bbm::PageBytes>{{2056, 2063}, {2072, 2079}, {2088, 2095}, {2104, 2111}}));
    EXPECT_FALSE(s->ImagePageReplacement(1, 5).Any());
    u64 at = 0;
    EXPECT_FALSE(s->ImageSpareByte(0, 5, 9, at));
    EXPECT_TRUE(s->ImageSpareByte(0, 5, 0, at));
    EXPECT_TRUE(s->ImageSpareByte(1, 5, 9, at));
}

TEST(SeggerStorageLayerJob, Block0CarriesItsCodes)
{
    const std::array<std::set<u32>, 4> bad = {{{}, {1}, {2, 3}, {5}}};
    const std::vector<u32> data = {0, 1, 2, 4};
    nandjob::Job job(JobOf(310, 6, data, bad));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    for (std::size_t s = 0; s < 4; ++s) {
        JobPages want = MarkedPages(bad[s]);
        for (u32 b : data)
            for (u32 p = 0; p < kJobPages; ++p) {
                const JobPage page = ImagePage(b, p);
                want[{jobtest::nth_good(0, b, bad[s]), p}] = b == 0 ? ModelPage(page) : page;
            }
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), want), "") << "socket index " << s;
    }
}

} // namespace
