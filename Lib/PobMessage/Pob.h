// The record of one owned item ("pob"): its read interface, the record object, its XML forms,
// digests and clone, and the constants of its type and flag fields.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixLivePob;
class PoPrintableTbufChain;
class PoXmlDocument;
class PoXmlElement;

constexpr u64 PoidNull = 0;
constexpr u64 PiadNull = 0;
constexpr u64 PiadSystem = 1;

enum PobType : u64
{
    PobTypeNull = 0,
    PobTypeZamtabucks = 1,
    PobTypeDeed = 2,
    PobTypePhoto = 3,
    PobTypeMegaphone = 4,
    PobTypeAvAccoutrement = 5,
    PobTypeLinkPob = 8,
    PobTypeGameKitExtension = 9,
    PobTypeStoryKitPob = 10,
    PobTypeTravelTicketPob = 11,
    PobTypeCustomPartPob = 12,
    PobTypeMovieChannelPob = 13,
    PobTypeAfterThisThereShouldOnlyBeTypesWithXmlExtraInfo = 1000,
    PobTypeAvLookset = 1001,
    PobTypeAvOutfit = 1002,
};

enum PobFlags : u64
{
    PobFlagsIsInvolvedInTransfer = 0x1,
    PobFlagsNoGive = 0x2,
    PobFlagsNoTrade = 0x4,
    PobFlagsNoAuction = 0x8,
    PobFlagsNoLend = 0x10,
    PobFlagsNoReturn = 0x20,
    PobFlagsNotVisibleInOrganizer = 0x40,
    PobFlagsNoTryIt = 0x80,
    PobFlagsCanTeleportTo = 0x100,
    PobFlagsCacheDiraName = 0x200,
    PobFlagsCanBeConfigured = 0x400,
    PobFlagsVovReserved2 = 0x800,
    PobFlagsVovReserved3 = 0x1000,
    PobFlagsIsRealEstate = 0x2000,
    PobFlagsIsGiveOnce = 0x4000,
    PobFlagsDoneGiving = 0x8000,
    PobFlagsNoRentIt = 0x10000,
    PobFlagsIsRented = 0x20000,
    PobFlagsIsPart = 0x40000,
};

enum PobNotifyOperation
{
    PobNotifyOperationNull = 0,
    PobNotifyOperationAdd = 1,
    PobNotifyOperationDelete = 2,
    PobNotifyOperationUpdatePob = 3,
    PobNotifyOperationZamtabucks = 4,
    PobNotifyOperationUpdatePobResources = 5,
    PobNotifyOperationClearCache = 6,
    PobNotifyOperationChangePobOwner = 7,
};

enum LivePobLifeCycleType
{
    LivePobLifeCycleTypeNull = 0,
    LivePobLifeCycleTypeWhileAvManRunning = 1,
    LivePobLifeCycleTypeWhileOwnerAvatarLoggedIn = 2,
    LivePobLifeCycleTypeUponDemandOnly = 3,
    NumLivePobLifeCycleTypes = 4,
};

enum PobHostContext
{
    PobHostContextNull = 0,
    PobHostContextAvMan = 1,
    PobHostContextUhost = 2,
    PobHostContextZivoz = 3,
    NumPobHostContexts = 4,
};

constexpr int PobManRevLookupType = 1;

class PiPob
{
public:
    virtual u64 poid() = 0;
    virtual u64 ia() = 0;
    virtual u64 type() = 0;
    virtual u64 details() = 0;
    virtual u64 owner() = 0;
    // The texts, or null.
    virtual const WChar* url() = 0;
    virtual const WChar* purchasetime() = 0;
    virtual u64 purchasePrice() = 0;
    virtual u64 productsPid() = 0;
    virtual u64 returnPriceGridsId() = 0;
    virtual u64 possessorId() = 0;
    virtual u64 flags() = 0;
    virtual PoXmlDocument* xmlExtras() = 0;
    // seed + poid (wrapping).
    virtual u64 calculateDigest(u64 seed) = 0;
    // (seed + every number field) mod 1,000,000,000, the sum wrapping in 64 bits.
    virtual u64 calculateFullDigest(u64 seed) = 0;
    virtual void setDetails(u64 details) = 0;
    // Appends a "Pob" element with the twelve keys (all but XmlExtras) to parent.
    virtual void printToXmlElement(PoXmlElement* parent) = 0;
    // A new pob with the same contents, Operating.
    virtual PiPob* clone() = 0;
    // Deletes the object behind the interface.
    virtual void releasePob() = 0;
    // This interface for PiPob's name at depth 0, else what the live pob gives (in its domain).
    virtual void* getInterface(const StringId& name, int depth) = 0;

protected:
    ~PiPob() = default;
};

class ZAMTA_NETCLIENT_API PoxPob : public RunModeMixIn
{
public:
    virtual PiPob* pob() = 0;
    // Reads the fields of a "Pob" or "Match" element; fields the element lacks keep their value.
    virtual void readFromXml(const PoXmlElement* element) = 0;
    virtual void setPoid(u64 v) = 0;
    virtual void setPiad(u64 v) = 0;
    virtual void setType(u64 v) = 0;
    virtual void setDetails(u64 v) = 0;
    virtual void setOwner(u64 v) = 0;
    // Null texts are ignored.
    virtual void setUrl(const WChar* text) = 0;
    virtual void setPurchasetime(const WChar* text) = 0;
    virtual void setPurchasePrice(u64 v) = 0;
    virtual void setProductsPid(u64 v) = 0;
    virtual void setReturnPriceGridsId(u64 v) = 0;
    virtual void setPossessorId(u64 v) = 0;
    virtual void setFlags(u64 v) = 0;
    // The pob takes the document over (releasing the one it held).
    virtual void setXmlExtras(PoXmlDocument* document) = 0;
    // The "Pob" element with all thirteen keys as XML text.
    virtual void printXml(PoPrintableTbufChain* out) = 0;
    // The text of printXml into a wide buffer of length characters (cut to fit).
    virtual void printToString(WChar* buffer, int length) = 0;
    // The pob holds the object and releases it with deleteMe when it stops operating.
    virtual void setAttachedObject(RunModeMixIn* object) = 0;
    virtual RunModeMixIn* attachedObject() = 0;
    // The pob holds the reference it is given.
    virtual void setLivePob(PixLivePob* live) = 0;
    virtual PixLivePob* livePob() = 0;
};

// A new pob, Frozen, every field cleared.
ZAMTA_NETCLIENT_API PoxPob* NewPob();
