#include "TravelZone/TravelZoneHelper.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZoneApi/PiZoneTravelZone.h"

#include <algorithm>

static LogFacilityHandle sLog(u"TravelZone");

namespace {

// The emergency safe place after an answer without a usable one.
const Triple AnsweredDefaultSafePlace(0.0, 0.0, 6000250.0);

// The element's own value read as an unsigned decimal number (0 when it does not read).
u64 NumericValue(const PoXmlElement* e)
{
    u64 n = 0;
    return e != nullptr && e->searchTreeForNumericValue(e->tag(), &n, 0) ? n : 0;
}

// A whole unsigned decimal text; false for anything else or an overflow.
bool ParseUnsigned(const WChar* text, u64* out)
{
    if (text == nullptr || *text == 0)
        return false;
    u64 n = 0;
    for (const WChar* p = text; *p != 0; ++p) {
        if (*p < u'0' || *p > u'9' || n > (~u64{0} - 9) / 10)
            return false;
        n = n * 10 + static_cast<u64>(*p - u'0');
    }
    *out = n;
    return true;
}

}  // namespace

TravelZoneHelper* NewTravelZoneHelper(u64 avatarDoid)
{
    return new TravelZoneHelper(avatarDoid);
}

TravelZoneHelper::TravelZoneHelper(u64 avatarDoid) : avatarDoid_(avatarDoid) {}

TravelZoneHelper::~TravelZoneHelper()
{
    stop();
    if (ticketRequest_ != nullptr)
        ticketRequest_->cancelRequest();
    if (request_ != nullptr)
        request_->avManClientRequest()->cancelRequest();
}

void TravelZoneHelper::clearPhids()
{
    phids_.clear();
    phidSet_.clear();
}

void TravelZoneHelper::addPhid(u64 phid)
{
    if (phidSet_.insert(phid).second)
        phids_.push_back(phid);
    configReceived_ = true;
}

// --- Tickets ---------------------------------------------------------------------------------

void TravelZoneHelper::getAvatarPhids(PixTaskRequestAdapter* adapter, PixOidpropManager* oidprops)
{
    ZLOG(sLog, 4, u"Called TravelZoneHelper::getAvatarPhids, setting ticketOidpropRequest_\n");
    if (oidprops == nullptr)
        return;
    if (ticketRequest_ != nullptr) {
        ticketRequest_->cancelRequest();
        ticketRequest_ = nullptr;
    }
    PixTaskRequest* request =
        oidprops->newGetSubtreeRequest(avatarDoid_, GetStringId(u"/p_traveltickets"), StringIdNull, &loaded_);
    if (request == nullptr)
        return;
    if (adapter != nullptr)
        request = adapter->adaptTaskRequest(request);
    ticketRequest_ = request;
    request->setRequester(this);
    request->startRequest();
}

void TravelZoneHelper::onRequestComplete()
{
    ticketRequest_ = nullptr;
    PixOidpropSubtree* fresh = loaded_;
    loaded_ = nullptr;
    if (fresh == nullptr)
        return;
    stop();
    tickets_ = fresh;
    readTickets();
    watch_ = tickets_->addUser(this);
    watching_ = true;
}

void TravelZoneHelper::onRequestError(int code, const WChar* text)
{
    ticketRequest_ = nullptr;
    ZLOG(sLog, 3, u"%lld TravelZoneHelper got onRequestError with errorCode %u %s", static_cast<long long>(avatarDoid_),
         static_cast<unsigned>(code), text != nullptr ? text : u"");
}

void TravelZoneHelper::readTickets()
{
    clearPhids();
    PixOidpropNode* root = tickets_ != nullptr ? tickets_->rootNode() : nullptr;
    if (root == nullptr)
        return;
    const StringId ticket = GetStringId(u"ticket");
    for (u32 i = 0; i < root->numChildren(); ++i) {
        PixOidpropNode* child = nullptr;
        if (!root->getChild(i, nullptr, &child) || child == nullptr)
            continue;
        PixOidpropNode* node = child->child(ticket);
        if (node == nullptr)
            continue;
        const StringId value = node->value();
        u64 phid = 0;
        if (!value.isNull() && ParseUnsigned(value.chars(), &phid) && phid != 0)
            addPhid(phid);
    }
}

void TravelZoneHelper::onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node)
{
    if (node != nullptr && node->name() == GetStringId(u"ticket"))
        readTickets();
}

void TravelZoneHelper::onSubtreeReleased(PixOidpropSubtree* subtree)
{
    if (subtree == tickets_) {
        watching_ = false;
        tickets_ = nullptr;
    }
}

void TravelZoneHelper::stop()
{
    if (tickets_ != nullptr) {
        PixOidpropSubtree* t = tickets_;
        if (watching_)
            t->removeUser(watch_);
        watching_ = false;
        tickets_ = nullptr;
        t->release();
    }
    clearPhids();
}

// --- Service requests ------------------------------------------------------------------------

void TravelZoneHelper::newTravelRequest(PixAvManClient** out, PoxAvManClientFactory* factory,
                                        PixAvManClientXmlUser* user, const WChar* command, u64 doid, u64 pid)
{
    if (*out != nullptr) {
        (*out)->avManClientRequest()->cancelRequest();
        *out = nullptr;
    }
    if (factory == nullptr || doid == 0)
        return;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setXmlUser(user);
    c->setAvManDoid(doid);
    c->setAuthDoid(1);
    c->setService(u"Travel");
    c->setCommand(command);
    c->httpQuery()->setNumericValue(u"pid", pid, true);
    *out = c;
}

void TravelZoneHelper::startTravelRequest(const WChar* command, PoxAvManClientFactory* factory)
{
    newTravelRequest(&request_, factory, this, command, avatarDoid_, pilotId_);
    if (request_ != nullptr)
        request_->avManClientRequest()->startRequest();
}

void TravelZoneHelper::requestXmlConfig(PoxAvManClientFactory* factory)
{
    pending_ = TravelZonePendingConfig;
    startTravelRequest(u"getxmlconfig", factory);
}

int TravelZoneHelper::requestTicketPhidAncestors(PoxAvManClientFactory* factory)
{
    if (pending_ == TravelZonePendingAncestors)
        return 1;
    pending_ = TravelZonePendingAncestors;
    startTravelRequest(u"getticketphidancestors", factory);
    return 0;
}

void TravelZoneHelper::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    if (request_ != nullptr && request == request_->avManClientRequest())
        request_ = nullptr;
    u64 result = 0;
    if (root != nullptr && root->searchTreeForNumericValue(u"Result", &result, -1) && result != 0) {
        const TravelZonePending kind = pending_;
        if (kind == TravelZonePendingAncestors) {
            u64 all = 0;
            if (root->searchTreeForNumericValue(u"isallzone", &all, -1) && all != 0)
                allZonePass_ = true;
            if (const PoXmlElement* list = root->searchTreeForXmlElement(u"Phids", -1))
                for (const PoXmlElement* e = list->firstChild(); e != nullptr; e = e->nextSibling())
                    if (e->stringIdTag() == GetStringId(u"Phid"))
                        addPhid(NumericValue(e));
            configReceived_ = true;
        } else if (kind == TravelZonePendingConfig) {
            u64 enabled = 0;
            u64 period = 0;
            if (root->searchTreeForNumericValue(u"NoZoneEnabled", &enabled, -1)) {
                nozoneOpen_ = enabled == 0;
                if (root->searchTreeForNumericValue(u"NumStepsBeforeChecking", &period, -1)) {
                    period_ = period;
                    for (const PoXmlElement* e = root->firstChild(); e != nullptr; e = e->nextSibling())
                        if (e->stringIdTag() == GetStringId(u"nozoneallowed")) {
                            const u64 phid = NumericValue(e);
                            if (std::find(allowance_.begin(), allowance_.end(), phid) == allowance_.end())
                                allowance_.push_back(phid);
                        }
                    configReceived_ = true;
                }
            }
        }
        pending_ = TravelZonePendingNone;
    }
    const WChar* place = root != nullptr ? root->searchTreeForStringValue(u"EmergencySafePlace", -1) : nullptr;
    Triple parsed;
    if (place != nullptr && FillTripleFromString(&parsed, place)) {
        safePlace_ = parsed;
    } else {
        ZLOG(sLog, 3, u"Travel Helper for doid %llu using default emergency safe place (setting=%s)",
             static_cast<unsigned long long>(avatarDoid_), place != nullptr ? place : u"none");
        safePlace_ = AnsweredDefaultSafePlace;
    }
}

void TravelZoneHelper::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    if (request_ != nullptr && request == request_->avManClientRequest())
        request_ = nullptr;
    ZLOG(sLog, 3, u"%lld TravelZoneHelper got xmlUserError %s", static_cast<long long>(avatarDoid_),
         text != nullptr ? text : u"");
    ZLOG(sLog, 3,
         u"TravelZoneHelper got unexpected/erroneous Travel Zone Service Opinion (see log above)(last pilot %lld) %X",
         static_cast<long long>(pilotId_), static_cast<unsigned>(pending_));
}

// --- Decisions -------------------------------------------------------------------------------

bool TravelZoneHelper::outsideZonesAllowed() const
{
    if (nozoneOpen_)
        return true;
    return std::any_of(allowance_.begin(), allowance_.end(), [this](u64 p) { return hasPhid(p); });
}

bool TravelZoneHelper::checkDue()
{
    // A period of 0 cannot serve as a modulus: every call is due.
    const u64 period = period_ == 0 || static_cast<s64>(period_) < 0 ? 1 : period_;
    counter_ = (counter_ + 1) % period;
    return counter_ == 0;
}

bool TravelZoneHelper::mayEnter(PiZoneTravelZone* zone)
{
    if (!configReceived_ || zone == nullptr || !zone->restrictsEntry() || allZonePass_)
        return true;
    const u64 own = zone->phid();
    if (hasPhid(own) && zone->admitsPhid(own))
        return true;
    for (u64 phid : phids_)
        if (zone->admitsPhid(phid)) {
            zone->setEntryPhid(phid);
            return true;
        }
    return false;
}
