// The animated object's two product-described states: the persistent brain-only state, which the
// source of truth sends to the replicas whenever it changes, and the private state, one slice of the
// component manager's per-step block that keeps its value from step to step unless written.
#pragma once

#include "Animob/AnimobComponentManager.h"
#include "Marshal/MarshalEdpropHelper.h"

#include <vector>

class PiTbufSink;
class PixEditableObject;
class PixMarshaller;
struct PersistentBrainOnlyStateDasp;

// Room for the brain-only state's packed bytes in its record.
constexpr u32 AnimobBrainOnlyStateRoom = 200;

// What the brain-only state asks of its root.
class PixAnimobStateRoot
{
public:
    // 1 on the object's source of truth.
    virtual u32 diraType() = 0;
    // Where state records go (the content provider's state sink); null: nowhere.
    virtual PiTbufSink* stateSink() = 0;
    // The content provider's current step, for which an edit of the private state is stored.
    virtual s64 contentStep() = 0;
    // After an edit: the content provider republishes the object.
    virtual void notifyEdited() = 0;

protected:
    ~PixAnimobStateRoot() = default;
};

class AnimobPersistentBrainOnlyState final : public PixMarshalEdpropListener
{
public:
    explicit AnimobPersistentBrainOnlyState(PixAnimobStateRoot* root);
    ~AnimobPersistentBrainOnlyState();
    AnimobPersistentBrainOnlyState(const AnimobPersistentBrainOnlyState&) = delete;
    AnimobPersistentBrainOnlyState& operator=(const AnimobPersistentBrainOnlyState&) = delete;

    // Declares the state's layout and initial bytes; false (logged, nothing declared) when the
    // packed initial state does not fit the record's 200 bytes.
    bool declarePersistentState(PixMarshaller* marshaller, const void* initial);
    // The state's bytes, or null before the declaration.
    void* persistentState() { return marshaller_ ? current_.data() : nullptr; }
    // A received state record: case 16 replaces the state; others, and any before the
    // declaration, are ignored.
    void receive(const PersistentBrainOnlyStateDasp& record);
    // On the source of truth after the declaration: sends when the state differs from the last sent.
    void sendIfChanged();
    // On the source of truth after the declaration: sends unconditionally.
    void send();
    // The state as one editable property "persistentSimulatorState"; the null editable object
    // before the declaration.
    PixEditableObject* editableObject();
    // Forgets the declaration before the brain that owns the layout goes.
    void release();

    // An edit changes the state directly; the next send-if-changed carries it out.
    void edpropChanged(u32, const StringId&) override {}
    void edpropWillBeRead(u32, const StringId&) override {}

private:
    PixAnimobStateRoot* root_;
    PixMarshaller* marshaller_ = nullptr;
    std::vector<u8> current_;
    std::vector<u8> lastSent_;
    PixMarshalEdpropHelper* edprops_ = nullptr;
};

class AnimobPrivateState final : public PixAnimobComponent, public PixMarshalEdpropListener
{
public:
    // The root takes edits (without one, edits stay in the edit buffer).
    explicit AnimobPrivateState(PixAnimobStateRoot* root = nullptr) : root_(root) {}
    ~AnimobPrivateState();
    AnimobPrivateState(const AnimobPrivateState&) = delete;
    AnimobPrivateState& operator=(const AnimobPrivateState&) = delete;

    // Declares the state's layout and initial bytes; returns the state's size.
    u32 declarePrivateState(PixMarshaller* marshaller, const void* initial);
    // Registers with the component manager as "privateState" (flagged); nothing when undeclared.
    void registerWith(AnimobComponentManager* manager);
    u32 componentIndex() const { return index_; }
    // This step's copy of the state, or null before the registration.
    void* privateState();

    void initState(void* slice) override;
    // The step's copy stays the previous step's.
    void advance(const void*, void*, const AnimobDanimandItem*, u32) override {}
    void postStep(const void*, void*, const AnimobDanimandItem*, u32) override {}

    // The state as one editable property "state" over the edit buffer; the null editable object
    // before the declaration.
    PixEditableObject* editableObject();
    // Store edit: the edit buffer becomes this component's state for the content provider's step.
    void edpropChanged(u32, const StringId&) override;
    // Load for edit: the state of the current step into the edit buffer.
    void edpropWillBeRead(u32, const StringId&) override;

private:
    PixAnimobStateRoot* root_;
    PixMarshalEdpropHelper* edprops_ = nullptr;
    PixMarshaller* marshaller_ = nullptr;
    AnimobComponentManager* manager_ = nullptr;
    u32 index_ = AnimobNoComponent;
    std::vector<u8> editBuffer_;
};
