// The input endpoint on a virtual clock: a message sent at the next step and every half second
// after it until its sends run out, a short lifetime expiring unsent, a third message taking the
// slot with fewer sends left, and cancelling without a word to the listener.
#include "Pui/PoxPuiEndpoint.h"

#include "Dira/PiDobDaspSink.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PiTbufBlock.h"

#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 Doid = 55;

struct Entry final : StubDiraAdmin, PiDobDeveSink
{
    bool takeDeve(u64, PoTbuf* buffer, u32 offset, u32 length) override
    {
        std::string text(length, '\0');
        buffer->copyData(offset, text.data(), length);
        sent.push_back({clock->now, text});
        buffer->deleteMe(__FILE__, __LINE__);
        return true;
    }
    PiDobDeveSink* deveSink() override { return this; }

    VirtualClock* clock = nullptr;
    std::vector<std::pair<double, std::string>> sent;
};

struct Expiries final : PixPuiExpiryListener
{
    void onExpired(PixPuiEndpointSlot* slot) override { slots.push_back(slot); }
    std::vector<PixPuiEndpointSlot*> slots;
};

PoTbuf* message(const std::string& text)
{
    PiTbufBlock* block = NewTbufBlock(64, __FILE__, __LINE__);
    std::copy(text.begin(), text.end(), block->rwData());
    block->setLength(static_cast<u32>(text.size()));
    PoTbuf* tbuf = DebuggingNewTbuf(__FILE__, __LINE__);
    tbuf->addTail(block);
    return tbuf;
}

struct PuiEndpointTest : ::testing::Test
{
    PuiEndpointTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        SetEventTimeClock(env, &clock);
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&man));
        man.admins[Doid] = &entry;
        entry.clock = &clock;
        endpoint = NewPuiEndpoint();
        endpoint->setExpiryListener(&expiries);
        PixSubthob* part = endpoint->subthob();
        part->setEnvironment(env);
        part->setDoid(Doid);
        EXPECT_TRUE(part->readyToGoOperating());
        part->setRunMode(3);
    }
    ~PuiEndpointTest() override
    {
        endpoint->subthob()->releaseSubthob();
        store->deleteMe();
    }

    // Steps every quarter second (exact in binary, so due times fall on steps).
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            clock.step(0.25);
            endpoint->subthob()->step();
        }
    }

    std::vector<double> timesOf(const std::string& text)
    {
        std::vector<double> out;
        for (const auto& s : entry.sent)
            if (s.second == text)
                out.push_back(s.first - start);
        return out;
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    VirtualClock clock{100.0};
    double start = 100.0;
    StubDiraMan man;
    Entry entry;
    Expiries expiries;
    PoxPuiEndpoint* endpoint = nullptr;
};

void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

}  // namespace

TEST_F(PuiEndpointTest, FourSendsHalfASecondApartThenExpiry)
{
    PixPuiEndpointSlot* slot = endpoint->send(message("hello"));
    run(8);
    EXPECT_TRUE(expiries.slots.empty());
    // Sent at the first step and every 0.5 s after it; expired 2 s after the first send.
    expectTimes(timesOf("hello"), {0.25, 0.75, 1.25, 1.75});
    run(1);
    ASSERT_EQ(expiries.slots.size(), 1u);
    EXPECT_EQ(expiries.slots[0], slot);
    run(4);
    EXPECT_EQ(entry.sent.size(), 4u);
}

TEST_F(PuiEndpointTest, AShortLifetimeExpiresAtTheFirstDueTimeUnsent)
{
    endpoint->setLifetime(0.4);  // trunc(0.8) = 0 sends
    PixPuiEndpointSlot* slot = endpoint->send(message("brief"));
    run(1);
    EXPECT_TRUE(entry.sent.empty());
    ASSERT_EQ(expiries.slots.size(), 1u);
    EXPECT_EQ(expiries.slots[0], slot);
}

TEST_F(PuiEndpointTest, AThirdMessageTakesTheSlotWithFewerSendsLeft)
{
    PixPuiEndpointSlot* first = endpoint->send(message("one"));
    run(3);  // "one" sent at 0.25 and 0.75: 2 left
    PixPuiEndpointSlot* second = endpoint->send(message("two"));
    EXPECT_NE(first, second);
    run(1);  // "two" sent at 1.0: 3 left
    PixPuiEndpointSlot* third = endpoint->send(message("three"));
    ASSERT_EQ(expiries.slots.size(), 1u);
    EXPECT_EQ(expiries.slots[0], first);
    EXPECT_EQ(third, first);
    // The reused slot keeps the due time of its last send (0.75 + 0.5).
    run(1);
    expectTimes(timesOf("three"), {1.25});
    expectTimes(timesOf("one"), {0.25, 0.75});
    expectTimes(timesOf("two"), {1.0});
}

TEST_F(PuiEndpointTest, CancelIsSilentAndResendSendsAtOnce)
{
    PixPuiEndpointSlot* slot = endpoint->send(message("quiet"));
    run(1);
    slot->resend();
    slot->cancel();
    run(12);
    expectTimes(timesOf("quiet"), {0.25, 0.25});
    EXPECT_TRUE(expiries.slots.empty());
}
