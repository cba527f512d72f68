/*
 * Keeps two byte-block states laid out by a marshaller and exposes each as one editable property.
 * The brain-only state lives here beside a copy of the bytes last sent, and is packed into a
 * record for the root's sink. The private state lives in the component manager; here is only a
 * buffer that seeds it and stages edits. Each must be declared first: until then sending,
 * receiving and registering do nothing.
 */
#include "Animob/AnimobObjectStates.h"

#include "Animob/AnimobRootDasp.h"
#include "Editor/NullEditableObjects.h"
#include "LogApi/Log.h"
#include "Marshal/PixMarshaller.h"
#include "Math/Triple.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Animal");

// The brain-only state's record code: the root's selector 134, then case 16.
constexpr u32 BrainOnlyStateCode = 0x8610;

// Binds the record to the helper's one property of that name, making the helper on first use.
PixMarshalEdpropHelper* BindEdprop(PixMarshalEdpropHelper* helper, PixMarshalEdpropListener* listener,
                                   const char16_t* name, PixMarshaller* marshaller, void* record)
{
    if (!helper)
    {
        helper = NewMarshalEdpropHelper();
        if (!helper)
            return nullptr;
        helper->setListener(listener);
        helper->setEdpropFlagging(false);
        helper->addState(GetStringId(name));
    }
    // Bound again on every declaration, because assigning the vector that holds the record may
    // have moved its storage.
    helper->setState(0, marshaller, record);
    return helper;
}

} // namespace

AnimobPersistentBrainOnlyState::AnimobPersistentBrainOnlyState(PixAnimobStateRoot* root) : root_(root) {}

AnimobPersistentBrainOnlyState::~AnimobPersistentBrainOnlyState()
{
    release();
}

void AnimobPersistentBrainOnlyState::release()
{
    // Clearing both pointers lets the destructor run after an explicit release without deleting
    // the helper twice.
    if (edprops_)
        edprops_->deleteMe();
    edprops_ = nullptr;
    marshaller_ = nullptr;
}

PixEditableObject* AnimobPersistentBrainOnlyState::editableObject()
{
    return marshaller_ && edprops_ ? edprops_->editableObject() : GetNullEditableObject();
}

bool AnimobPersistentBrainOnlyState::declarePersistentState(PixMarshaller* marshaller, const void* initial)
{
    if (!marshaller || !initial)
        return false;
    const u32 size = MarshallerStructSize(marshaller);
    std::vector<u8> bytes(static_cast<const u8*>(initial), static_cast<const u8*>(initial) + size);
    u8 packed[AnimobBrainOnlyStateRoom];
    u32 written = 0;
    // A trial pack into a scratch buffer before any member changes, so a refused declaration
    // leaves an earlier one in force.
    if (MarshallerMarshal(marshaller, packed, sizeof packed, bytes.data(), Triple::zero(), &written) != 0 ||
        written > AnimobBrainOnlyStateRoom)
    {
        ZLOG(sLog, 2, u"AnimobPersistentBrainOnlyState: a state of %d bytes does not pack into %d\n",
             static_cast<int>(size), static_cast<int>(AnimobBrainOnlyStateRoom));
        return false;
    }
    marshaller_ = marshaller;
    current_ = bytes;
    // Starting equal keeps sendIfChanged quiet until the state first departs from its initial
    // bytes.
    lastSent_ = bytes;
    edprops_ = BindEdprop(edprops_, this, u"persistentSimulatorState", marshaller_, current_.data());
    return edprops_ != nullptr;
}

void AnimobPersistentBrainOnlyState::receive(const PersistentBrainOnlyStateDasp& record)
{
    // Only the low byte is tested: 0x8610 is 0x86 (134) followed by 0x10 (16).
    if (!marshaller_ || (record.code & 0xFFu) != 16)
        return;
    u32 used = 0;
    MarshallerDemarshal(marshaller_, record.state.bytes, record.state.count, current_.data(), Triple::zero(), &used);
}

void AnimobPersistentBrainOnlyState::sendIfChanged()
{
    // Compares the whole unpacked struct, padding included, not its packed form.
    if (marshaller_ && current_ != lastSent_)
        send();
}

void AnimobPersistentBrainOnlyState::send()
{
    // On a replica a received state can differ from lastSent_, so sendIfChanged may get this far;
    // this check stops it.
    if (!marshaller_ || root_->diraType() != 1)
        return;
    PersistentBrainOnlyStateDasp record{};
    record.code = BrainOnlyStateCode;
    u32 written = 0;
    if (MarshallerMarshal(marshaller_, record.state.bytes, AnimobBrainOnlyStateRoom, current_.data(), Triple::zero(),
                          &written) != 0)
    {
        ZLOG(sLog, 2, u"AnimobPersistentBrainOnlyState: the state no longer packs into %d bytes\n",
             static_cast<int>(AnimobBrainOnlyStateRoom));
        // lastSent_ is left alone, so sendIfChanged tries again, and logs again, on each call
        // until the state packs.
        return;
    }
    record.state.count = written;
    lastSent_ = current_;
    PersistentBrainOnlyStateDaspMarshalToSink(record, root_->stateSink());
}

u32 AnimobPrivateState::declarePrivateState(PixMarshaller* marshaller, const void* initial)
{
    if (!marshaller || !initial)
        return 0;
    marshaller_ = marshaller;
    const u32 size = MarshallerStructSize(marshaller);
    editBuffer_.assign(static_cast<const u8*>(initial), static_cast<const u8*>(initial) + size);
    edprops_ = BindEdprop(edprops_, this, u"state", marshaller_, editBuffer_.data());
    return size;
}

AnimobPrivateState::~AnimobPrivateState()
{
    if (edprops_)
        edprops_->deleteMe();
}

PixEditableObject* AnimobPrivateState::editableObject()
{
    return edprops_ ? edprops_->editableObject() : GetNullEditableObject();
}

void AnimobPrivateState::edpropChanged(u32, const StringId&)
{
    // An edit made before registration stays in the buffer, from which initState later seeds the
    // slice.
    if (!root_ || !manager_ || index_ == AnimobNoComponent)
        return;
    if (manager_->writeComponentState(index_, root_->contentStep(), editBuffer_.data()))
        root_->notifyEdited();
}

void AnimobPrivateState::edpropWillBeRead(u32, const StringId&)
{
    // Without a live state the buffer keeps its declared or edited bytes.
    if (const void* state = privateState())
        std::memcpy(editBuffer_.data(), state, editBuffer_.size());
}

void AnimobPrivateState::registerWith(AnimobComponentManager* manager)
{
    if (!marshaller_ || !manager)
        return;
    manager_ = manager;
    index_ = manager->registerComponent(u"privateState", this, marshaller_, true);
}

void* AnimobPrivateState::privateState()
{
    if (!manager_ || index_ == AnimobNoComponent)
        return nullptr;
    // Looked up on every call, as the state is a slice of a per-step block; do not keep the
    // pointer across steps.
    return manager_->componentState(index_);
}

void AnimobPrivateState::initState(void* slice)
{
    // Copies what the buffer holds now, which may be an edit or a state loaded for editing rather
    // than the declared bytes.
    std::memcpy(slice, editBuffer_.data(), editBuffer_.size());
}
