// The store over the real property database fed by a recording source: loading, retries, keys
// and values.
#include "AvCustResourceTestSupport.h"

#include "Oidprop/test/OidpropDbTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// The path is "/p_AvCustResource/p_" followed by the name that start() uses by default, so a sync
// on it answers only a store started under that name.
constexpr u64 kAvatar = 42;
const std::u16string kPath = u"/p_AvCustResource/p_Folders.conf";

// The test plays the server: a store's load shows up as a "Subscribe" call in the recording
// source, and the test answers it with sync or cancels it through the sink. Time moves only
// through the virtual queue, so retry delays can be checked exactly.
class AvCustResourceLoadTest : public OidpropDbTest
{
protected:
    AvCustResourceLoadTest() : env(manager) {}
    ~AvCustResourceLoadTest() override
    {
        // A test may end without calling start(). The store goes in the destructor body because it
        // was given env, user and the queue, which are destroyed only after this body has run.
        if (store != nullptr)
            store->deleteMe();
    }
    void start(const WChar* name = u"Folders.conf")
    {
        // On return the store is operating but not loaded: its subscription still waits for an
        // answer.
        store = StartStore(kAvatar, name, vq.queue(), env.environment(), &user);
        values = store->avCustResourceValues();
    }
    // Starts the store and answers its load with the pairs.
    void startLoaded(const std::vector<std::pair<std::u16string, std::u16string>>& pairs)
    {
        start();
        // The answer has to follow start(), which makes the subscription it belongs to.
        sync(kAvatar, kPath, pairs);
        ASSERT_TRUE(store->isLoaded());
        // Drops the "ready" so that a test sees only what the user hears later.
        user.take();
    }
    Strings subscribes()
    {
        Strings out;
        // Taking empties the record, so each call returns only the subscriptions made since the
        // previous one; other recorded calls are dropped.
        for (const std::string& c : source.take()) {
            if (c.rfind("Subscribe", 0) == 0)
                out.push_back(c);
        }
        return out;
    }

    ManagerEnvironment env;
    RecordingResourceUser user;
    PixAvCustResource1* store = nullptr;
    PixAvCustResourceValues* values = nullptr;
};

TEST_F(AvCustResourceLoadTest, LoadsEveryPairLoweredNewestFirst)
{
    // The capture has to exist before the load, whose lines are checked below.
    TestLogCapture log(u"AvCust");
    start();
    EXPECT_EQ(subscribes(), Strings{"Subscribe 42 /p_AvCustResource/p_Folders.conf"});
    EXPECT_FALSE(store->isLoaded());
    EXPECT_EQ(store->save(), nullptr);
    // In code units "A" is 0x41, "G" 0x47 and "b" 0x62, so the children come as Alpha, Gamma,
    // beta, and putting each at the head reverses them.
    sync(kAvatar, kPath, {{u"Alpha", u"1"}, {u"Gamma", u"three"}, {u"beta", u"2"}});
    EXPECT_TRUE(store->isLoaded());
    EXPECT_EQ(user.take(), Strings{"ready"});
    EXPECT_EQ(user.resource, store);
    // The database lists the children in code-unit order; each goes to the head of the list.
    EXPECT_EQ(Keys(values), (Strings{"beta", "gamma", "alpha"}));
    EXPECT_EQ(values->numValues(), 3);
    // The indexes run from 0 to 2; one past the end gives null.
    EXPECT_EQ(values->nthKey(3), nullptr);
    EXPECT_EQ(Narrow16(values->value(u"GAMMA")), "three");
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].priority, 5);
    EXPECT_EQ(log.lines[0].message, u"AvCustResource1 loaded resource \"Folders.conf\"\n");
    // The log shows the key as the database gave it, "Gamma", although the store lists it as
    // "gamma".
    bool keyLine = false;
    for (const auto& l : log.lines)
        keyLine |= l.message == u"AvCustResource1::onAvManClientXmlUserResult: key: Gamma, Value: three.\n";
    EXPECT_TRUE(keyLine);
    // Nothing changed: nothing to save.
    EXPECT_EQ(store->save(), nullptr);
}

TEST_F(AvCustResourceLoadTest, KeysAreCutTo31UnitsAndLowered)
{
    startLoaded({});
    values->setValue(u"Color", u"red");
    EXPECT_EQ(Narrow16(values->value(u"color")), "red");
    EXPECT_EQ(Narrow16(values->value(u"COLOR")), "red");
    values->setValue(u"color", u"blue");
    EXPECT_EQ(values->numValues(), 1);
    EXPECT_EQ(Narrow16(values->value(u"Color")), "blue");

    // 26 letters, 10 digits and 4 more letters make 40 units. The cut at 31 leaves the letters and
    // "01234".
    const std::u16string forty = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ";
    ASSERT_EQ(forty.size(), 40u);
    values->setValue(forty.c_str(), u"long");
    EXPECT_EQ(Narrow16(values->nthKey(0)), "abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(Narrow16(values->value(u"abcdefghijklmnopqrstuvwxyz01234")), "long");
    // Lookups cut the key the same way, so long keys that share their first 31 units name one
    // element.
    EXPECT_EQ(Narrow16(values->value(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234-something-else")), "long");

    // User flags belong to the element; 0 without one.
    values->setUserFlag(u"COLOR", 7);
    EXPECT_EQ(values->userFlag(u"color"), 7);
    EXPECT_EQ(values->userFlag(u"missing"), 0);
    // Setting a flag on a missing key adds no element: the count stays at "color" and the long
    // key.
    values->setUserFlag(u"missing", 3);
    EXPECT_EQ(values->numValues(), 2);
    // A null text for a missing key makes nothing.
    values->setValue(u"none", nullptr);
    EXPECT_EQ(values->numValues(), 2);
}

// The integer reader takes the base from the prefix, so "010" is 8, while the double reader sees
// 10 and refuses "0x10". Both refuse a text with anything left over, such as "12abc".
TEST_F(AvCustResourceLoadTest, NumberReaders)
{
    startLoaded({});
    struct Case
    {
        const char16_t* text;
        bool isInt;
        s64 asInt;
        bool isDouble;
        double asDouble;
    } cases[] = {
        {u"0x10", true, 16, false, 0},  {u"010", true, 8, true, 10.0}, {u"12", true, 12, true, 12.0},
        {u"12abc", false, 0, false, 0}, {u"", false, 0, false, 0},     {u"1.5", false, 0, true, 1.5},
        {u"-5", true, -5, true, -5.0},  {u"1e3", false, 0, true, 1000.0}, {u"inf", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow16(c.text));
        values->setValue(u"n", c.text);
        s64 i = 99;
        double d = 99;
        EXPECT_EQ(values->intValue(u"N", &i), c.isInt);
        // The output is compared only after success; its content after a failed read is not part
        // of the contract tested here.
        if (c.isInt) {
            EXPECT_EQ(i, c.asInt);
        }
        EXPECT_EQ(values->doubleValue(u"n", &d), c.isDouble);
        if (c.isDouble) {
            EXPECT_EQ(d, c.asDouble);
        }
    }
    s64 i = 0;
    double d = 0;
    EXPECT_FALSE(values->intValue(u"absent", &i));
    EXPECT_FALSE(values->doubleValue(u"absent", &d));
    values->setIntValue(u"big", -1234567890123LL);
    EXPECT_EQ(Narrow16(values->value(u"big")), "-1234567890123");
    EXPECT_TRUE(values->intValue(u"big", &i));
    EXPECT_EQ(i, -1234567890123LL);
    values->setDoubleValue(u"ratio", 2.5);
    // Doubles are stored as text with six decimals; 2.5 survives the round trip unchanged.
    EXPECT_EQ(Narrow16(values->value(u"ratio")), "2.500000");
    EXPECT_TRUE(values->doubleValue(u"ratio", &d));
    EXPECT_EQ(d, 2.5);
}

TEST_F(AvCustResourceLoadTest, AFailedLoadIsTriedAgainAfterGrowingDelays)
{
    TestLogCapture log(u"AvCust");
    start();
    EXPECT_EQ(subscribes().size(), 1u);
    // The delay doubles from 5 seconds and is capped at 60: after 40 it would be 80, so it stays
    // at 60.
    for (double delay : {5.0, 10.0, 20.0, 40.0, 60.0, 60.0}) {
        SCOPED_TRACE(delay);
        sink->oidpropSubscriptionCancelled(kAvatar, Sid(kPath), 4);
        EXPECT_FALSE(store->isLoaded());
        // Stopping a hundredth of a second early shows that the retry comes neither before its
        // delay nor after it.
        vq.advance(delay - 0.01);
        EXPECT_TRUE(subscribes().empty());
        vq.advance(0.01);
        EXPECT_EQ(subscribes().size(), 1u);
    }
    int failures = 0;
    for (const auto& l : log.lines) {
        if (l.message == u"tag=c17ea2f9 AvCustResource1::onRequestError Failed to load resource\"Folders.conf\" "
                         u"(permission denied), reloading...\n") {
            EXPECT_EQ(l.priority, 2);
            ++failures;
        }
    }
    EXPECT_EQ(failures, 6);
    // This answers the seventh subscription, the first one plus six retries. The user hears only
    // "ready", nothing of the failures.
    sync(kAvatar, kPath, {{u"a", u"1"}});
    EXPECT_TRUE(store->isLoaded());
    EXPECT_EQ(user.take(), Strings{"ready"});
}

// Under the plain rule a missing subtree fails every retry the same way and the store never
// loads. After that error the next try asks for the subtree to be made, at once.
TEST_F(AvCustResourceLoadTest, AMissingSubtreeIsMadeByTheNextTry)
{
    start();
    EXPECT_EQ(subscribes(), Strings{"Subscribe 42 /p_AvCustResource/p_Folders.conf"});
    // Reason 5 is the missing subtree, unlike the 4 above, which is logged as permission denied
    // and waits. The clock is not advanced before the next check, so the new try has to be
    // immediate.
    sink->oidpropSubscriptionCancelled(kAvatar, Sid(kPath), 5);
    EXPECT_EQ(subscribes(), Strings{"Subscribe 42 /p_AvCustResource/p_Folders.conf make"});
    // An answer without pairs still completes the load.
    sync(kAvatar, kPath, {});
    EXPECT_TRUE(store->isLoaded());
    EXPECT_EQ(user.take(), Strings{"ready"});
    EXPECT_EQ(values->numValues(), 0);
}

TEST_F(AvCustResourceLoadTest, StoppingForgetsEverythingAndCancelsTheRetry)
{
    start();
    // Leaves a retry pending, due in 5 seconds, for the stop to cancel.
    sink->oidpropSubscriptionCancelled(kAvatar, Sid(kPath), 4);
    // Clears the subscription made by start(), so the check below sees only those made after the
    // stop.
    subscribes();
    store->setRunMode(RunModeReboot);
    // Twice the longest retry delay, so a retry left alive would have fired.
    vq.advance(120);
    EXPECT_TRUE(subscribes().empty());
    EXPECT_FALSE(store->isLoaded());
    EXPECT_EQ(values->numValues(), 0);
    // A stopped store has forgotten its name, doid and user: a new start loads nothing of theirs.
    EXPECT_TRUE(user.take().empty());
}

} // namespace
