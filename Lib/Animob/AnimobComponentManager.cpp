/*
 * Runs the animated object's components as one state that can be rewound. Registration gives each
 * component a slice behind the pose entry, and closing it hands the block to the state manager,
 * which then calls back to initialise, step, marshal and demarshal blocks. A step works in two
 * phases under a pushed call context: slices are advanced first and post-stepped afterwards, so a
 * post-step can read another component's advanced state. The pass fields tie reads made during a
 * step to the block being built; outside a pass, reads go to the state manager.
 */
#include "Animob/AnimobComponentManager.h"

#include "Animob/AnimobFocusComponent.h"
#include "Animob/AnimobLocomotionComponent1.h"
#include "LogApi/Log.h"
#include "Marshal/PixMarshaller.h"
#include "Math/Triple.h"

#include <cstring>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Animal");

} // namespace

AnimobComponentManager::AnimobComponentManager(PixAnimobComponentRoot* root, PixRovivStateMan* stateMan)
    : root_(root), stateMan_(stateMan), table_{}
{
}

// Defined here, where both controller types are complete, because the unique_ptr members need that
// to delete them.
AnimobComponentManager::~AnimobComponentManager() = default;

AnimalLocomotionController1* AnimobComponentManager::makeLocomotion(PixAnimalLocomotionWorld* world,
                                                                    PixAnimalSimRoot* root)
{
    // The world counts only on the first call, which makes the controller; a later call keeps that
    // controller and changes just its root.
    if (!locomotion_)
        locomotion_ = std::make_unique<AnimalLocomotionController1>(world);
    locomotion_->setRoot(root);
    return locomotion_.get();
}

PixAnimalPhysAdvisor* AnimobComponentManager::physicsAdvisor(PixAnimalPhysAdvisor* simulatorAdvisor) const
{
    if (locomotion_)
        return locomotion_.get();
    return simulatorAdvisor;
}

AnimalFocusController* AnimobComponentManager::makeFocus(PixAnimalFocusWorld* world)
{
    if (!focus_)
        focus_ = std::make_unique<AnimalFocusController>(root_, world);
    // The code is set on every call, so it does not matter whether setDaspCode ran before or after
    // the controller was made.
    focus_->setDaspCode(daspPrefix_ + 128);
    return focus_.get();
}

void AnimobComponentManager::setDaspCode(u32 n)
{
    // The number fills the bits above the low byte, which is left for the part's own code: n = 3
    // gives 768, and the focus controller gets 768 + 128 = 896.
    daspPrefix_ = n << 8;
    if (focus_)
        focus_->setDaspCode(daspPrefix_ + 128);
}

void AnimobComponentManager::receiveDanim(const AnimalControlManager1Danim& record)
{
    // Only the low byte selects the receiver, so the prefix is not checked here. A record that
    // arrives before the focus controller exists is dropped.
    if ((record.code & 0xFF) == 128 && focus_)
        focus_->receiveDanim(record.focusController);
}

void AnimobComponentManager::openRegistration()
{
    blockSize_ = 0;
    registering_ = true;
    // This order fixes the component indices. An index is also the id danimands are addressed by
    // and the slice's place in the marshalled stream, so both ends of a stream must register in
    // the same order.
    if (locomotion_)
        locomotion_->registerWith(this);
    if (focus_)
        focus_->registerWith(this);
}

u32 AnimobComponentManager::registerComponent(const char16_t* name, PixAnimobComponent* component,
                                              PixMarshaller* format, bool flag)
{
    // A null argument or a closed registration is refused without a log line; only a full table or
    // a duplicate name or component reaches the log below.
    if (!registering_ || !name || !component || !format)
        return AnimobNoComponent;
    if (count_ >= AnimobMaxComponents || indexOfComponent(name) != AnimobNoComponent ||
        componentIndexOf(component) != AnimobNoComponent)
    {
        if (!refusalLogged_)
            ZLOG(sLog, 2, u"AnimobComponentManager: component %ls refused (%d registered)\n", name,
                 static_cast<int>(count_));
        refusalLogged_ = true;
        return AnimobNoComponent;
    }
    Entry& e = table_[count_];
    e.name = name;
    e.component = component;
    e.format = format;
    e.flag = flag;
    // The size is taken from the format, not from the component, so what a component writes into
    // its slice must fit the structure its format describes.
    e.size = MarshallerStructSize(format);
    e.span = 0;
    e.offset = 0;
    return count_++;
}

u32 AnimobComponentManager::componentIndexOf(const PixAnimobComponent* component) const
{
    for (u32 i = 0; i < count_; ++i)
        if (table_[i].component == component)
            return i;
    return AnimobNoComponent;
}

bool AnimobComponentManager::closeRegistration()
{
    registering_ = false;
    blockSize_ = AnimobPoseEntrySize;
    // Slices follow the 48-byte pose entry, each rounded up to whole words. Sizes 20 and 8 give
    // spans 24 and 8, offsets 48 and 72, and a block of 80 bytes.
    for (u32 i = 0; i < count_; ++i)
    {
        table_[i].offset = blockSize_;
        table_[i].span = AnimobSliceSpan(table_[i].size);
        blockSize_ += table_[i].span;
    }
    sanitised_.assign(blockSize_, 0);
    // The kept slices belong to the old layout, so their valid bits are dropped and each
    // component's next pass sanitises afresh.
    sanitisedValid_ = 0;
    handle_ = stateMan_->registerUser(this, blockSize_);
    return handle_ != RovivStateManNoUser;
}

PixAnimobComponent* AnimobComponentManager::componentNamed(const char16_t* name) const
{
    const u32 i = indexOfComponent(name);
    return i < count_ ? table_[i].component : nullptr;
}

PixAnimobComponent* AnimobComponentManager::componentAt(u32 index) const
{
    return index < count_ ? table_[index].component : nullptr;
}

u32 AnimobComponentManager::indexOfComponent(const char16_t* name) const
{
    if (!name)
        return AnimobNoComponent;
    for (u32 i = 0; i < count_; ++i)
        if (table_[i].name == name)
            return i;
    return AnimobNoComponent;
}

bool AnimobComponentManager::contextStep(u32* kind, s64* step)
{
    if (!root_->callContext(kind, step))
        return false;
    // Kinds 0 and 1 ignore the context's own step and read the root's current one. Kind 2 carries
    // the step advanced from, so a context of step 41 reads block 42.
    switch (*kind)
    {
    case 0:
    case 1: *step = root_->currentStep(); return true;
    case 2: *step += 1; return true;
    case 3:
    case 4: return true;
    default: return false;
    }
}

u8* AnimobComponentManager::blockAt(s64 step)
{
    // While a pass runs, its step's block is the one being written, so it is taken directly
    // instead of being asked of the state manager.
    if (restepping_ && step == passStep_)
        return newBlock_;
    return static_cast<u8*>(stateMan_->stateAt("componentState", handle_, step));
}

// Inside a pass this may advance another component on demand. The advanced bit is set only once
// that component's advance has returned, so a component must use the slices passed to it rather
// than read itself here, and two components must not read each other from advance, or the calls
// would recurse.
void* AnimobComponentManager::componentState(u32 index)
{
    if (index >= count_)
        return nullptr;
    u32 kind = 0;
    s64 step = 0;
    if (!contextStep(&kind, &step))
        return nullptr;
    // A component read during the pass is advanced first, so the reader sees this step's state.
    if (kind == 2 && restepping_ && step == passStep_ && !hasAdvanced(index))
        advanceComponent(index, 0);
    u8* block = blockAt(step);
    return block ? block + table_[index].offset : nullptr;
}

namespace {

struct PoseEntry
{
    u8 set;
    u8 pad[7];
    double position[3];
    float orientation[4];
};
static_assert(sizeof(PoseEntry) == AnimobPoseEntrySize);

} // namespace

void AnimobComponentManager::setNextPose(const Triple& position, const FastOri& orientation)
{
    u32 kind = 0;
    s64 step = 0;
    if (!root_->callContext(&kind, &step))
        return;
    // The raw context step is used, not contextStep. In a pass the context holds the step advanced
    // from, so step + 1 is the pass's own block.
    u8* block = blockAt(step + 1);
    if (!block)
        return;
    PoseEntry e{};
    e.set = 1;
    e.position[0] = position.x();
    e.position[1] = position.y();
    e.position[2] = position.z();
    e.orientation[0] = orientation.x;
    e.orientation[1] = orientation.y;
    e.orientation[2] = orientation.z;
    e.orientation[3] = orientation.w;
    std::memcpy(block, &e, sizeof e);
}

bool AnimobComponentManager::currentPose(Triple* position, FastOri* orientation)
{
    u32 kind = 0;
    s64 step = 0;
    if (!contextStep(&kind, &step))
        return false;
    // A pass clears the set flag of its new block at the start, so until setNextPose has run in
    // that pass the previous step's pose is the one found.
    for (s64 s : {step, step - 1})
    {
        const u8* block = blockAt(s);
        if (!block || block[0] == 0)
            continue;
        PoseEntry e;
        std::memcpy(&e, block, sizeof e);
        *position = Triple(e.position[0], e.position[1], e.position[2]);
        *orientation = FastOri(e.orientation[0], e.orientation[1], e.orientation[2], e.orientation[3]);
        return true;
    }
    return false;
}

bool AnimobComponentManager::writeComponentState(u32 index, s64 step, const void* data)
{
    if (index >= count_ || !data)
        return false;
    const u8* block = static_cast<const u8*>(stateMan_->stateAt("writeComponentState", handle_, step));
    if (!block)
        return false;
    // The stored block is not edited in place: a copy is changed and handed back through
    // setUserState. The data must hold at least the slice's size in bytes; the padding up to its
    // span is kept.
    std::vector<u8> copy(block, block + blockSize_);
    std::memcpy(copy.data() + table_[index].offset, data, table_[index].size);
    return stateMan_->setUserState(handle_, step, copy.data(), blockSize_) == 0;
}

void AnimobComponentManager::sanitise(u32 index, u8* block)
{
    MarshallerSanitize(table_[index].format, block + table_[index].offset, Triple::zero());
}

namespace {

// Whether two slice spans (whole 8-byte words) are equal: inline, two words at a time in one vector
// register (slices are short; a library call or a call per slice costs more than the compare).
inline bool SameWords(const u8* a, const u8* b, u32 span)
{
    using Pair = u64 __attribute__((vector_size(16)));
    Pair diff = {0, 0};
    u32 i = 0;
    for (; i + 16 <= span; i += 16)
    {
        Pair x;
        Pair y;
        std::memcpy(&x, a + i, 16);
        std::memcpy(&y, b + i, 16);
        diff |= x ^ y;
    }
    u64 rest = 0;
    // Spans are multiples of 8, so at most one word is left over: a span of 24 is compared as one
    // pair and this single word.
    if (i < span)
    {
        u64 x;
        u64 y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        rest = x ^ y;
    }
    return (diff[0] | diff[1] | rest) == 0;
}

} // namespace

inline void AnimobComponentManager::sanitisePassSlice(u32 index)
{
    const Entry& e = table_[index];
    // The valid bits outlive a pass, so a component whose slice does not change from step to step
    // is walked through its format only once.
    if ((sanitisedValid_ >> index & 1u) != 0 && SameWords(newBlock_ + e.offset, sanitised_.data() + e.offset, e.span))
        return;
    sanitiseChangedSlice(index);
}

void AnimobComponentManager::sanitiseChangedSlice(u32 index)
{
    const Entry& e = table_[index];
    sanitise(index, newBlock_);
    // The whole span, padding too, so that the next compare covers whole words.
    std::memcpy(sanitised_.data() + e.offset, newBlock_ + e.offset, e.span);
    sanitisedValid_ = static_cast<u16>(sanitisedValid_ | (1u << index));
}

void AnimobComponentManager::initBlock(u8* block)
{
    // Zeroing first clears the pose entry's set flag and the padding between slices, which the
    // components' own initState calls need not touch.
    std::memset(block, 0, blockSize_);
    for (u32 i = 0; i < count_; ++i)
    {
        table_[i].component->initState(block + table_[i].offset);
        sanitise(i, block);
    }
}

void AnimobComponentManager::storeInitialStates(s64 step, bool operating)
{
    std::vector<u8> block(blockSize_, 0);
    // With operating set, components registered with the flag keep their slice from the step's
    // present block; the others start over. If the step has no block, every component is
    // initialised.
    const u8* current = operating ? static_cast<const u8*>(stateMan_->stateAtIfPresent(handle_, step)) : nullptr;
    for (u32 i = 0; i < count_; ++i)
    {
        u8* slice = block.data() + table_[i].offset;
        if (table_[i].flag && current)
            std::memcpy(slice, current + table_[i].offset, table_[i].size);
        else
            table_[i].component->initState(slice);
        sanitise(i, block.data());
    }
    stateMan_->setUserState(handle_, step, block.data(), blockSize_);
}

void AnimobComponentManager::initState(s64 step, void* state)
{
    (void)step;
    initBlock(static_cast<u8*>(state));
}

// Inline into the pass's two loops, each with its pass fixed.
[[gnu::always_inline]] inline void AnimobComponentManager::stepComponent(u32 index, int pass)
{
    const Entry& e = table_[index];
    // The danimands are fetched once per pass and handed to both calls.
    AnimobDanimandItem* danimands = passDanimands_[index];
    if (pass == 0)
    {
        // Without danimands for the pass's step no component has any.
        u32 n = danimandsPending_ ? root_->danimandsFor(index, passStep_, danimands, AnimobMaxDanimandsPerComponent) : 0;
        // The callee may report more danimands than there was room for, so the count is cut to the
        // array's size. Phase 1 reuses the count and the array without asking again.
        passDanimandCount_[index] = n > AnimobMaxDanimandsPerComponent ? AnimobMaxDanimandsPerComponent : n;
    }
    const u32 n = passDanimandCount_[index];
    // An object held by another (status 3) freezes: its components are not called and their slices
    // stay as copied. Danimands pending for the step lift the freeze for every component, not just
    // the one addressed.
    const bool stepped = !(passGrabStatus_ == 3 && !danimandsPending_);
    const u8* oldSlice = oldBlock_ + e.offset;
    u8* newSlice = newBlock_ + e.offset;
    if (pass == 0)
    {
        // The slice is still its old one (the pass copied the old block first).
        if (stepped)
            e.component->advance(oldSlice, newSlice, danimands, n);
        sanitisePassSlice(index);
    }
    else if (stepped)
    {
        // After the first sub-pass the slice is its component's last sanitised slice: a post-step
        // that leaves it so needs no second walk through the format.
        e.component->postStep(oldSlice, newSlice, danimands, n);
        sanitisePassSlice(index);
    }
    advanced_ = static_cast<u16>(advanced_ | (1u << index));
}

void AnimobComponentManager::advanceComponent(u32 index, int pass)
{
    stepComponent(index, pass);
}

void AnimobComponentManager::stepState(s64 step, const void* previous, void* state)
{
    // The context names the step advanced from, so contextStep yields the pass's step to whatever
    // the components call. It must be popped on leaving, after the pass fields are reset.
    root_->pushCallContext("nomethod", 2, step - 1);
    root_->loadOwnState(step);
    passStep_ = step;
    oldBlock_ = static_cast<const u8*>(previous);
    newBlock_ = static_cast<u8*>(state);
    restepping_ = true;
    danimandsPending_ = root_->hasDanimands(step);
    // The object's grab status at the pass's step is the same for every component.
    passGrabStatus_ = root_->grabStatus(step);
    newBlock_[0] = 0; // the pose entry's set flag
    // Every slice starts as its old one: one copy of the whole slice area.
    if (newBlock_ != oldBlock_)
        std::memcpy(newBlock_ + AnimobPoseEntrySize, oldBlock_ + AnimobPoseEntrySize, blockSize_ - AnimobPoseEntrySize);
    advanced_ = 0;
    // A component may already have been advanced here because an earlier one read its state, and
    // it must not be advanced twice.
    for (u32 i = 0; i < count_; ++i)
        if (!hasAdvanced(i))
            stepComponent(i, 0);
    for (u32 i = 0; i < count_; ++i)
        stepComponent(i, 1);
    restepping_ = false;
    passStep_ = 0;
    oldBlock_ = nullptr;
    newBlock_ = nullptr;
    danimandsPending_ = false;
    root_->popCallContext();
}

int AnimobComponentManager::marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length)
{
    root_->pushCallContext("nomethod", 3, step);
    u32 written = 0;
    int result = 0;
    const u8* block = static_cast<const u8*>(state);
    // Slices are written in index order with no index or count in the stream, and the first
    // failure ends the loop. The pose entry is not sent.
    for (u32 i = 0; i < count_ && result == 0; ++i)
    {
        u32 n = 0;
        result = MarshallerMarshal(table_[i].format, buffer + written, maximum - written,
                                   const_cast<u8*>(block) + table_[i].offset, Triple::zero(), &n);
        written += n;
    }
    root_->popCallContext();
    *length = written;
    return result;
}

int AnimobComponentManager::demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used)
{
    (void)step;
    u32 read = 0;
    int result = 0;
    u8* block = static_cast<u8*>(state);
    // Reads the slices in the order marshalState wrote them. Only slices are filled, so the
    // block's pose entry stays as the caller supplied it.
    for (u32 i = 0; i < count_ && result == 0; ++i)
    {
        u32 n = 0;
        result = MarshallerDemarshal(table_[i].format, buffer + read, remaining - read, block + table_[i].offset,
                                     Triple::zero(), &n);
        read += n;
    }
    *used = read;
    return result;
}
