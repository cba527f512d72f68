// Facilities, levels, the sink list and the fan-out.
#include "LogTestSupport.h"

#include "LogApi/Log.h"
#include "LogApi/LogSink.h"
#include "LogApi/PixSysMesgSender.h"
#include "TextSysMesgSender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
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

// The index is the priority and the value the highest sink reached: priority 0 goes up to Assert
// (5), 1 and 2 up to Syslog (3), 3 up to Console (2), 4 up to File (1), and from 5 on nothing is
// logged.
const std::vector<int> kDefaults = {5, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(LogService, NewFacilityHasTheBuiltInDefaults)
{
    PixLogService* service = LogManager();
    EXPECT_EQ(service, LogManager());
    PixLogFacility* f = service->facility(u"SvcDefaults");
    EXPECT_EQ(Levels(f), kDefaults);
    for (int p = 0; p < LogPriorityCount; ++p)
        EXPECT_EQ(service->defaultLevel(p), kDefaults[p]);
    EXPECT_EQ(service->facility(u"SvcDefaults"), f);
    EXPECT_EQ(service->lookupFacility(u"SvcDefaults"), f);
    EXPECT_EQ(std::u16string(f->name()), u"SvcDefaults");
    // A handle made for a known name points to the existing facility, so level changes made
    // through either are seen by both.
    LogFacilityHandle handle(u"SvcDefaults");
    EXPECT_EQ(handle.facility, f);
}

TEST(LogService, SetLevelCapsAtConsole)
{
    PixLogFacility* f = LogManager()->facility(u"SvcCap");
    // Levels 0 to 2 are stored as given and all other values become 2, negative ones down to the
    // lowest int included. The 5 and 3 of the built-in defaults therefore cannot be set again
    // through setLevel.
    const struct
    {
        int given;
        int stored;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {5, 2}, {7, 2}, {-1, 2}, {-2147483647 - 1, 2}};
    for (const auto& c : cases) {
        f->setLevel(6, c.given);
        EXPECT_EQ(f->level(6), c.stored) << c.given;
    }
    // Priorities out of range are ignored and read as 0.
    f->setLevel(LogPriorityCount, 1);
    f->setLevel(-1, 1);
    EXPECT_EQ(f->level(LogPriorityCount), 0);
    EXPECT_EQ(f->level(-1), 0);
}

TEST(LogService, HandleFollowsLevelChanges)
{
    LogFacilityHandle handle(u"SvcHandle");
    EXPECT_FALSE(handle.enabled(8));
    // The handle was made before the change and still sees it, since enabled follows the
    // facility's current level; a static handle need not be made again.
    handle.facility->setLevel(8, LogSinkFile);
    EXPECT_TRUE(handle.enabled(8));
    handle.facility->setLevel(8, LogSinkNull);
    EXPECT_FALSE(handle.enabled(8));
}

TEST(LogService, FacilitiesAreListedInNameOrder)
{
    PixLogService* service = LogManager();
    for (const WChar* name : {u"SvcOrderM", u"SvcOrderB", u"SvcOrderZ", u"SvcOrderA", u"SvcOrder"})
        service->facility(name);
    std::vector<std::u16string> names;
    for (PixLogFacility* f = service->firstFacility(); f != nullptr; f = service->nextFacility(f))
        names.push_back(f->name());
    // The strict comparison also rules out a name that is listed twice.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(names[i - 1], names[i]);
    std::vector<std::u16string> mine;
    // Facilities made by other tests of the process stay in the list, so only the names with this
    // test's prefix are compared. A name that is the beginning of another sorts before it.
    for (const std::u16string& n : names)
        if (n.rfind(u"SvcOrder", 0) == 0)
            mine.push_back(n);
    EXPECT_EQ(mine, (std::vector<std::u16string>{u"SvcOrder", u"SvcOrderA", u"SvcOrderB", u"SvcOrderM", u"SvcOrderZ"}));
    EXPECT_EQ(service->nextFacility(nullptr), nullptr);
}

TEST(LogService, SetFacilityLevelSinkNeedsAnExistingFacility)
{
    PixLogService* service = LogManager();
    PixLogFacility* f = service->facility(u"SvcLevelSink");
    EXPECT_EQ(LogSetFacilityLevelSink(u"SvcLevelSink", 9, LogSinkFile), Ok);
    EXPECT_EQ(f->level(9), 1);
    // LogSinkAssert is 5, but the level goes through the same cap as in setLevel and reads back as
    // 2.
    EXPECT_EQ(LogSetFacilityLevelSink(u"SvcLevelSink", 9, LogSinkAssert), Ok);
    EXPECT_EQ(f->level(9), 2);
    EXPECT_EQ(LogSetFacilityLevelSink(u"SvcLevelSinkMissing", 4, LogSinkFile), Error);
    // The beginning of an existing name must not match it.
    EXPECT_EQ(LogSetFacilityLevelSink(u"SvcLevelSin", 4, LogSinkFile), Error);
    // The failed calls must not have made the facilities they asked for.
    for (PixLogFacility* g = service->firstFacility(); g != nullptr; g = service->nextFacility(g)) {
        EXPECT_NE(std::u16string(g->name()), u"SvcLevelSinkMissing");
        EXPECT_NE(std::u16string(g->name()), u"SvcLevelSin");
    }
}

// The functions over all facilities change the whole process: each case runs in a child.
int ResetReduceAndDisable()
{
    // The result is the number of the step that failed, or 0; it becomes the exit code of the
    // child, so a failure tells which step it was.
    PixLogService* service = LogManager();
    PixLogFacility* f = service->facility(u"SvcAll");
    PixLogFacility* g = service->facility(u"SvcAllOther");
    f->setLevel(7, 2);
    LogResetAllFacilitiesToDefaults();
    // Priorities 0 to 2 end at 2 because of the cap.
    const std::vector<int> reset = {2, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    if (Levels(f) != reset || Levels(g) != reset)
        return 1;
    g->setLevel(9, 1);
    // Reducing lowers the levels above the given sink and raises none: 2 becomes 1, while the
    // zeros and the 1 of g at priority 9 stay.
    LogReduceAllFacilitiesAllPriosToSink(LogSinkFile);
    const std::vector<int> reduced = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    if (Levels(f) != reduced || g->level(9) != 1)
        return 2;
    LogDisableAllFacilities();
    for (PixLogFacility* h = service->firstFacility(); h != nullptr; h = service->nextFacility(h))
        if (Levels(h) != std::vector<int>(LogPriorityCount, 0))
            return 3;
    LogFacilityHandle handle(u"SvcAll");
    return handle.enabled(0) ? 4 : 0;
}

TEST(LogServiceDeathTest, ResetReduceAndDisableAllFacilities)
{
    EXPECT_EXIT(std::exit(ResetReduceAndDisable()), ::testing::ExitedWithCode(0), "");
}

TEST(LogService, BuiltInSinksInTheirOrder)
{
    PixLogService* service = LogManager();
    // This count holds in a shared process because SinkListHoldsTen adds its sinks in a child.
    ASSERT_EQ(service->sinkCount(), 6);
    const std::u16string names[] = {u"Null", u"File", u"Console", u"Syslog", u"Message", u"Assert"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::u16string(service->sink(i)->name()), names[i]);
    EXPECT_EQ(service->sink(6), nullptr);
    EXPECT_EQ(service->sink(-1), nullptr);
    EXPECT_EQ(std::u16string(LogFanOutSink()->name()), u"LogMan");
    // The enumerators double as positions in the sink list, so the order of the names above and
    // the values must change together.
    EXPECT_EQ(static_cast<int>(LogSinkAssert), 5);
}

TEST(LogServiceDeathTest, SinkListHoldsTen)
{
    // Six built-in sinks leave room for four: extra[3] lands at index 9 and extra[4] is dropped
    // while the program goes on. std::exit does not destroy local objects, so the added sinks
    // still exist while the exit handlers run.
    EXPECT_EXIT(
        {
            PixLogService* service = LogManager();
            RecordingSink extra[5];
            for (RecordingSink& s : extra)
                service->addSink(&s);
            std::exit(service->sinkCount() == 10 && service->sink(9) == &extra[3] ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class RecordingSender final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        // Recorded as "target/type/text", one string for each message.
        sent.push_back(std::to_string(target) + "/" + std::to_string(type) + "/" + Narrow(text));
    }
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}

    std::vector<std::string> sent;
};

// Global, because the lambdas installed as hooks below capture nothing and so cannot reach local
// variables.
RecordingSender gSender;
int gAsserts = 0;

// A line goes to the sinks 0 up to its level: the Console sink from level 2, the Message sink
// from 4, the Assert sink at 5.
TEST(LogServiceDeathTest, FanOutReachesTheSinksUpToTheLevel)
{
    // Priorities 4, 3 and 1 have levels 1, 2 and 3, all below the Message sink, so neither counter
    // moves. Priority 0 has level 5 and reaches both sinks once; after its level is lowered to
    // File, both counts stay at 1. The exit codes 1 to 3 name the check that failed. The patterns
    // are matched against the child's standard error, where text meant for the file must not
    // appear.
    EXPECT_EXIT(
        {
            static int environment;
            LogSetEnvironment(reinterpret_cast<PixEnvironment*>(&environment));
            LogSetSysMesgSenderLookup([](PixEnvironment*) -> PixSysMesgSender* { return &gSender; });
            LogSetAssertFailureHook([](const char*, const char*, const char*) {
                ++gAsserts;
                return 0;
            });
            static LogFacilityHandle sLog(u"SvcFan");
            ZLOG(sLog, 4, u"file only\n");
            ZLOG(sLog, 3, u"to the console\n");
            ZLOG(sLog, 1, u"to the syslog sink\n");
            if (!gSender.sent.empty() || gAsserts != 0)
                std::exit(1);
            ZLOG(sLog, 0, u"to every sink\n");
            if (gSender.sent.size() != 1 || gAsserts != 1)
                std::exit(2);
            LogSetFacilityLevelSink(u"SvcFan", 0, LogSinkFile);
            ZLOG(sLog, 0, u"now file only\n");
            std::exit(gSender.sent.size() == 1 && gAsserts == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(::testing::ContainsRegex("SvcFan:3  to the console\n"),
                         ::testing::ContainsRegex("SvcFan:1  to the syslog sink\n"),
                         ::testing::ContainsRegex("SvcFan:0  to every sink\n"),
                         ::testing::Not(::testing::HasSubstr("file only"))));
}

}  // namespace
