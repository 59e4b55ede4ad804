// The generator's checks fed results that break them, and results they must let pass: a refusal
// at Initialize that names its cause only in lines it did not post (the scheme's banner, the
// module's notes, the file the error names), and pages programmed over programmed ones, beside
// the zero fill over a block the job takes for bad.
#include <gtest/gtest.h>

#include "catalogue/checks.h"
#include "catalogue/generated_checks.h"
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
