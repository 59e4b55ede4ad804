// The DBBT pages of schemes 325 (BCH-8) and 333 (BCH-16) byte for byte against the test's models
// (v3_model.h): every socket's DBBT page and list page, the list bound by "iMX DBBT last
// partition included in DBBT" (partition 2 ends at block 300: bad blocks 5, 299, 300 and 1200
// list three), an empty list, a 16-bit bus; one "DBBT Page" line per power-up with the first 13
// parity bytes of the DBBT page's last chunk, which start with the codec's known answer.
#include <gtest/gtest.h>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH16_iMX6.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6.h"
#include "schemes/imx_boot/imx_rig.h"
#include "tests/schemes/imx_boot/v3_model.h"

using namespace imxtest;
using testsupport::BadBlocks;
using imxmodel::Page;

namespace {

struct V3Case {
    imxmodel::Encode encode;
    std::size_t last_parity_at; // page byte of the last chunk's parity
    std::vector<u8> known;      // its first bytes
    const char* debug_key;
    const char* line; // the "DBBT Page" line
};

template <class S> void expect_pages(const V3Case& c, const std::vector<u8>& image, bool attributes)
{
    const std::vector<Slot> slots = {{0, 99, 100}, {100, 300, 150}, {301, 2000, 1500}};
    const BadBlocks bad = {{{5, 299, 300, 1200}, {}, {7}, {3, 300, 2047}}};
    const auto at = static_cast<long>(std::size_t{4} * 64 * kPageBytes);
    const Page tmpl(image.begin() + at, image.begin() + at + kPageBytes);
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        Rig<S> rig(slots, image, wide ? wide_geometry() : testsupport::Geometry{});
        if (attributes)
            for (u32 n = 1; n <= 16; ++n)
                rig.bench.settings().set_number(strprintf("QMP Partition %u Attribute", n), 0);
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.bench.settings().set_number("iMX DBBT last partition included in DBBT", 2);
        rig.bench.settings().set_number(c.debug_key, 0);
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up(bad));
        for (std::size_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            std::vector<u32> l;
            for (u32 b : bad[s])
                if (b <= 300)
                    l.push_back(b);
            Page dbbt = imxmodel::v3_dbbt_page(tmpl, static_cast<u32>(l.size()), 2048, c.encode);
            Page list = imxmodel::v3_list_page(l, kPageBytes, c.encode);
            if (wide) {
                dbbt = imxmodel::swapped(dbbt);
                if (!l.empty())
                    list = imxmodel::swapped(list);
            }
            const HostBuffer<u8>& got_dbbt = rig.scheme->m_DBBT_page[s];
            const HostBuffer<u8>& got_list = rig.scheme->m_DBBT_BB_page[s];
            EXPECT_EQ(Page(got_dbbt.get(), got_dbbt.get() + got_dbbt.size()), dbbt);
            EXPECT_EQ(Page(got_list.get(), got_list.get() + got_list.size()), list);
        }
        const Page p0 = imxmodel::v3_dbbt_page(tmpl, 3, 2048, c.encode);
        const u8* e = p0.data() + c.last_parity_at;
        EXPECT_EQ(std::vector<u8>(e, e + c.known.size()), c.known);
        const std::string line = strprintf(c.line, 0, 0, 0, 0, 0, e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8],
                                           e[9], e[10], e[11], e[12]);
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{line.substr(0, 99)});
    }
}

} // namespace

TEST(ImxV3DbbtPages, Scheme325ByteForByte)
{
    const V3Case c{imxmodel::meta10_page, 2097, {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52},
                   "Debug Messages in Eventlog",
                   "DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X "};
    expect_pages<BBMgr_Skip_DBBT_MPF_BCH8_iMX6>(c, b8_image(), true);
}

TEST(ImxV3DbbtPages, Scheme333ByteForByte)
{
    // 349's image with the template's BCH-16 last chunk (bytes 1624 to 2135) erased.
    std::vector<u8> image = b8_image();
    const std::size_t at = std::size_t{4} * 64 * kPageBytes;
    std::fill(image.begin() + static_cast<long>(at + 1624), image.begin() + static_cast<long>(at + 2136), u8{0xFF});
    const V3Case c{imxmodel::v3_bch16_page, 2136, {0xA6, 0x14, 0x08}, "Debug Messages\tin Eventlog",
                   "DBBT\tPage:%d\tAdded CRC: %2X %2X %2X %2X,\t ECC: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X %2X "};
    expect_pages<BBMgr_Skip_DBBT_MPF_BCH16_iMX6>(c, image, false);
}
