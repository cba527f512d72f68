// The dog's training values persist as the animated object's brain-only state: the owner trains a
// trick, the source of truth sends the changed state, and a dog that receives it (or is loaded
// with it) obeys as trained.
#include "Animob/AnimobObjectStates.h"
#include "Animob/AnimobRootDasp.h"
#include "Dog/DogBrain.h"
#include "RecordingDogBrainHelper.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaText/Name.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        PersistentBrainOnlyStateDasp r{};
        unsigned used = 0;
        EXPECT_EQ(PersistentBrainOnlyStateDaspDemarshal(tbuf, 1, tbuf->length() - 1, &r, &used), Ok);
        records.push_back(r);
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"RecordSink"); }
    std::vector<PersistentBrainOnlyStateDasp> records;
};

class StateRoot final : public PixAnimobStateRoot
{
public:
    u32 diraType() override { return 1; }
    PiTbufSink* stateSink() override { return &sink; }
    s64 contentStep() override { return 0; }
    void notifyEdited() override {}
    RecordSink sink;
};

// The brain's persistent state kept by the framework's brain-only state.
class PersistingHelper final : public RecordingDogBrainHelper
{
public:
    explicit PersistingHelper(PixAnimobStateRoot* root) : state(root) {}
    void setPersistentState(PixMarshaller* m, const void* initial) override
    {
        marshaller = m;  // the state only refers to it; the base deletes it after the state
        ASSERT_TRUE(state.declarePersistentState(m, initial));
    }
    double* persistentState() override { return static_cast<double*>(state.persistentState()); }
    AnimobPersistentBrainOnlyState state;
};

TEST(DogTrainingPersistence, TrainedValuesTravelWithTheBrainOnlyState)
{
    StateRoot root;
    PersistingHelper source(&root);
    DogBrain brain(&source);
    brain.preinitialize();
    brain.initialize();
    DogChatCommandRecord fetch{ChatFetch, 100, false, 1.0};
    for (int i = 0; i < 2; ++i) {
        source.delivered = {DogMessage{DogMessageChatCommand, 100, &fetch}};
        brain.step();
        source.delivered.clear();
        brain.step();
        source.state.sendIfChanged();
    }
    EXPECT_NEAR(source.persistentState()[ChatFetch - 25], 0.68, 1e-6);
    ASSERT_FALSE(root.sink.records.empty());

    // The dog loaded elsewhere: a new brain declares the same state and receives the record.
    StateRoot other;
    PersistingHelper loaded(&other);
    DogBrain again(&loaded);
    again.preinitialize();
    again.initialize();
    EXPECT_EQ(loaded.persistentState()[ChatFetch - 25], 0.0);
    loaded.state.receive(root.sink.records.back());
    EXPECT_NEAR(loaded.persistentState()[ChatFetch - 25], 0.68, 0.005);
    // One more lesson makes the trick certain: a draw of 1.0 is then still obeyed.
    loaded.randoms = {1.0};
    loaded.delivered = {DogMessage{DogMessageChatCommand, 100, &fetch}};
    again.step();
    EXPECT_EQ(loaded.persistentState()[ChatFetch - 25], 1.0);
    EXPECT_EQ(loaded.sent.back().chat.command, static_cast<u32>(ChatFetch));
}

} // namespace
