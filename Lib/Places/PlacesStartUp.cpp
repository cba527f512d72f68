// The client's start-up makes the places and this-place managers through the maker registered
// here: both operating and published, the pilot's avatar found through the doid map.
#include "Client/ClientPlaces.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HostApi/PiWobAvatar.h"
#include "Places/PlacesManager.h"
#include "Places/ThisPlaceManager.h"
#include "Pob/PobBriefcase.h"
#include "Pob/PobDirectory.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

namespace {

// Creates and wires both managers in the constructor, publishes them in the environment, and from
// then on feeds the places manager the current pilot's doid and avatar. The avatar is asked for by
// request and arrives in onDoidInterface(), so a change of pilot first cancels the request still
// pending. stop() withdraws what was published and deletes both managers and the object itself.
class ClientPlaces final : public PixClientPlaces, private PixDoidDiraMapRequester
{
public:
    explicit ClientPlaces(PixEnvironment* env) : env_(env)
    {
        places_ = NewPlacesManager();
        places_->setEnvironment(env);
        if (PixPobDirectory* pobs = GetPobDirectory(env))
            places_->setPobNotifier(pobs->notificationSource());
        places_->setBriefcase(GetPobBriefcase(env));
        // Operating mode comes after the environment, notifier and briefcase, so the manager
        // already has them when it starts to operate.
        places_->setRunMode(RunModeOperating);
        env->setVariable(PlacesManagerEnvName, places_->placesManager());
        thisPlace_ = NewThisPlaceManager();
        thisPlace_->setPlacesManager(places_->placesManager());
        thisPlace_->setEnvironment(env);
        thisPlace_->setRunMode(RunModeOperating);
        SetThisPlaceManager(env, thisPlace_->thisPlaceManager());
    }
    ClientPlaces(const ClientPlaces&) = delete;
    ClientPlaces& operator=(const ClientPlaces&) = delete;

    void setPilotDoid(u64 doid) override
    {
        // The old request goes first; otherwise its answer could install the former pilot's avatar
        // after the new doid is set.
        cancelAvatarRequest();
        places_->setPilotAvatar(nullptr);
        places_->setPilotDoid(doid);
        // A doid of 0 means no pilot: the map stays null, no request is made, and the avatar
        // remains the null set above.
        auto* map = doid != 0 ? static_cast<PixDoidDiraMap*>(env_->variable(DoidDiraMapEnvName)) : nullptr;
        avatarRequest_ = map != nullptr ? map->interfaceOf(doid, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), this) : nullptr;
        if (avatarRequest_ != nullptr)
            avatarRequest_->startRequest();
    }
    void stop() override
    {
        cancelAvatarRequest();
        // Each published pointer is withdrawn only if it is still this object's own, so a manager
        // put there by someone else stays.
        if (GetThisPlaceManager(env_) == thisPlace_->thisPlaceManager())
            SetThisPlaceManager(env_, nullptr);
        if (env_->variable(PlacesManagerEnvName) == static_cast<void*>(places_->placesManager()))
            env_->setVariable(PlacesManagerEnvName, nullptr);
        // The this-place manager was handed a pointer to the places manager, so it is deleted
        // first.
        thisPlace_->deleteMe();
        places_->deleteMe();
        // The object must come from new, and the caller must not touch it after stop().
        delete this;
    }

private:
    ~ClientPlaces() = default;
    void onDoidInterface(u64, void* face) override { places_->setPilotAvatar(static_cast<PiWobAvatar*>(face)); }
    void cancelAvatarRequest()
    {
        if (avatarRequest_ != nullptr) {
            avatarRequest_->cancelRequest();
            avatarRequest_ = nullptr;
        }
    }

    PixEnvironment* env_;
    PoxPlacesManager* places_ = nullptr;
    PoxThisPlaceManager* thisPlace_ = nullptr;
    PixRequest* avatarRequest_ = nullptr;
};

PixClientPlaces* MakeClientPlaces(PixEnvironment* env)
{
    return env != nullptr ? new ClientPlaces(env) : nullptr;
}

const bool sRegistered = [] {
    SetClientPlacesMaker(&MakeClientPlaces);
    return true;
}();

}  // namespace
