#include "Drink/DrinkRoot.h"

#include "Animob/AnimobBrain1.h"
#include "LogApi/Log.h"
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

namespace {

PiDiraFactory* NewDrinkFactory() { return NewAnimobFactory<DrinkAnimobF>(kDrinkTypeName, kDrinkAconf, kDrinkDomainSize); }

DiraFactoryRegistrant sDrinkRegistrant(NewDrinkFactory);

}  // namespace
