// The ball's pending-part store: received parts latched and applied in order at the next step,
// parts set by the ball applied at once or at the next step and sent by the source of truth, and
// parts a peer made up dropped before they touch the store.
#include "Store/ZamtaBallPartStore.h"

#include "RecordCodec.h"
#include "RecordingDiraEntry.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

class RecordingHandler final : public PixZamtaBallPartHandler
{
public:
    void applyPart(const ZamtaBallDasp& part) override
    {
        applied.push_back(part.code);
        last = part;
    }
    bool mayMarshalPart(u32 code) override
    {
        asked.push_back(code);
        return held.count(code) == 0;
    }
    std::vector<u32> applied;
    std::vector<u32> asked;
    std::set<u32> held;
    ZamtaBallDasp last{};
};

// A sink that refuses what it is offered.
class RefusingSink final : public PiDobDaspSink
{
public:
    bool takeDasp(PoTbuf*, u32, u32) override
    {
        ++offered;
        return false;
    }
    int offered = 0;
};

ZamtaBallDasp Part(u32 code)
{
    ZamtaBallDasp r{};
    r.code = code;
    return r;
}

std::vector<u32> CodesOf(const std::vector<std::vector<u8>>& sent)
{
    std::vector<u32> codes;
    for (const std::vector<u8>& b : sent)
        codes.push_back(b.at(0));
    return codes;
}

TEST(ZamtaBallPartStore, ReceivedPartsAreAppliedInOrderAtTheNextStep)
{
    ZamtaBallPartStore store;
    RecordingHandler handler;
    ZamtaBallDasp color = Part(32);
    color.color.color = 0x123456;
    for (u32 code : {34u, 33u, 5u, 9u, 2u, 1u, 0u})
        EXPECT_TRUE(store.latch(Part(code)));
    EXPECT_TRUE(store.latch(color));
    EXPECT_TRUE(store.anyToApply());
    EXPECT_TRUE(store.held(5));
    EXPECT_FALSE(store.toApply(5));
    store.applyLatched(&handler);
    // The name has nothing to apply.
    EXPECT_EQ(handler.applied, (std::vector<u32>{0, 1, 2, 9, 32, 33, 34}));
    EXPECT_EQ(store.values().color.color, 0x123456u);
    EXPECT_FALSE(store.anyToApply());
    store.applyLatched(&handler);
    EXPECT_EQ(handler.applied.size(), 7u);
    // A later value replaces the latched one before it is applied.
    color.color.color = 0x00FF00;
    store.latch(color);
    color.color.color = 0x0000FF;
    store.latch(color);
    store.applyLatched(&handler);
    EXPECT_EQ(handler.applied.size(), 8u);
    EXPECT_EQ(handler.last.color.color, 0x0000FFu);
}

TEST(ZamtaBallPartStore, PartsWithoutAPlaceAreDroppedWithALogLine)
{
    TestLogCapture log(u"ZamtaBall");
    ZamtaBallPartStore store;
    RecordingHandler handler;
    for (u32 code : {3u, 35u, 128u, 129u, 200u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(store.latch(Part(code))) << code;
        EXPECT_FALSE(store.anyToApply()) << code;
    }
    store.applyLatched(&handler);
    EXPECT_TRUE(handler.applied.empty());
    EXPECT_EQ(log.lines.size(), 6u);
    EXPECT_TRUE(log.has(u"ZamtaBall: received part 200 has no place in the part store; dropped\n"));
}

TEST(ZamtaBallPartStore, ALocalPartWaitsForTheNextStepUntilOperating)
{
    ZamtaBallPartStore store;
    RecordingHandler handler;
    ZamtaBallDasp phys = Part(33);
    phys.phys.radius = 0.5;
    EXPECT_FALSE(store.setLocal(phys, false, &handler));
    EXPECT_TRUE(handler.applied.empty());
    EXPECT_TRUE(store.toApply(33));
    EXPECT_TRUE(store.toSend(33));
    store.applyLatched(&handler);
    EXPECT_EQ(handler.applied, std::vector<u32>{33});
    EXPECT_EQ(handler.last.phys.radius, 0.5);
    // Operating: applied at once, and the caller asked to send soon.
    ZamtaBallDasp color = Part(32);
    color.color.color = 7;
    EXPECT_TRUE(store.setLocal(color, true, &handler));
    EXPECT_EQ(handler.applied, (std::vector<u32>{33, 32}));
    EXPECT_FALSE(store.toApply(32));
    // The name is kept and sent, never applied.
    ZamtaBallDasp name = Part(5);
    name.name.name = StringIdToStringIdLeaky(GetStringId(u"Red ball"));
    store.setLocal(name, true, &handler);
    store.setLocal(name, false, &handler);
    EXPECT_EQ(handler.applied.size(), 2u);
    EXPECT_FALSE(store.toApply(5));
}

TEST(ZamtaBallPartStore, PendingPartsAreSentInOrderWhenTheHandlerLetsThemGo)
{
    ZamtaBallPartStore store;
    RecordingHandler handler;
    RecordingDiraEntry entry;
    for (u32 code : {34u, 33u, 32u, 5u, 2u})
        store.setLocal(Part(code), true, &handler);
    EXPECT_FALSE(store.toSend(2));  // the local part is never sent from the store
    handler.held = {33};
    EXPECT_EQ(store.sendPending(&handler, 0, &entry), 3);
    EXPECT_EQ(CodesOf(entry.sent), (std::vector<u32>{5, 32, 34}));
    // The name goes without asking; the held part waits.
    EXPECT_EQ(handler.asked, (std::vector<u32>{32, 33, 34}));
    EXPECT_TRUE(store.anyToSend());
    handler.held.clear();
    EXPECT_EQ(store.sendPending(&handler, 0, &entry), 1);
    EXPECT_EQ(CodesOf(entry.sent), (std::vector<u32>{5, 32, 34, 33}));
    EXPECT_FALSE(store.anyToSend());
    EXPECT_EQ(store.sendPending(&handler, 0, &entry), 0);
    // The packed part is the record of its code.
    ZamtaBallDasp back{};
    unsigned used = 0;
    ASSERT_EQ(ZamtaBallDaspDemarshal(entry.sent[1].data(), unsigned(entry.sent[1].size()), &back, &used), Ok);
    EXPECT_EQ(back.code, 32u);
}

TEST(ZamtaBallPartStore, AnUnsentPartStaysMarkedAndTheBaseCodeIsAdded)
{
    ZamtaBallPartStore store;
    RecordingHandler handler;
    store.setLocal(Part(34), true, &handler);
    // No sink: nothing is sent and the part stays marked.
    EXPECT_EQ(store.sendPending(&handler, 0, nullptr), 0);
    EXPECT_TRUE(store.toSend(34));
    RefusingSink refusing;
    EXPECT_EQ(store.sendPending(&handler, 0, &refusing), 0);
    EXPECT_EQ(refusing.offered, 1);
    EXPECT_TRUE(store.toSend(34));
    RecordingDiraEntry entry;
    EXPECT_EQ(store.sendPending(&handler, 0, &entry), 1);
    store.setLocal(Part(32), true, &handler);
    EXPECT_EQ(store.sendPending(&handler, 64, &entry), 1);
    ASSERT_EQ(entry.sent.size(), 2u);
    EXPECT_EQ(entry.sent[1].at(0), 96);
}

TEST(ZamtaBallPartStore, ClearForgetsEverything)
{
    ZamtaBallPartStore store;
    RecordingHandler handler;
    ZamtaBallDasp color = Part(32);
    color.color.color = 5;
    store.setLocal(color, false, &handler);
    store.latch(Part(1));
    store.clear();
    EXPECT_FALSE(store.anyToApply());
    EXPECT_FALSE(store.anyToSend());
    EXPECT_FALSE(store.held(32));
    EXPECT_EQ(store.values().color.color, 0u);
}

}  // namespace
