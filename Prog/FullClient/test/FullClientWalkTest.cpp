// A pilot walks: her client turns the movement keys into her avatar's input blocks, which travel in
// signed update envelopes to the world's object host; the host relays the blocks of each avatar's
// own pilot to every session as the avatar's source of truth does.
#include "Fact/FactDatagram.h"
#include "Host/HostUpdateEnvelope.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Av3/AvatarUi1.h"
#include "Sui/SuiAction.h"
#include "Sui/SuiDasp.h"
#include "Sui/SuiInputBlock.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"

#include "HttpTestSupport.h"
#include "LoopbackWorld/LoopbackObjectHost.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr u64 kAnn = 7001;
constexpr u64 kBob = 7002;

// What a pilot's user host gives the update envelope it sends the world's host: the pilot's
// session key, the host's step number, a UDP socket of its own.
class PilotSide final : public PixHostEnvelopeHost
{
public:
    PilotSide(PiInetStack* stack, LoopbackObjectHost* objects) : objects_(objects)
    {
        socket_ = stack->newUdpSocket();
        socket_->bind(InetAddrLoopback, 0);
    }
    ~PilotSide() { socket_->deleteMe(); }
    PilotSide(const PilotSide&) = delete;
    PilotSide& operator=(const PilotSide&) = delete;

    // One event for the doid's object, sent on behalf of authDoid.
    void send(u64 doid, u64 authDoid, PoTbuf* record)
    {
        PiTbufBlock* payload = TbufBlockFromPartOfTbuf(record, 0, record->length(), TBUF_HERE);
        record->deleteMe(TBUF_HERE);
        envelope_.sendHostDobUpdate(doid, authDoid, objects_->hostAddress(), payload, HostDupDeve, false, false, 0);
    }

    const WChar* hostName() override { return u"PilotSide"; }
    bool isServerRole() override { return false; }
    PixDobClusterAddrValidator* clusterAddrValidator() override { return nullptr; }
    PixLoginServiceSessionKeyDirectory* sessionKeyDirectory() override { return &keys; }
    u64 currentStepNumber() override { return objects_->currentStep(); }
    double platformTime() override { return 0.0; }
    PixDobDupSink* dupIntake() override { return nullptr; }
    void sendDatagram(u32 inetAddr, u16 netPort, const u8* data, u32 length) override
    {
        socket_->udpSocket()->sendDatagram(FactBytesToTbuf(data, length), inetAddr, netPort);
    }
    void noteDupTiming(u64, const HostManDupTimingInfo&) override {}
    void requestKeepAlive(u64) override {}
    void viewTiming(u32* viewHost, double* latency, double* visTime) override
    {
        *viewHost = 0;
        *latency = 0.0;
        *visTime = 0.0;
    }

    FakeKeyDirectory keys;

private:
    LoopbackObjectHost* objects_;
    InetUdpSocket* socket_ = nullptr;
    HostUpdateEnvelope envelope_{this};
};

// An input block of the avatar's tunnel as its pilot's client sends it (the bytes only travel).
PoTbuf* TunnelInput()
{
    SuiTunnelDeveHolder h{};
    h.code = LoopbackObjectHost::kTunnelCode;
    h.suiTunnel.type = 0;
    h.suiTunnel.raw.raw.count = 4;
    for (u8 i = 0; i < 4; ++i)
        h.suiTunnel.raw.raw.bytes[i] = static_cast<u8>(0x31 + i);
    return SuiTunnelDeveHolderMarshal(h);
}

// The input block of one step as the pilot's client sends it: walking forward, or no movement.
PoTbuf* StepInput(u64 step, bool walk)
{
    SuiInputBlock block{};
    block.step = static_cast<u32>(step & 0xfff);
    block.entryCount = 1;
    block.entries[0].channelCount = 1;
    block.entries[0].values[0].type = SuiActionTypeLargeInt;
    block.entries[0].values[0].largeInt = walk ? Av3InputWalk : 0;
    SuiTunnelDeveHolder h{};
    h.code = LoopbackObjectHost::kTunnelCode;
    h.suiTunnel.type = 0;
    h.suiTunnel.raw.raw.count = SuiInputBlockEncode(block, h.suiTunnel.raw.raw.bytes);
    return SuiTunnelDeveHolderMarshal(h);
}

// Another event of the avatar's: an option change (code 7, option 1 on).
PoTbuf* OptionChange()
{
    const u8 bytes[] = {7, 0x82};
    return FactBytesToTbuf(bytes, sizeof bytes);
}

void Key(FakeKeyDirectory* keys, u64 doid, u8 seed, u32 session)
{
    FakeKeyDirectory::Entry e{};
    for (u8 i = 0; i < 16; ++i)
        e.key[i] = static_cast<u8>(seed + i);
    e.session = session;
    keys->entries[doid] = e;
}

// The world's host relays an avatar's input blocks only when the avatar's own pilot signed them:
// another pilot's blocks and other events are refused, and an envelope whose signature does not
// verify against the sender's session key never reaches the avatar.
TEST(FullClientWalk, TheWorldsHostRelaysAnAvatarsInputBlocksFromItsOwnPilotOnly)
{
    struct Case
    {
        const char* what;
        u64 authDoid;
        bool wrongKey;
        bool tunnelInput;
        u64 relayed;
        u64 refused;
    };
    const Case cases[] = {
        {"Ann's own input block", kAnn, false, true, 1, 0},
        {"Bob's block for Ann's avatar", kBob, false, true, 0, 1},
        {"Ann's option change", kAnn, false, false, 0, 1},
        {"a block signed with another key", kAnn, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        PoBsdlikeInetStack* stack = NewBsdlikeInetStack();
        FakeKeyDirectory worldKeys;
        Key(&worldKeys, kAnn, 0x10, 41);
        Key(&worldKeys, kBob, 0x50, 42);
        {
            LoopbackObjectHost objects(stack->inetStack(), &worldKeys);
            objects.pilotArrived(kAnn);
            objects.pilotArrived(kBob);
            objects.advance(1.0);
            PilotSide pilot(stack->inetStack(), &objects);
            pilot.keys = worldKeys;
            if (c.wrongKey)
                Key(&pilot.keys, c.authDoid, 0x90, 41);
            pilot.send(kAnn, c.authDoid, c.tunnelInput ? TunnelInput() : OptionChange());
            for (int i = 0; i < 100 && objects.relayedInputs(kAnn) + objects.refusedEvents() == 0; ++i) {
                stack->inetStack()->poll(0.01);
                objects.advance(0.01);
            }
            EXPECT_EQ(objects.relayedInputs(kAnn), c.relayed) << c.what;
            EXPECT_EQ(objects.refusedEvents(), c.refused) << c.what;
            EXPECT_EQ(objects.relayedInputs(kBob), 0u) << c.what;
        }
        stack->deleteMe();
    }
}

// The world's host runs each avatar's source of truth: standing on the ground at the start place
// until its pilot's input blocks walk it, a step's block a little before the step as the pilot's
// client sends them; three seconds of the walk flag take it more than a metre along the ground,
// blocks without it leave it where it stands (settling by a few centimetres).
TEST(FullClientWalk, TheWorldsHostWalksAnAvatarsSourceOfTruthWithItsPilotsInputBlocks)
{
    for (bool walk : {true, false}) {
        SCOPED_TRACE(walk);
        PoBsdlikeInetStack* stack = NewBsdlikeInetStack();
        FakeKeyDirectory worldKeys;
        Key(&worldKeys, kAnn, 0x10, 41);
        {
            LoopbackObjectHost objects(stack->inetStack(), &worldKeys);
            objects.pilotArrived(kAnn);
            for (int i = 0; i < 30; ++i) {
                stack->inetStack()->poll(0.001);
                objects.advance(1.0 / 30);
            }
            const Triple ground = objects.startPlace();
            Triple up = ground;
            up.normalize();
            Triple before;
            ASSERT_TRUE(objects.truthPosition(kAnn, &before));
            Triple over;
            over.setToDifference(before, ground);
            EXPECT_NEAR(Triple::dotProduct(over, up), 1.02, 0.05);

            PilotSide pilot(stack->inetStack(), &objects);
            pilot.keys = worldKeys;
            const u64 from = objects.currentStep() + 3, to = from + 90;
            u64 next = from;
            while (objects.currentStep() < to + 10) {
                for (; next <= std::min(to, objects.currentStep() + 3); ++next)
                    pilot.send(kAnn, kAnn, StepInput(next, walk));
                stack->inetStack()->poll(0.001);
                objects.advance(1.0 / 60);
            }
            EXPECT_EQ(objects.relayedInputs(kAnn), to - from + 1);
            Triple after;
            ASSERT_TRUE(objects.truthPosition(kAnn, &after));
            if (walk)
                EXPECT_GT(Triple::distance(after, before), 1.0);
            else
                EXPECT_LT(Triple::distance(after, before), 0.1);
            // On its feet over the ground's tangent plane.
            over.setToDifference(after, ground);
            EXPECT_NEAR(Triple::dotProduct(over, up), 1.02, 0.05);
        }
        stack->deleteMe();
    }
}

}  // namespace
