// The uudob manager's admin pages asked with curl through a local service host on loopback, for the
// local user's key only.
#include "UuDob/UuDobManSession.h"

#include "Env/PoxHashingEnvironment.h"
#include "LocalOnlyServiceHost.h"
#include "PrivateRuntimeDir.h"
#include "ScratchFolder.h"
#include "UuDob/UuDobDirFile.h"
#include "UuDob/UuDobMan.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The y of each record; the expected pages spell it out as 6000000.0, so a new value here has to
// go into those strings too.
constexpr double Ground = 6000000.0;

// Fills only the half of the id that the type selects. A scene dob leaves its doid 0 and takes the
// doid argument as its index, so Record(UuDobEntrySceneDob, 7, ...) becomes town.zip,7. z is not
// set and stays 0, which the pages print as 0.0.
UuDobDirEntry Record(u32 type, u64 doid, const char16_t* clide, double x)
{
    UuDobDirEntry e{};
    e.doidOrSceneDobId.type = type;
    e.doidOrSceneDobId.doid = type == UuDobEntryDoid ? doid : 0;
    if (type == UuDobEntrySceneDob) {
        e.doidOrSceneDobId.sceneDobId.sceneAssetName = StringIdToStringIdLeaky(StringId(u"town.zip"));
        e.doidOrSceneDobId.sceneDobId.sceneDobIndex = static_cast<u32>(doid);
    }
    e.clide = StringIdToStringIdLeaky(StringId(clide));
    e.x = x;
    e.y = Ground;
    // Differs from the manager's fixed radius on purpose of telling sources apart: the dump prints
    // this 5.0 from the file, while listAll prints 1.0 from the loaded directory.
    e.r = 5;
    e.uuVersion = 2;
    e.visClass = 3;
    return e;
}

// Runs a real manager over a scratch directory file with three slots (a doid, a scene dob and an
// inactive one) and serves its sessions through the host. Tests that change the file or the
// switches do so on their own copy, since SetUp builds everything anew.
class UuDobManSessionTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        runtime_ = std::make_unique<PrivateRuntimeDir>("uudobmanhost");
        store = NewHashingEnvironment();
        manager = NewUuDobMan();
        manager->setEnvironment(store->environment());
        const std::string root = scratch.path.string();
        // The last path is the folder the manager reads its directory from; it has to match the
        // "stash/c1/uudobdir.dat" that is created below.
        manager->setDirectoryPaths(std::u16string(root.begin(), root.end()).c_str(), u"stash", u"stash/c1");
        manager->setRunMode(RunModeOperating);
        UuDobDirFile file;
        // A failed ASSERT leaves SetUp before the host is started. gtest then skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(file.create(root, "stash/c1/uudobdir.dat"));
        ASSERT_TRUE(file.writeSlot(0, Record(UuDobEntryDoid, 41, u"Chair", 1.0)));
        ASSERT_TRUE(file.writeSlot(1, Record(UuDobEntrySceneDob, 7, u"Lamp", 2.0)));
        // An inactive slot takes up a row in the file dump but enters neither directory, so the
        // stats count two dobs for three slots.
        ASSERT_TRUE(file.writeSlot(2, Record(UuDobEntryInactive, 0, u"Gone", 0.0)));
        file.close();
        // The manager went into operation before the file existed, so the slots reach its
        // directories only through this reload.
        manager->asUuDobMan()->reloadUuDobDir();
        // Started last, so that the first request already meets a loaded directory.
        host.start(stack, u"UuDobManHost", UuDobManServiceName, manager->asAvManSessionFactory());
    }
    void TearDown() override
    {
        // The host uses the manager's session factory, so it stops before the manager is deleted;
        // the manager in turn goes before the store whose environment it was given.
        host.stop();
        pollFor(0.02);
        manager->deleteMe();
        store->deleteMe();
        runtime_.reset();
        HttpStackFixture::TearDown();
    }
    // Blocks until the answer is complete by handing the host a wait that polls for up to 20
    // seconds. Without a status pointer the HTTP status is dropped; withKey false sends the
    // request without the user's key.
    std::string get(const std::string& path, int* status = nullptr, bool withKey = true)
    {
        int ignored = 0;
        return host.get(path, withKey, status != nullptr ? status : &ignored,
                        [&](auto done) { return pollUntil(done, 20.0); });
    }
    static bool Has(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }

    ScratchFolder scratch;
    PoxHashingEnvironment* store = nullptr;
    UuDobMan* manager = nullptr;
    LocalOnlyServiceHost host;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

TEST_F(UuDobManSessionTest, EachCommandAnswersItsPage)
{
    int status = 0;
    const std::string index = get("/uudobman/", &status);
    EXPECT_EQ(status, 200);
    for (const char* command : {"listVisible", "listAll", "stats", "uuDobInfo", "options", "reloadUuDobDir",
                                "dumpUuDobDirFile"})
        EXPECT_TRUE(Has(index, std::string("<li><A HREF=/uudobman/") + command + ">" + command + "</A>")) << index;

    const std::string stats = get("/uudobman/stats");
    // Nothing has run a visibility check and no viewer is set in the environment, hence 0 visible
    // and an unknown camera. The total is 1 + 1, without the inactive slot.
    EXPECT_TRUE(Has(stats, "<h2>Stats</h2>\n<p>num locally visible: 0</p>\n<p>uu dobs - Doid: 1</p>\n"
                           "<p>uu dobs - SceneDobId: 1</p>\n<p>uu dobs - Total: 2</p>\n<p>camera pos: unknown</p>\n"))
        << stats;

    const std::string all = get("/uudobman/listAll");
    EXPECT_TRUE(Has(all, "<th>Doid</th><th>Clide</th><th>Visible?</th><th>Position</th>")) << all;
    EXPECT_TRUE(Has(all, "<td><A HREF=uuDobInfo?doid=41&type=1>41</A></td><td>Chair</td><td>no</td>"
                         "<td>(1.0, 6000000.0, 0.0)</td><td>1.0</td><td>pilot pos not known</td>"
                         "<td>no (pilot pos unknown)</td><td>2</td><td>3</td><td>no</td></tr>"))
        << all;
    // A scene-dob row with nothing pending has one cell fewer than its header.
    EXPECT_TRUE(Has(all, "<td><A HREF=uuDobInfo?sceneAssetName=town.zip&sceneDobIndex=7&type=0>town.zip,7</A></td>"
                         "<td>Lamp</td><td>(2.0, 6000000.0, 0.0)</td><td>1.0</td><td>pilot pos not known</td>"
                         "<td>no (pilot pos unknown)</td><td>2</td><td>3</td></tr>"))
        << all;
    EXPECT_TRUE(Has(get("/uudobman/listVisible"), "<h2>Visible UuDobs</h2>\n"));

    // With no parameters at all the command answers its form; once some are given, a missing one
    // is an error.
    EXPECT_TRUE(Has(get("/uudobman/uuDobInfo"), "    Doid: <INPUT NAME=doid><BR>"));
    const std::string info = get("/uudobman/uuDobInfo?type=1&doid=41");
    EXPECT_TRUE(Has(info, "<h2>Dob Info</h2>\n") && Has(info, ">41</A></td><td>Chair</td>")) << info;
    // A well-formed id that is not in the directory gets a message in plain words, not the XML
    // answer that malformed parameters get.
    EXPECT_TRUE(Has(get("/uudobman/uuDobInfo?type=1&doid=42"), "error, doid 42 is not in the UuDobDir\n"));
    EXPECT_TRUE(Has(get("/uudobman/uuDobInfo?type=0&sceneAssetName=town.zip&sceneDobIndex=7"), "town.zip,7</A>"));

    const std::string dump = get("/uudobman/dumpUuDobDirFile");
    EXPECT_TRUE(Has(dump, "<tr><td>0</td><td>Doid</td><td>41</td><td>Chair</td><td>(1.0, 6000000.0, 0.0)</td>"
                          "<td>5.0</td><td>2</td><td>3</td></tr>"))
        << dump;
    EXPECT_TRUE(Has(dump, "<tr><td>1</td><td>SceneDobId</td><td>town.zip,7</td>")) << dump;
    // The closing table tag right after this row also shows that the dump ends at the last written
    // slot.
    EXPECT_TRUE(Has(dump, "<tr><td>2</td><td>Inactive</td></tr></table>\n")) << dump;

    // The bare command only asks for confirmation; the reload takes doit=1.
    EXPECT_TRUE(Has(get("/uudobman/reloadUuDobDir"), "Really reload uudobdir?"));
    EXPECT_TRUE(Has(get("/uudobman/reloadUuDobDir?doit=1"), "UuDobDir reloaded\n"));
}

// Objects behind another interior than the pilot's show as not zone-visible; scene dobs always
// count as visible.
class BehindAWall final : public ZoneManDouble
{
public:
    bool sameInteriorOrOwner(const Triple& pilot, const Triple& object, u64) override
    {
        // The wall stands at x = 1.5: a pilot at 1.0 shares the side of the chair at 1.0, a pilot
        // at 4.0 does not.
        return (pilot.x() < 1.5) == (object.x() < 1.5);
    }
};

TEST_F(UuDobManSessionTest, RowsTellWhetherTheZonesLetThePilotSeeTheObject)
{
    BehindAWall zones;
    SetZoneMan(&zones, store->environment());
    // The manager takes up the zone manager when it goes into operation, and SetUp had already
    // done that without one, so it has to leave and enter again.
    manager->setRunMode(RunModeReboot);
    manager->setRunMode(RunModeOperating);
    manager->asUuDobMan()->reloadUuDobDir();
    manager->asUuDobMan()->setPilotPosition(Triple(1.0, Ground, 0.0));
    const std::string near = get("/uudobman/uuDobInfo?type=1&doid=41");
    EXPECT_TRUE(Has(near, "<td>(1.0, 6000000.0, 0.0)</td><td>1.0</td><td>0.0</td><td>yes</td><td>2</td>")) << near;
    manager->asUuDobMan()->setPilotPosition(Triple(4.0, Ground, 0.0));
    const std::string far = get("/uudobman/uuDobInfo?type=1&doid=41");
    // The distance is 4.0 - 1.0 = 3.0, and the wall lies between them.
    EXPECT_TRUE(Has(far, "<td>3.0</td><td><font COLOR=\"#FF0000\">no</font></td><td>2</td>")) << far;
    const std::string scene = get("/uudobman/uuDobInfo?type=0&sceneAssetName=town.zip&sceneDobIndex=7");
    EXPECT_TRUE(Has(scene, "<td>2.0</td><td>yes</td><td>2</td>")) << scene;
    // zones is a local and ends before TearDown deletes the manager; leaving operation takes the
    // manager's listener off it in time.
    manager->setRunMode(RunModeReboot);
}

TEST_F(UuDobManSessionTest, ErrorsAnswerTheXmlAnswer)
{
    struct Case
    {
        const char* path;
        const char* error;
    };
    // A doid that is missing, has a stray letter or is negative gets the same message, so the
    // value must be an unsigned number from end to end.
    for (const Case& c : {Case{"/uudobman/noSuchCommand", "Unknown command"},
                          Case{"/uudobman/uuDobInfo?type=1", "you must specify the doid"},
                          Case{"/uudobman/uuDobInfo?type=1&doid=4x1", "you must specify the doid"},
                          Case{"/uudobman/uuDobInfo?type=1&doid=-1", "you must specify the doid"},
                          Case{"/uudobman/uuDobInfo?doid=41", "you must specify the type"},
                          Case{"/uudobman/uuDobInfo?type=0&sceneAssetName=town.zip", "you must specify the sceneDobIndex"},
                          Case{"/uudobman/uuDobInfo?type=0&sceneDobIndex=7", "you must specify the sceneAssetName"},
                          Case{"/uudobman/uuDobInfo?type=5&doid=1", "bad type"}}) {
        const std::string answer = get(c.path);
        EXPECT_EQ(answer, std::string("<Answer>\n<Result>0</Result>\n<Error>") + c.error + "</Error>\n</Answer>\n")
            << c.path;
        EXPECT_FALSE(Has(answer, "ErrorCode")) << c.path;
    }
    // A query value is text in the page, never its format.
    const std::string odd = get("/uudobman/uuDobInfo?type=0&sceneAssetName=%25s%25n&sceneDobIndex=3");
    // %25 decodes to a percent sign, so the asset name asked for is the text %s%n, and it must
    // come back unchanged.
    EXPECT_TRUE(Has(odd, "error, sceneDobId %s%n,3 is not in the UuDobDir")) << odd;
}

// Names from the query and from the directory are text in the page, never its markup.
TEST_F(UuDobManSessionTest, NamesAreEscapedInThePages)
{
    const std::string reflected = get("/uudobman/uuDobInfo?type=0&sceneAssetName=%3Cscript%3Ex%26&sceneDobIndex=3");
    EXPECT_TRUE(Has(reflected, "error, sceneDobId &lt;script&gt;x&amp;,3 is not in the UuDobDir")) << reflected;
    EXPECT_FALSE(Has(reflected, "<script>")) << reflected;

    UuDobDirFile file;
    // Opened, not created, so slots 0 to 2 stay and the new record takes the next one, 3.
    ASSERT_TRUE(file.open(scratch.path.string(), "stash/c1/uudobdir.dat"));
    UuDobDirEntry marked = Record(UuDobEntryDoid, 43, u"<b>Chair\"", 1.0);
    ASSERT_TRUE(file.writeSlot(3, marked));
    file.close();
    manager->asUuDobMan()->reloadUuDobDir();
    // The first and last page print the name from the loaded directory, the dump prints it from
    // the file, so both ways are covered.
    for (const char* path : {"/uudobman/listAll", "/uudobman/dumpUuDobDirFile", "/uudobman/uuDobInfo?type=1&doid=43"}) {
        const std::string page = get(path);
        EXPECT_TRUE(Has(page, "<td>&lt;b&gt;Chair&quot;</td>")) << path << page;
        // This holds only while the pages use no bold tag of their own.
        EXPECT_FALSE(Has(page, "<b>")) << path;
    }
}

TEST_F(UuDobManSessionTest, OptionsSwitchTheManager)
{
    // The options are applied before the page is built, so the answer already shows the new state,
    // and its link offers the opposite one.
    const std::string off = get("/uudobman/options?enable=0");
    EXPECT_FALSE(manager->enabled());
    EXPECT_TRUE(Has(off, "<font COLOR=\"#FF0000\">disabled</font> <A HREF=options?enable=1>enable</A>")) << off;
    const std::string on = get("/uudobman/options?enable=1&updatable=0&radiusDivisor=2.5");
    EXPECT_TRUE(manager->enabled());
    EXPECT_FALSE(manager->updatable());
    EXPECT_EQ(manager->fixedRadius(), 2.5);
    EXPECT_TRUE(Has(on, "enabled <A HREF=options?enable=0>disable</A>")) << on;
    EXPECT_TRUE(Has(on, "read-only <A HREF=options?updatable=1>make read-write</A>")) << on;
    EXPECT_TRUE(Has(on, "The fixed radius is 2.500000.")) << on;
    // Numbers are taken only when the whole value is one.
    get("/uudobman/options?radiusDivisor=3.5abc&enable=0x1");
    // Reading just the leading digits would have given 3.5 here and 0 for enable=0x1, which would
    // have switched the manager off. Both values stay as the request before left them.
    EXPECT_EQ(manager->fixedRadius(), 2.5);
    EXPECT_TRUE(manager->enabled());
}

TEST_F(UuDobManSessionTest, OnlyTheLocalUsersKeyReachesThePages)
{
    int status = 0;
    get("/uudobman/options?enable=0", &status, false);
    EXPECT_EQ(status, 403);
    // Still enabled: the refused request never reached the command, rather than only having its
    // answer withheld.
    EXPECT_TRUE(manager->enabled());
}

TEST_F(UuDobManSessionTest, ACorruptFileIsReportedAndRepaired)
{
    {
        // Opening with both in and out keeps the rest of the file. The inner scope closes the
        // stream, so the bytes are on file before the request reads them.
        std::fstream f(scratch.path / "stash/c1/uudobdir.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(142);
        const char bad[9] = {0x40, 0, 0, 0, 0, 0, 0, 0, 0};
        // Writes by size because the zeros count; a string write would stop at the first of them.
        f.write(bad, sizeof bad);
    }
    int status = 0;
    // The dump reads the file itself, so it finds the damage without a reload.
    const std::string answer = get("/uudobman/dumpUuDobDirFile", &status);
    EXPECT_TRUE(Has(answer, "Encountered corrupt UUDob file; file has been deleted and repaired.")) << answer;
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "stash/c1/uudobdir.dat"));
    // This fixture has no harvest file in "stash" to copy from, so after the deletion there is no
    // file left to dump.
    EXPECT_TRUE(Has(get("/uudobman/dumpUuDobDirFile"), "file isn't open\n"));
}

}  // namespace
