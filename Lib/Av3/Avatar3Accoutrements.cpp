// What the avatar wears.
#include "Av3/Avatar3Accoutrements.h"

#include "Av3/Avatar3.h"
#include "Av3/Avatar3Edprops.h"
#include "Av3/Avatar3Looks.h"
#include "Av3/Avatar3Texts.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Editor/EdpropsBuffer.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "ZamtaRequestApi/Request.h"

#include <string>

// Keeps the record of worn items in the avatar's edprops and turns verbs on items into changes of
// its looks. Putting an item on stores its poid in the slot and applies the edprops its script
// returns; taking it off clears the slot and restores the default skin, texture or colors. The
// ownership check sends worn items back through the verb interface and restores empty slots, and
// the end of a try-on runs that same check. The safe lookset is a request to a server, with at
// most one remembered as pending at a time.
static LogFacilityHandle sLog(u"Avatar3");

// The fact types are registered once when the program loads; applyAccoutrement sends this one with
// the poid and avatardoid named in the sample query.
RegisteredFactData* const Avatar3PutOnFact = RegisterFactType(
    243, u"Avatar puts on an Accoutrement (clothing) item", u"poid=1000341&avatardoid=69101", DataWarehouseFactOriginClient);
RegisteredFactData* const Avatar3TakeOffFact = RegisterFactType(
    244, u"Avatar takes off an Accoutrement (clothing) item", u"poid=1000341&avatardoid=69101", DataWarehouseFactOriginClient);

namespace {

// One row per slot, indexed by slot number. A null type is never matched by name, and a null
// property marks a slot that stores no poid.
struct Slot
{
    const WChar* type;
    const WChar* property;
    int skin;  // the skin taking the item off restores; -1: none (or another rule)
};

// The order is fixed by the slot numbers used elsewhere: EdpropOf computes from them and restore
// switches on 4, 6 and 7. Inserting a row would shift them all.
const Slot sSlots[Av3AccoutrementSlots] = {
    {nullptr, nullptr, -1},
    {u"upperBody", u"upperBodyPoid", 2},
    {u"lowerBody", u"lowerBodyPoid", 3},
    {u"hair", u"hairPoid", 1},
    {u"contacts", u"contactsPoid", -1},
    {u"shoes", u"shoesPoid", 4},
    {u"lipstick", u"lipstickPoid", -1},
    {u"eyebrowPencil", u"eyebrowPencilPoid", -1},
    {u"glasses", u"glassesPoid", 5},
    {u"earrings", u"earringsPoid", 6},
    {u"face", u"facePoid", 7},
    {nullptr, nullptr, -1},
    {u"outfit", u"lastAppliedOutfit", -1},
    {u"lookset", u"lastAppliedLookset", -1},
};

// The edprop that holds a slot's poid: slots 1 to 10 from upperBodyPoid on, then the lookset and
// outfit memories.
u32 EdpropOf(u32 slot)
{
    // Slot 3 gives the first accoutrement edprop plus 2. Slot 12 gives plus 11 and slot 13 plus
    // 10, so the two memories lie in the opposite order to their slots. Slots 0 and 11 would also
    // land on plus 10, so callers first check that the slot has a property.
    if (slot >= 1 && slot <= 10)
        return Avatar3EdpropAccoutrementFirst + slot - 1;
    return slot == 12 ? Avatar3EdpropAccoutrementFirst + 11 : Avatar3EdpropAccoutrementFirst + 10;
}

std::u16string Text(const ScriptValue& v)
{
    // An absent, nil or null text becomes an empty string, so callers can compare it without
    // further tests.
    const WChar* t = v.isValid() && !v.isNil() ? static_cast<const WChar*>(v) : nullptr;
    return t != nullptr ? t : u"";
}

}  // namespace

u32 Av3AccoutrementSlot(const WChar* type)
{
    if (type == nullptr)
        return 0;
    const std::u16string t = type;
    for (u32 s = 1; s < Av3AccoutrementSlots; ++s)
        if (sSlots[s].type != nullptr && t == sSlots[s].type)
            return s;
    return 0;
}

const WChar* Av3AccoutrementProperty(u32 slot)
{
    return slot < Av3AccoutrementSlots ? sSlots[slot].property : nullptr;
}

Avatar3Accoutrements::~Avatar3Accoutrements()
{
    // A pending request holds this object as its user, so it has to be cancelled before the object
    // goes.
    cancelSafeLookset();
}

u64 Avatar3Accoutrements::worn(u32 slot)
{
    if (Av3AccoutrementProperty(slot) == nullptr)
        return 0;
    EdpropValue v;
    if (!a_.edprops_->getEdpropValue(EdpropOf(slot), &v))
        return 0;
    return v.uint64;
}

void Avatar3Accoutrements::setWorn(u32 slot, u64 poid)
{
    EdpropValue v;
    // The value must carry the type its descriptor declares; only the poid part is filled in here.
    v.type = Avatar3EdpropDescriptors()[EdpropOf(slot)].type;
    v.uint64 = poid;
    a_.edprops_->setEdpropValue(EdpropOf(slot), v);
}

void Avatar3Accoutrements::doVerbForActivePobResult(const WChar* verb, const ScriptValue& item, u64 poid)
{
    FidInnerScope inside(&a_);
    const std::u16string type = Text(item["accoutrementType"]);
    ZLOG(sLog, 4, u"Avatar3::doVerbForActivePobResult doid=%llu, poid=%llu, type=%s", static_cast<unsigned long long>(a_.doid_),
         static_cast<unsigned long long>(poid), type.c_str());
    const u32 slot = Av3AccoutrementSlot(type.c_str());
    // Verbs have an effect only for dira type 1; on other avatars the call ends after the log
    // line.
    if (a_.diraType_ != 1)
        return;
    const std::u16string v = verb != nullptr ? verb : u"";
    // Trying on and putting on apply the item in the same way; the time limit of a try-on is kept
    // in tryOnEnd_ and set separately.
    if (v == u"putOn" || v == u"tryOn")
        applyAccoutrement(item, poid);
    else if (v == u"takeOff")
        removeAccoutrement(slot);
    else
        ZLOG(sLog, 3, u"Avatar3::doVerbForActivePobResult called with unknown verb %s\n", v.c_str());
}

void Avatar3Accoutrements::applyAccoutrement(const ScriptValue& item, u64 poid)
{
    FidInnerScope inside(&a_);
    const std::u16string skeleton = Text(item["skeleton"]);
    const WChar* own = a_.table_.skinHeader.skeletonName.filename.chars();
    const std::u16string avatarSkeleton = own != nullptr ? own : u"";
    // An item that names no skeleton fits every avatar. A mismatch stops before anything is
    // stored, and the message is shown only in pilot mode 2.
    if (!skeleton.empty() && skeleton != avatarSkeleton) {
        ZLOG(sLog, 4,
             u"Avatar %llu cannot apply accoutrement %lluy because the avatar's skeleton is %s but the accoutrement "
             u"requires %s\n",
             static_cast<unsigned long long>(a_.doid_), static_cast<unsigned long long>(poid), avatarSkeleton.c_str(),
             skeleton.c_str());
        if (a_.pilotMode_ == 2) {
            PoxHttpQuery none;
            WChar out[DataDrivenFormatBufferSize];
            DataDrivenSnprintfU(out, DataDrivenFormatBufferSize, Avatar3CrossDressingText, none);
            a_.sendMessageToPilot(out);
        }
        return;
    }
    const u32 slot = Av3AccoutrementSlot(Text(item["accoutrementType"]).c_str());
    if (a_.diraType_ == 1 && Av3AccoutrementProperty(slot) != nullptr && poid != 0) {
        // Compared before setWorn overwrites the slot, since afterwards the two would be equal.
        // Putting the same item on again sends no second fact.
        if (worn(slot) != poid) {
            PoxHttpQuery query;
            query.setNumericValue(u"poid", poid, true);
            query.setNumericValue(u"avatardoid", a_.doid_, true);
            a_.sendFact(Avatar3PutOnFact, &query);
        }
        setWorn(slot, poid);
    }
    // Applied even when the item has no known slot: the edprops carry its looks, while the slot
    // only records what is worn.
    const ScriptValue edprops = item["edprops"];
    if (!edprops.isFunction())
        return;
    ScriptValue list = edprops();
    if (!list.isTable())
        return;
    const int n = list.getTableLength();
    // Script tables count from 1. Each entry is a pair of name and value, such as {"name", value},
    // and entries that are not tables are skipped.
    for (int i = 1; i <= n; ++i) {
        const ScriptValue pair = list[static_cast<unsigned>(i)];
        if (!pair.isTable())
            continue;
        const std::u16string name = Text(pair[1u]);
        EditorSetEdpropValueAsScriptValue(a_.edprops_, name.c_str(), pair[2u]);
    }
}

void Avatar3Accoutrements::removeAccoutrement(u32 slot)
{
    FidInnerScope inside(&a_);
    const WChar* property = Av3AccoutrementProperty(slot);
    ZLOG(sLog, 4, u"Avatar3::removeAccoutrement doid=%llu, type=%s", static_cast<unsigned long long>(a_.doid_),
         property != nullptr ? property : u"");
    // Slot 0, from an unknown type, has no property and no restore rule, so removing it changes
    // nothing.
    if (property != nullptr)
        setWorn(slot, 0);
    restore(slot);
}

void Avatar3Accoutrements::restore(u32 slot)
{
    if (slot >= Av3AccoutrementSlots)
        return;
    Avatar3DaspTable& t = a_.table_;
    const Avatar3DefaultClothing& clothing = Avatar3DefaultClothingFor(a_.assetSkeletonName(), a_.doid_);
    const Avatar3DaspSkin* head = &t.intrinsicHead;
    const Avatar3DaspSkin* hair = &t.intrinsicHair;
    const int skin = sSlots[slot].skin;
    // Slots with a skin of their own go back to the default skute for that skin. Slot 1 resets
    // skin 2 with its default texture, while slot 3 resets skin 1, whose texture comes from the
    // stored hair color scheme instead.
    if (skin >= 0) {
        Avatar3DaspSkin& s = t.skin[skin];
        Avatar3SetName(s.skuteName, Avatar3DefaultSkute(clothing, 1, skin, head, hair));
        if (skin == 1)
            s.textureNames[0] = t.colorScheme.colorSchemeHair;
        else if (skin != 0)
            Avatar3SetName(s.textureNames[0], Avatar3DefaultTexture(clothing, 1, skin, 0, head, hair));
        t.postSkin(a_.tableUser_, static_cast<u32>(skin), 1);
        return;
    }
    Avatar3DaspColor* worn = t.skinHeader.featureColors;
    const Avatar3DaspColor* stored = t.colorScheme.colorSchemeArray;
    // The remaining slots change parts of skin 0 or single feature colors, so only the stored
    // values they cover are copied back. Slots 0 and 11 to 13 restore nothing.
    switch (slot) {
    case 4:
        t.skin[0].textureNames[0] = t.colorScheme.colorSchemeEyes;
        t.postSkin(a_.tableUser_, 0, 1);
        break;
    case 6:
        worn[11] = stored[11];
        worn[12] = stored[12];
        t.postSkinHeader(a_.tableUser_, 1);
        break;
    case 7: {
        worn[7] = stored[7];
        t.postSkinHeader(a_.tableUser_, 1);
        const WChar* skeleton = a_.assetSkeletonName();
        // On this skeleton the slot also affects the skute of skin 0, which is reset and posted
        // separately from the header.
        if (skeleton != nullptr && std::u16string(skeleton) == u"mt0") {
            Avatar3SetName(t.skin[0].skuteName, Avatar3DefaultSkute(clothing, 1, 0, head, hair));
            t.postSkin(a_.tableUser_, 0, 1);
        }
        break;
    }
    default:
        break;
    }
}

void Avatar3Accoutrements::removeUnknownAccoutrement(u64 poid)
{
    FidInnerScope inside(&a_);
    ZLOG(sLog, 4, u"Avatar3::removeUnknownAccoutrement doid=%llu, poid=%llu", static_cast<unsigned long long>(a_.doid_),
         static_cast<unsigned long long>(poid));
    // Only the first slot holding the poid is cleared.
    for (u32 slot = 1; slot <= 10; ++slot)
        if (worn(slot) == poid) {
            removeAccoutrement(slot);
            return;
        }
    // Reached when no worn slot holds the poid. The safe lookset is asked for only if the poid is
    // the remembered lookset and not also the remembered outfit.
    if (worn(12) != poid && worn(13) == poid)
        putOnSafeLookset();
}

void Avatar3Accoutrements::removeAllAccoutrements()
{
    FidInnerScope inside(&a_);
    ZLOG(sLog, 4, u"Avatar3::removeAllAccoutrements doid=%llu", static_cast<unsigned long long>(a_.doid_));
    for (u32 slot = 1; slot <= 10; ++slot)
        removeAccoutrement(slot);
}

void Avatar3Accoutrements::checkAllAccoutrementOwnership()
{
    FidInnerScope inside(&a_);
    ZLOG(sLog, 4, u"Avatar3::checkAllAccoutrementOwnership doid=%llu", static_cast<unsigned long long>(a_.doid_));
    for (u32 slot = 1; slot <= 10; ++slot)
        checkAccoutrementOwnership(slot);
    // Ends the try-on, so that step does not run the check again at each later step.
    tryOnEnd_ = 0;
}

void Avatar3Accoutrements::checkAccoutrementOwnership(u32 slot)
{
    const WChar* property = Av3AccoutrementProperty(slot);
    ZLOG(sLog, 4, u"Avatar3::checkAccoutrementOwnership doid=%llu, type=%s", static_cast<unsigned long long>(a_.doid_),
         property != nullptr ? property : u"");
    // Without the accoutrements member nothing is known to be worn.
    if (property == nullptr || !a_.table_.accoutrementsPresent)
        return;
    const u64 poid = worn(slot);
    if (poid == 10)
        return;
    if (poid != 0) {
        if (verbs_ != nullptr)
            verbs_->performVerbOnPob(poid, u"__checkOwnershipAndPutOn");
    } else if (slot != 10) {
        // An empty slot is put back to its default looks, which also undoes what a try-on left
        // there. Slot 10 is left alone when empty.
        removeAccoutrement(slot);
    }
}

void Avatar3Accoutrements::step(u64 now)
{
    // Zero means no try-on is running. With an end of 500, step 499 returns and step 500 runs the
    // check.
    if (tryOnEnd_ == 0 || now < tryOnEnd_)
        return;
    ZLOG(sLog, 4, u"TryOn: Doid %llu Ending TryOn\n", static_cast<unsigned long long>(a_.doid_));
    checkAllAccoutrementOwnership();
}

void Avatar3Accoutrements::cancelSafeLookset()
{
    if (safeLookset_ == nullptr)
        return;
    PixRequest* r = safeLookset_;
    // Forgotten before the cancel, so an answer delivered during the cancel no longer matches the
    // pending request.
    safeLookset_ = nullptr;
    r->cancelRequest();
}

void Avatar3Accoutrements::putOnSafeLookset()
{
    FidInnerScope inside(&a_);
    if (a_.diraType_ != 1)
        return;
    cancelSafeLookset();
    if (a_.requests_ == nullptr)
        return;
    PixAvManClient* client = a_.requests_->newAvManClient(__FILE__, __LINE__);
    client->setService(u"ChangeMe");
    client->setCommand(u"PutOnSafeLookset");
    client->setAvManDoid(a_.doid_);
    client->setXmlUser(this);
    client->httpQuery()->setNumericValue(u"avoid", a_.doid_, true);
    // Remembered before the start, so an answer that arrives during startRequest still finds its
    // request and clears it.
    safeLookset_ = client->avManClientRequest();
    safeLookset_->startRequest();
}

void Avatar3Accoutrements::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement*)
{
    // The answer's content is not read. The comparison keeps a late answer to an earlier request
    // from clearing a newer one.
    if (request == safeLookset_)
        safeLookset_ = nullptr;
}

void Avatar3Accoutrements::onAvManClientXmlUserError(PixRequest* request, const WChar*)
{
    if (request == safeLookset_)
        safeLookset_ = nullptr;
}
