// The generator's checks fed results that break them, and results they must let pass: a refusal
// at Initialize that names its cause only in lines it did not post (the scheme's banner, the
// module's notes, the file the error names), and pages programmed over programmed ones, beside
// the zero fill over a block the job takes for bad, or the settings' mark over one marked since.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/checks.h"
#include "catalogue/generated_checks.h"
#include "catalogue/reprogramming.h"
#include "tools/job/JobInput.h"

using namespace catalogue;

namespace {

const Record& skip_record()
{
    for (const Record& r : skip_records())
        if (r.id == 1)
            return r;
    throw std::runtime_error("no record of id 1");
}

// What the record's own job posts at Initialize, as the generator finds it.
const std::vector<std::string> kUsual = {
    "FlashAlg:Initialize()",
    "Bad blocking scheme = Skip Bad Blocks",
    "value 0x00 of BB mark means bad block, otherwise good block",
    "Block 12 holds the scheme's table",
};

} // namespace

// The draw changed "Bad Block Marker Offset": the refusal names its cause where its own lines
// (its message and the event-log lines the record's own job does not post) name a block by its
// number or a word of the changed key; the banner's "blocking", a usual line's "Block 12" and the
// file in the error's text name nothing.
TEST(GeneratorChecks, ARefusalNamesItsCauseInItsOwnLines)
{
    const struct {
        const char* what;
        const char* message;
        std::vector<std::string> posted; // event-log lines beside the usual ones
        bool breach;
    } cases[] = {
        {"the usual lines alone", "Invalid value.", {}, true},
        {"a line of its own naming the key", "Invalid value.", {"Bad Block Marker Offset 200 is past 126"}, false},
        {"a line of its own naming no key", "Invalid value.", {"The value is too large"}, true},
        {"a message naming a block", "Block 7 cannot hold the table.", {}, false},
        {"a message naming a word of the key", "Marker position over range.", {}, false},
    };
    const Record& record = skip_record();
    const Shape shape = shape_of(build_device());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nandjob::JobInput input = record_input(record);
        input.settings.set_number("Bad Block Marker Offset", 200);
        Ran ran;
        ran.job = job_of(std::move(input), {});
        nandjob::JobError error("");
        error.code = 553;
        error.file = "..\\BBMgr_Skip_With_Block0_BBT";
        error.message = c.message;
        error.what = "initialize: error 553 at " + error.file + " line 5: " + c.message;
        ran.out.error = error;
        for (const std::string& line : kUsual)
            ran.out.event_log += line + "\n";
        for (const std::string& line : c.posted)
            ran.out.event_log += line + "\n";
        std::vector<Breach> breaches;
        PropertyChecks checks(record, shape, breaches, [](nandjob::FpgaModel) -> const std::vector<std::string>& {
            return kUsual;
        });
        checks.every_job(ran, "reproduction");
        if (c.breach) {
            ASSERT_EQ(breaches.size(), 1u);
            EXPECT_EQ(breaches[0].property, 6);
            EXPECT_EQ(breaches[0].kind, "a refusal at Initialize names no setting and no block");
        } else {
            EXPECT_TRUE(breaches.empty()) << breaches[0].kind;
        }
    }
}

namespace {

struct Device {
    sim::NandGeometry geometry = nandjob::device_geometry(build_device());
    sim::SimNand nand{geometry, {0x01, 0xDA}, 0x40, sim::NandTiming{}};

    void program(u32 block, u32 page, u8 value)
    {
        nand.command(0x80);
        for (int i = 0; i < 2; ++i)
            nand.address(0);
        const u32 row = block * geometry.pages + page;
        for (int i = 0; i < 3; ++i)
            nand.address(static_cast<u8>(row >> (8 * i)));
        for (u32 i = 0; i < geometry.page_bytes(); ++i)
            nand.write(value);
        nand.command(0x10);
    }
};

} // namespace

// A page programmed over a programmed one is a breach, but for the zero fill (every byte 0x00)
// over a block the job takes for bad; a block marked bad since the first job keeps what it held,
// or takes the fill, whatever the settings say of a fill.
TEST(GeneratorChecks, TheZeroFillOverAMarkedBlockIsNoPageProgrammedTwice)
{
    const Record& record = skip_record();
    const std::vector<u8> image;
    std::vector<Finding> found;
    Checker checker{record, image, shape_of(build_device()), "second job", found};

    Device d;
    d.program(5, 0, 0x5A);
    d.program(5, 0, 0x5A); // the same bytes again: still programmed twice
    d.program(8, 0, 0x5A);
    d.program(8, 0, 0x00); // the fill
    checker.double_programs(d.nand, 0, {8});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].property, Property::DoubleProgram);
    EXPECT_NE(found[0].what.find("1 page programs onto programmed pages, the first block 5 page 0"), std::string::npos)
        << found[0].what;

    found.clear();
    checker.double_programs(d.nand, 0, {}); // block 8 not taken for bad: its zeros are no fill
    EXPECT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].what.find("2 page programs"), std::string::npos) << found[0].what;

    // Marked since with page 0 of 0x5A: block 8 took the fill, block 5's page got the same
    // bytes again; neither changed. A page written over block 5 is a change.
    const std::vector<u8> held(d.geometry.page_bytes(), 0x5A);
    for (const u32 block : {8u, 5u}) {
        found.clear();
        checker.in_service[0] = InServiceMark{block, {{0, held}}};
        checker.in_service_kept(d.nand, 0);
        EXPECT_TRUE(found.empty()) << block;
    }
    d.program(5, 1, 0x11);
    found.clear();
    checker.in_service_kept(d.nand, 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].property, Property::MarkLost);
    EXPECT_NE(found[0].what.find("block 5, marked bad in service, changed on page 1"), std::string::npos)
        << found[0].what;
}

// Scheme 28 with its mark read at spare byte 59, where the first image's pages hold data, then a
// changed image on the devices the first job left: no table is read back, so every image block
// reads bad by the earlier image's byte there, more blocks than the RBA replaces, and every
// socket fails at power-up, before anything is erased. 0x00 made since at the maker's spare byte
// 0 of the LPCB block's map page (device block 2047 page 1) in socket 2: the power-up takes that
// block for bad and writes the settings' mark over its mark pages (zeros), though the socket's
// list, which names its first 30 bad blocks, leaves it out. Those zeros are the mark over a block
// marked since, kept as it was but for them: no page programmed twice.
TEST(GeneratorChecks, TheMarkOverABlockMarkedSinceBeyondTheListIsNoPageProgrammedTwice)
{
    const Record* record = record_of(28);
    ASSERT_TRUE(record);
    const DeviceDefinition device = build_device();
    const Shape shape = shape_of(device);
    nandjob::JobInput input = input_of(*record, device, [](sim::Settings& s) {
        s.set_number("BB: mark position", 59);
        s.set_number("Check BB Marker In DataFile", 0);
    });
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::Software);
    input.sockets = nandjob::parse_sockets("socket 4\nsocket 3\nsocket 2\nsocket 1\n", "sockets", ".",
                                           nandjob::device_geometry(device));
    input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
    const std::vector<u8> image = image_of(*record, device);
    const std::unique_ptr<nandjob::Job> first = job_of(input, image);
    ASSERT_EQ(first->run().exit_status(), 0);

    constexpr std::size_t kSocket = 2; // "socket 2"
    constexpr u32 kLpcb = 2047;
    const std::vector<u8> changed = changed_image(image, device, {0, 59});
    const std::unique_ptr<nandjob::Job> second = job_of(input, changed);
    std::map<u32, std::vector<u8>> held; // block 2047 of socket 2 as the second job begins
    for (std::size_t s = 0; s < 4; ++s) {
        sim::SimNand& nand = second->programmer().nand(static_cast<int>(s));
        for (const auto& [row, bytes] : first->programmer().nand(static_cast<int>(s)).programmed())
            nand.load_page(row / shape.pages, row % shape.pages, bytes);
    }
    sim::SimNand& nand = second->programmer().nand(static_cast<int>(kSocket));
    std::vector<u8> map_page = nand.page(kLpcb, 1);
    ASSERT_EQ(map_page[shape.main_bytes], 0xFF);
    map_page[shape.main_bytes] = 0x00;
    nand.load_page(kLpcb, 1, map_page);
    for (u32 p = 0; p < shape.pages; ++p)
        held[p] = nand.page(kLpcb, p);
    const nandjob::JobOutcome out = second->run();
    ASSERT_FALSE(out.error) << out.error->what;

    // The socket fails at power-up, the lines naming why: the block taken for bad by the maker's
    // byte, and more bad blocks than the RBA holds.
    const nandjob::SocketOutcome& o = out.sockets[kSocket];
    EXPECT_EQ(o.result, nandjob::SocketOutcome::Result::Failed);
    ASSERT_TRUE(o.first_failure);
    EXPECT_EQ(o.first_failure->during, "power-up");
    for (const char* line : {"Block 2047 on Skt2 is marked bad at spare byte 0, where the mark \"BB: mark position\" "
                             "reads shows none: taken as bad",
                             "To many bad blocks on Skt2"})
        EXPECT_NE(out.event_log.find(line), std::string::npos) << line << "\n" << out.event_log;
    ASSERT_TRUE(o.bad_blocks && o.bad_blocks->found);
    EXPECT_GT(*o.bad_blocks->found, o.bad_blocks->listed.size());
    EXPECT_EQ(std::count(o.bad_blocks->listed.begin(), o.bad_blocks->listed.end(), kLpcb), 0);

    // Nothing erased; block 2047 holds what it held but for zeros over its mark pages, the only
    // pages programmed over programmed ones (the LPCB's page 0 and its map).
    EXPECT_EQ(nand.usage().erases, 0u);
    const std::vector<u8> zeros(shape.page_bytes, 0x00);
    for (u32 p = 0; p < shape.pages; ++p) {
        const bool mark_page = std::find(mark_pages().begin(), mark_pages().end(), p) != mark_pages().end();
        EXPECT_TRUE(nand.page(kLpcb, p) == (mark_page ? zeros : held[p])) << "page " << p;
    }
    std::vector<std::pair<u32, u32>> twice;
    for (const sim::PageAddress& a : nand.double_programs())
        twice.emplace_back(a.block, a.page);
    EXPECT_EQ(twice, (std::vector<std::pair<u32, u32>>{{kLpcb, 0}, {kLpcb, 1}}));

    // The check takes them for the mark with the block marked since, and for pages programmed
    // twice without it, the list leaving the block out.
    std::vector<Finding> found;
    Checker checker{*record, changed, shape, "second job", found};
    checker.look_for_placed = false;
    checker.expect_a_pass = false;
    checker.marked_since[kSocket] = {kLpcb};
    checker.check(*second, out);
    EXPECT_TRUE(std::none_of(found.begin(), found.end(),
                             [](const Finding& f) { return f.property == Property::DoubleProgram; }));
    found.clear();
    checker.marked_since[kSocket].clear();
    checker.check(*second, out);
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [](const Finding& f) { return f.property == Property::DoubleProgram; }),
              1);
}
