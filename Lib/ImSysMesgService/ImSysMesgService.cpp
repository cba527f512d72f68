/*
 * Joins a system-message channel, a messenger and a sound-cue player into one session service, and
 * puts its factory in the session's registry at static initialisation. The constructor links
 * channel and messenger in both directions, configure hands the parts their environment and
 * helpers, setOperating starts the channel and the sounds, and release stops and destroys the
 * parts and the service. Incoming records go from the channel to the messenger's receiver, and
 * answers return through the channel's reply sender. The parts share one environment, whose
 * variables supply the buddy groups and the sound assets.
 */
#include "ImSysMesgService/ImSysMesgService.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "AvCust/PixAvCustManager.h"
#include "Im/ImServices.h"
#include "ImSysMesg/ImSysMesgManager.h"
#include "ImSysMesg/ImSysMesgSoundManager.h"
#include "SysMesgClient/SysMesgManager1.h"
#include "ZamtaCore/Heap.h"

#include <memory>

namespace {

// Whether a caller is a buddy: the pilot's buddy group of the environment's customisation groups,
// looked up at each check (the groups come and go with the session).
class EnvironmentBuddyCheck final : public PixImBuddyCheck
{
public:
    bool buddyCheckReady() override
    {
        PixAvCustGroups* g = groups();
        return g != nullptr && g->ready();
    }
    bool isBuddy(int kind, u64 doid) override
    {
        PixAvCustGroups* g = groups();
        // A kind other than 1 is never a buddy, and neither is anyone while the groups are absent
        // or not ready.
        return kind == 1 && g != nullptr && g->ready() && g->isMember(AvCustGroupTypeBuddy, doid);
    }
    PixEnvironment* environment = nullptr;

private:
    PixAvCustGroups* groups()
    {
        return environment != nullptr ? static_cast<PixAvCustGroups*>(environment->variable(AvCustGroupsEnvName)) : nullptr;
    }
};

class SysMesgService final : public PixImService
{
public:
    SysMesgService()
    {
        messenger_->setAnswerSender(channel_->asSysMesgReplySender());
        messenger_->setBuddyCheck(&buddies_);
        channel_->setSysMesgHandler(messenger_->receiver());
    }

    void configure(const ImServiceContext& context) override
    {
        env_ = context.environment;
        messenger_->setEventQueue(context.eventQueue);
        // The event queue is set even without an environment; the rest needs one.
        if (env_ == nullptr)
            return;
        channel_->setEnvironment(env_);
        buddies_.environment = env_;
        channel_->setEtpServiceManager(GetEtpServiceManager(env_));
        messenger_->setEnvironment(env_);
        messenger_->setPreferences(GetClientPreferencesManager(env_));
        messenger_->setAvManClientFactory(GetAvManClientFactory(env_));
        // Without a sound system the cues still take their sounds, which play nothing.
        if (env_->variable(SoundAssetManagerEnvName) == nullptr) {
            silent_ = ImSilentSoundAssetManager();
            // Set before sounds_ gets the environment below, so a sound system is already there;
            // silent_ remembers it for release.
            env_->setVariable(SoundAssetManagerEnvName, silent_);
        }
        sounds_->setEnvironment(env_);
    }
    void setOperating() override
    {
        if (channel_->runMode() != RunModeOperating)
            channel_->setRunMode(RunModeOperating);
        if (sounds_->runMode() != RunModeOperating)
            sounds_->setRunMode(RunModeOperating);
    }
    void step() override {}
    void setPilotDoid(u64 doid) override { messenger_->setOwnDoid(doid); }
    void setInfoMessageSink(PiImInfoMessageSink* sink) override { messenger_->setInfoMessageSink(sink); }
    void release() override
    {
        if (channel_->runMode() == RunModeOperating)
            channel_->setRunMode(RunModeFrozen);
        if (sounds_->runMode() == RunModeOperating)
            sounds_->setRunMode(RunModeFrozen);
        // Takes back only the silent manager set in configure; a sound system put there by someone
        // else stays.
        if (env_ != nullptr && silent_ != nullptr && env_->variable(SoundAssetManagerEnvName) == silent_)
            env_->setVariable(SoundAssetManagerEnvName, nullptr);
        sounds_->deleteMe();
        // The messenger was given the channel's reply sender and a pointer to buddies_, so it goes
        // before the channel and the members.
        messenger_.reset();
        channel_->deleteMe();
        delete this;
    }

private:
    PoxSysMesgManager1* channel_ = NewSysMesgManager1();
    std::unique_ptr<PoImSysMesgManager> messenger_{NewImSysMesgManager()};
    PoImSysMesgSoundManager* sounds_ = NewImSysMesgSoundManager();
    PixEnvironment* env_ = nullptr;
    PixImSoundAssetManager* silent_ = nullptr;
    EnvironmentBuddyCheck buddies_;
};

[[maybe_unused]] const bool sRegistered = ImRegisterService(ImServiceSysMesgManager, &NewImSysMesgService);

}  // namespace

PixImService* NewImSysMesgService()
{
    return ZAMTA_NEW(SysMesgService)();
}
