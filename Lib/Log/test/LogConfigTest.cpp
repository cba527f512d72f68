// "logservice.cfg": reading a facility's levels when it is made, and saving them.
#include "LogTestSupport.h"

#include "LogApi/Log.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

std::vector<int> Levels(PixLogFacility* f)
{
    std::vector<int> levels;
    for (int p = 0; p < LogPriorityCount; ++p)
        levels.push_back(f->level(p));
    return levels;
}

const std::vector<int> kDefaults = {5, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};

// Each case names facilities of its own: a facility reads the file once, when it is made.
TEST(LogConfig, LevelsAreReadWhenAFacilityIsMade)
{
    TempFolder folder(true);
    WriteWholeFile("logservice.cfg",
                   "CfgOther 1 1 1 1 1 1 1 1 1 1 1 1 1 \n"
                   "CfgEvent 0 0 0 0 2 0 0 0 0 0 0 0 0 \n"
                   "CfgEventScheduler 2 2 2 2 2 2 2 2 2 2 2 2 2 \n"
                   "CfgCapped 5 3 7 -1 2 2 2 2 2 2 2 2 2\n"
                   "CfgBroken 1 x 1 1 1 1 1 1 1 1 1 1 1\n"
                   "CfgTwice 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
                   "CfgTwice 2 2 2 2 2 2 2 2 2 2 2 2 2\n"
                   "CfgShort 0 1 2 1 0");
    PixLogService* service = LogManager();
    const struct
    {
        const WChar* name;
        std::vector<int> levels;
    } cases[] = {
        {u"CfgEvent", {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A line configures only the facility its first word names.
        {u"CfgEventScheduler", std::vector<int>(LogPriorityCount, 2)},
        {u"CfgEven", kDefaults},
        // Values above 2, and negative ones, are stored as 2.
        {u"CfgCapped", std::vector<int>(LogPriorityCount, 2)},
        // A value that cannot be read gives that priority and the rest setLevel(default).
        {u"CfgBroken", {1, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {u"CfgTwice", std::vector<int>(LogPriorityCount, 1)},
        // Five numbers at the end of the file: priorities 5 to 12 get their defaults.
        {u"CfgShort", {0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {u"CfgAbsent", kDefaults},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Levels(service->facility(c.name)), c.levels) << Narrow(c.name);
}

TEST(LogConfig, NoFileKeepsTheDefaults)
{
    TempFolder folder(true);
    EXPECT_EQ(Levels(LogManager()->facility(u"CfgNoFile")), kDefaults);
}

TEST(LogConfig, OverlongLinePiecesAreNotTakenForLines)
{
    TempFolder folder(true);
    // The tail of a line beyond 1,023 bytes begins with the name but is no line of its own.
    std::string content = "CfgFiller " + std::string(1013, '9') + "CfgLongTail 1 1 1 1 1 1 1 1 1 1 1 1 1\n";
    content += "CfgLongTail 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    WriteWholeFile("logservice.cfg", content);
    EXPECT_EQ(Levels(LogManager()->facility(u"CfgLongTail")), std::vector<int>(LogPriorityCount, 0));
}

TEST(LogConfig, SaveWritesEveryFacilityInNameOrder)
{
    TempFolder folder(true);
    PixLogService* service = LogManager();
    PixLogFacility* b = service->facility(u"CfgSaveB");
    PixLogFacility* a = service->facility(u"CfgSaveA");
    a->setLevel(4, 0);
    b->setLevel(12, 2);
    service->saveConfig();
    const std::vector<std::string> lines = SplitLines(ReadWholeFile("logservice.cfg"));
    std::vector<std::string> names;
    std::string lineA, lineB;
    for (const std::string& l : lines) {
        names.push_back(l.substr(0, l.find(' ')));
        if (names.back() == "CfgSaveA")
            lineA = l;
        if (names.back() == "CfgSaveB")
            lineB = l;
    }
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(names[i - 1], names[i]);
    EXPECT_EQ(lineA, "CfgSaveA 5 3 3 2 0 0 0 0 0 0 0 0 0 ");
    EXPECT_EQ(lineB, "CfgSaveB 5 3 3 2 1 0 0 0 0 0 0 0 2 ");
    // Every facility whose name has an 8-bit form (other tests of the process may have made
    // facilities whose names have none, which are left out).
    size_t count = 0;
    for (PixLogFacility* f = service->firstFacility(); f != nullptr; f = service->nextFacility(f)) {
        const std::u16string name(f->name());
        if (name.size() < 256 && std::all_of(name.begin(), name.end(), [](char16_t c) { return c <= 0xFF; }))
            ++count;
    }
    EXPECT_EQ(lines.size(), count);

    // Read back by facilities made afterwards: the saved 5 and 3 come back as 2.
    std::string content = ReadWholeFile("logservice.cfg");
    size_t at;
    while ((at = content.find("CfgSaveA ")) != std::string::npos)
        content.replace(at, 8, "CfgSaveC");
    WriteWholeFile("logservice.cfg", content);
    EXPECT_EQ(Levels(service->facility(u"CfgSaveC")), (std::vector<int>{2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(LogConfig, SaveWithoutAWritableFolderWritesNothing)
{
    TempFolder folder(true);
    std::filesystem::create_directory("logservice.cfg");
    LogManager()->saveConfig();
    EXPECT_TRUE(std::filesystem::is_directory("logservice.cfg"));
}

}  // namespace
