// Avatar privileges: rights a moderator can suspend and roles the world's services grant, the
// texts shown when one is denied or granted again, the request for an avatar's privilege bits,
// and the client assistant that turns a denial into a rate-limited system message.
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixSysMesgSender;
class PoXmlElement;
class PoxAvManClientFactory;

enum AvPrivId : u32
{
    AvPrivIdModerator = 0,
    AvPrivIdManager = 1,
    AvPrivIdCanMove = 2,
    AvPrivIdCanChat = 3,
    AvPrivIdCanCall = 4,
    AvPrivIdCanCallHelp = 5,
    AvPrivIdCanGrabDrop = 6,
    AvPrivIdCanLogin = 7,
    AvPrivIdCanMail = 8,
    AvPrivIdPainter = 9,
    AvPrivIdBuilder = 10,
    AvPrivIdCanParticipateInCommerce = 11,
    AvPrivIdZamtaCommerceRepresentative = 12,
    AvPrivIdVoiceEnabled = 13,
    AvPrivIdProhibitedFromNewbieAreas = 14,
    AvPrivCanHostEvents = 15,
    AvPrivIdBroadbandUser = 16,
    AvPrivIdCanMentorNewbies = 17,
    AvPrivIdMusicEnabled = 18,
    AvPrivIdCanMentorUnlimitedNewbies = 19,
    AvPrivIdCanPickupAnything = 20,
    AvPrivIdCanSetFavoritePlaces = 21,
    AvPrivIdCanSummon = 22,
    AvPrivIdCanUseCompass = 23,
    AvPrivIdCanGotoAvatar = 24,
    AvPrivCanAccessRestrictedCluster = 25,
    AvPrivIdCanLeadClubs = 26,
    AvPrivIdCanRent = 27,
    AvPrivIdCanUseVendingMachines = 28,
    AvPrivInPermanentMemberProgram = 29,
    AvPrivIdCustomerSupport = 30,
    AvPrivListingsInvisible = 31,
    NumDefinedAvPrivIds = 32,
    AvPrivArtKitApprover = 43,
    AvPrivPromoVoiceEnabled = 45,
    AvPrivTeleportShuffleExempt = 46,
    AvPrivEventVIP = 47,
    AvPrivZamtaImUser = 48,
    AvPrivStaffIcon = 49,
    AvPrivGreeterIcon = 50,
    AvPrivCanPaypalIPN = 51,
    NumAvPrivIds = 64,
    AvPrivIdNull = 64,
};

// Privilege n is bit n % 32 of word n / 32.
struct AvPrivBits
{
    u32 words[2] = {0, 0};
    bool has(u32 id) const { return id < NumAvPrivIds && ((words[id / 32] >> (id % 32)) & 1u) != 0; }
};

// True for the rights: ids 2 to 8.
ZAMTA_NETCLIENT_API bool AvPrivPrivilegeIsARight(u32 id);
// "use undefined privilege" for ids 32 and above.
ZAMTA_NETCLIENT_API const WChar* AvPrivIdToActionString(u32 id);
// "another few seconds", "another minute", "another 5 minutes", "another 1 hour 0 minutes", ...
// The text lives in a shared buffer that the next call overwrites.
ZAMTA_NETCLIENT_API const WChar* AvPrivClientAssistant1FormatTime(double seconds);
// Denial and grant texts; each pair shares one buffer that its next call overwrites.
ZAMTA_NETCLIENT_API const WChar* AvPrivFullDenialString(u32 id, double secondsRemaining, bool indefinite);
ZAMTA_NETCLIENT_API const WChar* AvPrivPartialDenialString(u32 id, double secondsRemaining, bool indefinite);
ZAMTA_NETCLIENT_API const WChar* AvPrivFullGrantString(u32 id);
ZAMTA_NETCLIENT_API const WChar* AvPrivPartialGrantString(u32 id);

// Fetches an avatar's privilege bits from the service "AvPriv".
class ZAMTA_NETCLIENT_API AvPrivWait final : public PixTaskRequest, private PixRequester
{
public:
    AvPrivWait(PoxAvManClientFactory* factory, u64 avatar);
    ~AvPrivWait();
    AvPrivWait(const AvPrivWait&) = delete;
    AvPrivWait& operator=(const AvPrivWait&) = delete;

    void setAvatar(u64 avatar) { avatar_ = avatar; }
    const AvPrivBits& bits() const { return bits_; }

    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override;

private:
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    void dropAnswer();

    PoxAvManClientFactory* factory_;
    u64 avatar_;
    PixRequester* requester_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    PoXmlElement* answer_ = nullptr;
    AvPrivBits bits_;
};

// What the client tells the assistant before each denial is handled.
class ZAMTA_NETCLIENT_API PixAvPrivDenialObserver
{
public:
    virtual void onAvPrivDenialAttempt(int value) = 0;

protected:
    ~PixAvPrivDenialObserver() = default;
};

// The avatar's helper that hears of each denial message.
class ZAMTA_NETCLIENT_API PixAvPrivAvatarHelper
{
public:
    virtual void onAvPrivDenied(u64 value) = 0;

protected:
    ~PixAvPrivAvatarHelper() = default;
};

// The face the client calls when the user attempts what a suspended privilege forbids.
class ZAMTA_NETCLIENT_API PixAvPrivDenialNotifier
{
public:
    // end: the suspension's end on the cluster clock (0 or less: indefinite).
    virtual void avPrivDenied(u32 id, double end, u64 value) = 0;

protected:
    ~PixAvPrivDenialNotifier() = default;
};

class ZAMTA_NETCLIENT_API PoxAvPrivClientAssistant1 : public RunModeMixIn, public PixAvPrivDenialNotifier
{
public:
    virtual void setSysMesgSender(PixSysMesgSender* sender) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setDenialObserver(PixAvPrivDenialObserver* observer) = 0;
    // The avatar listener: the helper of the avatar now in use, or null.
    virtual void setAvatarHelper(PixAvPrivAvatarHelper* helper) = 0;
};

// Frozen; configure it, then switch it to Operating (it then takes the cluster clock from its
// environment).
ZAMTA_NETCLIENT_API PoxAvPrivClientAssistant1* NewAvPrivClientAssistant1();
