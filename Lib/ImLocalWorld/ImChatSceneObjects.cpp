#include "ImLocalWorld/ImChatSceneObjects.h"

#include "Acc/PixAccAvatarHelper.h"
#include "Dira/PiDira.h"
#include "Editor/EditableObjectFunctions.h"
#include "Fid/Fid.h"
#include "Host/HostDobState.h"
#include "Host/HostMan.h"
#include "Host/HostManDira.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/StringId.h"

#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"ImChat");

PoTbufChain* Utf16Chain(const std::u16string& text)
{
    return HostChainOfBytes(reinterpret_cast<const u8*>(text.data()), text.size() * sizeof(char16_t));
}

// The avatar's face as a chat-group member.
const StringId& ParticipantFace()
{
    static const StringId name(u"PixChatgroupParticipant");
    return name;
}

}  // namespace

template <class F>
bool ImChatSceneObjects::callObject(u64 doid, F&& fn)
{
    HostManDira* dira = host_ != nullptr ? host_->findDira(doid) : nullptr;
    if (dira == nullptr || dira->object() == nullptr)
        return false;
    PiDira* object = dira->object();
    return FidGuardedCall(object, [&] { fn(object); });
}

bool ImChatSceneObjects::hasObject(u64 doid)
{
    HostManDira* dira = host_ != nullptr ? host_->findDira(doid) : nullptr;
    return dira != nullptr && dira->object() != nullptr;
}

bool ImChatSceneObjects::addObject(const WChar* objectClass, u64 doid, const Triple& position,
                                   const std::u16string& edprops)
{
    if (host_ == nullptr)
        return false;
    double started = 0.0;
    return host_->sobAdd(doid, StringId(objectClass), 0, position.x(), position.y(), position.z(), Utf16Chain(edprops),
                         u"", true, &started) == 0;
}

void ImChatSceneObjects::removeObject(u64 doid)
{
    if (host_ == nullptr)
        return;
    host_->sobAbandon(doid, false);
    // An object abandoned before it went operating (an avatar still loading) stays in its record:
    // its domain is ended.
    if (hasObject(doid))
        host_->killDira(doid);
}

bool ImChatSceneObjects::applyEdprops(u64 doid, const std::u16string& edprops)
{
    PoXmlDocument* document = NewXmlDocument(TBUF_HERE);
    if (!document->readFromTbufChain(Utf16Chain(edprops)) || document->rootElement() == nullptr) {
        ZLOG(sLog, 3, u"Failed to parse avatar edprops XML for doid %lld\n", static_cast<long long>(doid));
        document->release();
        return false;
    }
    u32 changed = 0;
    bool editable = false;
    const bool alive = callObject(doid, [&](PiDira* object) {
        auto* face = static_cast<PixEditableObject*>(
            object->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
        if (face == nullptr)
            return;
        editable = true;
        ApplyAttributesFromXmlDocumenToEditableObject(document->rootElement(), face, false, nullptr, &changed, false);
    });
    document->release();
    return alive && editable && changed != 0;
}

bool ImChatSceneObjects::seatEverybody(u64 propDoid, const std::vector<u64>& doids)
{
    // The prop's chat group, and each participant's member face: none of them missing.
    PixChatgroupProvider* provider = nullptr;
    if (!callObject(propDoid, [&](PiDira* object) {
            provider = static_cast<PixChatgroupProvider*>(
                object->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixChatgroupProvider)), -1));
        }) ||
        provider == nullptr)
        return false;
    for (u64 doid : doids) {
        void* participant = nullptr;
        if (!callObject(doid, [&](PiDira* object) { participant = object->getInterface(ParticipantFace(), -1); }) ||
            participant == nullptr)
            return false;
    }
    // Seated when the group holds every participant.
    bool all = true;
    if (!callObject(propDoid, [&](PiDira*) {
            for (u64 doid : doids)
                all = all && provider->isChatgroupMember(doid);
        }))
        return false;
    return all;
}

void ImChatSceneObjects::checkLook(u64 pilotDoid)
{
    PoXmlDocument* document = nullptr;
    callObject(pilotDoid, [&](PiDira* object) {
        auto* face = static_cast<PixEditableObject*>(
            object->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
        if (face != nullptr)
            document = ExtractAttributesFromEditableObjectAsXmlDocument(face, false, false);
    });
    if (document == nullptr)
        return;
    PoXmlElement* current = document->rootElement();
    if (current != nullptr && look_.changed(pilotDoid, current) && lookUser_ != nullptr)
        lookUser_->onLookChanged(pilotDoid, current);
    document->release();
}
