#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sim/Settings.h"

using sim::Settings;
using sim::SettingsError;

TEST(Settings, ParsesKeysWithSpacesAndColonsNumbersAndTexts)
{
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
    EXPECT_EQ(s.number("BB: max allowed"), 40u);
    EXPECT_EQ(s.number("sim.populated"), 5u);
    EXPECT_FALSE(s.number("Name"));
    ASSERT_TRUE(s.find("Name"));
    EXPECT_EQ(std::string(s.find("Name")->data.begin(), s.find("Name")->data.end()), "two = words");
    EXPECT_EQ(std::string(s.find("Plain")->data.begin(), s.find("Plain")->data.end()), "hello world");
    EXPECT_EQ(s.find("SIGNATURE")->data, (std::vector<u8>{0x01, 0xFF, 0x0A}));
    EXPECT_FALSE(s.find("SIGNATURE")->is_text);
    EXPECT_FALSE(s.find("missing"));
}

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
        const char* text;
        const char* expected;
    } cases[] = {
        {"a = 1\nno equals sign\n", "job.txt:2: expected 'key = value'"},
        {" = 3\n", "job.txt:1: the key before '=' is empty"},
        {"x =\n", "job.txt:1: the value of 'x' is empty"},
        {"x = 0x1G\n", "job.txt:1: the number '0x1G'"},
        {"x = 99999999999\n", "job.txt:1: the number '99999999999'"},
        {"x = hex: 0g\n", "job.txt:1: the byte value of 'x'"},
        {"x = hex: 012\n", "job.txt:1: the byte value of 'x'"},
    };
    for (const auto& c : cases) {
        try {
            Settings::from_text(c.text, "job.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SettingsError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
        }
    }
}

TEST(Settings, MissingFileIsAClearError)
{
    try {
        Settings::from_file("/nonexistent/job.txt");
        FAIL();
    } catch (const SettingsError& e) {
        EXPECT_STREQ(e.what(), "/nonexistent/job.txt: cannot open the settings file");
    }
    const std::string path = ::testing::TempDir() + "settings_ok.txt";
    std::ofstream(path) << "k = 7\n";
    EXPECT_EQ(Settings::from_file(path).number("k"), 7u);
    std::remove(path.c_str());
}
