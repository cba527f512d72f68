/*
 * Puts fetched looks on the avatar in the change-me world and drives that avatar for the wardrobe.
 * ImChangeMeAvatar adds the object for the first look and updates it for later ones.
 * ImChangeMePilot holds the avatar pointer given by setPilotDira, works out a gender from its
 * skeleton name, and reads the edited attributes back when an outfit is applied. Its calls into
 * the avatar go through FidGuardedCall, and those that need a result check for one that never
 * came.
 */
#include "ImLocalWorld/ImChangeMeAvatar.h"

#include "Av3/PixAvatarLooks.h"
#include "Editor/EditableObjectFunctions.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/StringId.h"

#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"ImChangeMeWindow");

}  // namespace

void ImChangeMeAvatar::onEdprops(u64 doid, const std::u16string& edprops)
{
    if (doid != doid_)
        return;
    ZLOG(sLog, 4, u"::onAvMapClientXmlUserResult: edprops fetched for avatar %lld\n", static_cast<long long>(doid));
    if (!viewReady_)
        world_->repaint();
    // The look changes on the avatar that is there: adding it again would make a second one.
    if (world_->hasObject(doid)) {
        if (!world_->applyEdprops(doid, edprops))
            ZLOG(sLog, 3, u"could not apply the edprops of avatar %lld\n", static_cast<long long>(doid));
    } else {
        world_->addObject(u"Avatar3", doid, position(), edprops);
    }
    world_->setView(0);
}

void ImChangeMePilot::setPilotDira(PiWobAvatar* avatar)
{
    // The wardrobe hears of every change, including null, before the gender test below can return.
    wardrobe_->setPilot(avatar);
    avatar_ = avatar;
    // A gender once found is kept when the avatar goes and another comes. While it is 0, the next
    // avatar is examined again.
    if (avatar == nullptr || gender_ != 0)
        return;
    // Declared outside the guarded call, so a missing looks interface leaves it null and ends in
    // the unknown case below.
    StringId skeleton;
    FidGuardedCall(avatar, [&] {
        auto* looks = static_cast<PixAvatarLooks*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAvatarLooks)), 0));
        if (looks != nullptr)
            skeleton = looks->skeletonName();
    });
    if (skeleton.isNull() || skeleton.chars()[0] == 0) {
        ZLOG(sLog, 2, u"Avatar %llu has corrupted or unknown edprops!\n", static_cast<unsigned long long>(doid_));
        return;
    }
    // Only a lower-case first letter counts: a name starting with "m" gives 2 and one with "f"
    // gives 1. One starting with "M" leaves 0, so no tabs are built and the wardrobe is told 0.
    const WChar first = skeleton.chars()[0];
    if (first == u'm')
        gender_ = 2;
    else if (first == u'f')
        gender_ = 1;
    if (gender_ != 0)
        wardrobe_->buildWardrobeTabs(gender_);
    wardrobe_->setAvatarGender(gender_);
}

bool ImChangeMePilot::applyOutfit()
{
    if (avatar_ == nullptr) {
        ZLOG(sLog, 2, u"applyOutfit: attempted to apply outfit with no pilot dira\n");
        return false;
    }
    PiWobAvatar* avatar = avatar_;
    PoXmlDocument* document = nullptr;
    // The result tells a call that broke off from one that finished without a document, as when
    // the avatar has no editable interface. Only the first is logged.
    const bool completed = FidGuardedCall(avatar, [&] {
        auto* editable = static_cast<PixEditableObject*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), 0));
        if (editable != nullptr)
            document = ExtractAttributesFromEditableObjectAsXmlDocument(editable, false, false);
    });
    if (!completed) {
        ZLOG(sLog, 2, u"applyOutfit: failed to extract edprops from PiWobAvatar\n");
        return false;
    }
    if (document == nullptr)
        return false;
    // Reports that the edprops were handed over, not that a save succeeded.
    bool handed = false;
    if (PoXmlElement* root = document->rootElement()) {
        wardrobe_->updateEdprops(doid_, root, true);
        handed = true;
    }
    // Released whether or not there was a root, and only after updateEdprops has returned, since
    // the root belongs to the document.
    document->release();
    return handed;
}

void ImChangeMePilot::onInventoryItemAction(u64 poid, const WChar* action)
{
    if (avatar_ == nullptr)
        return;
    PiWobAvatar* avatar = avatar_;
    FidGuardedCall(avatar, [&] { avatar->onActivePobRequestsActionSobHack(poid, action); });
}
