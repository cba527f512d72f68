// A game piece's experience over a real experience framework.
#include "GamePieceExperience/GamePieceExperience1.h"

#include "Env/EnvAccessors.h"
#include "Experience/ExperienceGameKitCodecs.h"
#include "Fid/Fid.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "HostApi/PiWobRider.h"
#include "LogApi/PixSysMesgSender.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"

#include <cstring>

GamePieceExperience1::GamePieceExperience1()
    : framework_(NewExperienceFramework1()),
      scripts_([this] { return kit_ ? kit_->environment() : nullptr; })
{
    framework_->setEmotionListener(this);
}

void GamePieceExperience1::setKit(PixGameKitFramework* kit, PixObstacleDiraBase* kitRecord)
{
    kit_ = kit;
    kitRecord_ = kitRecord;
    PixEnvironment* env = kit ? kit->environment() : nullptr;
    ExperienceServices s;
    s.clock = kitRecord ? kitRecord->wobClock() : nullptr;
    s.platformClock = env ? GetEventTimeClock(env) : nullptr;
    s.link = this;
    s.riders = this;
    s.messages = this;
    s.scripts = &scripts_;
    s.pilotDoid = kit ? kit->pilotDoid() : 0;
    s.oidprops = env ? GetOidpropManager(env) : nullptr;
    s.presences = env ? GetWobPresenceDirectory(env) : nullptr;
    s.compass = kit ? static_cast<PixRovivCompass*>(kit->rovivCompass()) : nullptr;
    framework_->setServices(s);
}

void GamePieceExperience1::setHostDoid(u64 doid)
{
    framework_->setOwnerDoid(doid);
}

void GamePieceExperience1::setComponentId(u8 id)
{
    framework_->setPartId(id);
}

void GamePieceExperience1::setHost(PixExperienceHost* host)
{
    host_ = host;
    scriptName_ = host ? host->experienceScriptName() : StringId();
    framework_->setScriptHolder(host ? this : nullptr);
}

void GamePieceExperience1::setEnvironment(PixEnvironment* env)
{
    framework_->subthob()->setEnvironment(env);
}

void GamePieceExperience1::setDoid(u64 doid)
{
    framework_->subthob()->setDoid(doid);
}

void GamePieceExperience1::setDiraType(u32 type)
{
    framework_->subthob()->setDiraType(type);
}

void GamePieceExperience1::setUser(PixSubthobUser* user)
{
    framework_->subthob()->setUser(user);
}

void GamePieceExperience1::setModel(PixSom* model)
{
    framework_->setModelSource(nullptr);
    model_.reset(model ? new ExperienceSomModel(model) : nullptr);
    framework_->setModelSource(model_.get());
}

void GamePieceExperience1::setPosition(const Triple& position)
{
    framework_->setRootPosition(position);
}

void GamePieceExperience1::setOrientation(const FastOri& orientation)
{
    framework_->setRootOrientation(orientation);
}

void GamePieceExperience1::setHeading(double degrees)
{
    framework_->setOwnerValue(degrees);
}

void GamePieceExperience1::setRecordCode(u32 code)
{
    // The piece gives the full record code; the framework takes the hosting object's union code.
    framework_->setRecordCodeBase(code >> 8);
}

void GamePieceExperience1::setHostParentId(u64 id)
{
    framework_->setHostIdentifier(id);
}

void GamePieceExperience1::setFlags(u32 flags)
{
    framework_->setCarriedState(static_cast<int>(flags));
}

void GamePieceExperience1::setPoid(u64 poid, const WChar* path)
{
    framework_->setOidpropLocation(poid, path);
}

void GamePieceExperience1::setAttachment(void* attachment)
{
    attachment_ = attachment;
}

void GamePieceExperience1::setCameraService(PixCameraAdvisorManager* advisors)
{
    ExperienceServices s = framework_->services();
    s.cameraAdvisors = advisors;
    framework_->setServices(s);
}

void GamePieceExperience1::setRunMode(int mode)
{
    framework_->subthob()->setRunMode(mode);
}

void GamePieceExperience1::setEnabled(bool on)
{
    framework_->setEnabled(on);
}

void GamePieceExperience1::step()
{
    framework_->subthob()->step();
}

void GamePieceExperience1::flushState(PiTbufSink* sink)
{
    flushSink_ = sink;
    framework_->flushPendingState();
    flushSink_ = nullptr;
}

void GamePieceExperience1::receiveState(const u8* bytes, u32 length)
{
    framework_->receiveStateBytes(bytes, length);
}

void GamePieceExperience1::receiveEvent(u64 requester, const u8* bytes, u32 length)
{
    framework_->receiveEventBytes(requester, bytes, length);
}

void GamePieceExperience1::sendState(const u8* bytes, u32 length)
{
    send(flushSink_ ? flushSink_ : kitRecord_ ? kitRecord_->stateSink() : nullptr, bytes, length);
}

void GamePieceExperience1::sendEvent(const u8* bytes, u32 length)
{
    // The host puts the authenticated sender on the request.
    send(kitRecord_ ? kitRecord_->eventSink() : nullptr, bytes, length);
}

void GamePieceExperience1::send(PiTbufSink* sink, const u8* bytes, u32 length)
{
    if (!sink || length == 0)
        return;
    // The host may keep the record longer than the experience lives.
    FidInnerScope inKit(kit_);
    PoTbuf* t = NewTbuf();
    std::memcpy(t->extend(length, TBUF_HERE), bytes, length);
    if (!sink->doTbuf(t))
        t->deleteMe(TBUF_HERE);
}

void* GamePieceExperience1::presenceFace(u64 doid, const WChar* interfaceName)
{
    PixObstaclePresenceMap* map = kitRecord_ ? kitRecord_->presenceMap() : nullptr;
    return map && doid != 0 ? map->presenceInterface(doid, interfaceName) : nullptr;
}

PiWobRider* GamePieceExperience1::riderOf(u64 doid)
{
    return static_cast<PiWobRider*>(presenceFace(doid, u"PiWobRider"));
}

PixChatgroupParticipant* GamePieceExperience1::participantOf(u64 doid)
{
    return static_cast<PixChatgroupParticipant*>(presenceFace(doid, u"PixChatgroupParticipant"));
}

bool GamePieceExperience1::avatarPose(u64 doid, Triple* position, FastOri* orientation)
{
    PixObstaclePresenceMap* map = kitRecord_ ? kitRecord_->presenceMap() : nullptr;
    return map && doid != 0 && map->presencePosOri(doid, kitRecord_->currentStepNumber(), position, orientation);
}

void GamePieceExperience1::sendSystemMessage(u64 doid, const WChar* text)
{
    if (PixSysMesgSender* sender = kit_ ? kit_->sysMesgSender() : nullptr)
        sender->sendSysMesg(doid, MessageType, text);
}

bool GamePieceExperience1::avatarName(u64 doid, WChar* out, u32 size)
{
    const StringId name = kit_ && size > 0 ? kit_->avatarName(doid) : StringId();
    if (name.isNull())
        return false;
    const WChar* chars = name.chars();
    u32 n = 0;
    for (; chars[n] != 0 && n + 1 < size; ++n)
        out[n] = chars[n];
    out[n] = 0;
    return true;
}

void* GamePieceExperience1::getInterface(const StringId& name, s32 componentId)
{
    return framework_->queryPartInterface(name, componentId);
}

PixSubthob* GamePieceExperience1::experienceInfo()
{
    return framework_->subthob();
}

PixExperienceControls* GamePieceExperience1::experienceControls()
{
    return framework_->experienceControls();
}

void GamePieceExperience1::releaseExperience()
{
    // The framework stops (giving its slots' ids back through the host) before it goes.
    framework_->setEmotionListener(nullptr);
    framework_->setScriptHolder(nullptr);
    framework_->subthob()->releaseSubthob();
    framework_ = nullptr;
    delete this;
}

void GamePieceExperience1::setEmotionListener(PixGamePieceEmotionListener* listener)
{
    listener_ = listener;
}

void GamePieceExperience1::playEmotion(u32 slot, u8 requestId, const WChar* emotion, s64 startStep, s64 a, s64 b,
                                       int fadeIn, s64 c, s64 duration, s64 d, s64 hold, float speed, float weight,
                                       bool loop)
{
    (void)b;
    (void)fadeIn;
    (void)d;
    // The request id is the emotion's id; the framework reports the emotion under it.
    framework_->playEmotion(slot, static_cast<char>(requestId), emotion, startStep, static_cast<int>(a), duration, hold,
                            c, speed, weight, loop);
}

bool GamePieceExperience1::avatarNodePosOri(u32 slot, const WChar* node, Triple* position, FastOri* orientation)
{
    return framework_->slotGeometry()->avatarJointPose(static_cast<int>(slot), node, position, orientation);
}

StringId GamePieceExperience1::avatarLooksName(u32 slot)
{
    return framework_->skeletonIdFromSlotId(slot);
}

u64 GamePieceExperience1::avatarInSlot(u32 slot)
{
    PixExperienceControls* controls = framework_->experienceControls();
    return controls && slot < controls->numSlots() ? controls->avInSlot(slot) : 0;
}

const WChar* GamePieceExperience1::experienceScriptFileName()
{
    return scriptName_.isNull() ? u"" : scriptName_.chars();
}

bool GamePieceExperience1::isAutoChatGroup()
{
    return host_ && host_->experienceHostQuery();
}

u8 GamePieceExperience1::partIdForNewSlot()
{
    return host_ ? host_->allocateExperienceComponentId() : 255;
}

u64 GamePieceExperience1::hostDoid()
{
    return host_ ? host_->ownerDoid() : 0;
}

void GamePieceExperience1::emotionStarting(u32 slot, u64, bool, u32 emotion, u64, u32)
{
    if (listener_)
        listener_->onEmotionStarting(slot, static_cast<s32>(emotion));
}

void GamePieceExperience1::emotionAnnotation(u32 slot, u64, bool, u32 emotion, u64, u32, const WChar* annotation)
{
    if (listener_)
        listener_->onEmotionAnnotation(slot, static_cast<s32>(emotion), annotation);
}

void GamePieceExperience1::emotionStopping(u32 slot, u64, bool, u32 emotion, u64, u32)
{
    if (listener_)
        listener_->onEmotionStopping(slot, static_cast<s32>(emotion));
}

void GamePieceExperience1::emotionStopped(u32 slot, u64, bool, u32 emotion, u64, u32)
{
    if (listener_)
        listener_->onEmotionStopped(slot, static_cast<s32>(emotion));
}

PixGamePieceExperience* NewGamePieceExperience1()
{
    return new GamePieceExperience1();
}

GamePieceExperienceFactory RegisterGamePieceExperience1()
{
    return SetGamePieceExperienceFactory(&NewGamePieceExperience1);
}

namespace {

// Pieces host the framework from start-up on, beside the pieces' own factory, and the kit reads and
// writes the experience records its own records carry.
[[maybe_unused]] const bool sRegistered = (RegisterGamePieceExperience1(), ExperienceRegisterGameKitCodecs(), true);

}  // namespace
