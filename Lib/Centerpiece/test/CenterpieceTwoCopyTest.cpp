// A centerpiece on two copies: the owner's lock choice made on the clone reaches the source of
// truth, whose brain sends the lock message that both copies' simulators apply; each copy's ball
// is then held where it was, and released again by the unlock.
#include "Centerpiece/Centerpiece.h"

#include "ExpectTriple.h"
#include "Marshal/PixMarshaller.h"
#include "ScriptConfigTable.h"
#include "ScriptedSimulatorHelper.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Runs the brain, menu and simulator on two copies that exchange packed records through a
// TwoCopyHost. A choice on the clone is taken by its menu, travels to the source of truth, and is
// turned by the brain there into a lock message, which goes to the local simulator at once and to
// the clone's as a record. Each copy has its own ball and lock state, so the two agree on being
// locked but not on the place. In every step the physics must move the ball before the simulator
// runs, or the hold would not be put to the test.
constexpr u64 kOwner = 2000001;

// One copy's three parts and the link that serves them all. The brain and the simulator read the
// same inbox, so the test has to exchange its contents between their steps.
struct Copy final : PixCenterpieceLink
{
    struct Message
    {
        u32 kind;
        std::vector<u8> payload;
    };

    explicit Copy(const ScriptValue& config)
    {
        helper.ballIndex = {{u"root", 0}};
        // The helper needs its ball and configuration before the simulator is initialised, and the
        // menu comes last because its parameters are the simulator's.
        helper.config = config;
        sim.setHelper(&helper);
        sim.preinitialize();
        sim.initialize();
        menu.initialize();
    }
    ~Copy() { helper.config = ScriptValue(); }

    u32 messageCount() override { return static_cast<u32>(messages.size()); }
    u32 messageKind(u32 index) override { return messages[index].kind; }
    const void* messagePayload(u32 index) override { return messages[index].payload.data(); }
    u64 objectDoid() override { return 4000000; }
    u64 ownerDoid() override { return kOwner; }
    // Every request counts as the owner's, so no choice is refused here.
    u64 requesterDoid() override { return kOwner; }
    bool physicalMassAtStep() override { return true; }
    Triple position() override { return helper.balls[0].positionBefore; }
    void sendMessage(u32 kind, const void* payload) override
    {
        const size_t size = kind == CenterpieceLockMessage ? sizeof(CenterpieceLockState) : sizeof(u32);
        Message m{kind, std::vector<u8>(size)};
        std::memcpy(m.payload.data(), payload, size);
        sent.push_back(m);
    }
    const CenterpieceLockState* lockState() override { return &helper.privateAs<CenterpieceLockState>(); }
    const CenterpieceParams* parameters() override { return &sim.parameters(); }
    s32 pendingInteraction() override
    {
        const s32 c = chosen;
        chosen = -1;
        return c;
    }
    void handBackInteraction(s32) override {}
    void setMenuTitle(const WChar*) override {}
    void addMenuEntry(s32, const WChar*, u32, u32) override {}

    // The physics moves the ball along x by one unit a step unless the simulator holds it.
    void physics()
    {
        // This also gives a held ball its speed back in each step, so it stays put only if the
        // simulator puts it back each time.
        RovivBallContactState& b = helper.balls[0];
        b.positionBefore.add(Triple(1, 0, 0));
        b.velocityBefore = Triple(1, 0, 0);
    }

    ScriptedSimulatorHelper helper;
    std::vector<Message> messages;
    std::vector<Message> sent;
    s32 chosen = -1;
    CenterpieceSimulator sim{this};
    CenterpieceBrain brain{this};
    CenterpieceInteractable menu{this};
};

// Each message becomes one byte of kind, one byte of size and then the payload, so neither kind
// nor size may exceed 255. A menu choice takes 6 bytes: 0, 4 and the four of its code.
std::vector<u8> Pack(const std::vector<Copy::Message>& messages)
{
    std::vector<u8> out;
    for (const Copy::Message& m : messages) {
        out.push_back(static_cast<u8>(m.kind));
        out.push_back(static_cast<u8>(m.payload.size()));
        out.insert(out.end(), m.payload.begin(), m.payload.end());
    }
    return out;
}

std::vector<Copy::Message> Unpack(const std::vector<u8>& bytes)
{
    std::vector<Copy::Message> out;
    // The bytes must be whole messages as Pack writes them. For a single choice the size read is
    // 4, the payload is bytes 2 to 5, and i moves to 6, which ends the loop. No bytes give no
    // messages.
    for (size_t i = 0; i + 2 <= bytes.size();) {
        const size_t size = bytes[i + 1];
        out.push_back({bytes[i], std::vector<u8>(bytes.begin() + static_cast<long>(i) + 2,
                                                 bytes.begin() + static_cast<long>(i + 2 + size))});
        i += 2 + size;
    }
    return out;
}

}  // namespace

TEST(CenterpieceTwoCopyTest, TheBallIsHeldOnBothCopiesWhileLocked)
{
    ScriptConfigTable script;
    const ScriptValue config = script.make("{}");
    Copy sob(config);
    Copy clone(config);
    clone.helper.balls[0].positionBefore = Triple(0.25, 0, 0);  // the clone runs a little apart
    TwoCopyHost host(1);
    std::vector<Copy::Message> sobInbox, cloneInbox;
    host.setSobReceiver([&](const TwoCopyRecord& r) {
        for (const Copy::Message& m : Unpack(r.bytes))
            sobInbox.push_back(m);
    });
    host.setSob([&](s64 now) {
        // The brain turns the step's choices into lock messages for the next step of every copy.
        sob.messages = sobInbox;
        sobInbox.clear();
        // The brain must see the choices before the inbox is given over to the simulator.
        sob.brain.step();
        sob.physics();
        // What the brain has just sent becomes the simulator's inbox, so the source of truth
        // applies a lock in the same step in which it decides it.
        sob.messages = sob.sent;
        sob.sent.clear();
        sob.sim.step();
        // Sent in every step, even with no messages, and before the inbox is cleared, since the
        // clone must get the same messages as the local simulator.
        host.send(TwoCopyRecordKind::Dasp, now, Pack(sob.messages));
        sob.messages.clear();
    });
    host.setClone(
        [&](s64 now) {
            clone.menu.step();
            // The clone only asks: its own lock state doesn't change until the lock message comes
            // back.
            if (!clone.sent.empty()) {
                host.sendToSob(TwoCopyRecordKind::Deve, kOwner, now, Pack(clone.sent));
                clone.sent.clear();
            }
            clone.physics();
            clone.messages = cloneInbox;
            cloneInbox.clear();
            clone.sim.step();
            clone.messages.clear();
        },
        [&](const TwoCopyRecord& r) { cloneInbox = Unpack(r.bytes); });

    for (int i = 0; i < 3; ++i)
        host.step();
    clone.chosen = CenterpieceLock;
    // Leaves time for the choice to reach the source of truth and for the lock message to return.
    for (int i = 0; i < 4; ++i)
        host.step();
    ASSERT_TRUE(sob.helper.privateAs<CenterpieceLockState>().locked);
    ASSERT_TRUE(clone.helper.privateAs<CenterpieceLockState>().locked);
    const Triple sobHeld = sob.helper.privateAs<CenterpieceLockState>().position;
    const Triple cloneHeld = clone.helper.privateAs<CenterpieceLockState>().position;
    // Unheld, each ball would travel 20 units in these steps. Each is compared with its own copy's
    // position, as the clone started 0.25 away.
    for (int i = 0; i < 20; ++i) {
        host.step();
        ExpectTriple(sob.helper.balls[0].positionBefore, sobHeld.x(), sobHeld.y(), sobHeld.z());
        ExpectTriple(clone.helper.balls[0].positionBefore, cloneHeld.x(), cloneHeld.y(), cloneHeld.z());
    }
    clone.chosen = CenterpieceUnlock;
    for (int i = 0; i < 6; ++i)
        host.step();
    EXPECT_FALSE(sob.helper.privateAs<CenterpieceLockState>().locked);
    EXPECT_FALSE(clone.helper.privateAs<CenterpieceLockState>().locked);
    // A free ball gains one unit a step, so passing the held place by more than 1.0 takes at least
    // two free steps on each copy.
    EXPECT_GT(sob.helper.balls[0].positionBefore.x(), sobHeld.x() + 1.0);
    EXPECT_GT(clone.helper.balls[0].positionBefore.x(), cloneHeld.x() + 1.0);
}
