// Buying paint balls for a paintgun: one "BuyRefill" request at a time to the "Commerce" service,
// its XML answer turned into the reload sound or a system message for the user.
#pragma once

#include "Paintgun/Paintgun4Texts.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
struct _dataDrivenSprintfHandle;
class PixRequest;
class PoXmlElement;

// What the purchase reads of its gun.
class Paintgun4ReloadUser
{
public:
    virtual PixEnvironment* reloadEnvironment() = 0;
    // Whether the gun has a current ammunition; its count at the view step and its largest count.
    virtual bool reloadHasAmmo() = 0;
    virtual u32 reloadAmmoCount() = 0;
    virtual u32 reloadMaxAmmo() = 0;
    virtual u64 reloadProductId() = 0;
    virtual u64 reloadGunDoid() = 0;
    // The doid of the avatar holding the gun now; 0 when nobody does.
    virtual u64 reloadHolderDoid() = 0;
    // The purchase went through: the reload sound.
    virtual void onReloadDone() = 0;

protected:
    ~Paintgun4ReloadUser() = default;
};

class Paintgun4Reload final : public PixAvManClientXmlUser
{
public:
    // The count that stands for unlimited ammunition: nothing to buy.
    static constexpr u32 UnlimitedCount = Paintgun4UnlimitedCount;

    explicit Paintgun4Reload(Paintgun4ReloadUser* user) : user_(user) {}
    Paintgun4Reload(const Paintgun4Reload&) = delete;
    Paintgun4Reload& operator=(const Paintgun4Reload&) = delete;

    // Starts a purchase for avatar; true when a request was started. Refused while one runs, for
    // an avatar that does not hold the gun, and for unlimited or missing ammunition.
    bool doReload(u64 avatar);
    bool active() const { return request_ != nullptr; }
    // Forgets the running request (the gun leaves operation); its answer is then ignored.
    void forget() { request_ = nullptr; }

    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

private:
    void message(_dataDrivenSprintfHandle* handle, u32 errorCode);

    Paintgun4ReloadUser* user_;
    PixRequest* request_ = nullptr;
};
