/*
 * Fills in service requests and leaves them in a slot that the caller owns, which is the handle
 * for cancelling them later. Both builders run in the same order: empty the slot, give up without
 * a factory, set address and authentication, add the query values, store the request. Null texts
 * for the question, the answers and the zone name go out as empty strings, so those parameters are
 * present in the query either way.
 */
#include "Obstacle/ObstacleRequests.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ZamtaRequestApi/Request.h"

namespace {

// Requests between hosts and system requests authenticate as doid 1.
constexpr u64 kSystemDoid = 1;

// Takes the slot's address so that the caller's own pointer is nulled too, and a second call does
// nothing.
void CancelPending(PixRequest** slot)
{
    if (*slot != nullptr) {
        (*slot)->cancelRequest();
        *slot = nullptr;
    }
}

// "answer" with the index after it ("%s%d").
void AnswerKey(WChar out[16], int index)
{
    // For index 1 the six letters fill 0 to 5, the digit goes to 6 and the terminator to 7. The
    // index must be 0 to 9, since it becomes a single character.
    const WChar base[] = u"answer";
    int n = 0;
    for (; base[n] != 0; ++n)
        out[n] = base[n];
    out[n++] = static_cast<WChar>(u'0' + index);
    out[n] = 0;
}

}  // namespace

PixRequest* ObstacleAskAvatar(PixRequest** slot, PoxAvManClientFactory* factory, u64 avatarDoid,
                              const WChar* question, const WChar* answer0, const WChar* answer1,
                              PixAvManClientXmlUser* requester)
{
    // Comes before the factory check, so the old question is withdrawn even when no new one can be
    // made.
    CancelPending(slot);
    if (factory == nullptr)
        return nullptr;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setXmlUser(requester);
    // The avatar is where the request goes, while the system doid is who sends it; both are
    // repeated below as "doid" and "initiatordoid".
    c->setAvManDoid(avatarDoid);
    c->setAuthDoid(kSystemDoid);
    c->setService(u"message");
    c->setCommand(u"add");
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"initiatordoid", kSystemDoid, true);
    q->setNumericValue(u"doid", avatarDoid, true);
    q->setNumericValue(u"timeout", 60, true);
    q->setNumericValue(u"messagetype", 0, true);
    q->setValue(u"text", question != nullptr ? question : u"", true);
    WChar key[16];
    AnswerKey(key, 0);
    q->setValue(key, answer0 != nullptr ? answer0 : u"", true);
    AnswerKey(key, 1);
    q->setValue(key, answer1 != nullptr ? answer1 : u"", true);
    *slot = c->avManClientRequest();
    return *slot;
}

PixRequest* ObstacleRealEstateRequest(PixRequest** slot, PoxAvManClientFactory* factory,
                                      PixAvManClientXmlUser* requester, const WChar* command, u64 neighborhoodDoid,
                                      u64 zoneDoid, u64 ownerDoid, u64 clubDoid, u32 zoneType, u64 productId,
                                      const WChar* zoneName)
{
    CancelPending(slot);
    if (factory == nullptr)
        return nullptr;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setXmlUser(requester);
    // The zone's doid serves twice, as the address of the request and as the "zonedoid" value.
    c->setAvManDoid(zoneDoid);
    c->setAuthDoid(kSystemDoid);
    c->setService(u"RealEstate");
    c->setCommand(command);
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"neighborhooddoid", neighborhoodDoid, true);
    q->setNumericValue(u"zonedoid", zoneDoid, true);
    q->setNumericValue(u"ownerdoid", ownerDoid, true);
    q->setNumericValue(u"clubdoid", clubDoid, true);
    q->setNumericValue(u"zonetype", zoneType, true);
    q->setNumericValue(u"pid", productId, true);
    q->setValue(u"zonename", zoneName != nullptr ? zoneName : u"", true);
    // The command also travels as a query value, beside the one set on the client.
    q->setValue(u"commandname", command != nullptr ? command : u"", true);
    *slot = c->avManClientRequest();
    return *slot;
}
