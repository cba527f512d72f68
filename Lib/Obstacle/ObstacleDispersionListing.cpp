/*
 * Keeps an obstacle entered in the "Listings" service while dispersion mode is on, and asks for
 * the entry's removal when the obstacle is deleted. Switching the mode on only marks a
 * registration as wanted; maybeSendRegistration sends it once the retry interval has passed. The
 * result callbacks then either clear the mark or start a new wait. request_ holds the one
 * registration in flight, and a callback for any other request is ignored.
 */
#include "Obstacle/ObstacleDispersionListing.h"

#include "ContentVp/ContentVp1.h"
#include "TimeApi/PiTimeClock.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleTexts.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdint>

namespace {

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

}  // namespace

// The request holds this object as its result user, so it must not outlive it.
ObstacleDispersionListing::~ObstacleDispersionListing()
{
    if (request_ != nullptr)
        request_->cancelRequest();
}

double ObstacleDispersionListing::now()
{
    ContentVp1* cvp = o_->contentVp();
    PiTimeClock* clock = cvp != nullptr ? cvp->eventTimeClock() : nullptr;
    return clock != nullptr ? clock->time() : 0.0;
}

// A missing factory is not remembered: without an environment this returns null and the next call
// tries again.
PoxAvManClientFactory* ObstacleDispersionListing::factory()
{
    // Taken once and kept.
    if (factory_ == nullptr && o_->environment() != nullptr)
        factory_ = GetAvManClientFactory(o_->environment());
    return factory_;
}

// Returns null when there is no factory, which callers must check before using the result.
PixAvManClient* ObstacleDispersionListing::newRequest(const WChar* command)
{
    PoxAvManClientFactory* f = factory();
    if (f == nullptr)
        return nullptr;
    PixAvManClient* c = f->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(o_->doid());
    c->setService(u"Listings");
    c->setCommand(command);
    return c;
}

void ObstacleDispersionListing::setDispersionMode(bool on)
{
    const bool wasOn = mode_;
    mode_ = on;
    // Only a change from off to on arms a registration, and not while one is in flight. Taking the
    // time here makes the first request wait a full retry interval too.
    if (on && !wasOn && request_ == nullptr) {
        wanted_ = true;
        lastAttempt_ = now();
    }
}

void ObstacleDispersionListing::maybeSendRegistration()
{
    // Switching the mode off leaves wanted_ alone; this test is what holds the request back.
    if (!wanted_ || !mode_ || request_ != nullptr)
        return;
    if (now() - lastAttempt_ < ObstacleDispersionRetrySeconds)
        return;
    const u64 doid = o_->doid();
    ObstacleLog(3, u"Obstacle::maybeSendDispersionPointRegistration: doid %llu, making the addListing request\n",
                Ull(doid));
    const Triple& p = o_->position();
    PoPrintableTbufChain out(TBUF_HERE);
    out.print(u"<Listing>\n");
    out.print(u" <ListingType>%u</ListingType>\n", ObstacleDispersionListingType);
    out.print(u" <ListingId>%llu</ListingId>\n", Ull(doid));
    out.print(u" <Searchable>\n");
    out.print(u"   <doid>\n");
    out.print(u"    <T>S</T>\n");
    out.print(u"    <V>%llu</V>\n", Ull(doid));
    out.print(u"   </doid>\n");
    out.print(u"   <pos>\n");
    out.print(u"    <T>3</T>\n");
    out.print(u"    <V>%.1lf,%.1lf,%.1lf</V>\n", p.x(), p.y(), p.z());
    out.print(u"   </pos>\n");
    out.print(u" </Searchable>\n");
    out.print(u"</Listing>\n");
    PoTbufChain* ucs2 = out.getTbufChain();
    PixAvManClient* c = newRequest(u"addListing");
    if (c == nullptr) {
        // The text was built before the request was known to exist, so it has to be freed here.
        // wanted_ stays set and a later call tries again.
        if (ucs2 != nullptr)
            TbufChainDelete(ucs2, TBUF_HERE);
        return;
    }
    c->setXmlUser(this);
    c->setTbufChain(ucs2 != nullptr ? ConvertUcs2ToUtf8(ucs2) : nullptr);
    // Stored before the start, because the callbacks recognise their request by comparing it with
    // request_.
    request_ = c->avManClientRequest();
    request_->startRequest();
}

// Any answer without an error counts as registered; its content is not examined. An error restarts
// the retry interval from now.
void ObstacleDispersionListing::handleRegistration(PoXmlElement* answer, int errorCode)
{
    if (errorCode != 0) {
        wanted_ = true;
        lastAttempt_ = now();
        return;
    }
    ObstacleLog(3, u"Obstacle-%llu::handleDispersionPointRegistration: %X\n", Ull(o_->doid()),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(answer)));
    wanted_ = false;
}

void ObstacleDispersionListing::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    FidInnerScope inside(o_);
    if (request != request_)
        return;
    // Cleared before the result is handled, so that a new registration can be sent later.
    request_ = nullptr;
    handleRegistration(root, 0);
}

void ObstacleDispersionListing::onAvManClientXmlUserError(PixRequest* request, const WChar*)
{
    FidInnerScope inside(o_);
    if (request != request_)
        return;
    request_ = nullptr;
    // The request reports no code of its own: every failure is retried.
    handleRegistration(nullptr, 1);
}

void ObstacleDispersionListing::onBeingDeleted()
{
    FidInnerScope inside(o_);
    if (!mode_)
        return;
    wanted_ = false;
    // A registration still in flight is cancelled and forgotten before the removal goes out, so a
    // late answer no longer matches request_.
    if (request_ != nullptr) {
        request_->cancelRequest();
        request_ = nullptr;
    }
    // The removal is sent whether or not a registration was ever confirmed. This object is not set
    // as its result user, so it can go away while the request runs.
    PixAvManClient* c = newRequest(u"removeListing");
    if (c == nullptr)
        return;
    c->httpQuery()->setNumericValue(u"ListingType", ObstacleDispersionListingType, true);
    c->httpQuery()->setNumericValue(u"ListingId", o_->doid(), true);
    // Started and not followed.
    c->avManClientRequest()->startRequest();
}
