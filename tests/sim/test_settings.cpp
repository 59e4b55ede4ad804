/*
 * Checks how job settings are read from text or a file into keyed values, and how each malformed
 * input is refused. A parsed Settings object answers through find(), which gives the stored bytes,
 * number(), which gives an empty answer for text, and strict_number(), which throws for a value
 * that is present but not a number. Errors reach the tests as SettingsError, its message led by
 * the file name and, for a bad line, the line number. Each test builds its own Settings, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sim/Settings.h"

using sim::Settings;
using sim::SettingsError;

TEST(Settings, ParsesKeysWithSpacesAndColonsNumbersAndTexts)
{
    // The comment line and the blank line add nothing, and neither spaces around '=' nor a
    // carriage return at the line's end become part of a key or value.
    const Settings s = Settings::from_text("# a job\n"
                                           "Bad block handling type = 1\n"
                                           "SFSPCFY: device_id=0xDA\n"
                                           "  BB: max allowed   =   0x28  \r\n"
                                           "\n"
                                           "Name = \"two = words\"\n"
                                           "Plain = hello world\n"
                                           "SIGNATURE = hex: 01 ff 0A\n"
                                           "sim.populated = 5\n");
    EXPECT_EQ(s.number("Bad block handling type"), 1u);
    EXPECT_EQ(s.number("SFSPCFY: device_id"), 0xDAu);
    // The colon belongs to the key, and 0x28 is 2 * 16 + 8 = 40.
    EXPECT_EQ(s.number("BB: max allowed"), 40u);
    EXPECT_EQ(s.number("sim.populated"), 5u);
    // Text gives an empty answer here without an error; strict_number() is the call that throws.
    EXPECT_FALSE(s.number("Name"));
    ASSERT_TRUE(s.find("Name"));
    // The enclosing quotes are dropped, while the second '=' stays because the line was already
    // split at the first.
    EXPECT_EQ(std::string(s.find("Name")->data.begin(), s.find("Name")->data.end()), "two = words");
    EXPECT_EQ(std::string(s.find("Plain")->data.begin(), s.find("Plain")->data.end()), "hello world");
    EXPECT_EQ(s.find("SIGNATURE")->data, (std::vector<u8>{0x01, 0xFF, 0x0A}));
    EXPECT_FALSE(s.find("SIGNATURE")->is_text);
    EXPECT_FALSE(s.find("missing"));
}

// A key that begins with '#' is given in double quotes; a line that begins with '#' stays a
// comment.
TEST(Settings, AQuotedKeyIsTakenAsWritten)
{
    // Were the unquoted first line read as a setting, its key would clash with the quoted one on
    // the next line and the parse would throw.
    const Settings s = Settings::from_text("# of Allowable Bad Blocks in Boot Area = 7\n"
                                           "\"# of Allowable Bad Blocks in Boot Area\" = 5\n"
                                           "  \"a = b: c\"=\"text\"\n"
                                           "\"plain\" = 1\n");
    EXPECT_EQ(s.number("# of Allowable Bad Blocks in Boot Area"), 5u);
    // Inside quotes '=' does not end the key, and the '=' that splits the line may follow the
    // closing quote directly.
    ASSERT_TRUE(s.find("a = b: c"));
    EXPECT_EQ(std::string(s.find("a = b: c")->data.begin(), s.find("a = b: c")->data.end()), "text");
    EXPECT_EQ(s.number("plain"), 1u);
    EXPECT_EQ(s.all().size(), 3u);
}

// The largest 32-bit value passes in both bases; one more must be refused, since wrapping would
// turn 4294967296 into 0. A bare prefix and a sign are refused too.
TEST(Settings, NumbersAtTheLimits)
{
    EXPECT_EQ(sim::parse_u32("4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(sim::parse_u32("0xFFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_FALSE(sim::parse_u32("4294967296"));
    EXPECT_FALSE(sim::parse_u32("0x100000000"));
    EXPECT_FALSE(sim::parse_u32("0x"));
    EXPECT_FALSE(sim::parse_u32("-1"));
}

TEST(Settings, MalformedLinesNameFileAndLine)
{
    const struct {
        // A std::string rather than a char pointer, so that the two NUL cases, built with explicit
        // lengths 14 and 4, keep what follows the NUL.
        std::string text;
        // Only the start of the message. A key set twice is reported at the later line and names
        // the earlier one, even if both values are equal or just one key is quoted.
        const char* expected;
    } cases[] = {
        {"a = 1\nno equals sign\n", "job.txt:2: expected 'key = value'"},
        {" = 3\n", "job.txt:1: the key before '=' is empty"},
        {"x =\n", "job.txt:1: the value of 'x' is empty"},
        {"x = 0x1G\n", "job.txt:1: the number '0x1G'"},
        {"x = 99999999999\n", "job.txt:1: the number '99999999999'"},
        {"x = hex: 0g\n", "job.txt:1: the byte value of 'x'"},
        {"x = hex: 012\n", "job.txt:1: the byte value of 'x'"},
        {"x = 1\ny = 2\nx = 1\n", "job.txt:3: 'x' is set again (first on line 1)"},
        {"\"# x = 5\n", "job.txt:1: the key's opening '\"' has no closing '\"'"},
        {"\"# x\" y\" = 5\n", "job.txt:1: the quoted key \"# x\" is not followed by '='"},
        {"\"# x\"\n", "job.txt:1: the quoted key \"# x\" is not followed by '='"},
        {"\"\" = 5\n", "job.txt:1: the key before '=' is empty"},
        {"\" # x\" = 5\n", "job.txt:1: the quoted key \" # x\" begins or ends with a space"},
        {"\"x\" = 5\nx = 6\n", "job.txt:2: 'x' is set again (first on line 1)"},
        {"x = \"a\"\n# x\n  x  = \"a\"\n", "job.txt:3: 'x' is set again (first on line 1)"},
        {"sim.fial_policy = 1\n", "job.txt:1: the simulated programmer has no setting 'sim.fial_policy'"},
        {"sim.fail_policy = 7\n", "job.txt:1: 'sim.fail_policy' = 7 is out of range: it takes 0 to 1"},
        {"sim.board_type = 5\n", "job.txt:1: 'sim.board_type' = 5 is out of range: it takes 0 to 2"},
        {"sim.populated = 0x10\n", "job.txt:1: 'sim.populated' = 0x10 is out of range: it takes 0 to 15"},
        {"sim.populated = 3 # two\n", "job.txt:1: 'sim.populated' takes a number, not '3 # two'"},
        {std::string("a = 1\nb = x\0y\n", 14), "job.txt:2: the line holds a NUL byte"},
        {std::string("# \0\n", 4), "job.txt:1: the line holds a NUL byte"},
    };
    for (const auto& c : cases) {
        try {
            Settings::from_text(c.text, "job.txt");
            // Does not leave the loop, so one run lists every text wrongly accepted.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SettingsError& e) {
            // rfind() with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
        }
    }
}

TEST(Settings, MissingFileIsAClearError)
{
    try {
        Settings::from_file("/nonexistent/job.txt");
        // Returns from the test at once, so the part with an existing file runs only after the
        // expected error.
        FAIL();
    } catch (const SettingsError& e) {
        EXPECT_STREQ(e.what(), "/nonexistent/job.txt: cannot open the settings file");
    }
    const std::string path = ::testing::TempDir() + "settings_ok.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path) << "k = 7\n";
    EXPECT_EQ(Settings::from_file(path).number("k"), 7u);
    std::remove(path.c_str());
}

TEST(Settings, AByteOrderMarkIsSkippedAndSimValuesInRangeAreTaken)
{
    // The literal is split after \xBF because a hex escape takes every hex digit that follows, and
    // the "Bad" of the key would be swallowed.
    const Settings s = Settings::from_text("\xEF\xBB\xBF"
                                           "Bad block handling type = 1\n"
                                           "sim.fail_policy = 1\n"
                                           "sim.fpga_version = 0xF116\n"
                                           "sim.image_size_text = 12 blocks\n",
                                           "job.txt");
    // A byte order mark left in place would become part of this first key, and the lookup would
    // find nothing.
    EXPECT_EQ(s.number("Bad block handling type"), 1u);
    EXPECT_EQ(s.number("sim.fail_policy"), 1u);
    EXPECT_EQ(s.number("sim.fpga_version"), 0xF116u);
    const auto* text = s.find("sim.image_size_text");
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->data.begin(), text->data.end()), "12 blocks");
}

// A value the module asks for as a number must be one: taken as absent, it would let the job run
// with the module's default.
TEST(Settings, AValueAskedForAsANumberThatIsNoneNamesFileLineAndKey)
{
    // Parsing accepts all six lines; the error comes only when a value is asked for as a number,
    // so file and line must be remembered until then. A '#' after a value starts no comment.
    const Settings s = Settings::from_text("BB: max allowed = 2 # at most two\n"
                                           "Minus = -1\n"
                                           "Plus = +2\n"
                                           "Quoted = \"7\"\n"
                                           "Bytes = hex: 07\n"
                                           "Fine = 0x10\n",
                                           "job.txt");
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"BB: max allowed", "job.txt:1: 'BB: max allowed' = '2 # at most two' is not a number"},
        {"Minus", "job.txt:2: 'Minus' = '-1' is not a number"},
        {"Plus", "job.txt:3: 'Plus' = '+2' is not a number"},
        {"Quoted", "job.txt:4: 'Quoted' = '7' is not a number"},
        {"Bytes", "job.txt:5: 'Bytes' = a byte value is not a number"},
    };
    for (const auto& c : cases) {
        try {
            s.strict_number(c.key);
            ADD_FAILURE() << "taken as a number: " << c.key;
        } catch (const SettingsError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(s.strict_number("Fine"), 16u);
    // An absent key is no error, only an empty answer, unlike a present value that is not a
    // number.
    EXPECT_FALSE(s.strict_number("absent"));
    // Read as text, the values stay as written.
    EXPECT_EQ(std::string(s.find("BB: max allowed")->data.begin(), s.find("BB: max allowed")->data.end()),
              "2 # at most two");
    EXPECT_EQ(std::string(s.find("Minus")->data.begin(), s.find("Minus")->data.end()), "-1");
}
