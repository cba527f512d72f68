// The animated object's component manager: every registered component's per-step state lives in one
// slice of one 8-byte-aligned block per step, registered as one user of the physics state manager,
// so that the physics can rewind and simulate forward again. A pass advances every component from
// the previous step's block into the next one and sanitises each slice through its format.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivStateManImpl.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <string>
#include <vector>

class AnimalFocusController;
class AnimalLocomotionController1;
class PixAnimalFocusWorld;
struct AnimalControlManager1Danim;
class PixAnimalLocomotionWorld;
class PixAnimalPhysAdvisor;
class PixAnimalSimRoot;
class PixMarshaller;

// One danimand addressed to a component (its id is the component's index).
struct AnimobDanimandItem
{
    u32 id;
    u32 kind;
    u32 state;
    u32 parameterType;
    u64 parameter;
    u32 duration;
};

constexpr u32 AnimobMaxComponents = 15;
constexpr u32 AnimobNoComponent = 15;
constexpr u32 AnimobMaxDanimandsPerComponent = 5;
// The pose entry at the start of every block.
constexpr u32 AnimobPoseEntrySize = 48;

class PixAnimobComponent
{
public:
    // Fills a slice with the initial state.
    virtual void initState(void* slice) = 0;
    virtual void advance(const void* oldSlice, void* newSlice, const AnimobDanimandItem* danimands, u32 count) = 0;
    virtual void postStep(const void* oldSlice, void* newSlice, const AnimobDanimandItem* danimands, u32 count) = 0;

protected:
    ~PixAnimobComponent() = default;
};

// The root's operations the manager calls (the root implements them).
class PixAnimobComponentRoot
{
public:
    // The root's call context: kind (0 and 1: the current step; 2: advancing from step to step + 1;
    // 3 and 4: a step of their own) and its step. False outside any call.
    virtual bool callContext(u32* kind, s64* step) = 0;
    virtual void pushCallContext(const char* name, u32 kind, s64 step) = 0;
    virtual void popCallContext() = 0;
    // The root's current step (kinds 0 and 1).
    virtual s64 currentStep() = 0;
    // Loads the root's own state for a step before its components advance.
    virtual void loadOwnState(s64 step) = 0;
    // The grab helper's status of the object at a step (3: held by another).
    virtual u32 grabStatus(s64 step) = 0;
    // Whether the brain holds danimands for a step, and those addressed to one component.
    virtual bool hasDanimands(s64 step) = 0;
    virtual u32 danimandsFor(u32 id, s64 step, AnimobDanimandItem* out, u32 room) = 0;

protected:
    ~PixAnimobComponentRoot() = default;
};

class AnimobComponentManager final : public PixRovivStateManUser
{
public:
    AnimobComponentManager(PixAnimobComponentRoot* root, PixRovivStateMan* stateMan);
    ~AnimobComponentManager();

    // The locomotion controller, made when the object uses locomotion; it registers first.
    AnimalLocomotionController1* makeLocomotion(PixAnimalLocomotionWorld* world, PixAnimalSimRoot* root);
    AnimalLocomotionController1* locomotionController() const { return locomotion_.get(); }
    // The ball user the root gives the mass: the locomotion controller's advisor face when the
    // object uses locomotion, else the simulator part's own.
    PixAnimalPhysAdvisor* physicsAdvisor(PixAnimalPhysAdvisor* simulatorAdvisor) const;

    // The focus controller over its world; it registers after the locomotion controller.
    AnimalFocusController* makeFocus(PixAnimalFocusWorld* world);
    AnimalFocusController* focusController() const { return focus_.get(); }
    // The manager's component number n: the focus controller's is n x 256 + 128.
    void setDaspCode(u32 n);
    u32 daspPrefix() const { return daspPrefix_; }
    // The danim sink: a record of code 128 goes, from its focus part on, to the focus controller.
    void receiveDanim(const AnimalControlManager1Danim& record);

    // Registration is open between these two; closing lays out the block and registers it; the
    // locomotion controller (when made) registers first, then the focus controller.
    void openRegistration();
    // The component's index, or AnimobNoComponent (logged once) for a sixteenth or duplicate
    // registration, a null argument or a closed registration.
    u32 registerComponent(const char16_t* name, PixAnimobComponent* component, PixMarshaller* format, bool flag);
    // False when the state manager refused the block.
    bool closeRegistration();

    PixAnimobComponent* componentNamed(const char16_t* name) const;
    PixAnimobComponent* componentAt(u32 index) const;
    u32 indexOfComponent(const char16_t* name) const;
    u32 componentCount() const { return count_; }
    u32 blockSize() const { return blockSize_; }
    u32 sliceOffset(u32 index) const { return index < count_ ? table_[index].offset : 0; }
    u32 stateHandle() const { return handle_; }

    // The component's slice for the root's current call context, or null.
    void* componentState(u32 index);
    // Overwrites one slice of a step's block (a copy of it stored for that step).
    bool writeComponentState(u32 index, s64 step, const void* data);
    bool hasAdvanced(u32 index) const { return index < count_ && (advanced_ >> index & 1u) != 0; }
    // Whether a pass is running (its new block is the one being written).
    bool inPass() const { return restepping_; }
    // Stores a pose in the pose entry of the block of the call context's step plus 1.
    void setNextPose(const Triple& position, const FastOri& orientation);
    // The pose of the current step's block when set, else the previous step's; false when neither.
    bool currentPose(Triple* position, FastOri* orientation);

    // Stores a block of initial states for a step.
    void storeInitialStates(s64 step, bool operating);
    // The step the call context reads (false outside a call): the current step for kinds 0 and 1,
    // the step advanced to for kind 2; kind out.
    bool contextStep(u32* kind, s64* step);

    // PixRovivStateManUser
    const char* rovivUserName() override { return "AnimobComponentManager"; }
    int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) override;
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override;
    void stepState(s64 step, const void* previous, void* state) override;
    void initState(s64 step, void* state) override;
    void releaseState(void* state) override { (void)state; }
    void onLatestStepNumberJump(s64 newest) override { (void)newest; }

private:
    struct Entry
    {
        std::u16string name;
        PixAnimobComponent* component;
        PixMarshaller* format;
        bool flag;
        u32 size;
        u32 span; // the size rounded up to whole 8-byte words
        u32 offset;
    };

    u32 componentIndexOf(const PixAnimobComponent* component) const;
    // The block of a step: the pass's new block for the pass's step.
    u8* blockAt(s64 step);
    // Advances one component in a pass (0: copy and advance; 1: post-step) and sanitises its slice.
    void advanceComponent(u32 index, int pass);
    void stepComponent(u32 index, int pass);
    void sanitise(u32 index, u8* block);
    // Sanitises a slice of the pass's new block unless it equals the component's last sanitised
    // slice (sanitising is a function of the bytes and idempotent, so that slice is its own result).
    void sanitisePassSlice(u32 index);
    // The rare path kept out of the pass's loops: sanitises the slice and keeps it as the last one.
    [[gnu::noinline]] void sanitiseChangedSlice(u32 index);
    void initBlock(u8* block);

    PixAnimobComponentRoot* root_;
    PixRovivStateMan* stateMan_;
    Entry table_[AnimobMaxComponents];
    u32 count_ = 0;
    u32 handle_ = 0xFFFF;
    u32 blockSize_ = 0;
    u16 advanced_ = 0;
    bool registering_ = false;
    bool refusalLogged_ = false;
    bool restepping_ = false;
    s64 passStep_ = 0;
    const u8* oldBlock_ = nullptr;
    u8* newBlock_ = nullptr;
    bool danimandsPending_ = false;
    u32 passGrabStatus_ = 0;
    AnimobDanimandItem passDanimands_[AnimobMaxComponents][AnimobMaxDanimandsPerComponent] = {};
    u32 passDanimandCount_[AnimobMaxComponents] = {};
    // Each component's last sanitised slice in the pass, at its offset; a bit per valid one.
    std::vector<u8> sanitised_;
    u16 sanitisedValid_ = 0;
    std::unique_ptr<AnimalLocomotionController1> locomotion_;
    std::unique_ptr<AnimalFocusController> focus_;
    u32 daspPrefix_ = 0;
};

// Rounds a slice size up to whole 8-byte words.
constexpr u32 AnimobSliceSpan(u32 size)
{
    return size == 0 ? 0 : ((size - 1) & ~7u) + 8;
}
