/*
 * Checks how control XML text becomes a playlist and which movie element is due at a given moment.
 * Two free parsers, for clock times and for durations, are tested on plain strings; the remaining
 * tests parse a small XML tree into a playlist and query it. A playlist can be asked by time,
 * which picks the element covering that second, or by walking it one element per call. Named links
 * need a separate resolving step after parsing and before the walk. Each test pins the clock, so
 * results don't depend on the machine's date.
 */
#include "Movie/MoviePlaylist.h"
#include "MovieTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace
{
// 2008-06-15 10:00:00 UTC.
const double Noon = Utc(2008, 6, 15, 10, 0, 0);

TEST(MovieTimeText, TimesOfTodayAndDatesAreReadAsUtc)
{
    PinnedClock clock(Noon);
    struct Case
    {
        const char16_t* text;
        double expected;
        bool ok;
    };
    // A bare time takes its date from the pinned clock, while a dated text needs month, day and
    // year: "6/15 12:30" fails for want of a year. Every failing text gives 0 as well as a false
    // flag.
    const Case cases[] = {
        {u"12:30", Utc(2008, 6, 15, 12, 30, 0), true},
        {u"12:30:15", Utc(2008, 6, 15, 12, 30, 15), true},
        {u"6/15/2008 12:30", Utc(2008, 6, 15, 12, 30, 0), true},
        {u"12/31/2009 23:59:59", Utc(2009, 12, 31, 23, 59, 59), true},
        {u"1230", 0, false},
        {u"", 0, false},
        {u"6/15 12:30", 0, false},
        {u"ab:cd", 0, false},
    };
    for (const Case& c : cases) {
        // Seeded with the opposite of the expected flag, so the check fails if the parser leaves
        // it unwritten on either outcome.
        bool ok = !c.ok;
        EXPECT_EQ(MovieParseTimeText(c.text, &clock, &ok), c.expected);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(MovieTimeText, ATextWithoutColonsIsLoggedAsAnError)
{
    TestLogCapture log(u"MoviePlaylist");
    PinnedClock clock(Noon);
    // Called without the success flag, which is optional; the log line is then the sign of failure
    // that this test looks at.
    MovieParseTimeText(u"noon", &clock);
    EXPECT_TRUE(log.has(u"parseStringToTimeT: string has no colons, cannot parse it as a time: noon", 2));
}

TEST(MovieDuration, DigitsCountByPositionFromTheEnd)
{
    struct Case
    {
        const char16_t* text;
        double expected;
    };
    // Colons don't set the units. Digits weigh 1, 10, 60, 600, 3600, 36000 and 360000 from the
    // right, so "1:5" is 5 + 1 x 10 = 15 rather than 65, and "60" is 6 x 10 = 60. Empty text gives
    // 0.
    const Case cases[] = {
        {u"1:30:00", 5400}, {u"01:30", 90}, {u"1:5", 15}, {u"60", 60},
        {u"0:03:00", 180},  {u"", 0},       {u"1234567", 7 + 60 + 300 + 2400 + 3 * 3600 + 2 * 36000 + 360000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovieParseDuration(c.text), c.expected);
}

TEST(MovieDuration, StrayCharactersAndTooManyDigitsAreLoggedAndReadAsFarAsTheyGo)
{
    TestLogCapture log(u"MoviePlaylist");
    // Places advance per digit: 0 x 1 + 3 x 10 + 1 x 60.
    EXPECT_EQ(MovieParseDuration(u"1m30"), 90);
    EXPECT_TRUE(log.has(u"parseStringToSeconds: string has non-numerals other than colons: 1m30", 2));
    // The eighth digit and beyond count nothing.
    EXPECT_EQ(MovieParseDuration(u"91000000"), 360000);
    EXPECT_TRUE(log.has(u"parseStringToSeconds: time has more than thousands of hours: 91000000", 2));
}

class PlaylistTest : public ::testing::Test
{
protected:
    // Declared before the playlist, which is built with its address; members are constructed in
    // this order and destroyed in reverse, so the clock outlives its user.
    PinnedClock clock{Noon};
    MoviePlaylist playlist{&clock};
};

TEST_F(PlaylistTest, ASetOfThreeStreamsRepeatsEveryThreeMinutes)
{
    XmlText xml(u"<Control><Set><StartTime>10:00</StartTime><EndTime>14:00</EndTime>"
                u"<Stream><MovieURL>http://h/a.wmv</MovieURL><Duration>1:00</Duration></Stream>"
                u"<Stream><MovieURL>http://h/b.wmv</MovieURL><Duration>1:00</Duration></Stream>"
                u"<Stream><MovieURL>http://h/c.wmv</MovieURL><Duration>1:00</Duration></Stream>"
                u"</Set></Control>");
    ASSERT_NE(xml.root(), nullptr);
    playlist.parse(xml.root());
    playlist.resolveLinks();
    ASSERT_EQ(playlist.topLevel().size(), 1u);

    // One round lasts 3 x 60 = 180 s and the set starts at the pinned 10:00, so 200 s is 20 s into
    // the second round, inside the first stream.
    clock.now = Noon + 200;
    MovieElement* due = playlist.elementForTime(clock.now);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->text(), u"http://h/a.wmv");
    EXPECT_EQ(due->offset(), 20);

    // 270 - 180 = 90 s into the round: the second stream covers 60 to 120, hence offset 30.
    clock.now = Noon + 200 + 70;
    due = playlist.elementForTime(clock.now);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->text(), u"http://h/b.wmv");
    EXPECT_EQ(due->offset(), 30);

    // 690 s is three full rounds and 150 s; the third stream begins at 120, hence offset 30 again.
    clock.now = Noon + 3 * 180 + 150;
    due = playlist.elementForTime(clock.now);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->text(), u"http://h/c.wmv");
    EXPECT_EQ(due->offset(), 30);
}

TEST_F(PlaylistTest, AnEndBeforeTheStartSpansMidnight)
{
    XmlText xml(u"<Control><Stream><MovieURL>late.wmv</MovieURL><StartTime>23:00</StartTime>"
                u"<EndTime>01:00</EndTime></Stream></Control>");
    playlist.parse(xml.root());
    ASSERT_EQ(playlist.topLevel().size(), 1u);
    const MovieElement* stream = playlist.topLevel()[0];
    // The start keeps the clock's date. The end, 01:00, would lie before it and so moves to the
    // following day, giving a two-hour span.
    EXPECT_EQ(stream->startTime(), Utc(2008, 6, 15, 23, 0, 0));
    EXPECT_EQ(stream->endTime(), Utc(2008, 6, 16, 1, 0, 0));
    EXPECT_EQ(playlist.elementForTime(Utc(2008, 6, 16, 0, 30, 0)), stream);
    EXPECT_EQ(playlist.elementForTime(Utc(2008, 6, 16, 1, 30, 0)), nullptr);
}

TEST_F(PlaylistTest, AStreamWithANullDurationIsLeftOut)
{
    // The two entries also differ in form: the second uses the lower-case track tags, which must
    // fill the same element type as the stream tags.
    XmlText xml(u"<Control><Stream><MovieURL>a.wmv</MovieURL><Duration>null</Duration></Stream>"
                u"<track><url>b.wma</url><duration>3:00</duration><title>Song</title><author>Band</author>"
                u"<albumTitle>Record</albumTitle><trackId>12345678901</trackId></track></Control>");
    playlist.parse(xml.root());
    // The entry whose duration reads "null" is dropped whole, so the track comes first and is the
    // only element.
    ASSERT_EQ(playlist.topLevel().size(), 1u);
    const MovieElement* track = playlist.topLevel()[0];
    EXPECT_EQ(track->text(), u"b.wma");
    EXPECT_EQ(track->duration(), 180);
    EXPECT_EQ(track->title(), u"Song");
    EXPECT_EQ(track->author(), u"Band");
    EXPECT_EQ(track->album(), u"Record");
    // This id is above 4294967295, so it would be cut short if it passed through 32 bits on the
    // way.
    EXPECT_EQ(track->trackId(), 12345678901u);
}

TEST_F(PlaylistTest, ASetWithoutEndIsNeverDueByTimeAndIsReachedThroughNext)
{
    XmlText xml(u"<Control><title>Radio</title><Set><radioId>77</radioId>"
                u"<Stream><MovieURL>one.wma</MovieURL></Stream><Stream><MovieURL>two.wma</MovieURL></Stream>"
                u"</Set><Stream><MovieURL>three.wma</MovieURL></Stream></Control>");
    playlist.parse(xml.root());
    EXPECT_EQ(playlist.title(), u"Radio");
    // The id stands inside the set, yet it is read back from the playlist itself.
    EXPECT_EQ(playlist.radioId(), 77u);
    EXPECT_EQ(playlist.elementForTime(clock.now + 5), nullptr);
    // Each call moves the walk on by one element, so the order of these calls is part of the test.
    MovieElement* first = playlist.nextElement();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), u"one.wma");
    MovieElement* second = playlist.nextElement();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), u"two.wma");
    // The unnamed set does not loop: the walk moves on to the next top-level element, then ends.
    MovieElement* third = playlist.nextElement();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text(), u"three.wma");
    EXPECT_EQ(playlist.nextElement(), nullptr);
}

TEST_F(PlaylistTest, ALinkPlaysItsNamedSetWhichLoops)
{
    XmlText xml(u"<Control><Link><SetName>loop</SetName></Link>"
                u"<Set><SetName>loop</SetName><Stream><MovieURL>x.wmv</MovieURL><Duration>10</Duration></Stream>"
                u"<Stream><MovieURL>y.wmv</MovieURL><Duration>10</Duration></Stream></Set></Control>");
    playlist.parse(xml.root());
    // Parsing leaves the link with just a name; this step ties it to the set, which here comes
    // later in the text than the link.
    playlist.resolveLinks();
    ASSERT_EQ(playlist.links().size(), 1u);
    ASSERT_EQ(playlist.sets().size(), 1u);
    EXPECT_EQ(playlist.links()[0]->linkedSet(), playlist.sets()[0]);
    // Two streams but three expected entries: the third call must wrap round to the first.
    const char16_t* expected[] = {u"x.wmv", u"y.wmv", u"x.wmv"};
    for (const char16_t* url : expected) {
        MovieElement* next = playlist.nextElement();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->text(), url);
        // Handed-out elements have their times refreshed: they end one duration from now.
        EXPECT_EQ(next->endTime(), clock.now + 10);
    }
}

TEST_F(PlaylistTest, AnUnresolvedLinkIsLoggedAndGivesNothing)
{
    TestLogCapture log(u"MoviePlaylist");
    XmlText xml(u"<Control><Link><SetName>missing</SetName></Link></Control>");
    playlist.parse(xml.root());
    playlist.resolveLinks();
    EXPECT_EQ(playlist.nextElement(), nullptr);
    bool logged = false;
    for (const auto& line : log.lines)
        logged |= line.message.find(u"MovieLink::getNextElement: no linked set for this link this 0x") == 0;
    EXPECT_TRUE(logged);
}

TEST_F(PlaylistTest, SupplantingReplacesTheCurrentStreamWithTheReturnedSet)
{
    TestLogCapture log(u"MoviePlaylist");
    XmlText control(u"<Control><Set><SetName>s</SetName><Stream><MovieURL>http://h/list.asx</MovieURL>"
                    u"</Stream></Set></Control>");
    XmlText returned(u"<playlist><track><url>http://h/song.wma</url></track></playlist>");
    // Nothing has been handed out yet, so there is no element to replace; the call must log that
    // and return.
    playlist.setCurrentSupplant(returned.root());
    bool nullLogged = false;
    for (const auto& line : log.lines)
        nullLogged |= line.message.find(u"MoviePlaylist::setCurrentSupplant: lastReturnedElement in playlist") == 0;
    EXPECT_TRUE(nullLogged);

    playlist.parse(control.root());
    MovieElement* asx = playlist.nextElement();
    ASSERT_NE(asx, nullptr);
    ASSERT_TRUE(asx->isStream());
    // Now the stream just handed out is the current one. A new set is built from the returned tree
    // and appended after the parsed one, which is why it is found at index 1.
    playlist.setCurrentSupplant(returned.root());
    ASSERT_EQ(playlist.sets().size(), 2u);
    MovieSet* supplant = playlist.sets()[1];
    // The stream stays in place and points to its replacement through effective(); sharing its
    // parent lets the walk continue from the same level.
    EXPECT_EQ(asx->effective(), supplant);
    EXPECT_EQ(supplant->parent(), asx->parent());
    ASSERT_EQ(supplant->children().size(), 1u);
    EXPECT_EQ(supplant->children()[0]->text(), u"http://h/song.wma");
}

TEST_F(PlaylistTest, DeeplyNestedSetsAreBounded)
{
    std::u16string text = u"<Control>";
    for (int i = 0; i < 200; ++i)
        text += u"<Set>";
    text += u"<Stream><MovieURL>deep.wmv</MovieURL></Stream>";
    for (int i = 0; i < 200; ++i)
        text += u"</Set>";
    text += u"</Control>";
    XmlText xml(text);
    ASSERT_NE(xml.root(), nullptr);
    playlist.parse(xml.root());
    // 200 levels go in and at most 32 sets may be kept. The two calls after this have no expected
    // result; they must merely return on the truncated tree.
    EXPECT_LE(playlist.sets().size(), 32u);
    playlist.nextElement();
    playlist.elementForTime(clock.now);
}
}  // namespace
