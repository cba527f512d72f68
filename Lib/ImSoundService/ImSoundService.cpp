/*
 * Provides two services that do not know each other and meet only in the environment. One owns the
 * driver and the sound manager; the other looks that manager up whenever a sound is to be played.
 */
#include "ImSoundService/ImSoundService.h"

#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Im/ImServices.h"
#include "Sound/PixSoundAssetManager2.h"
#include "Sound/SoundManager3.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/PixSoundManager3.h"
#include "SoundDriver/SoundDrivers.h"

namespace {

class SoundService final : public PixImService
{
public:
    void configure(const ImServiceContext& context) override
    {
        if (context.environment == nullptr || env_ != nullptr)
            return;
        env_ = context.environment;
        queue_ = context.eventQueue;
        resources_ = context.resourcesFileSystem;
        driver_ = NewMilesSoundDriver();
        driver_->setRunMode(RunModeOperating);
        // On failure env_ stays set while driver_ is null. A later configure therefore does not
        // try again, setOperating still builds a manager over whatever sample driver the
        // environment holds by then, and release leaves those drivers alone.
        if (driver_->errorStatus() != 0) {
            driver_->setRunMode(RunModeFrozen);
            driver_->deleteMe();
            driver_ = nullptr;
            return;
        }
        PutDlsSoundMidiDriver(driver_->dlsMidiDriver(), env_);
        PutGmSoundMidiDriver(driver_->gmMidiDriver(), env_);
        PutSoundSampleDriver(driver_->sampleDriver(), env_);
    }
    void setOperating() override
    {
        // Runs once, and only after configure. The sample driver is read from the environment
        // here, so a replacement has to be published before this call.
        if (env_ == nullptr || manager_ != nullptr)
            return;
        manager_ = NewSoundManager3(GetSoundSampleDriver(env_), queue_, resources_, env_);
        // The script sound faces over it; the messenger has no window for them.
        assets_ = MakeAndPutSoundAssetManager2Adaptor(manager_->soundManager3(), nullptr, env_, env_);
    }
    void step() override
    {
        if (manager_ != nullptr)
            manager_->step();
        if (driver_ != nullptr) {
            driver_->sampleDriver()->step();
            driver_->gmMidiDriver()->step();
            driver_->dlsMidiDriver()->step();
        }
    }
    void release() override
    {
        // The adaptor was made over the manager, so it goes first.
        ReleaseSoundAssetManager2Adaptor(assets_, env_);
        if (manager_ != nullptr) {
            // Withdrawn only if it is still this service's manager; one that somebody else has set
            // since stays published.
            if (GetSoundManager3(env_) == manager_->soundManager3())
                SetSoundManager3(env_, nullptr);
            manager_->setRunMode(RunModeFrozen);
            manager_->deleteMe();
        }
        // The environment lets go of the three drivers before the object that supplies them is
        // deleted.
        if (driver_ != nullptr) {
            PutDlsSoundMidiDriver(nullptr, env_);
            PutGmSoundMidiDriver(nullptr, env_);
            PutSoundSampleDriver(nullptr, env_);
            ShutdownSound();
            driver_->deleteMe();
        }
        delete this;
    }

private:
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* resources_ = nullptr;
    PoxMilesSoundDriver* driver_ = nullptr;
    PoxSoundManager3* manager_ = nullptr;
    PixSoundAssetManager2* assets_ = nullptr;
};

class UiSoundService final : public PixImService
{
public:
    void configure(const ImServiceContext& context) override { env_ = context.environment; }
    void setOperating() override {}
    void step() override {}
    void release() override { delete this; }
    void playUiSound(int selector) override
    {
        // Looked up on each call and not kept, since the manager may be made after configure and
        // withdrawn before this service ends. Without a manager or a player the selector is
        // dropped, not saved for later.
        PixSoundManager3* sounds = GetSoundManager3(env_);
        PixUISoundPlayer* player = sounds != nullptr ? sounds->uiSoundPlayer() : nullptr;
        if (player == nullptr)
            return;
        // The query lives on the stack, so the player may use the pointer only during the call.
        PoxHttpQuery query;
        query.setSignedNumericValue(u"uisoundselector", selector, true);
        player->playFromQuery(&query);
    }

private:
    PixEnvironment* env_ = nullptr;
};

[[maybe_unused]] const bool sSoundRegistered = ImRegisterService(ImServiceSound, &NewImSoundService);
[[maybe_unused]] const bool sUiSoundsRegistered = ImRegisterService(ImServiceUiSounds, &NewImUiSoundService);

}  // namespace

PixImService* NewImSoundService()
{
    return new SoundService;
}

PixImService* NewImUiSoundService()
{
    return new UiSoundService;
}
