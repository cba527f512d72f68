/*
 * Drives the sector map edit service the way a client does: run() asks the factory for a session,
 * fills in command, query, body and caller, and starts it. An Answer object collects what comes
 * back, and the tests compare its type, text or error, then read the map itself to see whether it
 * changed. The factory, environment and map belong to one test, so changes pass from one run() to
 * the next inside a test but not between tests. The last test also watches the causality under
 * which saves and loads reach the map.
 */
#include "SecEdit/PoxSectorMapEditServiceFactory.h"

#include "SecTestSupport.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Platform/Platform.h"
#include "Sec/SecHostIds.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr u64 Admin = 42;         // an administrator's doid
constexpr u64 User = 123456789;   // anyone else

// Decimal digits and the minus sign are plain ASCII, so widening char by char gives correct
// UTF-16: 16383 becomes u"16383".
std::u16string Num(int n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// What the service answered.
class Answer final : public PixAvManRequester
{
public:
    // An answer by this path carries no type and is recorded as 0, so a test that expects type 1,
    // 2, 3 or 7 fails on it.
    void onAvManRequestResult(PoTbufChain* chain, int) override { take(chain, 0); }
    void onAvManResult(PoTbufChain* chain, int type) override { take(chain, type); }
    // An error leaves type at 0 and bytes empty, which is how the tests tell it from a result.
    void onAvManRequestError(const WChar* message, int, int) override
    {
        // Errors and results share one counter, so run() also notices a request that reports both.
        ++answers;
        error = message;
    }
    void take(PoTbufChain* chain, int t)
    {
        ++answers;
        type = t;
        // The bytes are copied out before the chain is deleted, because the tests read them long
        // after the request is over.
        bytes = ChainBytes(chain);
        if (chain)
            chain->deleteMe(__FILE__, __LINE__);
    }
    // The answer as UTF-16 text.
    std::u16string text() const
    {
        // Two bytes make one unit and an odd last byte is dropped. This suits text answers only;
        // the PNG and map tests read bytes directly.
        return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    }
    bool has(const std::u16string& part) const { return text().find(part) != std::u16string::npos; }

    int answers = 0;
    // Stays 0 after an error. In these tests getversion and savemap answer with 2, getmap with 3,
    // getimage and getpalette with 7 for a picture, and the HTML pages with 1.
    int type = 0;
    std::string bytes;
    std::u16string error;
};

// MapFixture is a base class, so it is built before the constructor body below runs and destroyed
// after the destructor body. The factory can therefore hold the faces of its map for the factory's
// whole life.
class SectorMapEditServiceTest : public ::testing::Test, public MapFixture
{
protected:
    SectorMapEditServiceTest()
    {
        factory = NewSectorMapEditServiceFactory();
        // Both faces come from the same map, so an edit made through one shows in the version read
        // through the other. Tests swap them one at a time to provoke errors.
        factory->setEditFace(map->asEditFace());
        factory->setUpdateFace(map->asUpdateFace());
        env = NewHashingEnvironment();
        // The coordinate system is set before the factory gets the environment, so it is there
        // from the factory's first look.
        env->environment()->setVariable(StringId(u"coordSystem"), coord->coordinateSystem());
        factory->setEnvironment(env->environment());
    }
    ~SectorMapEditServiceTest() override
    {
        // The factory goes first because it was given the environment that env owns.
        factory->deleteMe();
        env->deleteMe();
    }

    // Runs one command to its end and returns what it answered. The defaults are an administrator,
    // no body and method 1; RequestErrors passes 3 to be refused.
    Answer run(const std::u16string& command, const std::u16string& query = u"", u64 doid = Admin,
               const std::string& body = "", int method = 1)
    {
        Answer answer;
        // The query and the answer are locals whose addresses go to the session, so the request
        // must be finished when startRequest() returns. Every command tested here has to answer
        // synchronously.
        PoxHttpQuery q;
        q.setQueryString(query.c_str());
        PixAvManSession* s = factory->newAvManSession();
        s->setAuthDoid(doid);
        s->setMethod(method);
        s->setCommand(command.c_str());
        s->setQuery(&q);
        // An empty body means that no chain is set at all, which is the case setmap reports as
        // missing map data.
        if (!body.empty())
            s->setTbufChain(BytesChain(body));
        s->setRequester(&answer);
        s->startRequest();
        // Exactly one answer is required: 0 would mean a silent or late command, 2 a double
        // report. EXPECT is used because the ASSERT macros return without a value and cannot stand
        // in a function that returns one.
        EXPECT_EQ(answer.answers, 1) << NarrowForTest(command);
        return answer;
    }
    // Cuts each unit to one char, which is enough for the ASCII commands, queries and errors shown
    // in failure messages.
    static std::string NarrowForTest(const std::u16string& s) { return std::string(s.begin(), s.end()); }

    // Sector 2 in quadrant 0 of face 0's root, hosts given per sector.
    void twoSectors()
    {
        // The first three numbers pick the root, the last four are the sectors of its quadrants 0
        // to 3. Sector 1 keeps the other three quadrants.
        paint(0, 0, 0, 2, 1, 1, 1);
        map->findAdjacentSectors();
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_NE(sectors()->sector(2), nullptr);
    }

    // Owned by the fixture through plain pointers and released with deleteMe() in the destructor.
    PoxSectorMapEditServiceFactory* factory = nullptr;
    PoxHashingEnvironment* env = nullptr;
};

TEST_F(SectorMapEditServiceTest, IndexListsVisibleCommandsOnly)
{
    // The empty command asks for the index page.
    const Answer a = run(u"");
    EXPECT_EQ(a.type, 1);
    EXPECT_TRUE(a.has(u"<title>Sector Map Edit Service</title>"));
    EXPECT_TRUE(a.has(u"<li><a href=/sectormapeditservice/editmap>editmap</a></li>\n"));
    // The command exists, as EditNodeChangesQuadrants shows, but it needs a node to work on and is
    // left out of the list.
    EXPECT_FALSE(a.has(u">editnode<"));
    // An entry of the index that is a heading and not a link. RequestErrors checks that its text
    // cannot be run as a command.
    EXPECT_TRUE(a.has(u"<font color=ff00ff>Ihost commands</font>\n"));
    EXPECT_TRUE(a.has(u"</body></html>\n"));
}

TEST_F(SectorMapEditServiceTest, RequestErrors)
{
    EXPECT_EQ(run(u"getversion", u"", Admin, "", 3).error, u"bad method");
    EXPECT_EQ(run(u"nosuchthing").error, u"bad service");
    EXPECT_EQ(run(u"Ihost commands").error, u"bad service");
    // Without an edit face even getversion is refused, although the version it prints comes from
    // the update face.
    factory->setEditFace(nullptr);
    EXPECT_EQ(run(u"getversion").error, u"uneditable sector map type, sorry");
}

TEST_F(SectorMapEditServiceTest, ChangesNeedAnAdministrator)
{
    // The queries carry real arguments so that each request asks for a change. This matters for
    // editnode: with quad0=2 it edits and is refused, while the same query without it only shows a
    // form and is open to anyone. The xml of editxml decodes to <SEC/>.
    struct Case
    {
        std::u16string command, query;
    } cases[] = {
        {u"clearmap", u""},
        {u"savemap", u""},
        {u"loadmap", u""},
        {u"setmap", u"xml=abcdef"},
        {u"editnode", u"nodeid=0&returntonodeid=0&quad0=2"},
        {u"insertnode", u"level=1&nodeX=0&nodeY=0&quad0=2&quad1=2&quad2=2&quad3=2&returntonodeid=0"},
        {u"editxml", u"xml=%3CSEC%2F%3E"},
        {u"repairzone", u""},
        {u"setlayers", u"sector=1&hosts=3"},
        {u"setihost", u"zivoz=1&sector=1"},
        {u"setsectorstatus", u"index=1&open=0"},
    };
    // Read before the loop and compared after it, so one changed version among the eleven refused
    // commands is enough to fail the test.
    const u32 version = map->asUpdateFace()->version();
    for (const Case& c : cases) {
        const Answer a = run(c.command, c.query, User);
        // EXPECT lets the loop go on, and the command in the message tells which case failed.
        EXPECT_EQ(a.error, u"You don't have permission to perform this operation") << NarrowForTest(c.command);
    }
    EXPECT_EQ(map->asUpdateFace()->version(), version);
    // Quadrant 0 still holds sector 1, so neither editnode nor insertnode put its sector 2 there.
    EXPECT_EQ(sectorAt(1, 1), 1);
    // Pages that only show stay open, and forms of the node commands too.
    EXPECT_EQ(run(u"getversion", u"", User).type, 2);
    EXPECT_EQ(run(u"editmap", u"", User).type, 1);
    EXPECT_EQ(run(u"editnode", u"nodeid=0&returntonodeid=0", User).type, 1);
}

TEST_F(SectorMapEditServiceTest, EditMapNodePages)
{
    // The map of this test has no node with this number; the error repeats the number from the
    // query.
    const Answer bad = run(u"editmap", u"nodeid=16383");
    EXPECT_EQ(bad.error, u"Error: node 16383 is not a good node.");
    const Answer root = run(u"editmap", u"nodeid=0&zIvoz=%3Cscript%3E");
    EXPECT_EQ(root.type, 1);
    // The query value decodes to <script>. Shown as text it must be HTML-escaped, and inside a
    // link it must be percent-encoded again, so the raw tag may not appear anywhere in the page.
    EXPECT_TRUE(root.has(u"zivoz: &lt;script&gt;"));
    EXPECT_FALSE(root.has(u"<script>"));
    EXPECT_TRUE(root.has(u"zIvoz=%3Cscript%3E"));
    EXPECT_TRUE(root.has(u"Level = 0"));
    EXPECT_TRUE(root.has(u"Save Map"));
    EXPECT_TRUE(root.has(u"Insert Node"));
    EXPECT_TRUE(root.has(u"Other available commands"));
    // The root has no parent to go back to.
    EXPECT_FALSE(root.has(u"zoom out"));

    // A child node links back to its parent.
    paint(1, 0, 0, 2, 2, 3, 3);
    // Painting at level 1 makes the root's quadrant 0 a child node. Node 0 is the root and cannot
    // be a child, so a 0 here means that the quadrant has none.
    u16 child = map->asEditFace()->node(0).childNode[0];
    ASSERT_NE(child, 0);
    const Answer page = run(u"editmap", u"nodeid=" + Num(child));
    // The zIvoz parameter stays in the link even when it is empty.
    EXPECT_TRUE(page.has(u"editmap?nodeid=0&zIvoz=>zoom out"));
}

TEST_F(SectorMapEditServiceTest, EditNodeChangesQuadrants)
{
    const Answer form = run(u"editnode", u"nodeid=0&returntonodeid=0&zIvoz=a");
    // Without quad values the command returns a form filled with the present sectors, here 1 for
    // quadrant 3.
    EXPECT_TRUE(form.has(u"name=quad3 value=1"));
    const Answer done = run(u"editnode", u"nodeid=0&returntonodeid=0&quad0=7&quad3=9");
    EXPECT_EQ(done.type, 1);
    EXPECT_EQ(sectorAt(1, 1), 7);
    // Map coordinates run from 0 to 2^30 on each axis. This point, 1073741822 on both, is at the
    // far corner and lies in quadrant 3, while (1, 1) lies in quadrant 0.
    EXPECT_EQ(sectorAt((1 << 30) - 2, (1 << 30) - 2), 9);
    // 253 would fit in a byte and is still not accepted as a sector. 300 below does not fit and
    // would turn into 44 if it were cut to eight bits before the check.
    EXPECT_EQ(run(u"editnode", u"nodeid=0&returntonodeid=0&quad0=253").error,
              u"bad or missing quad0 passed in query string");
    EXPECT_EQ(run(u"editnode", u"nodeid=0&returntonodeid=0&quad1=300").error,
              u"bad or missing quad1 passed in query string");
    // Quadrant 0 still has the 7 from the accepted edit, so a refused request changes nothing.
    EXPECT_EQ(sectorAt(1, 1), 7);
}

// Values are checked at full width. Level 260 cut to eight bits would be 4 and quad3=256 would be
// 0, so a check after the cut would judge the wrong number. Level 2 has 4 nodes on each axis,
// which makes nodeX=4 the first bad one, and the long nodeY is above the largest 64-bit number.
TEST_F(SectorMapEditServiceTest, InsertNodeChecksRangesBeforeNarrowing)
{
    const std::u16string quads = u"&quad0=2&quad1=2&quad2=2&quad3=2&returntonodeid=0";
    struct Case
    {
        std::u16string query, error;
    } cases[] = {
        {u"level=260&nodeX=0&nodeY=0" + quads, u"bad or missing level passed in query string"},
        {u"level=21&nodeX=0&nodeY=0" + quads, u"bad or missing level passed in query string"},
        {u"level=2&nodeX=4&nodeY=0" + quads, u"bad or missing nodeX passed in query string"},
        {u"level=2&nodeX=0&nodeY=99999999999999999999" + quads, u"bad or missing nodeY passed in query string"},
        {u"level=2&nodeX=0&nodeY=0&quad0=2&quad1=2&quad2=2&quad3=256&returntonodeid=0",
         u"bad or missing quad3 passed in query string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(u"insertnode", c.query).error, c.error) << NarrowForTest(c.query);
    // None of the refused inserts reached the map.
    EXPECT_EQ(sectorAt(1, 1), 1);

    // Node (3, 3) is the last of the 4 by 4 nodes of level 2. Each is 2^28 wide, so this one
    // starts at 805306368 and holds the far corner but not (1, 1).
    const Answer ok = run(u"insertnode", u"level=2&nodeX=3&nodeY=3" + quads);
    EXPECT_EQ(ok.type, 1);
    EXPECT_EQ(sectorAt((1 << 30) - 2, (1 << 30) - 2), 2);
    EXPECT_EQ(sectorAt(1, 1), 1);
}

TEST_F(SectorMapEditServiceTest, SplitNodeFormDescribesTheChild)
{
    // The child is one level down, and its place is twice the parent's plus the quadrant's offset.
    // For quadrant 3 of the root that is 2*0+1 on both axes, hence nodeX 1 and nodeY 1.
    const Answer a = run(u"splitnode", u"nodeid=0&quad=3&returntonodeid=0");
    EXPECT_TRUE(a.has(u"name=level value=1"));
    EXPECT_TRUE(a.has(u"name=nodeX value=1"));
    EXPECT_TRUE(a.has(u"name=nodeY value=1"));
    EXPECT_TRUE(a.has(u"name=split value=1"));
    // Quadrants are numbered 0 to 3, so 4 is the first number refused.
    EXPECT_EQ(run(u"splitnode", u"nodeid=0&quad=4&returntonodeid=0").error, u"bad or missing quad passed in query string");
}

TEST_F(SectorMapEditServiceTest, XmlEditWithoutDataAndHistory)
{
    // With result=1 the command answers with the edit's outcome as XML, which is an error when no
    // xml came along. Without any parameter it returns a frameset page.
    const Answer none = run(u"editxml", u"result=1");
    EXPECT_EQ(none.text(), u"<Answer><ErrorCode>1</ErrorCode><ErrorDetails>No XML edit data</ErrorDetails></Answer>\n");
    EXPECT_TRUE(run(u"editxml", u"form=7").has(u"<p>I don't know what to do here... (form = 7)</p>\n"));
    EXPECT_TRUE(run(u"editxml").has(u"<frameset"));

    // Makes 21 entries with ids 0 to 20, one more than the history keeps. Every run() has a
    // session of its own, so the history must outlive the sessions.
    for (int i = 0; i < 21; ++i)
        run(u"editxml", u"result=1&xml=<SEC><ID>" + Num(i) + u"</ID></SEC>");
    const Answer h = run(u"gethistory");
    EXPECT_EQ(h.type, 2);
    EXPECT_TRUE(h.has(u"<Index>0</Index>"));
    // The stored XML is escaped because it is shown as text inside the answer's own XML.
    EXPECT_TRUE(h.has(u"&lt;SEC&gt;&lt;ID&gt;20&lt;/ID&gt;&lt;/SEC&gt;"));
    EXPECT_TRUE(h.has(u"&lt;ID&gt;1&lt;/ID&gt;"));
    // The oldest entry, id 0, has been pushed out and id 1 is now the oldest. Twenty entries
    // remain, with indexes 0 to 19.
    EXPECT_FALSE(h.has(u"&lt;ID&gt;0&lt;/ID&gt;"));
    EXPECT_TRUE(h.has(u"<Index>19</Index>"));
    EXPECT_FALSE(h.has(u"<Index>20</Index>"));
}

TEST_F(SectorMapEditServiceTest, ImageCommands)
{
    // Left and right are equal, so the extent has no width; the answer is the frameset page and no
    // picture.
    EXPECT_TRUE(run(u"getimage", u"left=100&top=0&right=100&bottom=50").has(u"<frameset"));
    EXPECT_TRUE(run(u"getimage", u"form=1").has(u"value=65200"));
    // With maponly=1 the answer is the picture itself. The same extent without it gives an HTML
    // page that states the corners.
    const Answer png = run(u"getimage", u"left=65500&top=65500&right=65600&bottom=65600&maponly=1");
    EXPECT_EQ(png.type, 7);
    EXPECT_TRUE(ReadPng(png.bytes).ok);
    const Answer html = run(u"getimage", u"left=65500&top=65500&right=65600&bottom=65600");
    EXPECT_TRUE(html.has(u"<p>extent: (65500,65500) through (65600,65600)</p>\n"));
    EXPECT_EQ(run(u"getpalette").type, 7);
}

TEST_F(SectorMapEditServiceTest, CoordMathClampsSectorCells)
{
    // Sector cells run from 0 to 131071, which is 2^17-1. The value 200000 is reported and the
    // form is filled with the nearest legal cell, so the page can be sent again as it stands.
    const Answer a = run(u"coordmath", u"submit=SectorMap&sx=200000&sy=5&sz=0");
    EXPECT_TRUE(a.has(u"<font color=#ff0000>sx value must be 0-131071!</font><br />\n"));
    EXPECT_TRUE(a.has(u"name=sx value=131071"));
    EXPECT_NE(a.text().find(u"name=sz value=0"), std::u16string::npos);
    const Answer face = run(u"coordmath", u"submit=Terrain&tx=5&ty=5&tz=9");
    EXPECT_TRUE(face.has(u"Cube face must be 0-5!"));
    // An unknown submit value is echoed in the page and must be escaped like any other query text.
    EXPECT_TRUE(run(u"coordmath", u"submit=%3Cb%3E").has(u"Unknown submit: &lt;b&gt;"));
}

TEST_F(SectorMapEditServiceTest, SetLayersInOrder)
{
    twoSectors();
    // Every sector needs its hosts for the check; sector 1 gets ihost 1.
    ASSERT_EQ(sectors()->sector(1)->addHost(SecHostIds::ZivozHostId(1)), 0);
    const Answer a = run(u"setlayers", u"sector=2&hosts=3,5,9");
    EXPECT_EQ(a.type, 1) << NarrowForTest(a.error);
    PiSector* two = sectors()->sector(2);
    // The position in the hosts list becomes the layer: 3, 5, 9 land on layers 0, 1 and 2.
    EXPECT_EQ(two->hostAt(0), SecHostIds::ZivozHostId(3));
    EXPECT_EQ(two->hostAt(1), SecHostIds::ZivozHostId(5));
    EXPECT_EQ(two->hostAt(2), SecHostIds::ZivozHostId(9));
    const Answer xml = run(u"getlayers", u"xml=1");
    EXPECT_TRUE(xml.has(u"<sector><id>2</id><host>3</host><host>5</host><host>9</host></sector>\n"));
    // The first host in the list is good, and the error still names just the bad one, 2048,
    // together with the sector.
    EXPECT_EQ(run(u"setlayers", u"sector=2&hosts=3,2048").error,
              u"SectorMapEditService::handleSectorMapSetLayers(): bad ihost id '2048' for sector 2\n");
    EXPECT_EQ(run(u"setlayers", u"sector=77&hosts=3").error,
              u"The sector 77 does not exist in SectorMapEditService::handleSectorMapSetLayers()");
    EXPECT_EQ(run(u"setlayers", u"sector=2").error, u"Need hosts in setlayers");
}

TEST_F(SectorMapEditServiceTest, SaveMapRefusesWithWarnings)
{
    // The map has one sector and it has no host, so the save is refused and the warning text goes
    // into the answer. Adding a host is all it takes for the same command to save.
    const Answer a = run(u"savemap");
    EXPECT_EQ(a.type, 2);
    EXPECT_TRUE(a.has(u"<Answer><Result>0</Result><ErrorCode>-1</ErrorCode><ErrorText>"));
    EXPECT_TRUE(a.has(u"Sector 1 has no host mapped."));
    // addHost() returns 0 on success and not the layer it used: SetIhostMovesTheHost gets 0 for
    // the second host of sector 2 as well.
    ASSERT_EQ(sectors()->sector(1)->addHost(SecHostIds::ZivozHostId(1)), 0);
    EXPECT_TRUE(run(u"savemap").has(u"Saving sector map"));
}

// An update face whose map file is a few bytes.
struct ShortMapFace final : PixSectorMapUpdateFace
{
    void processWholeMapUpdate(PoTbufChain*) override {}
    PoTbufChain* extractMapAsBinaryTbufChain() override { return BytesChain(std::string(31, 'm')); }
    // Chosen short so that the test sees the padding: getversion prints it as eight hex digits,
    // 00001234.
    u32 version() override { return 0x1234; }
    PixSectorMapObserver* addObserver(PixSectorMapObserver* o) override { return o; }
    void removeObserver(PixSectorMapObserver*) override {}
};

// A round trip: the map is downloaded, changed, and uploaded again from the saved bytes, after
// which quadrant 0 must be back at sector 1.
TEST_F(SectorMapEditServiceTest, GetMapAndSetMap)
{
    const Answer got = run(u"getmap");
    ASSERT_EQ(got.type, 3);
    // A real map is longer than the 31 bytes that ShortMapFace returns, the length for which
    // getmap reports an extraction error.
    ASSERT_GT(got.bytes.size(), 31u);
    paint(0, 0, 0, 2, 1, 1, 1);
    EXPECT_EQ(sectorAt(1, 1), 2);
    const Answer set = run(u"setmap", u"", Admin, got.bytes);
    EXPECT_TRUE(set.has(u"<MapVersion>"));
    EXPECT_EQ(sectorAt(1, 1), 1);
    EXPECT_TRUE(run(u"setmap").has(u"No sector map data was supplied!"));

    ShortMapFace small;
    factory->setUpdateFace(&small);
    EXPECT_EQ(run(u"getmap").error, u"Error extracting map data.");
    EXPECT_EQ(run(u"getversion").text(), u"<Answer>\n<Success>1</Success>\n<MapVersion>00001234</MapVersion>\n</Answer>\n");
}

TEST_F(SectorMapEditServiceTest, PositionsAndSectorLists)
{
    twoSectors();
    // The closing parenthesis may be missing but the opening one may not, as the refused "1,2,3"
    // shows.
    const Answer pos = run(u"sectorofpos", u"pos=(1,2,3");
    EXPECT_EQ(pos.type, 1);
    EXPECT_TRUE(pos.has(u"<SectorId>"));
    EXPECT_EQ(run(u"sectorofpos", u"pos=1,2,3").error,
              u"SectorMapEditService(sectorofpos): bad args, key pos, bad (or no) pos");
    EXPECT_EQ(run(u"distancetosector", u"pos=(1,2,3)&sector=99").error, u"sector 99 is not in the sector map");
    // Each sector in the list gets its own entry. The good one is described, the unknown one gets
    // an error text, and one bad sector is enough for the overall ErrorCode 1.
    const Answer mash = run(u"sectormash", u"sector=2,99");
    EXPECT_TRUE(mash.has(u"<SectorInfo><Sector>2</Sector>"));
    EXPECT_TRUE(mash.has(u"<ErrorDetails>99 is an invalid sector Id</ErrorDetails>"));
    EXPECT_TRUE(mash.has(u"<ErrorCode>1</ErrorCode>\n"));
    // The list "x2" reads as the two numbers 0 and 2, because the stray character counts as a 0.
    // Sector 0 fails, sector 2 still gets its point, and the overall Success is 0.
    const Answer points = run(u"getpoint", u"sector=x2");
    EXPECT_TRUE(points.has(u"<Point><Sector>0</Sector><ErrorDetails>"));
    EXPECT_TRUE(points.has(u"<Point><Sector>2</Sector><Pos>"));
    EXPECT_TRUE(points.has(u"<Success>0</Success></Answer>"));
}

TEST_F(SectorMapEditServiceTest, SectorStatusOnlyOnItsIhost)
{
    EXPECT_TRUE(run(u"sectorstatus").has(u"You are not on an ihost.  This will NOT work."));
    // From here on the service takes itself for ihost 4. The index is compared with that number: 4
    // is answered and 5 refused, although this test makes no sector 4.
    factory->setHostId(SecHostIds::ZivozHostId(4));
    EXPECT_EQ(run(u"sectorstatus", u"index=5").error,
              u"You can only send sector status requests to the ihost for that sector for now");
    EXPECT_EQ(run(u"sectorstatus", u"index=4").text(), u"<Answer><Status><Open>1</Open></Status></Answer>");
    EXPECT_EQ(run(u"setsectorstatus", u"index=4").error, u"bad/no open status");
    EXPECT_EQ(run(u"setsectorstatus", u"index=4&open=0").text(), u"<Answer><Success>1</Success></Answer>");
    // Asked through a new session, so the closed state set above is kept outside the session that
    // set it.
    EXPECT_EQ(run(u"sectorstatus", u"index=4").text(), u"<Answer><Status><Open>0</Open></Status></Answer>");
}

TEST_F(SectorMapEditServiceTest, SetIhostMovesTheHost)
{
    twoSectors();
    // Sector 1 starts with ihost 1, sector 2 with 2 and 3. When 3 moves away, sector 2 still has a
    // host.
    ASSERT_EQ(sectors()->sector(1)->addHost(SecHostIds::ZivozHostId(1)), 0);
    ASSERT_EQ(sectors()->sector(2)->addHost(SecHostIds::ZivozHostId(2)), 0);
    ASSERT_EQ(sectors()->sector(2)->addHost(SecHostIds::ZivozHostId(3)), 0);
    const Answer a = run(u"setihost", u"zivoz=3&sector=1");
    EXPECT_EQ(a.type, 1) << NarrowForTest(a.error);
    // The moved host is added behind ihost 1, on layer 1, and -1 below means that sector 2 no
    // longer has it.
    EXPECT_EQ(sectors()->sector(1)->layerOfHost(SecHostIds::ZivozHostId(3)), 1);
    EXPECT_EQ(sectors()->sector(2)->layerOfHost(SecHostIds::ZivozHostId(3)), -1);
    // For 254 the message speaks of sector 0, while the missing sector 77 is named by its own
    // number.
    EXPECT_EQ(run(u"setihost", u"zivoz=3&sector=254").error, u"handleSectorMapSetZivoz(): sector 0 is not legal\n");
    EXPECT_EQ(run(u"setihost", u"zivoz=3&sector=77").error, u"handleSectorMapSetZivoz(): sector 77 is not legal\n");
    EXPECT_EQ(run(u"setihost", u"zivoz=40&sector=1").error, u"handleSectorMapSetZivoz(): ihost 40 is not legal\n");
    const Answer status = run(u"ihoststatus", u"xml=1");
    // Both lists are empty: each sector still has a host, and each host a sector.
    EXPECT_TRUE(status.has(u"<Answer><unservedsectors>\n</unservedsectors><unusedhosts>\n</unusedhosts>"));
}

TEST_F(SectorMapEditServiceTest, RepairZone)
{
    // Without xml the command shows its test form. Text that does not parse and a well-formed
    // document with another root get different errors.
    EXPECT_TRUE(run(u"repairzone").has(u"Sector Map Repair Test"));
    EXPECT_TRUE(run(u"repairzone", u"xml=%3Cnot").has(u"<ErrorDetails>XML parse error.</ErrorDetails>"));
    EXPECT_TRUE(run(u"repairzone", u"xml=%3COther%3E%3C%2FOther%3E").has(u"Root tag is not 'ZoneRepair'."));

    // Sector 2 holds quadrant 0 of the root; the repair gives a rectangle of sector 1 to it.
    twoSectors();
    // Four extents, each a case of its own: no zone, a rectangle with three parts, an unknown
    // sector, and a good one. The root tag is in lower case and is accepted, though the error text
    // above spells it ZoneRepair.
    const std::string request =
        "<zonerepair>"
        "<ZoneExtents><Sector>2</Sector><Rect>65536,65536,65540,65540</Rect></ZoneExtents>"
        "<ZoneExtents><Zone>5</Zone><Sector>2</Sector><Rect>1,2,x</Rect></ZoneExtents>"
        "<ZoneExtents><Zone>6</Zone><Sector>99</Sector><Rect>1,2,3,4</Rect></ZoneExtents>"
        "<ZoneExtents><Zone>7</Zone><Sector>2</Sector><Rect>65536,65536,65540,65540</Rect></ZoneExtents>"
        "</zonerepair>";
    const Answer a = run(u"repairzone", u"", Admin, request);
    EXPECT_EQ(a.type, 2);
    // Index counts the extents of the request from 0, bad ones included, so the good one is
    // reported as 3.
    EXPECT_TRUE(a.has(u"<Zone><Index>0</Index><Doid>0</Doid><Info>Zone doid missing.</Info></Zone>\n"));
    EXPECT_TRUE(a.has(u"<Info>Rect '1,2,x' is of improper format.</Info>"));
    EXPECT_TRUE(a.has(u"<Info>Sector 99 does not exist.\n</Info>"));
    EXPECT_TRUE(a.has(u"<Zone><Index>3</Index><Doid>7</Doid><Info>affected sectors: 1</Info></Zone>\n"));
    // Bad extents are skipped without stopping the rest: 4 were asked for, 1 was repaired, and the
    // whole still counts as a success.
    EXPECT_TRUE(a.has(u"<Success>1</Success>\n<RequestedCount>4</RequestedCount>\n<RepairedCount>1</RepairedCount>\n"));
    // The rectangle is in cells of 2^13 units, and cell 65536 begins at 2^29, the middle of the
    // map. Cell 65537 is therefore inside the rectangle and in quadrant 3, which was sector 1
    // before the repair.
    EXPECT_EQ(sectorAt(int64_t(65537) << 13, int64_t(65537) << 13), 2);
}

}  // namespace

// Whether the map was saved or asked to load with no causality current.
class CausalityWitness final : public PixSectorMapObserver, public PixSectorMapInterest
{
public:
    // The state is recorded at the moment of the call, because by the time the test looks, the
    // request's own causality is current again.
    void onSectorMapUpdate() override { updates.push_back(IsGlobalCausalityAnonymous()); }
    int interestCount() override
    {
        // Being asked for the interest count marks the moment of a load. The returned 1 says that
        // somebody is interested.
        loads.push_back(IsGlobalCausalityAnonymous());
        return 1;
    }
    std::vector<bool> updates;
    std::vector<bool> loads;
};

// Each command runs with a named causality current. The map's callbacks must see none, and
// afterwards the caller must find its own causality in place again.
TEST_F(SectorMapEditServiceTest, SavesAndLoadsRunOutsideTheRequestsCausality)
{
    PlatformSetMainThread();
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* causalities = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &scheduler, &report);
    // The scheduler is global to the process, so the old one is kept and put back for the tests
    // that follow.
    PixCausalityScheduler* previous = GetGlobalCausalityScheduler();
    SetGlobalCausalityScheduler(scheduler);

    CausalityWitness witness;
    map->asUpdateFace()->addObserver(&witness);
    // The witness has two base classes whose addresses can differ. The cast stores the pointer to
    // the interest base, not one to the whole object.
    env->environment()->setVariable(StringId(u"sectorMapUpdateControl"), static_cast<PixSectorMapInterest*>(&witness));
    map->setEnvironment(env->environment());
    twoSectors();
    // Every sector needs a host, or savemap would refuse with warnings and nothing would be saved.
    ASSERT_EQ(sectors()->sector(1)->addHost(SecHostIds::ZivozHostId(1)), 0);
    ASSERT_EQ(sectors()->sector(2)->addHost(SecHostIds::ZivozHostId(2)), 0);
    ASSERT_EQ(sectors()->sector(2)->addHost(SecHostIds::ZivozHostId(3)), 0);

    // The order matters: setlayers gives sector 2 the hosts 2 and 3, and setihost then moves 3 to
    // sector 1, leaving both sectors served.
    const std::pair<std::u16string, std::u16string> saves[] = {
        {u"savemap", u""},
        {u"setlayers", u"sector=2&hosts=2,3"},
        {u"setihost", u"zivoz=3&sector=1"},
    };
    for (const auto& [command, query] : saves) {
        // Without a current causality here the witness would see an anonymous state in any case,
        // and the test would prove nothing.
        AutoCausality scope(causalities, command.c_str());
        PixCausalityRef* current = GetCurrentCausality();
        // Drops the notifications of the setup and of earlier commands, so that the last entry
        // belongs to this one.
        witness.updates.clear();
        const Answer a = run(command, query);
        EXPECT_NE(a.type, 0) << NarrowForTest(command) << NarrowForTest(a.error);
        // ASSERT and not EXPECT, because back() on an empty vector is undefined.
        ASSERT_FALSE(witness.updates.empty()) << NarrowForTest(command);
        EXPECT_TRUE(witness.updates.back()) << NarrowForTest(command);  // the save's notification
        EXPECT_EQ(GetCurrentCausality(), current);
        // Lets the queue run what is due now before the next command starts.
        queue.advance(0);
    }

    // The map reads its cache file back (written by the saves above).
    {
        AutoCausality scope(causalities, u"loadmap");
        PixCausalityRef* current = GetCurrentCausality();
        // Makes sure that the anonymous state seen during the load comes from the service and not
        // from the test's own setup.
        ASSERT_FALSE(IsGlobalCausalityAnonymous());
        EXPECT_TRUE(run(u"loadmap").has(u"Loading sector map"));
        // The list is not cleared anywhere, so a single entry also shows that the saves did not
        // ask for the interest count.
        EXPECT_EQ(witness.loads, std::vector<bool>{true});
        EXPECT_EQ(GetCurrentCausality(), current);
    }
    queue.advance(0);  // the saved map is read back

    // The map outlives this function but the witness does not, so it has to be taken off the
    // observer list here.
    map->asUpdateFace()->removeObserver(&witness);
    // The global pointer is put back before the factory that supplied the scheduler is deleted.
    SetGlobalCausalityScheduler(previous);
    causalities->deleteMe();
}
