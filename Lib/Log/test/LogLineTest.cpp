// The line layout: date piece, detail piece, tags, message and newline.
#include "LogTestSupport.h"

#include "LogApi/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace {

// The message part of a line: after the priority field.
std::string Message(const std::u16string& line)
{
    const std::string text = Narrow(line);
    // The search starts behind the 20 units of the date piece, which has colons of its own, and so
    // finds the one between facility and priority. Adding 4 skips that colon and the priority
    // padded to three: "Event:4  queue" gives "queue".
    const size_t colon = text.find(':', 20);
    return colon == std::string::npos ? text : text.substr(colon + 4);
}

// 2026-12-12 01:53:43 UTC.
constexpr double kSecond = 1797040423.0;

class LogLine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The expected dates below are written in UTC; another local zone would shift them. tzset
        // makes the C library take over the new value of TZ.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(LogLine, ExactLayoutUnderFrozenClockAndThreadId)
{
    // No thread id is given, so the a3c in the line is the one FrozenLineSources supplies by
    // itself. Of the fraction five decimals are printed: 0.123454 gives .12345.
    FrozenLineSources sources(kSecond + 0.123454);
    static LogFacilityHandle sLog(u"Event");
    RecordingSink sink;
    LogTo(&sink, sLog, 4, u"queue holds %d events", 3);
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].line, u"Dec12/01:53:43.12345  a3c      Event:4  queue holds 3 events\n");
    // The prefix is 40 units long: 20 for the date, a space and the thread id in four, a space and
    // the name in ten, a colon and the priority in three. MessageCutByTheBufferGetsNoNewline
    // relies on this number.
    EXPECT_EQ(sink.entries[0].line.substr(0, 40), u"Dec12/01:53:43.12345  a3c      Event:4  ");
    EXPECT_EQ(sink.entries[0].priority, 4);
    EXPECT_EQ(sink.entries[0].facility, sLog.facility);
}

TEST_F(LogLine, FieldTable)
{
    struct Case
    {
        double time;
        u32 thread;
        const WChar* facility;
        int priority;
        const WChar* format;
        std::u16string expected;
    };
    // The fraction is cut, not rounded: 0.999995 prints .99999, where rounding would reach the
    // next second. The formats "x" and "y\n" both end in one newline, and an empty message leaves
    // just the prefix and the newline. LogTo writes at priorities 12 and -1 too, although no
    // default level enables them.
    const Case cases[] = {
        // Start of a second, short name right-aligned in ten, two-digit priority left-aligned in three.
        {kSecond, 0x1, u"OS", 12, u"x", u"Dec12/01:53:43.00000    1         OS:12 x\n"},
        // A name beyond ten characters is printed in full; a wide thread id is not cut.
        {kSecond + 0.5, 0x12345, u"EventScheduler", 0, u"y\n", u"Dec12/01:53:43.50000 12345 EventScheduler:0  y\n"},
        // First of January, single-digit fields zero-padded.
        {1767229509.0, 0xbeef, u"Time", 2, u"", u"Jan01/01:05:09.00000 beef       Time:2  \n"},
        // Priorities outside 0 to 12 still fill the field the way "%-3d" does.
        {kSecond + 0.999995, 0x0, u"TenLetters", -1, u"m", u"Dec12/01:53:43.99999    0 TenLetters:-1 m\n"},
        {kSecond, 0xffffffff, u"", 1234, u"m", u"Dec12/01:53:43.00000 ffffffff           :1234m\n"},
    };
    for (const Case& c : cases) {
        FrozenLineSources sources(c.time, c.thread);
        // Not static, unlike the handles of the other tests: a static one would be made once and
        // keep the facility of the first case.
        LogFacilityHandle handle(c.facility);
        RecordingSink sink;
        LogTo(&sink, handle, c.priority, c.format);
        ASSERT_EQ(sink.entries.size(), 1u);
        EXPECT_EQ(sink.entries[0].line, c.expected) << Narrow(c.expected);
    }
}

// A newline is added when the message does not end in one. Newlines already there are neither
// doubled nor merged, so "two\n\n" keeps both.
TEST_F(LogLine, MessageEndingInNewlineGetsNoSecond)
{
    FrozenLineSources sources(kSecond);
    static LogFacilityHandle sLog(u"LineNl");
    RecordingSink sink;
    LogTo(&sink, sLog, 4, u"done\n");
    LogTo(&sink, sLog, 4, u"two\n\n");
    ASSERT_EQ(sink.entries.size(), 2u);
    EXPECT_EQ(Message(sink.entries[0].line), "done\n");
    EXPECT_EQ(Message(sink.entries[1].line), "two\n\n");
}

TEST_F(LogLine, MessageCutByTheBufferGetsNoNewline)
{
    FrozenLineSources sources(kSecond);
    static LogFacilityHandle sLog(u"LineLong");
    RecordingSink sink;
    // Longer than the room behind the prefix, so the line is cut at LogLineUnits - 1 units, the
    // last unit of the buffer being left for the terminator. The cut text ends in 'z' and not in a
    // newline.
    const std::u16string big(LogLineUnits, u'z');
    LogTo(&sink, sLog, 4, u"%s", big.c_str());
    ASSERT_EQ(sink.entries.size(), 1u);
    const std::u16string& line = sink.entries[0].line;
    EXPECT_EQ(line.size(), static_cast<size_t>(LogLineUnits - 1));
    EXPECT_EQ(line.back(), u'z');

    // The message fills the line to its last unit: no room for the newline.
    sink.entries.clear();
    // The 40 is the length of the prefix. It holds here because "LineLong" is shorter than ten
    // units and the thread id fits its four; a longer name would widen the prefix and cut the
    // message.
    const std::u16string fits(LogLineUnits - 1 - 40, u'q');
    LogTo(&sink, sLog, 4, u"%s", fits.c_str());
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].line.back(), u'q');
    EXPECT_EQ(sink.entries[0].line.size(), static_cast<size_t>(LogLineUnits - 1));
    // One unit shorter: the newline takes the last unit.
    sink.entries.clear();
    // The shortened string is a temporary, but it lives until the end of the full expression, so
    // its pointer stays good during the whole call.
    LogTo(&sink, sLog, 4, u"%s", fits.substr(1).c_str());
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].line.back(), u'\n');
    EXPECT_EQ(sink.entries[0].line.size(), static_cast<size_t>(LogLineUnits - 1));
}

TEST_F(LogLine, DatePieceIsKeptWithinTheSecondAndAfterTheClockGoesBack)
{
    // The clock values are chosen around the change of a second: .25 and .75 share the date piece
    // of 01:53:43 and differ in the fraction, +1.0 needs a new piece, -60 lies before it, and +2.5
    // is past it again and gives 45.50000.
    FrozenLineSources sources(kSecond + 0.25);
    static LogFacilityHandle sLog(u"LineDate");
    RecordingSink sink;
    LogTo(&sink, sLog, 4, u"a");
    sources.clock.now = kSecond + 0.75;
    LogTo(&sink, sLog, 4, u"b");
    sources.clock.now = kSecond + 1.0;
    LogTo(&sink, sLog, 4, u"c");
    // Back by a minute: the piece of the later second stays until the clock passes it again.
    sources.clock.now = kSecond - 60.0;
    LogTo(&sink, sLog, 4, u"d");
    sources.clock.now = kSecond + 2.5;
    LogTo(&sink, sLog, 4, u"e");
    ASSERT_EQ(sink.entries.size(), 5u);
    EXPECT_EQ(Narrow(sink.entries[0].line).substr(0, 20), "Dec12/01:53:43.25000");
    EXPECT_EQ(Narrow(sink.entries[1].line).substr(0, 20), "Dec12/01:53:43.75000");
    EXPECT_EQ(Narrow(sink.entries[2].line).substr(0, 20), "Dec12/01:53:44.00000");
    // The clock stands at 01:52:43 here, yet the line repeats all 20 units of the line before,
    // fraction included, so times in a log do not run backwards.
    EXPECT_EQ(Narrow(sink.entries[3].line).substr(0, 20), "Dec12/01:53:44.00000");
    EXPECT_EQ(Narrow(sink.entries[4].line).substr(0, 20), "Dec12/01:53:45.50000");
}

TEST_F(LogLine, ArgumentsOfADisabledLineAreNotEvaluated)
{
    static LogFacilityHandle sLog(u"LineLazy");
    int evaluated = 0;
    auto touch = [&evaluated] { return ++evaluated; };
    // Priority 7 has level 0 by default, so ZLOG must test the level before it evaluates its
    // arguments; had touch run, evaluated would be 1.
    ZLOG(sLog, 7, u"%d", touch());
    EXPECT_EQ(evaluated, 0);
    EXPECT_FALSE(sLog.enabled(7));
    EXPECT_TRUE(sLog.enabled(4));
    // A priority outside 0 to LogPriorityCount - 1 counts as disabled, so callers may ask for it
    // without checking the range first.
    EXPECT_FALSE(sLog.enabled(-1));
    EXPECT_FALSE(sLog.enabled(LogPriorityCount));
}

// A capture sees every message without prefix or added newline, whatever the levels.
// Installed by hand rather than the shared capture: the test checks what LogSetCapture returns.
class Capture final : public PixLogCapture
{
public:
    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        // The priority becomes a single character, which reads as a digit for 0 to 9; 12 would
        // come out as '<'.
        lines.push_back(std::u16string(facility) + u":" + std::u16string(1, u'0' + priority) + u":" + message);
    }
    std::vector<std::u16string> lines;
};

TEST_F(LogLine, CaptureSeesEveryMessageWhateverTheLevels)
{
    static LogFacilityHandle sLog(u"LineCapture");
    Capture capture;
    // The previous capture is kept and put back below, because the local one is gone when the test
    // ends and a pointer to it must not stay installed.
    PixLogCapture* previous = LogSetCapture(&capture);
    // Level 0 would disable priority 9; the installed capture alone enables it, so that ZLOG
    // passes the message on.
    EXPECT_TRUE(sLog.enabled(9));
    ZLOG(sLog, 9, u"quiet %d", 1);
    ZLOG(sLog, 4, u"loud\n");
    LogSetCapture(previous);
    EXPECT_EQ(capture.lines, (std::vector<std::u16string>{u"LineCapture:9:quiet 1", u"LineCapture:4:loud\n"}));
    // If an earlier capture was put back, it still enables all priorities, so the return to the
    // levels can be checked only when there was none.
    if (previous == nullptr) {
        EXPECT_FALSE(sLog.enabled(9));
    }
}

class FixedTags final : public PixLogTagSource
{
public:
    bool currentTags(WChar* out, size_t size) override
    {
        ++calls;
        const WChar* values[] = {own.c_str(), parent.c_str()};
        // LogJoinTags returns the length it wrote, so two empty lists give false and the line goes
        // out without a tags piece.
        return LogJoinTags(values, 2, out, size) > 0;
    }
    void setOwnTags(const WChar* tags) override { own = tags; }

    std::u16string own;
    std::u16string parent;
    int calls = 0;
};

TEST_F(LogLine, TagsPieceJoinsOwnAndParentTags)
{
    FrozenLineSources sources(kSecond);
    static LogFacilityHandle sLog(u"LineTags");
    FixedTags tags;
    tags.parent = u"b;c";
    PixLogTagSource* previous = LogSetTagSource(&tags);
    // Reaches setOwnTags of the installed source and must therefore follow LogSetTagSource. Own
    // tags "a;b" and parent tags "b;c" join to "a;b;c", with the shared b written once.
    LogManager()->setLogTags(u"a;b");
    RecordingSink sink;
    LogTo(&sink, sLog, 4, u"hello");
    tags.own.clear();
    tags.parent.clear();
    LogTo(&sink, sLog, 4, u"bare");
    LogSetTagSource(previous);
    ASSERT_EQ(sink.entries.size(), 2u);
    EXPECT_EQ(Message(sink.entries[0].line), "a;b;c: hello\n");
    EXPECT_EQ(Message(sink.entries[1].line), "bare\n");
}

// Logs a line of its own from inside the source: that line carries no tags and does not ask again.
class ReenteringTags final : public PixLogTagSource
{
public:
    bool currentTags(WChar* out, size_t size) override
    {
        static LogFacilityHandle sInner(u"LineTagsInner");
        // Counted before the inner line is logged: if that line asked the source again, the calls
        // would nest and the count would go beyond 1.
        ++calls;
        LogTo(&inner, sInner, 4, u"from the tag source");
        const WChar* values[] = {u"t"};
        return LogJoinTags(values, 1, out, size) > 0;
    }
    void setOwnTags(const WChar*) override {}

    RecordingSink inner;
    int calls = 0;
};

TEST_F(LogLine, LineLoggedWhileTagsAreComputedCarriesNone)
{
    FrozenLineSources sources(kSecond);
    static LogFacilityHandle sLog(u"LineTagsOuter");
    ReenteringTags tags;
    PixLogTagSource* previous = LogSetTagSource(&tags);
    RecordingSink sink;
    LogTo(&sink, sLog, 4, u"outer");
    LogSetTagSource(previous);
    EXPECT_EQ(tags.calls, 1);
    ASSERT_EQ(tags.inner.entries.size(), 1u);
    EXPECT_EQ(Message(tags.inner.entries[0].line), "from the tag source\n");
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(Message(sink.entries[0].line), "t: outer\n");
}

TEST(LogJoinTags, Table)
{
    struct Case
    {
        std::vector<std::u16string> values;
        size_t size;
        std::u16string expected;
    };
    // The size includes the terminator: "alpha;beta" has ten units and needs 11, in 9 it shrinks
    // to "alpha", and "alpha" itself does not fit in 5, which leaves an empty string. Empty tags
    // and repeated ones are dropped, within one list as well as across lists: "a;;a;" and "b" give
    // "a;b".
    const Case cases[] = {
        {{u"a;b", u"b;c"}, 64, u"a;b;c"},
        {{u"x"}, 64, u"x"},
        {{u"", u""}, 64, u""},
        {{u"a;;a;", u"b"}, 64, u"a;b"},
        {{u"one;two", u"two;one;three"}, 64, u"one;two;three"},
        // Cut at a tag boundary when the room runs out.
        {{u"alpha;beta"}, 9, u"alpha"},
        {{u"alpha;beta"}, 11, u"alpha;beta"},
        {{u"alpha"}, 5, u""},
    };
    for (const Case& c : cases) {
        std::vector<const WChar*> values;
        for (const std::u16string& v : c.values)
            values.push_back(v.c_str());
        // Filled with '#' instead of zeros, so that the terminator found below must come from
        // LogJoinTags.
        std::vector<WChar> out(c.size, u'#');
        const size_t n = LogJoinTags(values.data(), static_cast<int>(values.size()), out.data(), out.size());
        EXPECT_EQ(std::u16string(out.data()), c.expected) << Narrow(c.expected);
        EXPECT_EQ(n, c.expected.size());
    }
}

// A sink that logs a line of its own from inside its write, the way the File sink reports
// characters it could not convert; the sinks after it must still get the outer line.
class NestingSink final : public PixLogSink
{
public:
    void write(PixLogFacility* facility, int priority, const WChar* line) override
    {
        static LogFacilityHandle sInner(u"LineNestInner");
        // A copy taken before the nested call. If the nested line were built in the same buffer,
        // line would read differently afterwards and changed would be set.
        const std::u16string mine = line;
        // The bound of 10 ends the recursion even if the log did not limit it. The increment is
        // part of the condition, so the decrement below matches it whether or not a line was
        // logged.
        if (depth_++ < 10)
            LogTo(this, sInner, 4, u"nested %d", depth_);
        --depth_;
        if (mine != line)
            changed = true;
        // Stored after the nested call returns, so the innermost line comes first: nested 3,
        // nested 2, nested 1, outer line.
        all.push_back(line);
        (void)facility;
        (void)priority;
    }
    const WChar* name() override { return u"Nesting"; }

    bool changed = false;
    std::vector<std::u16string> all;

private:
    int depth_ = 0;
};

TEST_F(LogLine, NestedLinesUseTheirOwnBufferAndStopAtADepth)
{
    FrozenLineSources sources(kSecond);
    static LogFacilityHandle sLog(u"LineNest");
    NestingSink sink;
    LogTo(&sink, sLog, 4, u"outer line");
    EXPECT_FALSE(sink.changed);
    // The outer line and three nested ones; deeper lines are dropped.
    ASSERT_EQ(sink.all.size(), 4u);
    EXPECT_EQ(Message(sink.all[3]), "outer line\n");
    EXPECT_EQ(Message(sink.all[0]), "nested 3\n");
    EXPECT_EQ(Message(sink.all[2]), "nested 1\n");
}

TEST_F(LogLine, LinesFromSeveralThreadsStayWhole)
{
    static LogFacilityHandle sLog(u"LineThreads");
    RecordingSink sink;
    std::vector<std::thread> threads;
    // Each thread captures t by value, since the loop changes it while the threads run; the sink
    // is shared by reference.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < 200; ++i)
                LogTo(&sink, sLog, 4, u"thread %d line %d", t, i);
        });
    // The joins must come before entries is read, and before sink and threads go out of scope.
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(sink.entries.size(), 800u);
    // Lines of different threads may mix in any order, but those of one thread must keep theirs:
    // perThread[t] is the line number expected next from thread t, so a lost, doubled or torn line
    // fails the comparison.
    int perThread[4] = {};
    for (const RecordingSink::Entry& e : sink.entries) {
        const std::string line = Narrow(e.line);
        const size_t at = line.find("thread ");
        ASSERT_NE(at, std::string::npos) << line;
        // The thread number is the one character after the seven of "thread "; with four threads a
        // single digit is enough.
        const int t = line[at + 7] - '0';
        ASSERT_TRUE(t >= 0 && t < 4);
        EXPECT_EQ(line.substr(at), "thread " + std::to_string(t) + " line " + std::to_string(perThread[t]) + "\n");
        ++perThread[t];
    }
}

}  // namespace
