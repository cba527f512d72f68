#include "Animob/AnimobObjectStates.h"

#include "Animob/AnimobRootDasp.h"
#include "LogApi/Log.h"
#include "Marshal/PixMarshaller.h"
#include "Math/Triple.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Animal");

// The brain-only state's record code: the root's selector 134, then case 16.
constexpr u32 BrainOnlyStateCode = 0x8610;

} // namespace

AnimobPersistentBrainOnlyState::AnimobPersistentBrainOnlyState(PixAnimobStateRoot* root) : root_(root) {}

bool AnimobPersistentBrainOnlyState::declarePersistentState(PixMarshaller* marshaller, const void* initial)
{
    if (!marshaller || !initial)
        return false;
    const u32 size = MarshallerStructSize(marshaller);
    std::vector<u8> bytes(static_cast<const u8*>(initial), static_cast<const u8*>(initial) + size);
    u8 packed[AnimobBrainOnlyStateRoom];
    u32 written = 0;
    if (MarshallerMarshal(marshaller, packed, sizeof packed, bytes.data(), Triple::zero(), &written) != 0 ||
        written > AnimobBrainOnlyStateRoom)
    {
        ZLOG(sLog, 2, u"AnimobPersistentBrainOnlyState: a state of %d bytes does not pack into %d\n",
             static_cast<int>(size), static_cast<int>(AnimobBrainOnlyStateRoom));
        return false;
    }
    marshaller_ = marshaller;
    current_ = bytes;
    lastSent_ = bytes;
    return true;
}

void AnimobPersistentBrainOnlyState::receive(const PersistentBrainOnlyStateDasp& record)
{
    if (!marshaller_ || (record.code & 0xFFu) != 16)
        return;
    u32 used = 0;
    MarshallerDemarshal(marshaller_, record.state.bytes, record.state.count, current_.data(), Triple::zero(), &used);
}

void AnimobPersistentBrainOnlyState::sendIfChanged()
{
    if (marshaller_ && current_ != lastSent_)
        send();
}

void AnimobPersistentBrainOnlyState::send()
{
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
    return size;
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
    return manager_->componentState(index_);
}

void AnimobPrivateState::initState(void* slice)
{
    std::memcpy(slice, editBuffer_.data(), editBuffer_.size());
}
