// The persistent brain-only state (sent by the source of truth when it changed, never by a clone,
// refused at declaration when it cannot fit its record) and the private state (one flagged slice of
// the component manager that keeps its value across steps).
#include "Animob/AnimobObjectStates.h"

#include "Animob/AnimobRootDasp.h"
#include "Editor/NullEditableObjects.h"
#include "Marshal/PixMarshaller.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"
#include "ZamtaText/Name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// Decodes each state record after the root's selector byte.
class RecordSink final : public PiTbufSink
{
public:
    // Takes ownership of the buffer: the record is decoded into a local copy and stored by value,
    // so the tests can read it after the buffer is gone. A wrong selector byte or a failed decode
    // is reported as a test failure, but the record is still stored, which keeps the record counts
    // meaningful.
    bool doTbuf(PoTbuf* tbuf) override
    {
        u8 first = 0;
        // The byte is read through the returned pointer; the variable passed in serves as scratch
        // space for the call.
        first = *tbuf->getData(0, &first, 1);
        EXPECT_EQ(first, 0x86);
        // Decoding starts at offset 1, behind the selector byte, so the length shrinks by one as
        // well.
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

// Stands in for the object behind a state. The tests use dira type 1 for the source of truth, the
// default here, and 2 for a clone; the sink collects what is sent and edits counts the republish
// requests.
class StateRoot final : public PixAnimobStateRoot
{
public:
    u32 diraType() override { return dira; }
    PiTbufSink* stateSink() override { return &sink; }
    s64 contentStep() override { return step; }
    void notifyEdited() override { ++edits; }
    u32 dira = 1;
    s64 step = 0;
    int edits = 0;
    RecordSink sink;
};

// The format is one number from 0 to 0xFFFF, so the values used in these tests have to stay in
// that range. The fixture frees it after the test body, when the states declared there have
// already ended.
struct BrainOnly : ::testing::Test
{
    BrainOnly() : format(NewMarshallerUint32(GetStringId(u"v"), 0, 0xFFFF)) {}
    ~BrainOnly() override { format->deleteMe(); }
    PixMarshaller* format;
    StateRoot root;
};

TEST_F(BrainOnly, SourceSendsOnlyChanges)
{
    AnimobPersistentBrainOnlyState s(&root);
    EXPECT_EQ(s.persistentState(), nullptr);
    // Without a declared state there is nothing to send, and even the unconditional send stays
    // silent.
    s.send();
    EXPECT_TRUE(root.sink.records.empty());

    const u32 initial = 0x1234;
    ASSERT_TRUE(s.declarePersistentState(format, &initial));
    // The declared initial value counts as already known, so only send(), which skips the
    // comparison, produces the first record.
    s.sendIfChanged();
    EXPECT_TRUE(root.sink.records.empty());
    s.send();
    ASSERT_EQ(root.sink.records.size(), 1u);
    EXPECT_EQ(root.sink.records[0].code, 16u);

    // The state is edited in place through the returned pointer; nothing tells the object about
    // it, so the change check has to find it by comparing. Flipping the lowest bit turns 0x1234
    // into 0x1235.
    static_cast<u8*>(s.persistentState())[0] ^= 1;
    s.sendIfChanged();
    // The first check takes the sent value as the new baseline, so the second finds no difference
    // and the total stays at two records, not three.
    s.sendIfChanged();
    ASSERT_EQ(root.sink.records.size(), 2u);

    // The record carries the state: reading it into another copy gives the changed value.
    StateRoot cloneRoot;
    cloneRoot.dira = 2;
    AnimobPersistentBrainOnlyState clone(&cloneRoot);
    const u32 zero = 0;
    ASSERT_TRUE(clone.declarePersistentState(format, &zero));
    clone.receive(root.sink.records[1]);
    EXPECT_EQ(*static_cast<u32*>(clone.persistentState()), 0x1235u);
    // A clone never sends, changed or not.
    *static_cast<u32*>(clone.persistentState()) = 9;
    clone.sendIfChanged();
    clone.send();
    EXPECT_TRUE(cloneRoot.sink.records.empty());
}

TEST_F(BrainOnly, ReceivedStateOnTheSourceIsSentAgain)
{
    AnimobPersistentBrainOnlyState s(&root);
    const u32 initial = 5;
    PersistentBrainOnlyStateDasp r{};
    r.code = 16;
    r.state.count = 2;
    r.state.bytes[0] = 0xFF;
    r.state.bytes[1] = 0xFF;
    s.receive(r); // before the declaration: ignored
    ASSERT_TRUE(s.declarePersistentState(format, &initial));
    EXPECT_EQ(*static_cast<u32*>(s.persistentState()), 5u);

    // The code selects the kind of record: the same bytes under 17 instead of 16 leave the value
    // at 5.
    PersistentBrainOnlyStateDasp other = r;
    other.code = 17;
    s.receive(other);
    EXPECT_EQ(*static_cast<u32*>(s.persistentState()), 5u);

    // Take the bytes of a real record of 77.
    const u32 seventySeven = 77;
    // The sender shares the root, so its record lands in the same sink and accounts for the first
    // of the two records counted at the end.
    AnimobPersistentBrainOnlyState sender(&root);
    ASSERT_TRUE(sender.declarePersistentState(format, &seventySeven));
    sender.send();
    ASSERT_EQ(root.sink.records.size(), 1u);
    s.receive(root.sink.records[0]);
    EXPECT_EQ(*static_cast<u32*>(s.persistentState()), 77u);
    // Receiving changes the value but not the baseline of the last send, so the source of truth
    // sees 77 against 5 and sends it on.
    s.sendIfChanged();
    EXPECT_EQ(root.sink.records.size(), 2u);
}

// What counts is the size of the marshalled content, not of the struct: the same 400-character
// format is refused with 300 characters and accepted with 10. A refusal logs one line, leaves no
// state behind and does not prevent a later declaration.
TEST_F(BrainOnly, StateTooLargeForTheRecordIsRefused)
{
    PixMarshaller* text = NewMarshallerString(GetStringId(u"t"), 400);
    const u32 size = MarshallerStructSize(text);
    // The zero fill also terminates the text after its 300 characters.
    std::vector<u8> initial(size, 0);
    auto* chars = reinterpret_cast<char16_t*>(initial.data());
    for (int i = 0; i < 300; ++i)
        chars[i] = u'a';
    AnimobPersistentBrainOnlyState s(&root);
    {
        TestLogCapture log(u"Animal");
        EXPECT_FALSE(s.declarePersistentState(text, initial.data()));
        EXPECT_EQ(log.lines.size(), 1u);
    }
    EXPECT_EQ(s.persistentState(), nullptr);
    s.send();
    EXPECT_TRUE(root.sink.records.empty());

    // A short text of the same layout fits.
    chars[10] = 0;
    EXPECT_TRUE(s.declarePersistentState(text, initial.data()));
    text->deleteMe();
}

// A state manager keeping one block per step, advancing its user from the step before.
class MapStateMan final : public PixRovivStateMan
{
public:
    // Holds a single user: a later registration replaces the earlier one, and the handle is 0 for
    // each, which is why the other methods ignore it.
    u32 registerUser(PixRovivStateManUser* u, u32 size) override
    {
        user = u;
        stateSize = size;
        return 0;
    }
    void addListener(PixRovivStateManListener*) override {}
    void* stateAtIfPresent(u32, s64 step) override
    {
        auto it = blocks.find(step);
        return it == blocks.end() ? nullptr : it->second.data();
    }
    int setUserState(u32, s64 step, const void* data, u32 length) override
    {
        blocks[step].assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + length);
        return 0;
    }
    int clearUserState(u32, s64) override { return 0; }
    bool inCallback() override { return false; }
    s64 findLoggedStepNear(s64 step) override { return step; }
    s64 latestLoggedStep() override { return 0; }
    void invalidate(s64) override {}
    double randomUnit(s64, u32) override { return 0.5; }
    bool randomBelow(s64, u32, double) override { return false; }
    // Same lookup as stateAtIfPresent: a step without a block gives null and is not computed on
    // demand.
    void* stateAt(const char*, u32 handle, s64 step) override { return stateAtIfPresent(handle, step); }
    // Steps must be computed in order: at() throws when the block of the step before is missing,
    // so the initial states have to be stored first. Inserting into a std::map moves no other
    // block, so both pointers stay valid during the call.
    void step(s64 to)
    {
        blocks[to].assign(stateSize, 0);
        user->stepState(to, blocks.at(to - 1).data(), blocks[to].data());
    }
    PixRovivStateManUser* user = nullptr;
    u32 stateSize = 0;
    std::map<s64, std::vector<u8>> blocks;
};

class StepRoot final : public PixAnimobComponentRoot
{
public:
    // Answers the innermost context; with none pushed it returns false and leaves the outputs
    // untouched.
    bool callContext(u32* k, s64* s) override
    {
        if (contexts.empty())
            return false;
        *k = contexts.back().first;
        *s = contexts.back().second;
        return true;
    }
    void pushCallContext(const char*, u32 k, s64 s) override { contexts.push_back({k, s}); }
    void popCallContext() override { contexts.pop_back(); }
    s64 currentStep() override { return current; }
    void loadOwnState(s64) override {}
    u32 grabStatus(s64) override { return 0; }
    bool hasDanimands(s64) override { return false; }
    u32 danimandsFor(u32, s64, AnimobDanimandItem*, u32) override { return 0; }
    std::vector<std::pair<u32, s64>> contexts;
    s64 current = 0;
};

TEST(AnimobPrivateState, RegisteredOnlyWhenDeclaredAndKeptAcrossSteps)
{
    MapStateMan stateMan;
    StepRoot root;
    PixMarshaller* format = NewMarshallerUint32(GetStringId(u"s"), 0, 1000);

    // A state that was never declared adds no component when it registers, so the manager stays
    // empty.
    AnimobComponentManager undeclaredManager(&root, &stateMan);
    AnimobPrivateState undeclared;
    undeclaredManager.openRegistration();
    undeclared.registerWith(&undeclaredManager);
    EXPECT_EQ(undeclaredManager.componentCount(), 0u);
    EXPECT_EQ(undeclared.privateState(), nullptr);

    AnimobComponentManager m(&root, &stateMan);
    AnimobPrivateState priv;
    const u32 initial = 42;
    // The result is the size of the state in bytes, 4 for one u32. Declaring alone gives no access
    // yet: the pointer stays null until the state is registered and has blocks to read.
    EXPECT_EQ(priv.declarePrivateState(format, &initial), 4u);
    EXPECT_EQ(priv.privateState(), nullptr);
    // Components can join only between opening and closing the registration.
    m.openRegistration();
    priv.registerWith(&m);
    ASSERT_TRUE(m.closeRegistration());
    EXPECT_EQ(m.indexOfComponent(u"privateState"), priv.componentIndex());

    // The initial 42 is stored at step 1; steps 2 and 3 then copy it forward, each from the block
    // before.
    m.storeInitialStates(1, false);
    stateMan.step(2);
    stateMan.step(3);
    root.current = 3;
    // The context names step 0, which has no block; the reads below still succeed because they
    // follow root.current.
    root.pushCallContext("step", 1, 0);
    ASSERT_NE(priv.privateState(), nullptr);
    EXPECT_EQ(*static_cast<u32*>(priv.privateState()), 42u);
    const u32 written = 7;
    // The write must come before step 4 is computed, since that step copies the block of step 3 as
    // it is at that moment; written later, the 7 would not reach it.
    ASSERT_TRUE(m.writeComponentState(priv.componentIndex(), 3, &written));
    stateMan.step(4);
    root.current = 4;
    EXPECT_EQ(*static_cast<u32*>(priv.privateState()), 7u);
    root.popCallContext();
    format->deleteMe();
}

// The one property of a bound state: its first child's first edprop.
EdpropValue ReadEdprop(PixEditableObject* object)
{
    EdpropValue v;
    EXPECT_TRUE(object->child(0)->getEdpropValue(0, &v));
    return v;
}

// Returns the result instead of checking it, so each test can assert the outcome it expects.
EdpropSetResult WriteEdprop(PixEditableObject* object, s32 value)
{
    EdpropValue v;
    v.type = EdpropTypeIntegerRange;
    v.integerRange = value;
    return object->child(0)->setEdpropValue(0, v);
}

TEST_F(BrainOnly, EditablePropertyEditsTheStateThatTheNextChangeCheckSends)
{
    AnimobPersistentBrainOnlyState s(&root);
    // Before the declaration the answer is the shared null object, not a null pointer, so callers
    // can use it without a check.
    EXPECT_EQ(s.editableObject(), GetNullEditableObject());
    const u32 initial = 300;
    ASSERT_TRUE(s.declarePersistentState(format, &initial));
    PixEditableObject* object = s.editableObject();
    ASSERT_NE(object, GetNullEditableObject());
    ASSERT_EQ(object->numChildren(), 1u);
    EXPECT_EQ(std::u16string(object->childEditableName(0)), u"persistentSimulatorState");
    ASSERT_EQ(object->child(0)->numEdprops(), 1u);
    EXPECT_EQ(std::u16string(object->child(0)->edpropTypeDescs()[0].name), u"v");
    EXPECT_EQ(ReadEdprop(object).integerRange, 300);

    // The edit goes straight into the persistent state but leaves the baseline alone, so 301
    // against 300 is what the next change check finds.
    ASSERT_EQ(WriteEdprop(object, 301), EdpropSetResultOk);
    EXPECT_EQ(*static_cast<u32*>(s.persistentState()), 301u);
    EXPECT_TRUE(root.sink.records.empty()); // nothing sent by the edit itself
    s.sendIfChanged();
    ASSERT_EQ(root.sink.records.size(), 1u);
    AnimobPersistentBrainOnlyState copy(&root);
    const u32 zero = 0;
    ASSERT_TRUE(copy.declarePersistentState(format, &zero));
    copy.receive(root.sink.records[0]);
    EXPECT_EQ(*static_cast<u32*>(copy.persistentState()), 301u);
}

TEST(AnimobPrivateState, EditablePropertyLoadsTheStepsStateAndStoresEditsForTheContentStep)
{
    MapStateMan stateMan;
    // Two roots with separate roles: stepRoot gives the manager its current step, editRoot gives
    // the step an edit is stored for and counts the republish requests.
    StepRoot stepRoot;
    StateRoot editRoot;
    PixMarshaller* format = NewMarshallerUint32(GetStringId(u"s"), 0, 1000);
    {
        AnimobComponentManager m(&stepRoot, &stateMan);
        AnimobPrivateState priv(&editRoot);
        EXPECT_EQ(priv.editableObject(), GetNullEditableObject());
        const u32 initial = 42;
        ASSERT_EQ(priv.declarePrivateState(format, &initial), 4u);
        PixEditableObject* object = priv.editableObject();
        ASSERT_NE(object, GetNullEditableObject());
        EXPECT_EQ(std::u16string(object->childEditableName(0)), u"state");
        // Before the registration the edit buffer shows the initial state, and an edit stores nothing.
        EXPECT_EQ(ReadEdprop(object).integerRange, 42);
        m.openRegistration();
        priv.registerWith(&m);
        ASSERT_TRUE(m.closeRegistration());
        m.storeInitialStates(1, false);
        stateMan.step(2);
        stateMan.step(3);
        stepRoot.current = 3;
        stepRoot.pushCallContext("step", 1, 0);
        const u32 seven = 7;
        ASSERT_TRUE(m.writeComponentState(priv.componentIndex(), 3, &seven));
        // Reading loads this step's state.
        EXPECT_EQ(ReadEdprop(object).integerRange, 7);
        // Writing stores the edit for the content provider's step and asks for a republish.
        editRoot.step = 3;
        ASSERT_EQ(WriteEdprop(object, 9), EdpropSetResultOk);
        EXPECT_EQ(*static_cast<u32*>(priv.privateState()), 9u);
        EXPECT_EQ(editRoot.edits, 1);
        // The next step carries the edit on.
        stateMan.step(4);
        stepRoot.current = 4;
        EXPECT_EQ(*static_cast<u32*>(priv.privateState()), 9u);
        stepRoot.popCallContext();
    }
    // The inner block has already ended the state and its manager, so the format outlives both.
    format->deleteMe();
}

} // namespace
