// The dice on a source of truth and a clone joined by a loopback: the clone's user asks for rolls,
// the source of truth decides them, and the messages travel in their declared formats; both copies
// end with the same state.
#include "Dice/DiceBrain.h"
#include "Dice/DiceState.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "RecordingDiceBrainHelper.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The marshallers read and write these three records through an untyped pointer, so the order and
// types of the members have to agree with the format string of the message code they serve.
struct InteractRecord
{
    u32 interaction;
    u64 user;
};
struct FlagRecord
{
    bool flag;
};
struct ResultRecord
{
    u64 roller;
    u32 packed;
};

// Turns a message into bytes and back: byte 0 is the message code, the rest is the body in that
// code's declared format. It owns one marshaller per code, indexed by the code itself, so a code
// must lie below DiceMessageCodeCount.
class Codec
{
public:
    Codec()
    {
        for (u32 c = 0; c < DiceMessageCodeCount; ++c)
            marshallers_[c] = NewFormatStringMarshaller(DiceMessageFormats[c]);
    }
    ~Codec()
    {
        for (PixMarshaller* m : marshallers_)
            m->deleteMe();
    }
    std::vector<u8> encode(const DiceMessage& m)
    {
        InteractRecord i{m.interaction, m.doid};
        FlagRecord f{m.flag};
        ResultRecord r{m.doid, m.packed};
        // Interactions and new results have records of their own; every other code carries just
        // the flag. decode() must choose in the same way.
        void* record = m.code == DiceInteract ? static_cast<void*>(&i) : m.code == DiceNewResult ? static_cast<void*>(&r)
                                                                                              : static_cast<void*>(&f);
        // The body gets 63 of the 64 bytes because the code takes the first; the buffer is then
        // cut to 1 + n, the bytes really written.
        std::vector<u8> out(64);
        out[0] = static_cast<u8>(m.code);
        u32 n = 0;
        EXPECT_EQ(MarshallerMarshal(marshallers_[m.code], out.data() + 1, 63, record, Triple(0, 0, 0), &n), 0);
        out.resize(1 + n);
        return out;
    }
    DiceMessage decode(const std::vector<u8>& bytes)
    {
        DiceMessage m;
        m.code = bytes[0];
        // Just one record is filled below. Zeroing all three makes the fields a message does not
        // carry come out as 0 or false.
        InteractRecord i{};
        FlagRecord f{};
        ResultRecord r{};
        void* record = m.code == DiceInteract ? static_cast<void*>(&i) : m.code == DiceNewResult ? static_cast<void*>(&r)
                                                                                              : static_cast<void*>(&f);
        u32 n = 0;
        EXPECT_EQ(MarshallerDemarshal(marshallers_[m.code], bytes.data() + 1, static_cast<u32>(bytes.size() - 1), record,
                                      Triple(0, 0, 0), &n),
                  0);
        m.interaction = i.interaction;
        m.doid = m.code == DiceInteract ? i.user : r.roller;
        m.packed = r.packed;
        m.flag = f.flag;
        return m;
    }

private:
    PixMarshaller* marshallers_[DiceMessageCodeCount];
};

TEST(DiceReplicas, CloneConvergesOnTheSourceOfTruth)
{
    for (s64 latency : {0, 3}) {
        TwoCopyHost host(latency);
        Codec codec;
        RecordingDiceBrainHelper sob;
        // No start message is sent in this test, so both copies are made active by hand.
        sob.current.active = true;
        DiceConfig config;
        config.numDice = 3;
        config.unique = true;
        for (u32 i = 0; i < 3; ++i)
            config.dice[i].numSlots = 6;
        DiceBrain brain(&sob);
        brain.initialize(config);
        DiceState clone;
        clone.active = true;
        std::map<s64, DiceMessage> sobLog, cloneLog;
        std::vector<DiceMessage> requests;
        s64 cloneApplied = 0;

        host.setSobReceiver([&](const TwoCopyRecord& r) {
            DiceMessage m = codec.decode(r.bytes);
            m.doid = r.requester;  // the authenticated requester, not what the clone wrote
            if (brain.mayInteract(m, r.requester))
                requests.push_back(m);
        });
        host.setSob([&](s64 now) {
            // A message posted during step n is logged for n + 1 and applied there before the
            // brain runs, so the brain decides on a state that already includes it.
            if (auto it = sobLog.find(now); it != sobLog.end())
                DiceApply(sob.current, it->second);
            // One request is handed over per step, the oldest first. The pointer leads into the
            // vector, so the entry is erased only after the brain has used it.
            const DiceMessage* request = requests.empty() ? nullptr : &requests.front();
            brain.step(request);
            if (request)
                requests.erase(requests.begin());
            for (const DiceMessage& m : sob.posted) {
                sobLog[now + 1] = m;
                host.send(TwoCopyRecordKind::Danim, now + 1, codec.encode(m));
            }
            sob.posted.clear();
        });
        host.setClone(
            [&](s64 now) {
                // The clone applies every step it holds up to now, in step order.
                for (auto it = cloneLog.upper_bound(cloneApplied); it != cloneLog.end() && it->first <= now; ++it) {
                    DiceApply(clone, it->second);
                    // This remembers the step of the last message applied, not the current step:
                    // with latency, a message stamped 12 may arrive at 14 and must still count as
                    // new.
                    cloneApplied = it->first;
                }
            },
            [&](const TwoCopyRecord& r) { cloneLog[r.step] = codec.decode(r.bytes); });

        // The doid stays 0 because the receiver replaces it with the requester, 20, which travels
        // beside the bytes.
        const DiceMessage roll{DiceInteract, DiceRoll, 0, false, 0};
        const DiceMessage stop{DiceInteract, DiceStop, 0, false, 0};
        for (int s = 0; s < 600; ++s) {
            // Rolls go out at 10, 110, 210, 310, 410 and 510. Those at 10, 210 and 410 are drawn;
            // the others come 100 steps after a drawn one, inside the cooldown.
            if (s % 100 == 10)
                host.sendToSob(TwoCopyRecordKind::Deve, 20, host.clock().currentStepNumber, codec.encode(roll));
            if (s == 410)  // a visitor may not stop the dice
                host.sendToSob(TwoCopyRecordKind::Deve, 20, host.clock().currentStepNumber, codec.encode(stop));
            host.step();
        }
        // Ten further steps exceed the longest latency of 3, so messages still under way reach the
        // clone before the comparison.
        for (int s = 0; s < 10; ++s)
            host.step();
        SCOPED_TRACE(latency);
        // Rolls asked every 100 steps within the 150-step cooldown: every other one is refused
        // with the waiting message to the requester alone.
        EXPECT_EQ(sob.current.numResults, 3u);
        int waits = 0;
        for (const auto& t : sob.told)
            waits += t.delay < 0.0 && t.target == 20 ? 1 : 0;
        EXPECT_EQ(waits, 3);
        EXPECT_EQ(clone.numResults, sob.current.numResults);
        EXPECT_EQ(clone.lastRoller, 20u);
        EXPECT_TRUE(clone.active);
        // Entry 0 is the latest result and the later entries are older ones, so this also checks
        // that the clone applied the results in the same order.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(clone.roll[k], sob.current.roll[k]) << k;
        // Every roll of three unique dice of six shows three different faces.
        u32 faces[5];
        DiceUnpack(clone.roll[0], faces);
        EXPECT_TRUE(faces[0] != faces[1] && faces[1] != faces[2] && faces[0] != faces[2]);
    }
}

} // namespace
