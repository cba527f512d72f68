#include "Drink/DrinkRoot.h"

#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobPilotInput.h"
#include "Animob/AnimobViewableHelper.h"
#include "AppApi/PixGuiManCursorPreferences.h"
#include "Dira/PoxSubthobMan.h"
#include "Emotion/PixEmotionAdvisable.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Label/PixLabelHelperTagManager.h"
#include "LogApi/Log.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "SoundDriver/PixSoundManager3.h"
#include "TimeApi/WobClock.h"

namespace {

LogFacilityHandle sLog(u"Drink");

}  // namespace

u32 DrinkFrameworkLink::messageCount() { return links_ != nullptr ? links_->messageCount() : 0; }

u32 DrinkFrameworkLink::messageKind(u32 index)
{
    const AnimobObjectMessage* m = links_ != nullptr ? links_->message(index) : nullptr;
    return m != nullptr ? m->type : 0xFFFFFFFFu;
}

u64 DrinkFrameworkLink::objectDoid() { return links_ != nullptr ? links_->objectDoid() : 0; }

u64 DrinkFrameworkLink::ownerDoid() { return links_ != nullptr ? links_->ownerDoid() : 0; }

u64 DrinkFrameworkLink::userDoid() { return links_ != nullptr ? links_->holderDoid() : 0; }

const WChar* DrinkFrameworkLink::objectName()
{
    if (!named_) name_ = links_ != nullptr ? links_->objectName() : std::u16string();
    return name_.c_str();
}

void DrinkFrameworkLink::setObjectName(const WChar* name)
{
    name_ = name != nullptr ? name : u"";
    named_ = true;
    if (links_ != nullptr)
        links_->setObjectName(name_);
}

u32 DrinkFrameworkLink::displayState() { return links_ != nullptr ? links_->role() : 0; }

u32 DrinkFrameworkLink::numSips()
{
    const auto* state = links_ != nullptr ? static_cast<const DrinkSipState*>(links_->privateState()) : nullptr;
    return state != nullptr ? state->numSips : 0;
}

const DrinkParameters* DrinkFrameworkLink::parameters()
{
    if (links_ == nullptr) return nullptr;
    u32 length = 0;
    const void* kept = links_->services()->productConfig(&length);
    return kept != nullptr && length == sizeof(DrinkParameters) ? static_cast<const DrinkParameters*>(kept) : nullptr;
}

// The framework's authorised senders: the object, its holder, riders and action users.
bool DrinkFrameworkLink::mayAct(u64 sender)
{
    AnimobObjectMessage m;
    m.sender = sender;
    return links_ != nullptr && links_->isAuthorizedSender(m);
}

void DrinkFrameworkLink::sendMessage(u32 kind)
{
    if (links_ != nullptr && !links_->sendMessage(kind, nullptr))
        ZLOG(sLog, 3, u"Drink(%llu): message %d not sent\n", static_cast<unsigned long long>(objectDoid()),
             static_cast<int>(kind));
}

void DrinkFrameworkLink::requestDeletion()
{
    if (brainHelper_ != nullptr) brainHelper_->requestDeletion();
}

Triple DrinkFrameworkLink::position() { return brainHelper_ != nullptr ? brainHelper_->position() : Triple(0, 0, 0); }

double DrinkFrameworkLink::currentTime()
{
    return links_ != nullptr ? static_cast<double>(links_->linkStep()) / WobClockStepsPerSecond : 0.0;
}

PixEnvironment* DrinkFrameworkLink::environment() { return links_ != nullptr ? links_->environment() : nullptr; }

void DrinkBrainT::initialize()
{
    brain_.initialize();
    started_ = link_.parameters() != nullptr;
}

void DrinkBrainT::step()
{
    if (!started_ && link_.parameters() != nullptr) {
        brain_.initialize();
        started_ = true;
    }
    brain_.step();
}

AnimobSound* DrinkViewableFrameworkLink::backgroundSound()
{
    if (soundLooked_ || links_ == nullptr) return sound_;
    const DrinkParameters* p = parameters();
    if (p == nullptr) return nullptr;
    soundLooked_ = true;
    if (p->backgroundSoundName.isNull()) return nullptr;
    sound_ = links_->findSound(p->backgroundSoundName.chars());
    if (sound_ != nullptr) {
        links_->setSoundVolume(sound_, p->backgroundSoundVolume);
        links_->setSoundRange(sound_, p->backgroundSoundRadius);
    }
    return sound_;
}

bool DrinkViewableFrameworkLink::backgroundSoundPlaying()
{
    AnimobSound* sound = backgroundSound();
    return sound != nullptr && links_->isSoundPlaying(sound);
}

void DrinkViewableFrameworkLink::setBackgroundSound(bool on)
{
    if (AnimobSound* sound = backgroundSound()) links_->setSoundPlaying(sound, on);
}

void DrinkViewableFrameworkLink::adviseHolder(StringIdLeaky smiley)
{
    const u64 holder = base_.userDoid();
    PixDoidDiraMap* objects = helper_ != nullptr && holder != 0 ? helper_->objectDirectory() : nullptr;
    auto* advisable = objects != nullptr ? static_cast<PixEmotionAdvisable*>(objects->interfaceOfDoid(
                                               holder, InterfaceStringId<PixEmotionAdvisable>(), -1))
                                         : nullptr;
    if (advisable == nullptr) return;
    const StringId name(smiley);
    FidGuardedCall(advisable, [&] { advisable->adviseEmotionText(0, name); });
}

bool DrinkViewableFrameworkLink::startBackgroundEffect()
{
    return fx_.start(links_, helper_, GetStringId(u"backgroundFx"));
}

void DrinkViewableT::initialize()
{
    started_ = link_.parameters() != nullptr;
    if (started_) viewable_.initialize();
}

void DrinkViewableT::step()
{
    if (!started_ && link_.parameters() != nullptr) {
        viewable_.initialize();
        started_ = true;
    }
    viewable_.step();
    viewable_.productOperation();
}

// The avatar the interaction list is built for while it is built; the local user otherwise.
u64 DrinkInteractableFrameworkLink::pilotDoid()
{
    if (links_ == nullptr)
        return 0;
    const u64 menuUser = links_->menuUserDoid();
    return menuUser != 0 ? menuUser : links_->userDoid();
}

s32 DrinkInteractableFrameworkLink::pendingAction()
{
    return links_ != nullptr ? links_->takeChosenInteraction(nullptr) : -1;
}

void DrinkInteractableFrameworkLink::handBackAction(s32 action)
{
    if (links_ != nullptr)
        links_->handBackInteraction(action);
}

bool DrinkInteractableFrameworkLink::clickDown()
{
    if (links_ == nullptr)
        return false;
    const u64 user = links_->userDoid();
    return user != 0 && user == userDoid() && links_->isInputDown(64) && links_->isInputDown(AnimobInputControlKey);
}

void DrinkInteractableFrameworkLink::playSound(const WChar* name, double volume)
{
    PixEnvironment* env = base_.environment();
    PixSoundManager3* sounds = env != nullptr ? GetSoundManager3(env) : nullptr;
    if (sounds != nullptr && name != nullptr && name[0] != 0)
        sounds->playOneShotDirect(GetStringId(name), volume, 0.0, 0.0, 0);
}

void DrinkInteractableFrameworkLink::setStatusText(const WChar* text)
{
    if (links_ != nullptr && text != nullptr)
        links_->setMenuTitle(text);
}

void DrinkInteractableFrameworkLink::hideEntry(u32 index)
{
    if (links_ != nullptr)
        links_->retitleInteraction(index, 0, u"");
}

void DrinkInteractableFrameworkLink::addCustomAction(s32 id, u32 state, const WChar* label, bool isDefault)
{
    if (links_ != nullptr && label != nullptr)
        links_->addInteraction(id, state, label, isDefault);
}

bool DrinkInteractableFrameworkLink::hintsAllowed()
{
    PixEnvironment* env = base_.environment();
    if (env == nullptr || GetLabelHelperTagManager(env) == nullptr)
        return false;
    PixGuiManCursorPreferenceManager* preferences = GetGuiManCursorPreferenceManager(env);
    return preferences != nullptr && preferences->cursorMode() != 1;
}

s32 DrinkInteractableFrameworkLink::showHint(const WChar* text)
{
    PixEnvironment* env = base_.environment();
    PixLabelHelperTagManager* tags = env != nullptr ? GetLabelHelperTagManager(env) : nullptr;
    return tags != nullptr && text != nullptr ? tags->addHelperTag(text) : -1;
}

void DrinkInteractableFrameworkLink::removeHint(s32 id, u32 flag)
{
    PixEnvironment* env = base_.environment();
    if (PixLabelHelperTagManager* tags = env != nullptr ? GetLabelHelperTagManager(env) : nullptr)
        tags->removeHelperTag(id, flag != 0);
}

bool DrinkInteractableT::started()
{
    if (!started_ && link_.parameters() != nullptr) {
        interactable_.initialize();
        started_ = true;
    }
    return started_;
}

void DrinkInteractableT::initialize() { started(); }

void DrinkInteractableT::step()
{
    if (started())
        interactable_.step();
}

void DrinkInteractableT::updateInteractions()
{
    if (started())
        interactable_.updateInteractions();
}

namespace {

PiDiraFactory* NewDrinkFactory() { return NewAnimobFactory<DrinkAnimobF>(kDrinkTypeName, kDrinkAconf, kDrinkDomainSize); }

DiraFactoryRegistrant sDrinkRegistrant(NewDrinkFactory);

}  // namespace
