/*
 * Sends XML edits and direct repairs to a sector map and checks what they leave behind: the reply
 * text, the sector at chosen positions, the bounds of the changed area, the locked list and the
 * saved cache file. The fixture supplies a fresh map for each test. Requests go through one
 * helper, which turns the text into a buffer chain, passes it on together with the bounds, and
 * returns the result code with the reply as a string. The repair and node-limit tests bypass XML
 * and call the edit interface directly, since they look at node counts rather than replies.
 */
#include "SecTestSupport.h"

#include "TestLogCapture.h"
#include "TimeApi/TimeClock.h"

#include <gtest/gtest.h>

namespace {
// Side of one rectangle unit in map positions: 8192. RECT values count these cells, while
// sectorAt() takes positions, so cell 10 starts at 81920 and its centre is 86016.
constexpr int64_t Cell = 1 << 13;

// Takes the chain out of the reply, copies its bytes and deletes it, so a reply is read once. The
// bytes are UTF-16, hence half as many characters as bytes.
std::u16string ReplyText(PoPrintableTbufChain& reply)
{
    PoTbufChain* chain = reply.getTbufChain();
    const std::string bytes = ChainBytes(chain);
    TbufChainDelete(chain, __FILE__, __LINE__);
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}
}  // namespace

class SectorMapEditTest : public ::testing::Test, public MapFixture
{
protected:
    // Returns the result code, 0 when the edit was applied and 1 when it was refused. The reply is
    // collected in both cases, because refusals are checked by their text.
    int apply(const std::u16string& xml, std::u16string* replyText = nullptr)
    {
        PoTbufChain* request = WideChain(xml);
        PoPrintableTbufChain reply(__FILE__, __LINE__);
        const int r = edit()->applyXmlEdit(request, &b[0], &b[1], &b[2], &b[3], &reply);
        request->deleteMe(__FILE__, __LINE__);
        const std::u16string text = ReplyText(reply);
        if (replyText)
            *replyText = text;
        return r;
    }
    // Starts as an inside-out box, minimum at the largest u32 and maximum at 0, so that the first
    // rectangle applied sets all four sides. It carries over between calls within one test.
    u32 b[4] = {~0u, ~0u, 0, 0};
};

// Runs of spaces and commas count as one separator and a fifth number is ignored. Parsing stops at
// the first thing that is no number, and the values before it are kept: "1 x 3 4" gives 1 and then
// zeros.
TEST(SecExtractRect, Forms)
{
    struct Case
    {
        const char16_t* text;
        Result result;
        u32 v[4];
    } cases[] = {
        {u"1,2,3,4", Ok, {1, 2, 3, 4}},
        {u" 10 20 , 30,,40 ", Ok, {10, 20, 30, 40}},
        {u"1 2 3 4 5", Ok, {1, 2, 3, 4}},
        {u"1 2 3", Error, {1, 2, 3, 0}},
        {u"", Error, {0, 0, 0, 0}},
        {u"1 x 3 4", Error, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Zeroed for each case, so a value that was not parsed compares as 0.
        u32 v[4] = {};
        EXPECT_EQ(SecExtractRect(c.text, &v[0], &v[1], &v[2], &v[3]), c.result);
        EXPECT_EQ(std::vector<u32>(v, v + 4), std::vector<u32>(c.v, c.v + 4));
    }
}

TEST_F(SectorMapEditTest, PartMovesTheRectangleSavesAndNotifiesOnce)
{
    // The version follows the clock, so setting it before each save makes the versions
    // predictable.
    PlatformDefaultTimeClock()->setTime(1500000000.0);
    edit()->saveMap();
    const u32 before = map->asUpdateFace()->version();
    CountingObserver o;
    // Added after the first save, so the count covers the edit alone.
    map->asUpdateFace()->addObserver(&o);
    PlatformDefaultTimeClock()->setTime(1600000000.0);
    std::u16string reply;
    // The request must name the map's current version. The digits are widened one by one because
    // to_string() gives narrow characters.
    const int r = apply(u"<EDIT><VERSION>" + std::u16string(u"") + [&] {
        std::u16string s;
        for (char c : std::to_string(before))
            s.push_back(c);
        return s;
    }() + u"</VERSION><ID>1</ID><PART><ID>2</ID><RECT>10,20,30,40</RECT></PART></EDIT>",
                        &reply);
    EXPECT_EQ(r, 0) << std::string(reply.begin(), reply.end());
    EXPECT_EQ(reply.rfind(u"<Success>1</Success><MCycles>", 0), 0u);
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(map->asUpdateFace()->version(), 1600000000u);
    // Cell centres: positions pass through world coordinates.
    const int64_t c = Cell / 2;
    // The rectangle is half open: x runs from 10 to 29 and y from 20 to 39. Cells 30 and 9 in x
    // therefore still belong to sector 1.
    EXPECT_EQ(sectorAt(10 * Cell + c, 20 * Cell + c), 2);
    EXPECT_EQ(sectorAt(29 * Cell + c, 39 * Cell + c), 2);
    EXPECT_EQ(sectorAt(30 * Cell + c, 39 * Cell + c), 1);
    EXPECT_EQ(sectorAt(9 * Cell + c, 20 * Cell + c), 1);
    EXPECT_EQ(std::vector<u32>(b, b + 4), (std::vector<u32>{10, 20, 30, 40}));
    EXPECT_NE(cacheFile().find("versionNumber=1600000000"), std::string::npos);
    EXPECT_GT(sectors()->sector(2)->area(), 0.0);
    // The observer lives on the stack and the map outlives it, so it must be taken off before the
    // test returns.
    map->asUpdateFace()->removeObserver(&o);
}

TEST_F(SectorMapEditTest, ZoneCoveringItsWholePartRectangleLeavesTheMap)
{
    // The zone covers the whole part, so nothing moves to sector 3. The bounds still grow to the
    // zone's 20 x 20 cells, not just the part's rectangle.
    EXPECT_EQ(apply(u"<E><ID>1</ID><PART><ID>3</ID><RECT>5 5 9 13</RECT><ZONE><RECT>0,0,20,20</RECT></ZONE></PART></E>"),
              0);
    // Row 7 lies inside the part's rows 5 to 12, and the loop spans the zone's full width.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(sectorAt(x * Cell + Cell / 2, 7 * Cell + Cell / 2), 1);
    SectorSummary three;
    sectors()->sectorSummary(3, &three);
    EXPECT_EQ(three.numNodes, 0);
    EXPECT_EQ(std::vector<u32>(b, b + 4), (std::vector<u32>{0, 0, 20, 20}));
}

TEST_F(SectorMapEditTest, RefusedRequests)
{
    // Sector 2 gets the upper right quadrant, so the checks below would notice a change on either
    // side of the middle, 1 << 29.
    paint(0, 0, 0, 1, 2, 1, 1);
    const std::string saved = cacheFile();
    struct Case
    {
        std::u16string xml;
        const char16_t* error;
        bool noEdits = false;  // answered with the no-edits error and the request's text
    } cases[] = {
        {u"not xml at all <", u"SimpleSectorMap::applyXmlEdit() called with non-XML data!\n"},
        {u"<E><VERSION>12345</VERSION><ID>1</ID></E>",
         u"SimpleSectorMap::applyXmlEdit() received edit intended for version 12345, but is now 0!\n"},
        {u"<E><ID>254</ID><PART><ID>2</ID><RECT>0 0 1 1</RECT></PART></E>",
         u"Sector map edit element contained bad sector Id 254\n"},
        {u"<E><ID>0</ID></E>", u"Sector map edit element contained bad sector Id 0\n"},
        {u"<E><ID>257</ID><PART><ID>2</ID><RECT>0 0 1 1</RECT></PART></E>",
         u"Sector map edit element contained bad sector Id 257\n"},
        {u"<E><PART><ID>2</ID></PART></E>", u"Sector map edit element contained no sector ID\n<E>"},
        // A request whose parts all fail applies nothing and is answered with a failure.
        {u"<E><ID>1</ID></E>", nullptr, true},
        {u"<E><ID>1</ID><PART><RECT>0 0 1 1</RECT></PART></E>", u"sector map PART contained no sector ID\n<PART>", true},
        {u"<E><ID>1</ID><PART><ID>258</ID><RECT>0 0 1 1</RECT></PART></E>",
         u"Sector map edit element contained bad sector Id 258\n", true},
        {u"<E><ID>1</ID><PART><ID>2</ID></PART></E>", u"sector map PART contained no partition RECT\n<PART>", true},
        {u"<E><ID>1</ID><PART><ID>2</ID><RECT>0 0 1</RECT></PART></E>", u"poorly formatted RECT in PART\n<PART>", true},
        {u"<E><LOCK><ADD>1;2</ADD></LOCK></E>", u"Malformed data in sector list: ;2\n", true},
    };
    // All cases run against the same map, so each one must leave the tree and the file as it found
    // them.
    for (const Case& c : cases) {
        TestLogCapture log(u"Sec");
        std::u16string reply;
        EXPECT_EQ(apply(c.xml, &reply), 1) << std::string(c.xml.begin(), c.xml.end());
        if (c.error) {
            EXPECT_NE(reply.find(u"<ErrorCode>1</ErrorCode><ErrorDetails>" + std::u16string(c.error)),
                      std::u16string::npos)
                << std::string(reply.begin(), reply.end());
        }
        const std::u16string noEdits =
            u"<ErrorCode>1</ErrorCode><ErrorDetails>Sector map edit contains no edits?\n" + c.xml + u"\n</ErrorDetails>";
        // Compared both ways: a request refused before its parts are looked at must not carry the
        // no-edits text either.
        EXPECT_EQ(reply.find(noEdits) != std::u16string::npos, c.noEdits) << std::string(reply.begin(), reply.end());
        EXPECT_EQ(reply.find(u"<Success>"), std::u16string::npos);
        EXPECT_EQ(sectorAt(0, 0), 1);
        EXPECT_EQ(sectorAt(1 << 29, 0), 2);
        // Nothing saved.
        EXPECT_EQ(cacheFile(), saved);
    }
}

TEST_F(SectorMapEditTest, LockChanges)
{
    std::u16string reply;
    EXPECT_EQ(apply(u"<E><LOCK><ADD> 1 , 2 ,3</ADD></LOCK></E>", &reply), 0);
    u16 ids[8];
    EXPECT_EQ(edit()->getLockedSectors(ids, 8), 3);
    EXPECT_EQ(ids[2], 3);
    EXPECT_NE(cacheFile().find("numLocked=3 lockedSectors=[=1, =2, =3]"), std::string::npos);
    EXPECT_EQ(apply(u"<E><LOCK><REMOVE>2</REMOVE></LOCK></E>"), 0);
    EXPECT_EQ(edit()->getLockedSectors(ids, 8), 2);
    // SET replaces the whole list, and the list comes back sorted: "9 8" puts 8 first.
    EXPECT_EQ(apply(u"<E><LOCK><SET>9 8</SET></LOCK></E>"), 0);
    EXPECT_EQ(edit()->getLockedSectors(ids, 8), 2);
    EXPECT_EQ(ids[0], 8);

    // Ids 1 to 254 are one more than the limit of 253. The whole request is refused and the two
    // locks set before stay.
    std::u16string many;
    for (int i = 1; i <= 254; ++i) {
        const std::string n = std::to_string(i) + ",";
        many += std::u16string(n.begin(), n.end());
    }
    EXPECT_EQ(apply(u"<E><LOCK><ADD>" + many + u"</ADD></LOCK></E>", &reply), 1);
    EXPECT_NE(reply.find(u"Too many sector Ids in lock request: 254 (253 allowed)"), std::u16string::npos);
    EXPECT_EQ(edit()->getLockedSectors(ids, 8), 2);
}

TEST_F(SectorMapEditTest, PartialZoneRepairAndTidying)
{
    bool changed = false;
    EXPECT_EQ(edit()->applyPartialZoneRepair(1, 4, 0, 0, 8, 8, &changed), 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(sectorAt(Cell / 2, Cell / 2), 4);
    EXPECT_EQ(sectorAt(8 * Cell + Cell / 2, Cell / 2), 1);
    // Sector 7 holds nothing in the rectangle. That is no error, but changed must be written back
    // to false after the true of the first call.
    EXPECT_EQ(edit()->applyPartialZoneRepair(7, 4, 0, 0, 8, 8, &changed), 0);
    EXPECT_FALSE(changed);
    const u32 split = map->usedNodeCount();
    EXPECT_GT(split, 6u);
    // Giving it back and tidying folds split nodes again (one pass, in node id order).
    edit()->applyPartialZoneRepair(4, 1, 0, 0, 8, 8, &changed);
    // The count is taken while the corner is split. Once all of it is sector 1 again, the split
    // nodes are no longer needed and the count drops.
    EXPECT_EQ(edit()->optimizeAndSave(), 0);
    EXPECT_LT(map->usedNodeCount(), split);
    EXPECT_EQ(sectorAt(Cell / 2, Cell / 2), 1);
}

// Every second column of cells, 200 columns by 200 rows, goes to sector 2. Each 2 x 2 block of
// cells then needs its own node with mixed quadrants, which makes 200 x 100 = 20000 nodes against
// a limit of 16383.
TEST_F(SectorMapEditTest, SplitsStopAtTheNodeLimit)
{
    TestLogCapture log(u"Sec");
    bool changed = false;
    // A checkerboard of level-17 cells needs more nodes than the map holds.
    for (u32 i = 0; i < 200; ++i)
        edit()->applyPartialZoneRepair(1, 2, i * 2, 0, i * 2 + 1, 200, &changed);
    EXPECT_LE(map->usedNodeCount(), 16383u);
    EXPECT_TRUE(log.has(u"SimpleSectorMap:allocateNodeId all 16383 nodes are in use\n"));
    // A map that has run out of nodes can still be saved.
    map->saveSectorMap();
    EXPECT_FALSE(cacheFile().empty());
}
