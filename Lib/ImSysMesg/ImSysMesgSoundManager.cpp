/*
 * Registers as a service while operating, opens an endpoint on a new connection and turns the cues
 * arriving there into calls on a sound instance. setEnvironment() has to come first, since it
 * looks up both the service manager and the sound asset manager. The instance outlives the cue
 * that made it and is kept until another sound is named or forget() runs.
 */
#include "ImSysMesg/ImSysMesgSoundManager.h"

#include "Env/EnvAccessors.h"
#include "EtpConnection/EtpControlId.h"
#include "EtpConnection/PixEtpConnection.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <cstdlib>
#include <string>

namespace {

LogFacilityHandle sLog(u"SysMesgSoundClient");

// Keeps the name it was made with, so the manager's comparison by soundName() works and the
// instance is reused like an audible one.
class SilentSoundInstance final : public PixImSoundInstance
{
public:
    explicit SilentSoundInstance(const StringId& name) : name_(name) {}
    StringId soundName() override { return name_; }
    void setVolume(double) override {}
    void notifyToPlay(double) override {}
    void release() override { delete this; }

private:
    StringId name_;
};

class SilentSoundAssetManager final : public PixImSoundAssetManager
{
public:
    PixImSoundInstance* makeSoundInstance(const StringId& name) override { return new SilentSoundInstance(name); }
};

class ImSysMesgSoundManager final : public PoImSysMesgSoundManager, public PixEtpService, public PixEtpSession
{
public:
    ~ImSysMesgSoundManager() override { forget(); }

    void setEnvironment(PixEnvironment* environment) override
    {
        services_ = environment != nullptr ? GetEtpServiceManager(environment) : nullptr;
        // The variable is cast straight back, so it must have been stored as a
        // PixImSoundAssetManager pointer.
        assets_ = environment != nullptr
                      ? static_cast<PixImSoundAssetManager*>(environment->variable(SoundAssetManagerEnvName))
                      : nullptr;
    }
    void startOperating() override
    {
        if (services_ != nullptr)
            services_->addEtpService(this);
    }
    // Has to run before clearConfiguredState(), because forget() clears services_ and the service
    // would then stay registered.
    void stopOperating() override
    {
        if (services_ != nullptr)
            services_->removeEtpService(this);
        if (endpoint_ != nullptr) {
            // endpoint_ is cleared before the release, so a callback arriving during it finds no
            // endpoint here.
            PixEtpEndpoint* old = endpoint_;
            endpoint_ = nullptr;
            old->releaseEtpEndpoint();
        }
    }
    void clearConfiguredState() override { forget(); }

    // One endpoint is held at a time; a newly opened connection replaces the previous one.
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        if (endpoint_ != nullptr)
            endpoint_->releaseEtpEndpoint();
        endpoint_ = connection->newEtpEndpoint(EtpControlIdSysMesgSound, this);
    }
    void receiveTbufChain(PoTbufChain* chain) override
    {
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        if (chain == nullptr || !document->readFromTbufChain(chain) || document->rootElement() == nullptr) {
            ZLOG(sLog, 4, u"ImSysMesgSoundManager: a sound cue that is not XML; dropped");
            document->release();
            return;
        }
        const PoXmlElement* root = document->rootElement();
        const WChar* sound = root->attributeValue(StringId(u"Sound"));
        const WChar* volumeText = root->attributeValue(StringId(u"Volume"));
        double volume = 1.0;
        if (volumeText != nullptr) {
            std::string narrow;
            // Characters outside ASCII become '?', where strtod stops: "0.5" gives 0.5, and text
            // that does not start with a number gives 0. The value is not clamped.
            for (const WChar* p = volumeText; *p != 0; ++p)
                narrow += static_cast<char>(*p < 128 ? *p : '?');
            volume = std::strtod(narrow.c_str(), nullptr);
        }
        if (sound != nullptr && *sound != 0 && assets_ != nullptr) {
            const StringId name(sound);
            // The old instance is released before the new one is made. If none can be made,
            // instance_ stays null and the next cue tries again, even for the same sound.
            if (instance_ == nullptr || instance_->soundName() != name) {
                if (instance_ != nullptr)
                    instance_->release();
                instance_ = assets_->makeSoundInstance(name);
            }
            if (instance_ != nullptr) {
                instance_->setVolume(volume);
                instance_->notifyToPlay(1.0);
            }
        }
        document->release();
    }
    void onEtpConnectionClosed() override { endpoint_ = nullptr; }

private:
    void forget()
    {
        if (instance_ != nullptr)
            instance_->release();
        instance_ = nullptr;
        endpoint_ = nullptr;
        services_ = nullptr;
        assets_ = nullptr;
    }

    PixEtpServiceManager* services_ = nullptr;
    PixImSoundAssetManager* assets_ = nullptr;
    PixEtpEndpoint* endpoint_ = nullptr;
    PixImSoundInstance* instance_ = nullptr;
};

}  // namespace

PixImSoundAssetManager* ImSilentSoundAssetManager()
{
    // One shared object for the whole program; callers must not delete it.
    static SilentSoundAssetManager manager;
    return &manager;
}

PoImSysMesgSoundManager* NewImSysMesgSoundManager()
{
    return new ImSysMesgSoundManager;
}
