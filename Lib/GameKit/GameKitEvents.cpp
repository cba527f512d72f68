// Zone events: which scheduled event runs in the kit's zone and its teams ("TtdEvent"), the best
// ten results of its matches, and their listing ("Listings") after every match.
#include "GameKit/GameKitFramework1.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/GreenwichTime.h"

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u32 kBestResults = 10;
constexpr int kListingType = 20;

// The slot is emptied before the request is cancelled. If cancelling calls back into
// onEventLookupAnswer, the request no longer matches its holder and no handler runs.
void CancelHeld(PixRequest** slot)
{
    if (PixRequest* r = *slot) {
        *slot = nullptr;
        r->cancelRequest();
    }
}

// A missing element gives StringIdNull rather than an empty string; the field writers below turn
// that into an empty value.
StringId ChildText(PoXmlElement* e, const WChar* tag)
{
    const WChar* t = e->searchTreeForStringValue(tag, 1);
    return t ? GetStringId(t) : StringIdNull;
}

std::u16string TimeText(double seconds)
{
    WChar text[64] = {};
    TSecondsToString(seconds, text, std::size(text));
    return text;
}

// Opens the field element and writes its type, leaving the element open. The caller must write the
// value next and then call EndField with the same name, or the listing is not well formed.
void ListingField(PoPrintableTbufChain& out, const WChar* name, const WChar* type)
{
    out.print(u"   <%s%s>\n", name, u"");
    out.print(u"    <T>%s</T>\n", type);
}

void EndField(PoPrintableTbufChain& out, const WChar* name)
{
    out.print(u"   </%s%s>\n", name, u"");
}

void NumberField(PoPrintableTbufChain& out, const WChar* name, u64 value)
{
    ListingField(out, name, u"N");
    out.print(u"    <V>%llu</V>\n", static_cast<unsigned long long>(value));
    EndField(out, name);
}

// Prints through a signed 32-bit int, so this fits small counters; ids and doids need NumberField,
// which prints the full 64 bits.
void CountField(PoPrintableTbufChain& out, const WChar* name, u32 value)
{
    ListingField(out, name, u"N");
    out.print(u"    <V>%d</V>\n", static_cast<int>(value));
    EndField(out, name);
}

void TextField(PoPrintableTbufChain& out, const WChar* name, const StringId& value)
{
    ListingField(out, name, u"S");
    out.printEscapedXmlStringWithTag(value.isNull() ? u"" : value.chars(), u"V");
    EndField(out, name);
}

// The event service's time text, escaped so that it stays one value (a time has nothing to
// escape, so its bytes are as written).
void TimeField(PoPrintableTbufChain& out, const WChar* name, const StringId& value)
{
    ListingField(out, name, u"T");
    out.print(u"    <V>");
    out.printEscapedXmlString(value.isNull() ? u"" : value.chars());
    out.print(u"</V>\n");
    EndField(out, name);
}

}  // namespace

// Asks for the event running now, as a window of one second starting at the current time, and then
// for its teams. The reply reaches the logic unit later through onEventGroupIds, either from
// onEventsAnswer when no event was found or from onEventTeamsAnswer.
void GameKitFramework1::requestEventGroupIds()
{
    ZLOG(sLog, 4, u"%llu GLU requested event group Ids\n", GameKitUll(doid_));
    const double now = TGetCurrentGreenwichTimeInSeconds();
    fetchEvents(activityZone_ ? activityZone_->doid() : 0, now, now + 1.0, true);
}

// Refreshes the stored current event before a match, so that eventMatchResults files the results
// under the right event id. Teams are not asked for, so the logic unit gets no onEventGroupIds
// call from this lookup.
void GameKitFramework1::reportMatchStarting()
{
    if (diraType_ != GameKitSob)
        return;
    ZLOG(sLog, 4, u"%llu GLU reports match starting\n", GameKitUll(doid_));
    const double now = TGetCurrentGreenwichTimeInSeconds();
    fetchEvents(activityZone_ ? activityZone_->doid() : 0, now, now + 1.0, false);
}

// Either pointer may be null when the caller wants just one of the two values.
void GameKitFramework1::eventIds(u64* eventId, u64* ownerDoid)
{
    if (eventId)
        *eventId = currentEventId_;
    if (ownerDoid)
        *ownerDoid = currentEventOwner_;
}

void GameKitFramework1::clearEventResults()
{
    ZLOG(sLog, 4, u"%llu clearing event results\n", GameKitUll(doid_));
    eventResults_ = EventResults{};
}

// Starts the lookup that onEventsAnswer finishes. One events lookup is held at a time: a newer one
// replaces the older. The client is created first, so when that fails the older lookup and its
// flag stay in force.
void GameKitFramework1::fetchEvents(u64 zoneDoid, double begin, double end, bool fetchTeams)
{
    PixAvManClient* c = newServiceRequest(zoneDoid, u"TtdEvent", u"getEvents");
    if (!c)
        return;
    c->setXmlUser(this);
    PoxHttpQuery* q = c->httpQuery();
    q->setCaseSensitive(true);
    q->setNumericValue(u"zoneDoid", zoneDoid, true);
    q->setValue(u"beginTime", TimeText(begin).c_str(), true);
    q->setValue(u"endTime", TimeText(end).c_str(), true);
    if (fetchEventsReq_) {
        ZLOG(sLog, 4, u"%llu canceling stale fetchEventsReq_\n", GameKitUll(doid_));
        CancelHeld(&fetchEventsReq_);
    }
    // The flag belongs to the request now held. It is set after the stale request is gone and
    // before the new one starts, because onEventsAnswer reads it to decide whether teams are
    // wanted.
    fetchTeamsAfterEvent_ = fetchTeams;
    fetchEventsReq_ = c->avManClientRequest();
    fetchEventsReq_->startRequest();
}

void GameKitFramework1::fetchEventTeams(u64 eventId)
{
    PixAvManClient* c = newServiceRequest(eventId, u"TtdEvent", u"getTeams");
    if (!c)
        return;
    c->setXmlUser(this);
    c->httpQuery()->setCaseSensitive(true);
    c->httpQuery()->setNumericValue(u"eventId", eventId, true);
    if (fetchEventTeamsReq_) {
        ZLOG(sLog, 4, u"%llu canceling stale fetchEventTeamsReq_\n", GameKitUll(doid_));
        CancelHeld(&fetchEventTeamsReq_);
    }
    fetchEventTeamsReq_ = c->avManClientRequest();
    fetchEventTeamsReq_->startRequest();
}

// Routes an answer by comparing the request with the three held pointers. Returns true when one of
// them matched, even if the lookup failed, and false when the request is not one of these lookups,
// so the caller can try elsewhere.
bool GameKitFramework1::onEventLookupAnswer(PixRequest* request, PoXmlElement* root, bool error)
{
    // Without this check a null request would equal an empty holder and be taken for an answer.
    if (!request)
        return false;
    using Handler = void (GameKitFramework1::*)(PoXmlElement*);
    // The holder is cleared before the handler runs, since a handler may lead to a new lookup
    // whose pointer must not be wiped afterwards. On error the handler is skipped, so the stored
    // event and zone location keep their values.
    const auto answered = [&](PixRequest** holder, const WChar* what, Handler handle) {
        if (request != *holder)
            return false;
        *holder = nullptr;
        if (error)
            ZLOG(sLog, 3, u"%llu %s lookup failed\n", GameKitUll(doid_), what);
        else
            (this->*handle)(root);
        return true;
    };
    return answered(&fetchEventsReq_, u"Events", &GameKitFramework1::onEventsAnswer) ||
           answered(&fetchEventTeamsReq_, u"Event Teams", &GameKitFramework1::onEventTeamsAnswer) ||
           answered(&fetchZoneInfoReq_, u"Zone Info", &GameKitFramework1::onZoneInfo);
}

void GameKitFramework1::cancelEventRequests()
{
    CancelHeld(&fetchEventsReq_);
    CancelHeld(&fetchEventTeamsReq_);
    CancelHeld(&fetchZoneInfoReq_);
}

// Asks for the zone's location, which the listings carry. Once zoneLocation_ is set the call does
// nothing, so it can be repeated cheaply until an answer has arrived.
void GameKitFramework1::fetchZoneInfo()
{
    if (diraType_ != GameKitSob || !logic_ || !zoneLocation_.isNull() || !activityZone_)
        return;
    const u64 zone = activityZone_->doid();
    if (zone == 0)
        return;
    PixAvManClient* c = newServiceRequest(zone, u"Zone", u"GetZone");
    if (!c)
        return;
    c->setXmlUser(this);
    c->httpQuery()->setNumericValue(u"ZoneOid", zone, true);
    if (fetchZoneInfoReq_) {
        ZLOG(sLog, 4, u"%llu canceling stale fetchZoneInfoReq_\n", GameKitUll(doid_));
        CancelHeld(&fetchZoneInfoReq_);
    }
    fetchZoneInfoReq_ = c->avManClientRequest();
    fetchZoneInfoReq_->startRequest();
}

// An answer without a Zone element or a readable ZoneOid is ignored. If just the location is
// missing, zoneLocation_ stays null and a later fetchZoneInfo asks again.
void GameKitFramework1::onZoneInfo(PoXmlElement* root)
{
    PoXmlElement* zone = root ? root->nthTagElement(u"Zone", 0) : nullptr;
    u64 zoneOid = 0;
    if (!zone || !zone->searchTreeForNumericValue(u"ZoneOid", &zoneOid, 1))
        return;
    zoneLocation_ = ChildText(zone, u"ZoneLocation");
    ZLOG(sLog, 4, u"%llu is in activity zone %llu: %s \n", GameKitUll(doid_), GameKitUll(zoneOid),
         GameKitText(zoneLocation_).c_str());
}

// Takes the first event of the answer as the current one. There are three cases: an event with an
// id is stored; no event at all sets the current id to 0, which makes eventMatchResults ignore
// results; an event without a readable id leaves the stored id alone.
void GameKitFramework1::onEventsAnswer(PoXmlElement* root)
{
    PoXmlElement* event = root ? root->nthTagElement(u"event", 0) : nullptr;
    u64 eventId = 0;
    bool found = false;
    if (event && event->searchTreeForNumericValue(u"eventId", &eventId, 1)) {
        found = true;
        currentEventId_ = eventId;
        if (fetchTeamsAfterEvent_)
            fetchEventTeams(eventId);
        currentEventTitle_ = ChildText(event, u"title");
        currentEventStart_ = ChildText(event, u"startTime");
        currentEventDoorClose_ = ChildText(event, u"doorCloseTime");
        event->searchTreeForNumericValue(u"ownerDoid", &currentEventOwner_, 1);
        ZLOG(sLog, 4, u"%llu Current event in progress is %llu '%s' from %s to %s owner %llu\n", GameKitUll(doid_),
             GameKitUll(currentEventId_), GameKitText(currentEventTitle_).c_str(),
             GameKitText(currentEventStart_).c_str(), GameKitText(currentEventDoorClose_).c_str(),
             GameKitUll(currentEventOwner_));
        // The logic unit is answered from onEventTeamsAnswer instead, once the teams have arrived.
        if (fetchTeamsAfterEvent_)
            return;
    }
    if (!event)
        currentEventId_ = 0;
    // The logic unit asked for group ids and there is no event to take teams from, so it gets a
    // value-initialized answer instead of waiting for a second lookup.
    if (fetchTeamsAfterEvent_ && !found && logic_) {
        PixGameLogicUnit* logic = logic_;
        const GameKitEventAnswer none{};
        FidGuardedCall(logic, [&] { logic->onEventGroupIds(&none); });
    }
}

// Turns the team list into group ids by position and hands them to the logic unit, also when the
// answer holds no usable team.
void GameKitFramework1::onEventTeamsAnswer(PoXmlElement* root)
{
    GameKitEventAnswer answer;
    answer.count = 3;
    for (PoXmlElement* team = root ? root->firstChild() : nullptr; team; team = team->nextSibling()) {
        if (team->stringIdTag() != StringId(u"team"))
            continue;
        u64 teamId = 0, eventId = 0, uniformId = 0, groupId = 0;
        // A team must carry all four numbers, though just teamId and groupId are used further. The
        // teamId limit also keeps the array index below within 1 and 2.
        if (!team->searchTreeForNumericValue(u"teamId", &teamId, 1) ||
            !team->searchTreeForNumericValue(u"eventId", &eventId, 1) ||
            !team->searchTreeForNumericValue(u"uniformId", &uniformId, 1) ||
            !team->searchTreeForNumericValue(u"teamGroupId", &groupId, 1) || teamId > 1)
            continue;
        // Team ids start at 0 while their places start at 1: team 0 goes to groupIds[1], team 1 to
        // groupIds[2]. Place 0 is not written here, which is why count is 3 for two teams.
        answer.groupIds[teamId + 1] = groupId;
    }
    if (PixGameLogicUnit* logic = logic_)
        FidGuardedCall(logic, [&] { logic->onEventGroupIds(&answer); });
}

// Merges one match into the event's best list and posts the whole list again. The list keeps three
// rules that the code below relies on: best first, at most one entry per player, and empty entries
// (doid 0) at the end.
void GameKitFramework1::eventMatchResults(const WChar* matchType, const GameKitResultRecord* results, u32 count,
                                          u32 useScore)
{
    if (diraType_ != GameKitSob)
        return;
    EventResults& r = eventResults_;
    // Comes before the check for a running event, so the results of an event that has ended are
    // dropped even when no new one has started. The reference r stays valid, because
    // clearEventResults assigns in place.
    if (r.eventId != 0 && r.eventId != currentEventId_) {
        ZLOG(sLog, 4, u"%llu eventMatchResults sees that the event in this zone has changed from %lld to %lld\n",
             GameKitUll(doid_), static_cast<long long>(r.eventId), static_cast<long long>(currentEventId_));
        clearEventResults();
    }
    if (currentEventId_ == 0)
        return;
    r.eventId = currentEventId_;
    r.useScore = useScore;
    r.matchType = GetStringId(matchType ? matchType : u"");
    r.eventName = currentEventTitle_;
    r.eventStartTime = currentEventStart_;
    r.eventEndTime = currentEventDoorClose_;
    ++r.numMatches;
    PixGameLogicUnit* logic = logic_;
    // Strictly better: a tie stays below the entry already kept. Without a logic unit the order
    // stays 0, so results can then fill empty places but displace nobody.
    const auto better = [&](const GameKitResultRecord& a, const GameKitResultRecord& b) {
        int order = 0;
        if (logic)
            FidGuardedCall(logic, [&] { order = logic->compareScores(&a, &b); });
        return order > 0;
    };
    for (u32 n = 0; results && n < count; ++n) {
        const GameKitResultRecord& result = results[n];
        if (result.doid == 0)
            continue;
        // kBestResults stands for "no place". It remains when the list is full of results at least
        // as good, or when the scan meets the player's own entry before finding a place.
        u32 place = kBestResults;
        for (u32 i = 0; i < kBestResults; ++i) {
            const GameKitResultRecord& e = r.bestTen[i];
            // The empty test comes first, so compareScores is not asked about an empty entry.
            if (e.doid == 0 || better(result, e)) {
                place = i;
                break;
            }
            if (e.doid == result.doid)
                break;  // the player's kept entry is at least as good
        }
        if (place == kBestResults)
            continue;
        // Shifts from the end so that no entry is overwritten before it is copied; the last one
        // falls out.
        for (u32 i = kBestResults - 1; i > place; --i)
            r.bestTen[i] = r.bestTen[i - 1];
        r.bestTen[place] = result;
        // Removes the player's older entry, which can now only be below the new one. With A 50, B
        // 40, C 30 and higher scores winning, a new C 45 takes place 1, giving A 50, C 45, B 40, C
        // 30; the old C at index 3 is then closed up.
        for (u32 i = place + 1; i < kBestResults; ++i) {
            if (r.bestTen[i].doid != result.doid)
                continue;
            for (u32 j = i; j + 1 < kBestResults; ++j)
                r.bestTen[j] = r.bestTen[j + 1];
            // After closing up, the last entry would otherwise be a copy of the one above it.
            r.bestTen[kBestResults - 1] = GameKitResultRecord{};
            break;
        }
    }
    postEventResults();
}

// Builds the listing as text from the kept results, with the players as nested XML, and sends it
// as UTF-8. The listing id is the event id, and each post carries the full list, not just the
// latest match.
void GameKitFramework1::postEventResults()
{
    const EventResults& r = eventResults_;
    if (diraType_ != GameKitSob || r.eventId == 0 || r.numMatches == 0)
        return;
    PixGameLogicUnit* logic = logic_;
    // Gives a null text when there is no logic unit or the guarded call does not complete, so the
    // field is written empty and the listing still goes out.
    const auto logicText = [&](auto call) {
        StringId text;
        if (logic)
            FidGuardedCall(logic, [&] { text = call(logic); });
        return text;
    };
    PoXmlElement* players = NewXmlElement();
    players->setTag(u"Players");
    u32 numPlayers = 0;
    // Stops at the first empty entry, since kept ones have no gaps. Index counts from 0.
    for (u32 i = 0; i < kBestResults && r.bestTen[i].doid != 0; ++i) {
        const GameKitResultRecord& e = r.bestTen[i];
        PoXmlElement* p = AddComplexSubElement(players, u"Player");
        AddUint64SubElement(p, u"Index", i);
        AddUint64SubElement(p, u"PlayerDoid", e.doid);
        AddUint64SubElement(p, u"PlayerClubDoid", e.clubDoid);
        const s32 rating = e.sport.isNull() ? 0 : fetchRating(e.doid, e.sport.chars(), false);
        // Casting to u32 first keeps a negative number within 32 bits: -1 is written as
        // 4294967295, not as a 64-bit value.
        AddUint64SubElement(p, u"PlayerRating", static_cast<u32>(rating));
        AddUint64SubElement(p, u"PlayerHighScore", static_cast<u32>(e.highScore));
        AddUint64SubElement(p, u"PlayerBestTime", static_cast<u32>(e.bestTime));
        AddWcharSubElement(p, u"PlayerName", GameKitText(avatarName(e.doid)).c_str());
        const auto club = clubInfo_.find(e.clubDoid);
        AddWcharSubElement(p, u"PlayerClubName",
                           club == clubInfo_.end() ? u"" : GameKitText(club->second.name).c_str());
        AddWcharSubElement(p, u"PlayerBest",
                           GameKitText(logicText([&](PixGameLogicUnit* l) { return l->formatScore(&e); })).c_str());
        AddWcharSubElement(p, u"PlayerMode",
                           GameKitText(logicText([&](PixGameLogicUnit* l) { return l->detailText(&e); })).c_str());
        ++numPlayers;
    }
    PoPrintableTbufChain out(TBUF_HERE);
    out.print(u"<Listing>\n");
    out.print(u" <ListingType>%d</ListingType>\n", kListingType);
    out.print(u" <ListingId>%llu</ListingId>\n", static_cast<unsigned long long>(r.eventId));
    out.print(u" <Searchable>\n");
    NumberField(out, u"GameKit", doid_);
    TextField(out, u"MatchType", r.matchType);
    TextField(out, u"ZoneLocation", zoneLocation_);
    NumberField(out, u"ZoneId", activityZone_ ? activityZone_->doid() : 0);
    NumberField(out, u"EventId", r.eventId);
    TextField(out, u"EventName", r.eventName);
    TimeField(out, u"EventStartTime", r.eventStartTime);
    TimeField(out, u"EventEndTime", r.eventEndTime);
    CountField(out, u"NumMatches", r.numMatches);
    CountField(out, u"UseScore", r.useScore);
    TextField(out, u"BestLabel", logicText([](PixGameLogicUnit* l) { return l->scoreTitle(); }));
    TextField(out, u"ModeLabel", logicText([](PixGameLogicUnit* l) { return l->detailTitle(); }));
    TextField(out, u"CourseInfo", logicText([](PixGameLogicUnit* l) { return l->summaryText(); }));
    TextField(out, u"MatchUnits", logicText([](PixGameLogicUnit* l) { return l->sportTitle(); }));
    out.print(u" </Searchable>\n");
    out.print(u" <NotSearchable>\n");
    ListingField(out, u"TopTen", u"X");
    out.print(u"    <V>");
    // Written without escaping, unlike TextField, because the value of this field is itself XML.
    players->printToTbufChain(&out, true, true, false);
    out.print(u"</V>\n");
    EndField(out, u"TopTen");
    CountField(out, u"NumPlayers", numPlayers);
    out.print(u" </NotSearchable>\n");
    out.print(u"</Listing>\n");
    // The players are already printed into the text, so the tree can go here, ahead of the early
    // return below.
    players->deleteMe();
    PixAvManClient* c = newServiceRequest(r.eventId, u"Listings", u"addListing");
    if (!c)
        return;
    PoTbufChain* ucs2 = out.getTbufChain();
    c->setTbufChain(ucs2 ? RealConvertUcs2ToUtf8(ucs2, __FILE__, __LINE__) : nullptr);
    ZLOG(sLog, 4, u"%llu Posting Event Results to Listings\n", GameKitUll(doid_));
    // The request is not kept in a holder and no XML user is set, so cancelEventRequests leaves it
    // alone and onEventLookupAnswer does not match it.
    c->avManClientRequest()->startRequest();
}
