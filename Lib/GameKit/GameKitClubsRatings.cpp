// Names, league ratings and clubs of the avatars a kit hears of: answered at once from what the
// kit holds, asked of the avatar directory and the "Ratings" and "Club" services when missing.
#include "GameKit/GameKitFramework1.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"

#include <cmath>

// Serves names, ratings and clubs from two maps, avatarInfo_ by doid and clubInfo_ by club id, and
// fills them through asynchronous requests. A getter answers from its map when it can; otherwise
// it may start a request, returns null or 0 at once and has the value on a later call. The
// callbacks find the waiting record by comparing request pointers, so a record must hold its
// request while it runs and drop it when it ends. A club id takes two rounds: the avatar's list of
// clubs, then the details of the clubs in it.
static LogFacilityHandle sLog(u"GameKit");

namespace {

void CancelRequest(PixRequest** slot)
{
    // The slot is emptied before the cancel, so a callback made during it matches no record.
    if (PixRequest* r = *slot) {
        *slot = nullptr;
        r->cancelRequest();
    }
}

bool SameSport(const StringId& a, const WChar* sport)
{
    // Null on either side is no match, so a record without a sport is not taken for the one asked
    // for.
    return !a.isNull() && sport && GameKitText(a) == sport;
}

StringId TextOf(PoXmlElement* root, const WChar* tag, int depth)
{
    const WChar* t = root ? root->searchTreeForStringValue(tag, depth) : nullptr;
    return t ? GetStringId(t) : StringIdNull;
}

}  // namespace

StringId GameKitFramework1::avatarName(u64 doid)
{
    if (doid == 0)
        return StringIdNull;
    const auto it = avatarInfo_.find(doid);
    // A known avatar is answered from its record even while the name is on its way, so no second
    // request starts.
    if (it != avatarInfo_.end())
        return it->second.displayName;
    PixAvatarDirectory* directory = environment_ ? GetAvatarDirectory(environment_) : nullptr;
    // No record is made without a directory, so a later call tries again.
    if (!directory)
        return StringIdNull;
    GameKitAvatarInfo& info = avatarInfo_[doid];
    info.doid = doid;
    if (PixRequest* r = directory->asynchronousGetName(doid, this)) {
        // Stored before the start, so an answer that comes during startRequest() still finds its
        // record.
        info.nameRequest = r;
        r->startRequest();
    }
    return StringIdNull;
}

void GameKitFramework1::nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid)
{
    FidObjectScope inKit(this);
    for (auto& [key, info] : avatarInfo_)
        if (info.nameRequest == request)
            info.nameRequest = nullptr;  // the directory ends it
    // The request was cleared by pointer, but the name is stored by doid: an answer for an avatar
    // without a record is dropped, and a null name changes nothing.
    const auto it = avatarInfo_.find(doid);
    if (it == avatarInfo_.end() || !name)
        return;
    it->second.displayName = GetStringId(name);
}

const GameKitAvatarInfo* GameKitFramework1::avatarInfo(u64 doid) const
{
    const auto it = avatarInfo_.find(doid);
    return it == avatarInfo_.end() ? nullptr : &it->second;
}

GameKitAvatarInfo* GameKitFramework1::sobAvatarInfo(u64 doid, const WChar* sport)
{
    if (doid == 0 || diraType_ != GameKitSob || !sport)
        return nullptr;
    // Makes the record when it is missing. Without a directory there is still none afterwards,
    // which is why the lookup below can fail.
    avatarName(doid);
    const auto it = avatarInfo_.find(doid);
    return it == avatarInfo_.end() ? nullptr : &it->second;
}

// Returns 0 while the rating is unknown as well as for a rating of 0; ratingDone in the record
// tells whether a request has ended.
s32 GameKitFramework1::fetchRating(u64 doid, const WChar* sport, bool refresh)
{
    GameKitAvatarInfo* found = sobAvatarInfo(doid, sport);
    if (!found)
        return 0;
    GameKitAvatarInfo& info = *found;
    // The requested sport counts too, because an answer may lack its SportId and a failed request
    // leaves ratingSport as it was. In both cases the held rating is returned instead of asking
    // again.
    if (!refresh && info.ratingDone && (SameSport(info.ratingSport, sport) || SameSport(info.requestedRatingSport, sport)))
        return info.rating;
    // Without refresh a running request is left to finish, even one for another sport.
    if (!refresh && info.ratingRequest)
        return 0;
    // Made into a string first, since == on two character pointers would compare addresses.
    const bool ageing = std::u16string(sport) == u"BugRace";
    ZLOG(sLog, 4, u"%llu Requesting Sport '%s' Rating for Doid %llu\n", GameKitUll(doid_), sport, GameKitUll(doid));
    PixAvManClient* c = newServiceRequest(doid, u"Ratings", ageing ? u"FetchRatingWithAging" : u"FetchRating");
    // The old request is cancelled further down, so when no client can be had it keeps running.
    if (!c)
        return 0;
    c->setXmlUser(this);
    PoxHttpQuery* q = c->httpQuery();
    q->setValue(u"SportId", sport, true);
    q->setNumericValue(u"Avoid", doid, true);
    if (ageing)
        q->setValue(u"AgingFlag", u"true", true);
    // Just a refresh gets here with a request still running. It has to be cancelled before the
    // field is overwritten, or its pointer would be lost.
    if (info.ratingRequest) {
        ZLOG(sLog, 4, u"%llu canceling stale fetchRatingsRequest\n", GameKitUll(doid_));
        CancelRequest(&info.ratingRequest);
    }
    ZLOG(sLog, 4, u"%llu starting fetchRatings request (%s)\n", GameKitUll(doid_),
         q->queryString() ? q->queryString() : u"");
    // The record is complete before startRequest(), so an answer that comes at once is matched and
    // its ratingDone is not reset afterwards.
    info.requestedRatingSport = GetStringId(sport);
    info.ratingDone = false;
    info.ratingRequest = c->avManClientRequest();
    info.ratingRequest->startRequest();
    return 0;
}

void GameKitFramework1::storeRating(u64 doid, const WChar* sport, s32 rating)
{
    avatarName(doid);
    const auto it = avatarInfo_.find(doid);
    if (it == avatarInfo_.end())
        return;
    it->second.ratingSport = it->second.requestedRatingSport = GetStringId(sport ? sport : u"");
    it->second.rating = rating;
}

u64 GameKitFramework1::fetchClubId(u64 doid, const WChar* sport, bool refresh)
{
    GameKitAvatarInfo* found = sobAvatarInfo(doid, sport);
    if (!found)
        return 0;
    GameKitAvatarInfo& info = *found;
    if (!refresh && info.clubId != 0 && SameSport(info.clubIdSport, sport))
        return info.clubId;
    // The list alone does not tell a club's sport; that comes with the club's own details. Until
    // those arrive the club does not match and the answer is 0. The first match is remembered for
    // the next call.
    if (!refresh && info.clubsDone && SameSport(info.clubsSport, sport)) {
        for (u64 club : info.clubIds) {
            if (club == 0)
                continue;
            const auto c = clubInfo_.find(club);
            if (c != clubInfo_.end() && SameSport(c->second.avSportId, sport)) {
                info.clubId = club;
                info.clubIdSport = GetStringId(sport);
                return club;
            }
        }
        return 0;
    }
    if (info.clubsRequest && !refresh)
        return 0;
    ZLOG(sLog, 4, u"%llu Requesting Sport '%s' ClubId for Doid %llu\n", GameKitUll(doid_), sport, GameKitUll(doid));
    PixAvManClient* c = newServiceRequest(doid, u"Club", u"getAvatarsClubs");
    if (!c)
        return 0;
    c->setXmlUser(this);
    c->httpQuery()->setNumericValue(u"doid", doid, true);
    if (info.clubsRequest) {
        ZLOG(sLog, 4, u"%llu canceling stale fetchSportRequest\n", GameKitUll(doid_));
        CancelRequest(&info.clubsRequest);
    }
    ZLOG(sLog, 4, u"%llu starting fetchSportClub request (%s)\n", GameKitUll(doid_),
         c->httpQuery()->queryString() ? c->httpQuery()->queryString() : u"");
    // Emptied at the start because the result handler appends to the list.
    info.clubIds.clear();
    info.clubsSport = GetStringId(sport);
    info.clubsRequest = c->avManClientRequest();
    info.clubsRequest->startRequest();
    return 0;
}

GameKitClubInfo* GameKitFramework1::requestClubInfo(u64 clubId)
{
    if (clubId == 0)
        return nullptr;
    // A known club is returned whether or not its answer has come, and is not asked for again,
    // even after an error. Check done before using its name or sports.
    const auto it = clubInfo_.find(clubId);
    if (it != clubInfo_.end())
        return &it->second;
    GameKitClubInfo& club = clubInfo_[clubId];
    club.clubId = clubId;
    if (PixAvManClient* c = newServiceRequest(clubId, u"Club", u"getClub")) {
        c->setXmlUser(this);
        PoxHttpQuery* q = c->httpQuery();
        q->setCaseSensitive(true);
        q->setNumericValue(u"ClubId", clubId, true);
        q->setNumericValue(u"GetClubHierarchyToo", 1, true);
        club.request = c->avManClientRequest();
        club.request->startRequest();
    }
    return &club;
}

bool GameKitFramework1::onRatingsResult(PixRequest* request, PoXmlElement* root)
{
    // Idle records hold a null request, so a null one would match the first of them.
    if (!request)
        return false;
    for (auto& [doid, info] : avatarInfo_) {
        if (info.ratingRequest == request) {
            info.ratingRequest = nullptr;
            double rating = 0.0;
            // The range is checked before the cast, as converting NaN or a value outside the
            // integer's range is undefined. A rating of -12.7 becomes -12.
            if (root && root->searchTreeForDoubleNumericValue(u"Rating", &rating, -1) && std::isfinite(rating) &&
                std::fabs(rating) < 2147483647.0) {
                info.rating = static_cast<s32>(std::trunc(rating));
            } else {
                ZLOG(sLog, 3, u"%llu, fetchRatingsResult missing rating\n", GameKitUll(doid_));
                info.rating = 0;
            }
            info.ratingSport = TextOf(root, u"SportId", -1);
            // Set even when the rating was missing, so the 0 stored above counts as the answer.
            info.ratingDone = true;
            return true;
        }
        if (info.clubsRequest == request) {
            info.clubsRequest = nullptr;
            // The ids are gathered first, so the answer's tree has been walked to its end before
            // requestClubInfo() starts new requests.
            std::vector<u64> found;
            if (PoXmlElement* membership = root ? root->searchTreeForXmlElement(u"Membership", 1) : nullptr) {
                for (PoXmlElement* e = membership->firstChild(); e; e = e->nextSibling()) {
                    u64 club = 0;
                    if (e->stringIdTag() == StringId(u"ClubId") && e->searchTreeForNumericValue(u"ClubId", &club, 0))
                        found.push_back(club);
                }
            }
            GameKitAvatarInfo& kept = info;
            for (u64 club : found) {
                kept.clubIds.push_back(club);
                // Asked for right away, because fetchClubId() needs the club's sport to choose
                // among them.
                requestClubInfo(club);
            }
            kept.clubsDone = true;
            return true;
        }
    }
    for (auto& [id, club] : clubInfo_) {
        if (club.request != request)
            continue;
        club.request = nullptr;
        // Without an Answer element the club stays not done, but the request was still this
        // club's, so the result is true.
        if (PoXmlElement* answer = root ? root->searchTreeForXmlElement(u"Answer", -1) : nullptr) {
            u64 hierarchy = 0;
            club.hierarchyId = answer->searchTreeForNumericValue(u"HierarchyId", &hierarchy, -1)
                                   ? static_cast<u32>(hierarchy)
                                   : 0;
            club.name = TextOf(answer, u"Name", -1);
            club.avSportId = TextOf(answer, u"AvSportId", -1);
            club.clubSportId = TextOf(answer, u"ClubSportId", -1);
            club.done = true;
        }
        return true;
    }
    // False tells the caller that no record here was waiting for the request.
    return false;
}

bool GameKitFramework1::onRatingsError(PixRequest* request)
{
    if (!request)
        return false;
    bool mine = false;
    // Only the failing record changes: other avatars keep their club lists.
    for (auto& [doid, info] : avatarInfo_) {
        if (info.ratingRequest == request) {
            info.ratingRequest = nullptr;
            info.ratingDone = true;
            mine = true;
        }
        if (info.clubsRequest == request) {
            info.clubsRequest = nullptr;
            // The list was emptied when the request started, so fetchClubId() now answers 0 for
            // this sport until a refresh, unless it already holds an id for it.
            info.clubsDone = true;
            mine = true;
        }
    }
    for (auto& [id, club] : clubInfo_)
        if (club.request == request) {
            club.request = nullptr;
            mine = true;
        }
    return mine;
}

void GameKitFramework1::releaseAvatarAndClubInfo()
{
    // Cancelling comes before clearing: the records hold the pointers needed to cancel, and the
    // requests have this kit as their user.
    for (auto& [doid, info] : avatarInfo_) {
        CancelRequest(&info.nameRequest);
        CancelRequest(&info.ratingRequest);
        CancelRequest(&info.clubsRequest);
    }
    for (auto& [id, club] : clubInfo_)
        CancelRequest(&club.request);
    avatarInfo_.clear();
    clubInfo_.clear();
}
