// The vehicle class file, served from an in-memory resource file system: its kinds and classes,
// the lookup and qualification of vehicles, the race type of the admitted kinds, and the grace of
// racers out of their vehicles.
#include "RaceGameLogic/RaceVehicleClassHelper.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "MemFileSystem.h"
#include "ScriptedVehicleControls.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// A file that can't be opened gives an empty string rather than a failure here, so a wrong name
// shows up only later, in the checks on what was read. Binary mode keeps the bytes exactly as
// stored.
std::string Fixture(const char* name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A missing text becomes the visible word <null>, so an expectation can compare it like any other
// text and nothing dereferences a null.
std::u16string Or(const RaceText& text)
{
    return text ? *text : u"<null>";
}

class RaceVehicleClasses : public ::testing::Test
{
protected:
    RaceVehicleClasses()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        // The environment is handed the address of fs, which is how a helper started with it
        // reaches the files put there by a test.
        henv->environment()->setVariable(FileSystemResourcesEnvName, &fs);
    }
    ~RaceVehicleClasses() override
    {
        // The environment goes first, while fs still exists: members are destroyed only after this
        // body has run.
        henv->deleteMe();
        // Checked after every test of the fixture, so a helper that leaves a file open fails even
        // when its answers are right.
        EXPECT_EQ(fs.openFiles(), 0);
    }
    // The assertion ends only this method, not the calling test, which goes on with a helper that
    // isn't loaded.
    void load(RaceVehicleClassHelper* helper)
    {
        fs.putFile(RaceVehicleClassHelper::FileName, Fixture("vehicles.xml"));
        helper->start(henv->environment());
        ASSERT_TRUE(helper->loaded());
    }
    // The position in the list is the vehicle index and the number is the class admitted for it,
    // with 6 for every class and 7 for none. The list must not be longer than vehiclesAllowed.
    static RaceKitConfig Admitting(std::initializer_list<u32> allowed)
    {
        RaceKitConfig config;
        std::copy(allowed.begin(), allowed.end(), config.vehiclesAllowed);
        return config;
    }
    MemFileSystem fs;
    PoxHashingEnvironment* henv;
};

TEST_F(RaceVehicleClasses, KindsAndClassesOfTheFile)
{
    TestLogCapture log;
    RaceVehicleClassHelper h;
    EXPECT_FALSE(h.loaded());
    load(&h);
    // Exactly one read is expected: the later questions are answered from memory.
    EXPECT_EQ(fs.reads(), std::vector<std::u16string>{RaceVehicleClassHelper::FileName});
    EXPECT_EQ(Or(h.league(0)), u"Buggy League");
    EXPECT_EQ(Or(h.clubLeague(0)), u"Buggy Club League");
    EXPECT_EQ(Or(h.vehicleDescription(0)), u"Buggy");
    EXPECT_EQ(Or(h.classId(0, 0)), u"buggy_stock");
    // The class without an index is skipped and the next one still read.
    EXPECT_EQ(Or(h.classId(0, 1)), u"buggy_pro");
    EXPECT_EQ(Or(h.classDescription(0, 1)), u"Pro");
    // Entry 1 exists, as its class below shows; only its club league is absent, and that reads as
    // null.
    EXPECT_EQ(Or(h.clubLeague(1)), u"<null>");
    EXPECT_EQ(Or(h.classDescription(1, 0)), u"Gleiter \u00dcberall");
    // A vehicle without an index or without a description is skipped.
    EXPECT_EQ(Or(h.league(3)), u"<null>");
    // Access by index reaches entry 4 although entry 3 has no league, unlike lookup(), which stops
    // at such a gap.
    EXPECT_EQ(Or(h.vehicleDescription(4)), u"Kart");
    EXPECT_EQ(Or(h.league(6)), u"<null>");
    EXPECT_TRUE(log.contains(u"vehicle Index outside 0..5 ignored"));
    EXPECT_TRUE(log.contains(u"class Index outside 0..5 ignored"));
}

TEST_F(RaceVehicleClasses, LookupStopsAtAnEntryWithoutLeague)
{
    RaceVehicleClassHelper h;
    load(&h);
    // In both number columns -1 stands for an id that lookup() doesn't find.
    const struct
    {
        const char16_t* id;
        int entry, cls;
    } cases[] = {{u"buggy_stock", 0, 0}, {u"buggy_pro", 0, 1},   {u"hover_std", 1, 0},
                 {u"dune", 2, 0},        {u"kart", -1, -1},  // entry 3 has no league and hides entry 4
                 {u"orphan", -1, -1},    {u"buggy_far", -1, -1}, {u"avatar", -1, -1}};
    for (const auto& c : cases) {
        const auto kind = h.lookup(c.id);
        // The label copies three characters of the id, so each id in the table needs at least that
        // many.
        EXPECT_EQ(kind ? static_cast<int>(kind->entry) : -1, c.entry) << std::string(c.id, c.id + 3);
        EXPECT_EQ(kind ? static_cast<int>(kind->cls) : -1, c.cls);
    }
}

TEST_F(RaceVehicleClasses, QualificationByAdmittedKinds)
{
    RaceVehicleClassHelper h;
    load(&h);
    const u64 driver = 5002;
    ScriptedVehicleControls stock(7001, u"buggy_stock", driver), pro(7002, u"buggy_pro", driver),
        hover(7003, u"hover_std", driver), unknown(7004, u"tractor", driver), passenger(7005, u"buggy_stock", 5009);
    // In the first case slot 0 holds 0, which admits class 0 of entry 0, buggy_stock. buggy_pro is
    // class 1 of that entry and hover_std belongs to entry 1, whose slot holds 7, so both are
    // refused.
    const struct
    {
        std::initializer_list<u32> allowed;
        bool stock, pro, hover;
    } cases[] = {
        {{0, 7, 7, 7, 7, 7}, true, false, false},                                             // one class
        {{1, 7, 7, 7, 7, 7}, false, true, false}, {{6, 7, 7, 7, 7, 7}, true, true, false},    // every class of the kind
        {{7, 0, 7, 7, 7, 7}, false, false, true}, {{7, 7, 7, 7, 7, 7}, false, false, false},  // none
        {{6, 6, 7, 7, 7, 7}, true, true, true},
    };
    for (const auto& c : cases) {
        const RaceKitConfig config = Admitting(c.allowed);
        // The first two slots make the label, 67 for {6, 7, ...}, which is different for each case
        // in the table.
        SCOPED_TRACE(config.vehiclesAllowed[0] * 10 + config.vehiclesAllowed[1]);
        EXPECT_EQ(h.qualifies(&stock, driver, 100, config), c.stock);
        EXPECT_EQ(h.qualifies(&pro, driver, 100, config), c.pro);
        EXPECT_EQ(h.qualifies(&hover, driver, 100, config), c.hover);
        // This class id is refused even in the last case, where the first two slots admit every
        // class.
        EXPECT_FALSE(h.qualifies(&unknown, driver, 100, config));
        EXPECT_FALSE(h.qualifies(&passenger, driver, 100, config));  // a passenger, not the driver
        EXPECT_FALSE(h.qualifies(nullptr, driver, 100, config));
    }
}

TEST_F(RaceVehicleClasses, RaceTypeAndLeagues)
{
    RaceVehicleClassHelper h;
    load(&h);
    // With one class admitted, its description goes before that of the kind, "Stock" and "Buggy"
    // giving "Stock Buggy". With 6 in the slot the kind's description stands alone.
    const struct
    {
        std::initializer_list<u32> allowed;
        const char16_t *name, *typeText, *vehicleText, *league, *clubLeague;
    } cases[] = {
        {{0, 7, 7, 7, 7, 7}, u"Stock", u"Stock Buggy", u"Stock Buggy", u"Buggy League", u"Buggy Club League"},
        {{6, 7, 7, 7, 7, 7}, u"Buggy", u"Buggy", u"Buggy", u"Buggy League", u"Buggy Club League"},
        {{7, 0, 7, 7, 7, 7},
         u"Gleiter \u00dcberall",
         u"Gleiter \u00dcberall Hovercraft",
         u"Gleiter \u00dcberall Hovercraft",
         u"Hover League",
         u"<null>"},
        // Two kinds of one league keep the league but give no type.
        {{0, 7, 0, 7, 7, 7}, u"Open", u"Open", u"vehicle", u"Buggy League", u"Buggy Club League"},
        // Kinds of different leagues give neither.
        {{0, 0, 7, 7, 7, 7}, u"Open", u"Open", u"vehicle", u"<null>", u"<null>"},
        {{0, 0, 0, 7, 7, 7}, u"Open", u"Open", u"vehicle", u"<null>", u"<null>"},
        {{7, 7, 7, 7, 7, 7}, u"Open", u"Open", u"vehicle", u"<null>", u"<null>"},
    };
    for (const auto& c : cases) {
        const RaceType type = RaceTypeOf(h, Admitting(c.allowed));
        // The label takes four characters, the full length of "Open", the shortest type text in
        // the table.
        SCOPED_TRACE(std::string(c.typeText, c.typeText + 4));
        EXPECT_EQ(RaceTypeNameOrOpen(type), c.name);
        EXPECT_EQ(RaceTypeText(type), c.typeText);
        EXPECT_EQ(RaceVehicleText(type), c.vehicleText);
        EXPECT_EQ(Or(type.league), c.league);
        EXPECT_EQ(Or(type.clubLeague), c.clubLeague);
    }
}

TEST_F(RaceVehicleClasses, MissingAndBrokenFiles)
{
    {
        TestLogCapture log;
        RaceVehicleClassHelper missing;
        missing.start(henv->environment());
        // A file that can't be read still counts as loaded, with no kinds in it. Lookups then find
        // nothing and the race type falls back to Open, although slot 0 admits a class.
        EXPECT_TRUE(missing.loaded());
        EXPECT_FALSE(missing.lookup(u"buggy_stock"));
        EXPECT_EQ(RaceTypeNameOrOpen(RaceTypeOf(missing, Admitting({0, 7, 7, 7, 7, 7}))), u"Open");
        EXPECT_TRUE(
            log.contains(u"RaceVehicleClassHelper: read error on config file /resources/gamekit/racekit/vehicles.xml"));
    }
    fs.putFile(RaceVehicleClassHelper::FileName, "<RaceVehicles><Vehicle><Index>0</Index><Desc>Cut");
    TestLogCapture log;
    RaceVehicleClassHelper broken;
    broken.start(henv->environment());
    // Unlike a missing file, one that breaks off in the middle of an element leaves the helper not
    // loaded.
    EXPECT_FALSE(broken.loaded());
    EXPECT_TRUE(
        log.contains(u"RaceVehicleClassHelper: could not parse config file /resources/gamekit/racekit/vehicles.xml"));
    RaceVehicleClassHelper direct;
    EXPECT_FALSE(direct.readBytes(""));
    // The earlier failure doesn't spoil the object, and the root element may have another name
    // than in the file.
    EXPECT_TRUE(direct.readBytes("<V><Vehicle><Index>2</Index><League>L</League><Desc>D</Desc></Vehicle></V>"));
    // The vehicle is filed under its Index 2, not under its position as the first one read.
    EXPECT_EQ(Or(direct.league(2)), u"L");
}

TEST(RaceVehicleCheck, GraceBeforeARacerIsTakenOut)
{
    // Zero means that no grace is running; the check keeps its start time here between calls.
    u64 since = 0;
    EXPECT_FALSE(RaceOutOfVehicleCheck(&since, true, false, 1000));
    EXPECT_EQ(since, 1000u);
    // The limit is inclusive: 3599 after the start is still within the grace, 3600 is not.
    EXPECT_FALSE(RaceOutOfVehicleCheck(&since, true, false, 1000 + 3599));
    EXPECT_TRUE(RaceOutOfVehicleCheck(&since, true, false, 1000 + 3600));
    // With the second argument false the start time is cleared, so the next absence gets a full
    // grace.
    EXPECT_FALSE(RaceOutOfVehicleCheck(&since, false, false, 5000));
    EXPECT_EQ(since, 0u);
    // The third argument selects the shorter grace of 90: started at 6000, it still holds at 6089
    // and is over at 6090.
    EXPECT_FALSE(RaceOutOfVehicleCheck(&since, true, true, 6000));
    EXPECT_FALSE(RaceOutOfVehicleCheck(&since, true, true, 6089));
    EXPECT_TRUE(RaceOutOfVehicleCheck(&since, true, true, 6090));
}

}  // namespace
