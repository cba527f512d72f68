/*
 * Keeps one call-server conversation in step with a zone's participants by sending requests and
 * reacting to their answers. Invitations are refused until a group id is set by onCreateAnswer or
 * adoptGroupId. participants_ maps a doid to whether it counts as in the conversation, a flag
 * driven mainly by membership changes, not by answers to invitations. Failures lead to
 * endConversation, whose delayed retry fires only when step is called. Non-zero ids in create_,
 * end_, callProps_ and club_ mark requests still running.
 */
#include "Activity/ActivobConversation.h"

#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"Activity");

const std::u16string kCallServer = u"CallServer";
constexpr size_t kNameUnits = 256;

std::u16string Decimal(u64 v)
{
    // The digits are ASCII, so widening each char to one UTF-16 unit gives the same text.
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// A query string value: characters that would end or split a pair are escaped.
std::u16string QueryEscape(const std::u16string& text)
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string out;
    for (char16_t c : text) {
        // The escaped characters all lie below 0x80, so two hex digits are enough: "A&B" becomes
        // "A%26B", from 0x26.
        if (c == u'&' || c == u'=' || c == u'%' || c == u'+') {
            out.push_back(u'%');
            out.push_back(kHex[(c >> 4) & 0xF]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

ActivobConversation::ActivobConversation(u64 zoneDoid, PixActivobCallServer* server, PiTimeClock* clock)
    : zoneDoid_(zoneDoid), server_(server), clock_(clock)
{
}

PixActivobCallServer::Query ActivobConversation::callProperties()
{
    // The cut comes before escaping, so the escaped text can be longer than kNameUnits.
    // pendingName_ keeps what was sent, so the answer marks exactly that name as applied even if
    // zoneName_ changes meanwhile.
    pendingName_ = zoneName_.substr(0, kNameUnits);
    const std::u16string inner = u"megaphoneScript=signs/NoSignMegaphone_meg.zs&conversationName=" +
                                 QueryEscape(pendingName_) + u"&isZoneCall=1";
    return {{u"callpropstring", inner}};
}

void ActivobConversation::setUseConversation(bool use)
{
    if (use == use_)
        return;
    // closedTo refuses both kinds of request while use_ is false, so it is set before the
    // invitations and cleared only after the removals. Switching off leaves the flags set until
    // memberRemoved or groupLost clears them.
    if (use) {
        use_ = true;
        for (const auto& [doid, flagged] : participants_)
            addToConversation(doid);
    } else {
        for (const auto& [doid, flagged] : participants_)
            if (flagged)
                removeFromConversation(doid);
        use_ = false;
    }
}

bool ActivobConversation::inConversation(u64 doid) const
{
    auto it = participants_.find(doid);
    return it != participants_.end() && it->second;
}

void ActivobConversation::participantAdded(u64 doid)
{
    participants_[doid] = false;
    addToConversation(doid);
}

void ActivobConversation::participantRemoved(u64 doid)
{
    auto it = participants_.find(doid);
    if (it == participants_.end())
        return;
    // The flag is read before the erase destroys it. With the entry gone, a memberRemoved that
    // follows finds no participant and does not invite the doid again.
    const bool flagged = it->second;
    participants_.erase(it);
    if (flagged)
        removeFromConversation(doid);
}

bool ActivobConversation::closedTo(bool adding, u64 doid)
{
    // The reason an invitation (adding) or a removal is not sent, with its log line; null when sent.
    const WChar* reason = nullptr;
    if (!sob_)
        reason = u"not sob, returning\n";
    else if (!use_)
        reason = adding ? u"useConversation false, returning\n" : u"useConversation is false, returning\n";
    else if (groupId_ == 0 && !adding)
        reason = u"groupId is NULL, returning\n";
    else if (end_ != 0)
        reason = adding ? u"endConversationRequest_ != NULL\n" : u"we have an endConversationRequest_\n";
    else if (endAt_ >= 0.0)
        reason = adding ? u"endConversationEvendId_ != EventIdNull\n" : u"endConversationEventId_ != EventIdNull\n";
    // This case has its own log line and overrides the reason chosen above. Nothing is queued:
    // onCreateAnswer goes through all participants once the id is there.
    if (groupId_ == 0 && adding && sob_ && use_) {
        ZLOG(sLog, 5, u"ActivobRoot[%llu]::addToConversation [%llu] - no groupId yet, returning.  Request outstanding? [%s]\n",
             Ull(zoneDoid_), Ull(doid), create_ != 0 ? u"YES" : u"NO");
        return true;
    }
    if (reason == nullptr)
        return false;
    ZLOG(sLog, 5, u"ActivobRoot[%llu]::%s [%llu] - %s", Ull(zoneDoid_),
         adding ? u"addToConversation" : u"removeFromConversation", Ull(doid), reason);
    return true;
}

void ActivobConversation::addToConversation(u64 doid)
{
    if (closedTo(true, doid))
        return;
    auto it = participants_.find(doid);
    if (it != participants_.end() && it->second) {
        ZLOG(sLog, 5, u"ActivobRoot[%llu]::addToConversation [%llu] - already added to conversation\n", Ull(zoneDoid_),
             Ull(doid));
        return;
    }
    // A participant the held group already lists is flagged here, without waiting for memberAdded.
    // The invitation below is still sent.
    if (it != participants_.end() && groupHeld_ && members_.count(doid) != 0)
        it->second = true;
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::addToConversation - adding [%llu] to conversation\n", Ull(zoneDoid_), Ull(doid));
    server_->send(kCallServer, u"invitetoconversation", zoneDoid_,
                  {{u"initiatordoid", Decimal(zoneDoid_)}, {u"inviteddoid", Decimal(doid)}, {u"donotask", u"1"},
                   {u"groupid", Decimal(groupId_)}});
}

void ActivobConversation::removeFromConversation(u64 doid)
{
    if (closedTo(false, doid))
        return;
    ZLOG(sLog, 4, u"ActivobRoot[%llu]::removeFromConversation - removing [%llu] from conversation\n", Ull(zoneDoid_),
         Ull(doid));
    server_->send(kCallServer, u"removefromconversation", doid,
                  {{u"inviteddoid", Decimal(doid)}, {u"groupid", Decimal(groupId_)}});
}

void ActivobConversation::createConversation()
{
    if (!sob_ || groupId_ != 0 || create_ != 0)
        return;
    PixActivobCallServer::Query q = {{u"initiatordoid", Decimal(zoneDoid_)}, {u"donotincludeowner", u"1"},
                                     {u"allowclose", u"0"},                  {u"requestgroupid", u"1"},
                                     {u"nonAvoidInitiated", u"1"}};
    for (auto& kv : callProperties())
        q.push_back(kv);
    create_ = server_->send(kCallServer, u"createnewconversation", zoneDoid_, q);
}

void ActivobConversation::onCreateAnswer(bool success, bool hasGroupId, u64 groupId)
{
    // Cleared first, so createConversation can be called again after a failed answer. An id of 0
    // counts as a failure because groupId_ uses 0 for "no group".
    create_ = 0;
    if (!success || !hasGroupId || groupId == 0)
        return;
    groupId_ = groupId;
    // The create request already carried this name, so setCallProperties sends nothing until the
    // name changes.
    appliedName_ = pendingName_;
    for (const auto& [doid, flagged] : participants_)
        addToConversation(doid);
}

void ActivobConversation::onCreateFailed()
{
    create_ = 0;
    if (callProps_ != 0) {
        server_->cancel(callProps_);
        callProps_ = 0;
    }
    if (groupId_ != 0)
        endConversation(true);
}

void ActivobConversation::setGroupMembers(std::set<u64> members)
{
    // The participants' flags are not touched here; addToConversation sets them from the held set,
    // for example when syncConversation runs.
    groupHeld_ = true;
    members_ = std::move(members);
}

void ActivobConversation::groupLost()
{
    groupHeld_ = false;
    members_.clear();
    for (auto& [doid, flagged] : participants_)
        flagged = false;
}

void ActivobConversation::forgetConversation()
{
    groupLost();
    groupId_ = 0;
}

void ActivobConversation::memberAdded(u64 doid)
{
    members_.insert(doid);
    if (end_ != 0)
        return;
    auto it = participants_.find(doid);
    if (it != participants_.end())
        it->second = true;
    else
        removeFromConversation(doid);
}

void ActivobConversation::memberRemoved(u64 doid)
{
    members_.erase(doid);
    if (end_ != 0)
        return;
    auto it = participants_.find(doid);
    if (it == participants_.end())
        return;
    // The erase above and this reset must both come before the call: a set flag makes
    // addToConversation return at once, and a doid still in members_ would be flagged again.
    it->second = false;
    addToConversation(doid);
}

void ActivobConversation::onInviteOrRemoveFailed()
{
    if (create_ != 0) {
        server_->cancel(create_);
        create_ = 0;
    }
    if (callProps_ != 0) {
        server_->cancel(callProps_);
        callProps_ = 0;
    }
    if (groupId_ != 0)
        endConversation(true);
}

void ActivobConversation::endConversation(bool retry)
{
    // A running end request or a scheduled retry already covers this call, so several failed
    // invitations in a row lead to one ending.
    if (!sob_ || endPending())
        return;
    if (create_ != 0) {
        server_->cancel(create_);
        create_ = 0;
    }
    if (groupId_ == 0)
        return;
    if (retry) {
        // With endDelay_ 1.0 at time 100.0, the request goes out at the first step at or after
        // 101.0.
        endAt_ = clock_->time() + (endDelay_ < 1.0 ? 1.0 : endDelay_);
        return;
    }
    end_ = server_->send(kCallServer, u"removeconversation", zoneDoid_, {{u"groupid", Decimal(groupId_)}});
}

void ActivobConversation::step()
{
    if (endAt_ >= 0.0 && clock_->time() >= endAt_) {
        // Must be reset first: while endAt_ is set, endPending is true and endConversation would
        // return without sending.
        endAt_ = -1.0;
        endConversation(false);
    }
}

void ActivobConversation::onEndAnswer()
{
    end_ = 0;
    forgetConversation();
    endDelay_ = 1.0;
}

void ActivobConversation::onEndFailed()
{
    end_ = 0;
    // Doubling stops at the maximum: 16 becomes 32, and 32 stays. end_ is cleared above because
    // endConversation would otherwise see an end pending and schedule nothing.
    if (endDelay_ < MaxEndRetrySeconds)
        endDelay_ *= 2.0;
    endConversation(true);
}

void ActivobConversation::syncConversation()
{
    if (!sob_ || groupId_ == 0 || !groupHeld_ || endPending() || !graceOver_)
        return;
    for (const auto& [doid, flagged] : participants_)
        if (!flagged)
            addToConversation(doid);
    // The copy keeps the loop valid should a removal lead back into memberRemoved, which erases
    // from members_.
    const std::set<u64> members = members_;
    for (u64 doid : members)
        if (participants_.count(doid) == 0)
            removeFromConversation(doid);
}

void ActivobConversation::setCallProperties()
{
    // The name is compared after the same cut as when sent, so a change past 256 units sends
    // nothing. Waiting for create_ and callProps_ ties pendingName_ to a single request.
    if (!sob_ || callProps_ != 0 || create_ != 0 || groupId_ == 0 || zoneName_.substr(0, kNameUnits) == appliedName_)
        return;
    PixActivobCallServer::Query q = {{u"groupid", Decimal(groupId_)}};
    for (auto& kv : callProperties())
        q.push_back(kv);
    callProps_ = server_->send(kCallServer, u"setcallprops", zoneDoid_, q);
}

void ActivobConversation::onCallPropertiesAnswer()
{
    callProps_ = 0;
    if (!pendingName_.empty())
        appliedName_ = pendingName_;
}

void ActivobConversation::lookupClub(u64 clubId, bool refresh)
{
    clubId_ = clubId;
    if (!sob_ || clubId_ == 0)
        return;
    if (refresh && club_ != 0) {
        server_->cancel(club_);
        club_ = 0;
    }
    if (club_ != 0)
        return;
    club_ = server_->send(u"Club", u"getClub", clubId_, {{u"ClubId", Decimal(clubId_)}});
}

void ActivobConversation::onClubAnswer(bool hasLeader, u64 leader, bool hasMembersGroup, u64 membersGroup)
{
    club_ = 0;
    clubLeader_ = hasLeader ? leader : 0;
    if (!hasLeader)
        ZLOG(sLog, 3, u"lookupClubLeaderRequest failed to produce leader doid, return was %x", 0u);
    clubMembers_ = hasMembersGroup ? membersGroup : 0;
    if (!hasMembersGroup)
        ZLOG(sLog, 3, u"lookupClubMembersRequest failed to produce member groupID, return was %x", 0u);
}

void ActivobConversation::onClubFailed(const std::u16string& error)
{
    club_ = 0;
    ZLOG(sLog, 3, u"lookupClubLeaderRequest failed for clubId %llu: error = %s", Ull(clubId_), error.c_str());
    // A failed lookup leaves no leader or group from an earlier answer behind.
    clubLeader_ = 0;
    clubMembers_ = 0;
}
