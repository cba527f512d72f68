/*
 * Plays sounds on request from the server: each chain arriving on the endpoint is read as an XML
 * document whose Sound and Volume values select what to play. One sound instance is kept between
 * messages and reused while the name stays the same. The managers come from the environment, so
 * setEnvironment has to precede startOperating, and stopOperating has to precede
 * clearConfiguredState, which forgets the service manager and the endpoint.
 */
#include "SysMesgClient/SysMesgSoundManager1.h"

#include "Env/EnvAccessors.h"
#include "EtpConnection/EtpControlId.h"
#include "EtpConnection/PixEtpConnection.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Sound/PixSoundAssetManager2.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaCore/StringId.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"SysMesgSoundClient");

// Sound names come from the server: they must name a file below the resources.
bool SoundNameStaysBelowResources(const WChar* name)
{
    std::string narrow;
    for (const WChar* p = name; *p != 0; ++p) {
        if (*p >= 0x80)
            return true; // not a path separator or dot; the asset manager decides
        narrow.push_back(static_cast<char>(*p));
    }
    return OsFileNameStaysBelow(narrow.c_str(), narrow.size());
}

class SysMesgSoundManager1 final : public PoxSysMesgSoundManager1, public PixEtpService, public PixEtpSession
{
public:
    ~SysMesgSoundManager1() override { forget(); }

    void setEnvironment(PixEnvironment* environment) override
    {
        // Both managers are looked up right away; a null environment clears them, after which
        // starting does nothing and requests are ignored.
        services_ = environment != nullptr ? GetEtpServiceManager(environment) : nullptr;
        assets_ = environment != nullptr ? GetSoundAssetManager2(environment) : nullptr;
    }
    void startOperating() override
    {
        if (services_ != nullptr)
            services_->addEtpService(this);
    }
    void stopOperating() override
    {
        if (services_ != nullptr)
            services_->removeEtpService(this);
        if (endpoint_ != nullptr) {
            PixEtpEndpoint* old = endpoint_;
            // The member is cleared before the release, so a callback during it finds no endpoint.
            endpoint_ = nullptr;
            old->releaseEtpEndpoint();
        }
    }
    void clearConfiguredState() override { forget(); }

    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        if (endpoint_ != nullptr)
            endpoint_->releaseEtpEndpoint();
        endpoint_ = connection->newEtpEndpoint(EtpControlIdSysMesgSound, this);
    }
    void onEtpConnectionClosed() override { endpoint_ = nullptr; }

    void receiveTbufChain(PoTbufChain* chain) override
    {
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        const bool parsed = chain != nullptr && document->readFromTbufChain(chain);
        const PoXmlElement* root = parsed ? document->rootElement() : nullptr;
        if (root != nullptr)
            play(root);
        // Released only after play has returned, since play reads the root element and the strings
        // found in it.
        document->release();
    }

private:
    void play(const PoXmlElement* root)
    {
        const WChar* sound = root->searchTreeForStringValue(u"Sound", -1);
        double volume = 1.0;
        // A missing Volume means 1.0, whatever the failed search left in the variable.
        if (!root->searchTreeForDoubleNumericValue(u"Volume", &volume, -1))
            volume = 1.0;
        if (sound == nullptr || assets_ == nullptr)
            return;
        // Checked before any instance is touched: a refused name leaves the current sound as it
        // was.
        if (!SoundNameStaysBelowResources(sound)) {
            ZLOG(sLog, 3, u"SysMesgSoundManager1: refused the sound name '%s' (outside the resources)\n", sound);
            return;
        }
        const StringId name(sound);
        // Repeating a name reuses the instance and only sets the volume and plays again. Another
        // name releases the old instance first, so at most one is held.
        if (instance_ == nullptr || instance_->soundName() != name) {
            if (instance_ != nullptr)
                instance_->releaseSound();
            instance_ = assets_->makeSoundInstance(name);
        }
        // If no instance could be made the request is dropped; the next one tries again, even for
        // the same name.
        if (instance_ == nullptr)
            return;
        instance_->setVolume(volume);
        instance_->notifyToPlay(1.0);
    }

    // Releases the sound but only drops the other pointers; releasing the endpoint is the task of
    // stopOperating.
    void forget()
    {
        if (instance_ != nullptr)
            instance_->releaseSound();
        instance_ = nullptr;
        endpoint_ = nullptr;
        services_ = nullptr;
        assets_ = nullptr;
    }

    PixEtpServiceManager* services_ = nullptr;
    PixSoundAssetManager2* assets_ = nullptr;
    PixEtpEndpoint* endpoint_ = nullptr;
    PixSoundInstance* instance_ = nullptr;
};

} // namespace

PoxSysMesgSoundManager1* NewSysMesgSoundManager1()
{
    return new SysMesgSoundManager1;
}
