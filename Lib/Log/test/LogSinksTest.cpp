// The Null, Console, Syslog, Message and Assert sinks.
#include "LogTestSupport.h"

#include "LogApi/Log.h"
#include "LogApi/LogSink.h"
#include "LogApi/PixSysMesgSender.h"
#include "TextSysMesgSender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Drives each sink through write() and checks what comes out at its far end: the bytes on standard
// error, the messages given to a sender, or the arguments given to an assertion hook. The far ends
// are swapped by descriptor redirection, a sender lookup and a failure hook, all of them
// process-wide, so the tests put the earlier setting back. Lookup and hook are plain functions
// that share state with the test bodies through globals, which have to be reset between tests.
PixLogFacility* Facility()
{
    return LogManager()->facility(u"SinksTest");
}

TEST(LogSinks, NamesOfTheQuietSinks)
{
    OwnedLogSink null(NewLogSinkNull());
    OwnedLogSink syslog(NewLogSinkSyslog());
    EXPECT_EQ(std::u16string(null->name()), u"Null");
    EXPECT_EQ(std::u16string(syslog->name()), u"Syslog");
    // The temporary sink lives until the end of the full expression, so its name is copied into
    // the string before the sink is deleted.
    EXPECT_EQ(std::u16string(OwnedLogSink(NewLogSinkCon())->name()), u"Console");
    EXPECT_EQ(std::u16string(OwnedLogSink(NewLogSinkMessage())->name()), u"Message");
    EXPECT_EQ(std::u16string(OwnedLogSink(NewLogSinkAssert())->name()), u"Assert");
    ::testing::internal::CaptureStderr();
    null->write(Facility(), 0, u"dropped\n");
    syslog->write(Facility(), 0, u"dropped\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(LogSinks, ConsoleWritesTheConvertedLineToStandardError)
{
    OwnedLogSink console(NewLogSinkCon());
    ::testing::internal::CaptureStderr();
    console->write(Facility(), 3, u"on the console \u4e2d\n");
    LogOnWindowsConsoleReady();
    console->write(Facility(), 3, u"still there\n");
    // U+4E2D comes out as the text 0x4e2d. The exact match also shows that the ready call between
    // the two writes neither repeats the first line nor adds output.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "on the console 0x4e2d\nstill there\n");
}

// Standard error led into a pipe that the test fills and empties itself.
class FullStandardError
{
public:
    FullStandardError()
    {
        // Bytes still buffered in stdio have to reach the real stream before descriptor 2 is led
        // elsewhere, or they would land in the pipe.
        std::fflush(stderr);
        saved_ = dup(2);
        if (pipe(fds_) == 0)
            dup2(fds_[1], 2);
    }
    ~FullStandardError()
    {
        // Descriptor 2 is a second reference to the pipe's write end. Pointing it back first gives
        // the process its real stream again before both pipe ends are closed.
        dup2(saved_, 2);
        close(saved_);
        close(fds_[0]);
        close(fds_[1]);
    }
    // Both members start at -1, so a failed dup or pipe shows here; after a failed pipe,
    // descriptor 2 was left alone.
    bool made() const { return saved_ >= 0 && fds_[0] >= 0; }
    // Fills the pipe to the last byte; writes to it wait again afterwards.
    void fill()
    {
        // The flag belongs to the open pipe end, which descriptor 2 shares through dup2. Clearing
        // it after the loops therefore makes writes to standard error block again, the condition
        // the console sink has to cope with.
        fcntl(fds_[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'x');
        while (write(fds_[1], block.data(), block.size()) > 0) {
        }
        // A block of 4096 can be refused while fewer bytes are still free, so single bytes close
        // the remaining gap.
        while (write(fds_[1], "x", 1) > 0) {
        }
        fcntl(fds_[1], F_SETFL, 0);
    }
    // What the pipe holds, read without waiting.
    std::string drain()
    {
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        std::string all;
        char buffer[4096];
        // An empty pipe with its write end still open gives -1 in non-blocking mode, which ends
        // the loop; a blocking read would wait forever.
        for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<size_t>(n));
        fcntl(fds_[0], F_SETFL, 0);
        return all;
    }

private:
    int saved_ = -1;
    int fds_[2] = {-1, -1};
};

TEST(LogSinks, ConsoleLeavesOutWhatAFullStandardErrorCannotTakeAndCountsItOnceThereIsRoom)
{
    OwnedLogSink console(NewLogSinkCon());
    FullStandardError stream;
    ASSERT_TRUE(stream.made());
    stream.fill();
    // A full pipe that nobody reads does not hold the writer up.
    std::atomic<bool> returned{false};
    // The writes run on their own thread so that a blocked console shows as an unset flag instead
    // of hanging the whole test.
    std::thread writer([&] {
        console->write(Facility(), 3, u"first, left out\n");
        console->write(Facility(), 3, u"second, left out\n");
        returned = true;
    });
    // Waits at most about 1000 x 10 ms = 10 s, and leaves early once both writes have returned.
    for (int i = 0; i < 1000 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Sampled before draining, because the room made by drain() could release a blocked writer and
    // hide the wait. Draining in turn comes before join(), which would otherwise never return for
    // such a writer.
    const bool heldUp = !returned;
    std::string drained = stream.drain();
    writer.join();
    EXPECT_FALSE(heldUp) << "the console waited for the full pipe";
    // A writer that was held up may have put its lines in after the first drain, so they are
    // cleared too. Otherwise the pipe must hold nothing but filler, which shows that no part of
    // either line got in.
    if (heldUp)
        drained += stream.drain();
    else
        EXPECT_EQ(drained, std::string(drained.size(), 'x'));
    // With room again, the count of lines left out comes before the next line.
    console->write(Facility(), 3, u"third\n");
    EXPECT_EQ(stream.drain(), "(log lines left out while the standard error stream was full: 2)\nthird\n");
    console->write(Facility(), 3, u"fourth\n");
    // The count of 2 was reported with the third line and starts afresh, so the fourth line stands
    // alone.
    EXPECT_EQ(stream.drain(), "fourth\n");
}

// Flattens each direct message to "target/type/text", such as "0/9/hello\n", so that a whole run
// compares as a list of strings. Delayed messages are only counted.
class RecordingSender final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        sent.push_back(std::to_string(target) + "/" + std::to_string(type) + "/" + Narrow(text));
    }
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override { ++delayed; }

    std::vector<std::string> sent;
    int delayed = 0;
};

RecordingSender* gSender = nullptr;
int gLookups = 0;

// Ignores the environment and hands out whatever gSender holds, so a test changes the sender by
// assignment while the same lookup stays installed. The counter reveals whether the sink asked
// again or used a sender it had kept.
PixSysMesgSender* LookupSender(PixEnvironment*)
{
    ++gLookups;
    return gSender;
}

// Saves the sender lookup and the environment before each test and restores them afterwards.
// gSender is cleared as well, since it points at a local of the test body that is gone by
// TearDown.
class MessageSink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gSender = nullptr;
        gLookups = 0;
        previousLookup_ = LogSetSysMesgSenderLookup(LookupSender);
        previousEnvironment_ = LogManager()->environment();
    }
    void TearDown() override
    {
        LogSetSysMesgSenderLookup(previousLookup_);
        LogSetEnvironment(previousEnvironment_);
        gSender = nullptr;
    }
    // Only an address that serves as an identity: no PixEnvironment lies behind it, so nothing may
    // reach through the pointer.
    PixEnvironment* fakeEnvironment() { return reinterpret_cast<PixEnvironment*>(&environment_); }

private:
    int environment_ = 0;
    LogSysMesgSenderLookup previousLookup_ = nullptr;
    PixEnvironment* previousEnvironment_ = nullptr;
};

TEST_F(MessageSink, SendsTheTextAfterLeadingDigitsPointsAndBlanks)
{
    RecordingSender sender;
    gSender = &sender;
    LogSetEnvironment(fakeEnvironment());
    OwnedLogSink sink(NewLogSinkMessage());
    // Stripping stops at the first other character: " 7x" leaves "x", while the line starting with
    // "Dec12" stays whole despite its later digits. A null in the second column means that nothing
    // is sent, not even an empty message.
    const struct
    {
        const WChar* line;
        const char* sent;
    } cases[] = {
        {u"12.5 hello\n", "0/9/hello\n"},
        {u"Dec12/01:53:43.12345  a3c      Event:0  boom\n", "0/9/Dec12/01:53:43.12345  a3c      Event:0  boom\n"},
        {u"  ..123 ", nullptr},
        {u"", nullptr},
        {u" 7x", "0/9/x"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        sink->write(Facility(), 0, c.line);
        if (c.sent != nullptr)
            expected.push_back(c.sent);
    }
    EXPECT_EQ(sender.sent, expected);
    EXPECT_EQ(sender.delayed, 0);
    // The sender is looked up once and kept.
    EXPECT_EQ(gLookups, 1);
}

TEST_F(MessageSink, NothingWithoutEnvironmentOrSender)
{
    OwnedLogSink sink(NewLogSinkMessage());
    LogSetEnvironment(nullptr);
    sink->write(Facility(), 0, u"no environment\n");
    // Without an environment the lookup is not even tried; with one, a null result is not kept, so
    // the next line asks again.
    EXPECT_EQ(gLookups, 0);
    LogSetEnvironment(fakeEnvironment());
    sink->write(Facility(), 0, u"no sender\n");
    EXPECT_EQ(gLookups, 1);
    // A sender registered later is found at the next line.
    RecordingSender sender;
    gSender = &sender;
    sink->write(Facility(), 0, u"now\n");
    EXPECT_EQ(gLookups, 2);
    EXPECT_EQ(sender.sent, std::vector<std::string>{"0/9/now\n"});
}

TEST_F(MessageSink, TheSenderIsLookedUpAgainOnceTheEnvironmentWentOrChanged)
{
    OwnedLogSink sink(NewLogSinkMessage());
    RecordingSender first;
    gSender = &first;
    LogSetEnvironment(fakeEnvironment());
    sink->write(Facility(), 0, u"one\n");
    // The application stops: its environment leaves the log and its sender is released; the
    // next start publishes another one.
    LogSetEnvironment(nullptr);
    sink->write(Facility(), 0, u"none\n");
    RecordingSender second;
    gSender = &second;
    // This is the same address as at the first start, so comparing addresses alone would not
    // reveal the restart. The null environment in between has to end the use of the first sender.
    LogSetEnvironment(fakeEnvironment());
    sink->write(Facility(), 0, u"two\n");
    // Another environment has its own sender.
    int other = 0;
    RecordingSender third;
    gSender = &third;
    // Here the environment changes directly from one address to another, with no null between
    // them.
    LogSetEnvironment(reinterpret_cast<PixEnvironment*>(&other));
    sink->write(Facility(), 0, u"three\n");
    EXPECT_EQ(first.sent, std::vector<std::string>{"0/9/one\n"});
    EXPECT_EQ(second.sent, std::vector<std::string>{"0/9/two\n"});
    EXPECT_EQ(third.sent, std::vector<std::string>{"0/9/three\n"});
}

struct AssertCall
{
    std::string line;
    std::string facility;
    std::string priority;
};
std::vector<AssertCall> gAssertCalls;
PixLogSink* gAssertSink = nullptr;

// Writes back into the sink from inside the hook, on the first call only, so the recursion ends
// even if the nested line did call the hook. Such a call would then show as an extra record.
int RecordAssert(const char* line, const char* facility, const char* priority)
{
    gAssertCalls.push_back({line, facility, priority});
    // A line that reaches the Assert sink while its dialog is up shows no second dialog.
    if (gAssertSink != nullptr && gAssertCalls.size() == 1)
        gAssertSink->write(LogManager()->facility(u"SinksTest"), 0, u"while the dialog is up\n");
    return 0;
}

TEST(LogSinkAssert, CallsTheDialogWithLineFacilityAndPriority)
{
    gAssertCalls.clear();
    LogAssertFailureHook previous = LogSetAssertFailureHook(RecordAssert);
    OwnedLogSink sink(NewLogSinkAssert());
    gAssertSink = sink.get();
    sink->write(Facility(), 0, u"assertion line \u4e2d\n");
    sink->write(LogManager()->facility(u"Sinks\u4e2d"), 0, u"facility without 8-bit name\n");
    // A name beyond 256 bytes cannot be converted; one within is cut to the 63-byte text.
    const std::u16string tooLong(300, u'n');
    sink->write(LogManager()->facility(tooLong.c_str()), 7, u"too long facility\n");
    const std::u16string longName(200, u'n');
    sink->write(LogManager()->facility(longName.c_str()), 7, u"long facility\n");
    // Sink pointer and hook are reset before the assertions, because a failing ASSERT leaves the
    // test at once.
    gAssertSink = nullptr;
    LogSetAssertFailureHook(previous);
    // Five lines reach the sink, the nested one included, but only the first and the last call the
    // hook.
    ASSERT_EQ(gAssertCalls.size(), 2u);
    EXPECT_EQ(gAssertCalls[0].line, "assertion line 0x4e2d\n");
    EXPECT_EQ(gAssertCalls[0].facility, "Facility: SinksTest");
    EXPECT_EQ(gAssertCalls[0].priority, "Priority: 0");
    EXPECT_EQ(gAssertCalls[1].line, "long facility\n");
    // "Facility: " takes 10 of the 63 bytes, which leaves room for 53 of the 200 letters.
    EXPECT_EQ(gAssertCalls[1].facility.size(), 63u);
    EXPECT_EQ(gAssertCalls[1].priority, "Priority: 7");
}

}  // namespace
