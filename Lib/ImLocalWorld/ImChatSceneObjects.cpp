/*
 * Carries out the scene's requests on the objects of the world's host. Each call looks the object
 * up again by its doid, so no object pointer is kept from one call to the next. The interfaces
 * needed for editing or seating are asked of the object inside a guarded call, and results come
 * back through captured locals. Seating collects the prop's provider and all participants before
 * ImSeatChatgroup changes anything, and a false answer makes the scene try again later.
 */
#include "ImLocalWorld/ImChatSceneObjects.h"

#include "Acc/PixChatgroupProvider.h"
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

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace {

LogFacilityHandle sLog(u"ImChat");

PoTbufChain* Utf16Chain(const std::u16string& text)
{
    // The chain takes bytes, so the length is doubled and no terminator is included: two
    // characters give 4 bytes.
    return HostChainOfBytes(reinterpret_cast<const u8*>(text.data()), text.size() * sizeof(char16_t));
}

}  // namespace

template <class F>
bool ImChatSceneObjects::callObject(u64 doid, F&& fn)
{
    // When there is no object, fn does not run at all, so callers give their result variables a
    // failure value beforehand.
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
    // sobAdd answers 0 on success; the start time it writes is not used here.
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
    // The return value tells only whether the call ran to its end. An object without the editable
    // face still gives true, which is why editable and changed are tracked separately.
    const bool alive = callObject(doid, [&](PiDira* object) {
        auto* face = static_cast<PixEditableObject*>(
            object->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
        if (face == nullptr)
            return;
        editable = true;
        ApplyAttributesFromXmlDocumenToEditableObject(document->rootElement(), face, false, nullptr, &changed, false);
    });
    // Released only after the guarded call, because the lambda reads the document's root element.
    document->release();
    return alive && editable && changed != 0;
}

PixChatgroupProvider* ImChatSceneObjects::chatgroupOf(u64 propDoid)
{
    // Stays null when the object is missing, lacks the interface or fails during the call. The
    // pointer is handed out of the object's domain, so callers guard their own calls through it.
    PixChatgroupProvider* provider = nullptr;
    callObject(propDoid, [&](PiDira* object) {
        provider = static_cast<PixChatgroupProvider*>(object->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixChatgroupProvider)), -1));
    });
    return provider;
}

PixChatgroupParticipant* ImChatSceneObjects::participantOf(u64 doid)
{
    PixChatgroupParticipant* participant = nullptr;
    callObject(doid, [&](PiDira* object) {
        participant =
            static_cast<PixChatgroupParticipant*>(object->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixChatgroupParticipant)), -1));
    });
    return participant;
}

bool ImChatSceneObjects::seatEverybody(u64 propDoid, const std::vector<u64>& doids)
{
    // The prop's chat group, and each participant's member face: none of them missing.
    PixChatgroupProvider* provider = chatgroupOf(propDoid);
    if (provider == nullptr)
        return false;
    std::vector<PixChatgroupParticipant*> participants;
    for (u64 doid : doids) {
        PixChatgroupParticipant* participant = participantOf(doid);
        // Giving up here leaves the prop untouched, so the next try starts again with the full set
        // instead of seating part of it.
        if (participant == nullptr)
            return false;
        participants.push_back(participant);
    }
    return ImSeatChatgroup(provider, participants);
}

void ImChatSceneObjects::leaveProp(u64 propDoid, u64 doid)
{
    PixChatgroupProvider* provider = chatgroupOf(propDoid);
    // Without a provider the participant is left null too, so the one test below covers both.
    PixChatgroupParticipant* participant = provider != nullptr ? participantOf(doid) : nullptr;
    if (participant != nullptr)
        FidGuardedCall(provider, [&] { provider->requestLeave(participant); });
}

bool ImSeatChatgroup(PixChatgroupProvider* provider, const std::vector<PixChatgroupParticipant*>& participants)
{
    if (provider == nullptr || participants.empty())
        return false;
    // In ascending order of the doids the participants report, equal ones in the order given.
    std::vector<std::pair<u64, PixChatgroupParticipant*>> order;
    for (PixChatgroupParticipant* p : participants) {
        u64 doid = 0;
        // The doid comes from the participant's own code, so it is read under a guard; a single
        // failure ends the attempt before the group is changed.
        if (p == nullptr || !FidGuardedCall(p, [&] { doid = p->participantDoid(); }))
            return false;
        order.emplace_back(doid, p);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    constexpr int EmptyOnItsSourceOfTruth = 2;
    // Starts true because a group in any other state skips the placing step and must not count as
    // failed.
    bool placed = true;
    u32 held = 0;
    const bool alive = FidGuardedCall(provider, [&] {
        if (provider->chatgroupState() == EmptyOnItsSourceOfTruth) {
            Triple position(0, 0, 0);
            FastOri orientation = FastOri::identity();
            // The order of the conditions matters: the size test protects order[1], and
            // placeBetween fills the position and orientation that placeOwner then uses. Both
            // answer 0 on success.
            placed = order.size() >= 2 &&
                     provider->placeBetween(order[0].second, order[1].second, nullptr, &position, &orientation) == 0 &&
                     provider->placeOwner(position, orientation) == 0;
            if (!placed)
                return;
        }
        // Each attempt asks for everybody again, including participants that joined during an
        // earlier one.
        for (const auto& [doid, p] : order)
            provider->requestJoin(p, 1);
        held = provider->participantCount();
    });
    // With three participants given and two held so far the answer is false, and the scene asks
    // again after its retry delay.
    return alive && placed && held == order.size();
}

void ImChatSceneObjects::checkLook(u64 pilotDoid)
{
    PoXmlDocument* document = nullptr;
    callObject(pilotDoid, [&](PiDira* object) {
        auto* face = static_cast<PixEditableObject*>(
            object->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
        // Only the extraction runs in the avatar's domain; the comparison and the callback happen
        // after the guarded call has returned.
        if (face != nullptr)
            document = ExtractAttributesFromEditableObjectAsXmlDocument(face, false, false);
    });
    if (document == nullptr)
        return;
    PoXmlElement* current = document->rootElement();
    // The comparison comes before the test for a listener, so it is made even when nobody is
    // listening.
    if (current != nullptr && look_.changed(pilotDoid, current) && lookUser_ != nullptr)
        lookUser_->onLookChanged(pilotDoid, current);
    // The element passed to the listener belongs to this document and is valid only during the
    // callback.
    document->release();
}
