// The sinks reach the environment's system-message sender and the exception filter by default.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "LogApi/Log.h"
#include "LogApi/LogHooks.h"
#include "LogApi/LogSink.h"
#include "LogApi/PixSysMesgSender.h"
#include "LogTestSupport.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

// Checks the connections that hold without a lookup or hook set by the test: a message line
// reaches the sender registered with the environment, an assert line ends the process, and a log
// handle follows the service as it goes and returns. The sender here keeps target, type and text
// apart for comparison. The tests change process-wide log settings and have to restore them before
// the objects behind them go away.
class RecordingSender final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        sent.push_back({target, type, text});
    }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        // A delayed message is recorded like a direct one, so the test accepts either way of
        // delivery.
        sendSysMesg(target, type, text);
    }
    struct Sent
    {
        u64 target;
        int type;
        std::u16string text;
    };
    std::vector<Sent> sent;
};

}  // namespace

TEST(LogWiring, MessageSinkSendsThroughTheEnvironmentsSender)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    RecordingSender sender;
    SetSysMesgSender(env, &sender);
    PixEnvironment* previous = LogManager()->environment();
    LogSetEnvironment(env);

    OwnedLogSink sink(NewLogSinkMessage());
    sink->write(LogManager()->facility(u"Wiring"), 4, u"12. sent to the user\n");

    // The log lets go of the environment first, then the environment of the local sender, and only
    // then is the store deleted. The assertions follow, since a failing ASSERT would skip this
    // cleanup.
    LogSetEnvironment(previous);
    SetSysMesgSender(env, nullptr);
    store->deleteMe();

    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].target, 0u);
    EXPECT_EQ(sender.sent[0].type, SysMesgTypeDebug);
    EXPECT_EQ(sender.sent[0].text, u"sent to the user\n");
}

// The statement runs in a child process, which has to die from SIGABRT with "FidExit" in its
// standard error output.
TEST(LogWiringDeathTest, AssertSinkShowsTheAssertionDialog)
{
    // Without a display (CI) the dialog answers Abort, which ends the active domain; outside any
    // guarded call that ends the process.
    EXPECT_EXIT(NewLogSinkAssert()->write(LogManager()->facility(u"Wiring"), 0, u"broken invariant\n"),
                ::testing::KilledBySignal(SIGABRT), "FidExit");
}

TEST(LogWiring, HandleMadeBeforeTheServiceIsInstalledIsBoundWhenItIs)
{
    // As a static handle of a module below the service, made while the library loads.
    const LogServiceHooks* service = LogSetServiceHooks(nullptr);
    // With no service installed to begin with, taking it out and putting it back would prove
    // nothing.
    ASSERT_NE(service, nullptr);
    LogFacilityHandle early(u"WiringEarly");
    EXPECT_EQ(early.facility, nullptr);
    EXPECT_FALSE(early.enabled(0));
    EXPECT_EQ(LogFanOutSink(), nullptr);
    RecordingSink sink;
    LogTo(&sink, early, 0, u"lost before the service");
    EXPECT_TRUE(sink.entries.empty());

    // The call returns the hooks it replaces, null here because they were taken out above. Putting
    // them back also fills in the facility of the handle that already exists.
    EXPECT_EQ(LogSetServiceHooks(service), nullptr);
    ASSERT_NE(early.facility, nullptr);
    EXPECT_EQ(early.facility, LogManager()->lookupFacility(u"WiringEarly"));
    EXPECT_TRUE(early.enabled(0));
    EXPECT_NE(LogFanOutSink(), nullptr);
    LogTo(&sink, early, 0, u"bound %d", 1);
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].facility, early.facility);
    // The format has no line end, so the newline was added on the way. Searching instead of
    // comparing allows for other text before the message.
    EXPECT_NE(sink.entries[0].line.find(u"bound 1\n"), std::u16string::npos);
}
