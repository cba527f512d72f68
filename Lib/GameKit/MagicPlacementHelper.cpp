#include "GameKit/MagicPlacementHelper.h"

#include "Acc/PixAccChatBalloons.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "LogApi/Log.h"
#include "Ui/UiKeyCode.h"
#include "Dira/PoxSubthobMan.h"

static LogFacilityHandle sLog(u"GameKit");

namespace {

// The keys, each taken down and up, in the table's order.
constexpr s32 kKeys[] = {UiKeyCodeNumPadPlus, UiKeyCodeNumPadMinus, UiKeyCodeNumPad0, UiKeyCodeNumPadDot,
                         UiKeyCodeNumPad5,    UiKeyCodeNumPad8,     UiKeyCodeNumPad2, UiKeyCodeNumPad6,
                         UiKeyCodeNumPad4,    UiKeyCodeNumPad9,     UiKeyCodeNumPad3, UiKeyCodeNumPad1,
                         UiKeyCodeNumPad7};
constexpr s32 kKeyLevel = 2;
constexpr u32 kLinkChannel = DinChannelThird;
constexpr s32 kLinkPriority = 1;

}  // namespace

MagicPlacementHelper::MagicPlacementHelper()
{
    static_assert(2 * std::size(kKeys) == WobUiMaxBindings);
    table_.source = this;
    table_.count = static_cast<s32>(WobUiMaxBindings);
    for (size_t k = 0; k < std::size(kKeys); ++k)
        for (size_t up = 0; up < 2; ++up) {
            WobUiBinding& b = table_.bindings[2 * k + up];
            b.eventType = up ? UiEventTypeKeyUp : UiEventTypeKeyDown;
            b.category = WobUiSteeringCategory;
            b.category2 = WobUiSteeringCategory;
            b.level = kKeyLevel;
            b.keyCode = kKeys[k];
            b.granted = 0;
        }
}

MagicPlacementHelper::~MagicPlacementHelper()
{
    stop();
    if (request_) {
        PixAnimatableSkeleton* skeleton = placerSkeleton();
        if (!skeleton)
            ZLOG(sLog, 3, u"Could not get skeleton in MagicPlacementHelper destructor\n");
        release(skeleton);
    }
}

void MagicPlacementHelper::start(PixGameKitFramework* kit, u64 placer, PixMagicPlacementHost* host, u8 piece)
{
    kit_ = kit;
    placer_ = placer;
    host_ = host;
    piece_ = piece;
    if (!kit_)
        return;
    if (kit_->pilotDoid() == placer_ && host_ && keysId_ == 0) {
        keys_ = static_cast<PixWobUiEventManager*>(host_->magicPlacementInterface(placer_, u"PixWobUiEventManager"));
        if (keys_)
            keysId_ = keys_->registerUiSource(&table_);
        if (keysId_ == 0)
            keys_ = nullptr;
    }
    PixEnvironment* env = kit_->environment();
    balloons_ = env ? static_cast<PixAccChatBalloons*>(env->variable(AccChatBalloonsEnvName)) : nullptr;
}

void MagicPlacementHelper::stop()
{
    tellBalloons(false);
    if (keys_ && keysId_ != 0)
        keys_->unregisterUiSource(keysId_);
    keys_ = nullptr;
    keysId_ = 0;
}

PixAnimatableSkeleton* MagicPlacementHelper::placerSkeleton()
{
    return kit_ && placer_ != 0 ? kit_->avatarSkeleton(placer_) : nullptr;
}

void MagicPlacementHelper::release(PixAnimatableSkeleton* skeleton)
{
    DinSlaveRequest* request = request_;
    PixDinSlaveTemplate* channel = channel_;
    request_ = nullptr;
    channel_ = nullptr;
    lostAt_ = 0;
    // Without the skeleton its channel went with it.
    if (skeleton && channel && request)
        FidGuardedCall(skeleton, [&] { channel->deleteRequest(request); });
}

void MagicPlacementHelper::grab()
{
    PixAnimatableSkeleton* skeleton = placerSkeleton();
    if (!skeleton)
        return;
    release(skeleton);
    PixDinSlaveTemplate* channel = nullptr;
    FidGuardedCall(skeleton, [&] { channel = skeleton->channelTemplate(kLinkChannel, 0); });
    if (!channel)
        return;
    DinRequestDesc desc;
    desc.master = this;
    desc.cookie = MagicPlacementLinkId;
    desc.start = host_ ? static_cast<u64>(host_->magicPlacementStep()) : 0;
    desc.priority = kLinkPriority;
    u64 start = 0;
    FidGuardedCall(skeleton, [&] { start = channel->suggestedStartTime(desc); });
    if (start == 0)
        return;
    desc.start = start;
    DinSlaveRequest* request = nullptr;
    int refused = 1;
    FidGuardedCall(skeleton, [&] { refused = channel->addRequest(desc, &request); });
    if (refused != 0 || !request)
        return;
    channel_ = channel;
    request_ = request;
    FidGuardedCall(skeleton, [&] { skeleton->setRequestDetails(kLinkChannel, 0, request, this); });
}

void MagicPlacementHelper::letGo()
{
    if (!request_)
        return;
    PixAnimatableSkeleton* skeleton = placerSkeleton();
    if (!skeleton)
        ZLOG(sLog, 3, u"Could not get skeleton in MagicPlacementHelper::letGo\n");
    release(skeleton);
}

u64 MagicPlacementHelper::dinIdentifier()
{
    return kit_ ? kit_->kitDoid() : 0;
}

void MagicPlacementHelper::lostSlave(u32 cookie, u64 winnerStart)
{
    if (cookie != MagicPlacementLinkId)
        return;
    lostAt_ = winnerStart;
    if (!request_)
        return;
    PixAnimatableSkeleton* skeleton = placerSkeleton();
    if (!skeleton) {
        ZLOG(sLog, 3, u"Could not get skeleton in MagicPlacementHelper::notifyLostSlave\n");
        return;
    }
    PixDinSlaveTemplate* channel = channel_;
    DinSlaveRequest* request = request_;
    FidGuardedCall(skeleton, [&] { channel->setRequestEnd(request, winnerStart); });
}

void* MagicPlacementHelper::detailsQueryInterface(const StringId& name, s32 index)
{
    if (index > 0)
        return nullptr;
    if (name == InterfaceStringId<PixDinMaster>())
        return static_cast<PixDinMaster*>(this);
    if (name == InterfaceStringId<PixDinDetailsLookup>())
        return static_cast<PixDinDetailsLookup*>(this);
    if (name == InterfaceStringId<PixDinDetails>())
        return static_cast<PixDinDetails*>(this);
    return nullptr;
}

void MagicPlacementHelper::onUiEvent(UiEvent& event)
{
    if (event.type == UiEventTypeKeyDown)
        tellBalloons(true);
    nudge_.onKeyEvent(event);
}

void MagicPlacementHelper::stepPlacement()
{
    nudge_.step();
    tellBalloons(nudge_.keysHeld());
}

void MagicPlacementHelper::tellBalloons(bool held)
{
    if (PixAccChatBalloons* balloons = balloons_)
        FidGuardedCall(balloons, [&] { balloons->setTypingSuppressed(held); });
}
