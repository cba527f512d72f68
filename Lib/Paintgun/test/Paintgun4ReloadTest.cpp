/*
 * Buys refills through Paintgun4Reload from a fake Commerce service and checks the query sent, who
 * may buy and when, and the messages a refusal produces. A test sets up the gun and the service's
 * answer, calls doReload, then runs local.settle() before it looks at the outcome. Success shows
 * in gun.done, refusals in messages.sent, and active() tells whether a request is still open.
 */
#include "Paintgun/Paintgun4Reload.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"

#include "LocalServices.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the text only. The recipient is dropped, so these tests do not show who was told.
struct Messages final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar* text) override { sent.emplace_back(text); }
    void sendSysMesgWithDelay(u64, int, const WChar* text, double) override { sent.emplace_back(text); }
    std::vector<std::u16string> sent;
};

// The defaults describe a gun that avatar 77 can refill. The ids and the limit of 200 come back in
// the purchase query, as productid=555, doid=9001 and refilllimit=200.
struct Gun final : Paintgun4ReloadUser
{
    PixEnvironment* reloadEnvironment() override { return env; }
    bool reloadHasAmmo() override { return hasAmmo; }
    u32 reloadAmmoCount() override { return count; }
    u32 reloadMaxAmmo() override { return 200; }
    u64 reloadProductId() override { return 555; }
    u64 reloadGunDoid() override { return 9001; }
    u64 reloadHolderDoid() override { return holder; }
    void onReloadDone() override { ++done; }

    PixEnvironment* env = nullptr;
    bool hasAmmo = true;
    u32 count = 12;
    u64 holder = 77;
    int done = 0;
};

const std::u16string kNoData = u"*NO DATA*: ";
const std::u16string kUnknown =
    kNoData + u"System Message: Sorry, the paintgun cannot be reloaded at this time because of unknown system errors.";
const std::u16string kNotAvailable =
    kNoData + u"System Message: Sorry, reloads for this paintgun are not currently available for purchase.";
// Takes the code as text, not as a number, so that the unfilled "(null)" can be expected too.
std::u16string SystemError(const std::u16string& code)
{
    return kNoData + u"System Message: Sorry, the paintgun cannot be reloaded at this time because of system errors: "
                     u"Error code " +
           code + u".";
}

class Paintgun4ReloadTest : public ::testing::Test
{
protected:
    // The environment comes first, because the client factory and the message sender are both
    // attached to it.
    Paintgun4ReloadTest()
    {
        env = NewHashingEnvironment();
        gun.env = env->environment();
        local.serve(&commerce);
        local.factory->setNullHostAddrIsLocal(true);
        SetAvManClientFactory(gun.env, local.factory);
        SetSysMesgSender(gun.env, &messages);
    }
    ~Paintgun4ReloadTest() override { env->deleteMe(); }

    // One purchase answered with xml.
    void buyAnswered(const std::u16string& xml)
    {
        // The answer has to be in place before the request runs. A failed ASSERT here leaves only
        // this helper, and the calling test goes on.
        commerce.answer = xml;
        ASSERT_TRUE(reload.doReload(77));
        local.settle();
        EXPECT_FALSE(reload.active());
    }

    LocalServices local;
    FakeAvManService commerce{u"Commerce"};
    PoxHashingEnvironment* env = nullptr;
    Messages messages;
    Gun gun;
    // Holds the address of gun, so it is declared after it and destroyed before it.
    Paintgun4Reload reload{&gun};
};

TEST_F(Paintgun4ReloadTest, TheHolderBuysARefillFromCommerce)
{
    buyAnswered(u"<Answer><Result>1</Result></Answer>");
    ASSERT_EQ(commerce.calls.size(), 1u);
    const FakeServiceCall& call = commerce.calls[0];
    EXPECT_EQ(call.command, u"BuyRefill");
    EXPECT_EQ(call.authDoid, 77u);
    // The service host hands the query on with its keys folded to lower case.
    EXPECT_EQ(call.query, u"avoid=77&productid=555&doid=9001&refilllimit=200");
    EXPECT_EQ(gun.done, 1);
    EXPECT_TRUE(messages.sent.empty());
}

TEST_F(Paintgun4ReloadTest, A250CountStillBuysAnd251IsUnlimited)
{
    gun.count = 251;
    EXPECT_FALSE(reload.doReload(77));
    // The count goes back to 12, which is low enough to buy, so the second refusal can only come
    // from hasAmmo.
    gun.hasAmmo = false;
    gun.count = 12;
    EXPECT_FALSE(reload.doReload(77));
    // Gives a request sent by mistake the chance to reach the service before the calls are
    // counted.
    local.settle();
    EXPECT_TRUE(commerce.calls.empty());
    gun.hasAmmo = true;
    gun.count = 250;
    buyAnswered(u"<Answer><Result>1</Result></Answer>");
    EXPECT_EQ(commerce.calls.size(), 1u);
}

TEST_F(Paintgun4ReloadTest, OnlyTheHolderMayBuyAndOnlyOneRequestRunsAtATime)
{
    TestLogCapture capture(u"Paintgun");
    EXPECT_FALSE(reload.doReload(78));
    gun.holder = 0;
    // Holder and buyer are both 0 and so equal, yet the purchase is refused: a gun without a
    // holder matches nobody.
    EXPECT_FALSE(reload.doReload(0));
    gun.holder = 77;
    // With the answer held back, the request stays open through settle(), and the next doReload
    // meets it.
    commerce.hold = true;
    EXPECT_TRUE(reload.doReload(77));
    local.settle();
    EXPECT_FALSE(reload.doReload(77));
    EXPECT_TRUE(capture.has(u"reload request already active\n"));
    EXPECT_EQ(commerce.calls.size(), 1u);
    commerce.answerHeld();
    local.settle();
    EXPECT_EQ(gun.done, 1);
    EXPECT_FALSE(reload.active());
    commerce.hold = false;
    // Once the held answer has been handled, the same object accepts a new purchase.
    EXPECT_TRUE(reload.doReload(77));
    local.settle();
    EXPECT_EQ(commerce.calls.size(), 2u);
}

TEST_F(Paintgun4ReloadTest, RefusalsBecomeTheMessagesTheErrorCodeChooses)
{
    struct Case
    {
        std::u16string xml;
        std::vector<std::u16string> messages;
    };
    // A missing Result counts as a refusal, just like 0 without a code. Codes 100019 and 100023
    // give two messages, the specific one first. Code 42 gives only the general one, and the
    // service's own text "db down" does not reach the player.
    const Case cases[] = {
        {u"<Answer><Nothing>1</Nothing></Answer>", {kUnknown}},
        {u"<Answer><Result>0</Result></Answer>", {kUnknown}},
        {u"<Answer><Result>0</Result><ErrorCode>100000</ErrorCode></Answer>",
         {kNoData + u"System Message: Sorry, you cannot afford to reload your paintgun."}},
        {u"<Answer><Result>0</Result><ErrorCode>100019</ErrorCode></Answer>", {kNotAvailable, SystemError(u"100019")}},
        {u"<Answer><Result>0</Result><ErrorCode>100023</ErrorCode></Answer>", {kNotAvailable, SystemError(u"100023")}},
        {u"<Answer><Result>0</Result><ErrorCode>42</ErrorCode><Error>db down</Error></Answer>", {SystemError(u"42")}},
        // No error code argument: the placeholder stays unfilled.
        {u"<Answer><Result>0</Result><ErrorCode>0</ErrorCode></Answer>", {SystemError(u"(null)")}},
    };
    for (const Case& c : cases) {
        // One reload object serves all cases, so each round also shows that the refusal before it
        // left the way free for another request.
        messages.sent.clear();
        buyAnswered(c.xml);
        EXPECT_EQ(messages.sent, c.messages) << std::string(c.xml.begin(), c.xml.end());
    }
    EXPECT_EQ(gun.done, 0);
}

TEST_F(Paintgun4ReloadTest, AServiceErrorTellsOfUnknownErrorsAndClearsTheRequest)
{
    // Here the call itself fails instead of bringing an answer. Code 5 and its text stay out of
    // the message, which is the one for unknown errors.
    commerce.errorText = u"no route";
    commerce.errorCode = 5;
    ASSERT_TRUE(reload.doReload(77));
    local.settle();
    EXPECT_FALSE(reload.active());
    EXPECT_EQ(messages.sent, std::vector<std::u16string>{kUnknown});
    // Without a sender the failure must still close the request. The count stays at 1, from the
    // first failure.
    SetSysMesgSender(gun.env, nullptr);
    ASSERT_TRUE(reload.doReload(77));
    local.settle();
    EXPECT_FALSE(reload.active());
    EXPECT_EQ(messages.sent.size(), 1u);
}

}  // namespace
