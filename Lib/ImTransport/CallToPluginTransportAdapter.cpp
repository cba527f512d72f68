/*
 * Bridges a session's conversations and the call message transport. Session requests become call
 * records sent through sendCallMessage; records from the transport enter at receiveCallMessage,
 * which updates the conversation tables and reports to the transport user or the incoming chat
 * sink. A trampoline entry stands for a conversation: it is the outgoing chat sink and the link to
 * the membership group. It waits in pending_ under a request id until a new-conversation record
 * brings the group id, or is made directly from an incoming record. The sinks, group manager and
 * user are borrowed pointers, and what would go to a null one is skipped.
 */
#include "ImTransport/CallToPluginTransportAdapter.h"

#include "CallClient/CallMessageTransportManager.h"
#include "CallMessage/CallMessage.h"
#include "Group/PoxGroupManager.h"
#include "LogApi/Log.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Utf8Strings.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"CallToPlugin");

// Marks entries made from an incoming record and not from a request of this session.
constexpr u8 NoRequestId = 255;
constexpr int Buckets = 16;

// Gives the log's %lld and %llu formats the exact argument type they need, whatever type u64 is on
// the platform.
long long Sll(u64 v)
{
    return static_cast<long long>(v);
}
unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// Entries in 16 buckets; a new entry goes to the head of its bucket, lookups find the first equal.
template <class Entry, class Key>
class EntryTable
{
public:
    // The table stores plain pointers and never deletes them; whoever takes an entry out must.
    // Equal keys are allowed: after adding A and then B under 7, find gives B, and two takes give
    // B and then A.
    void add(Key key, Entry* entry)
    {
        auto& b = buckets_[bucket(key)];
        b.insert(b.begin(), {key, entry});
    }
    Entry* find(Key key) const
    {
        for (const auto& [k, e] : buckets_[bucket(key)])
            if (k == key)
                return e;
        return nullptr;
    }
    // Takes the first entry under key out of the table; null when there is none.
    Entry* take(Key key)
    {
        auto& b = buckets_[bucket(key)];
        for (auto it = b.begin(); it != b.end(); ++it)
            if (it->first == key) {
                // Copied out first, because erase invalidates the iterator.
                Entry* e = it->second;
                b.erase(it);
                return e;
            }
        return nullptr;
    }
    // Takes every entry out, bucket by bucket.
    std::vector<Entry*> takeAll()
    {
        // The buckets are cleared before the caller gets the list, so a lookup made while the
        // caller deletes the entries finds nothing and cannot return a dead one.
        std::vector<Entry*> all;
        for (auto& b : buckets_) {
            for (auto& [k, e] : b)
                all.push_back(e);
            b.clear();
        }
        return all;
    }

private:
    // Hashes the raw bytes of the key, 8 for a u64 and 1 for a u8, so a key type with padding
    // bytes would not work here.
    static u32 bucket(Key key) { return PhongHash(sizeof(Key), &key) % Buckets; }
    std::array<std::vector<std::pair<Key, Entry*>>, Buckets> buckets_;
};

class CallToPluginTransportAdapter;

// One conversation as seen by the local participant. It is created by the adapter, owned by one of
// its tables, and does three jobs: it asks for the conversation's group, passes the group's member
// changes to the session, and turns outgoing chat messages into call records. Deleting it cancels
// or leaves whatever it still holds, but sends no leave record.
class CallToPluginTrampoline final : public PixGroupManagerRequester, public PixGroupUser, public PixImChatMessageSink
{
public:
    CallToPluginTrampoline(CallToPluginTransportAdapter* adapter, u64 localDoid, u8 requestId, u64 groupId)
        : adapter_(adapter), localParticipantDoid_(localDoid), requestId_(requestId), groupId_(groupId)
    {
    }
    ~CallToPluginTrampoline() { tearDown(); }

    // Cancels an outstanding group request and leaves the group.
    void tearDown()
    {
        // Both members are cleared before the outside call, so a callback that arrives during the
        // cancel or the removal finds nothing outstanding, and a second tearDown does nothing.
        if (groupRequest_ != nullptr) {
            PixRequest* r = groupRequest_;
            groupRequest_ = nullptr;
            r->cancelRequest();
        }
        if (group_ != nullptr) {
            PixGroup* g = group_;
            group_ = nullptr;
            g->removeGroupUser(this);
        }
    }
    void subscribeToGroup(PixGroupManager* groups);

    // PixGroupManagerRequester
    void onCreateGroupComplete(PixRequest*, PixGroup*) override {}
    void onGetGroupComplete(PixRequest* request, PixGroup* group) override;
    void onRemoveGroupComplete(PixRequest*) override {}
    StringId requesterName() override
    {
        static const StringId name(u"CallToPluginTransportAdapter");
        return name;
    }
    void onGroupManagerRequestError(PixRequest* request, const WChar* text) override
    {
        // Forgets the request only if it is the current one; an error for a request already
        // replaced must not clear its successor. The conversation itself stays, without member
        // reports.
        if (request == groupRequest_)
            groupRequest_ = nullptr;
        ZLOG(sLog, 3, u"CallToPluginTrampoline::onGroupManagerRequestError - failed to get group %lld: %s", Sll(groupId_),
             text != nullptr ? text : u"");
    }

    // PixGroupUser
    void onMemberAdded(PixGroup*, u64 doid) override { notifyAvatarJoined(doid, false); }
    void onMemberRemoved(PixGroup*, u64 doid) override { notifyAvatarLeft(doid); }
    void onGroupRemoved(PixGroup*, u64) override
    {
        // Cleared first, so that the destructor, which runs inside requestLeaveConversation, does
        // not call removeGroupUser on a group that is going away.
        group_ = nullptr;
        ZLOG(sLog, 4, u"::onGroupRemoved - GroupId %llu\n", Ull(groupId_));
        requestLeaveConversation();
    }
    void onGroupStopped(PixGroup*, u64) override
    {
        // Same order as in onGroupRemoved, for the same reason: the entry is destroyed by the call
        // below.
        group_ = nullptr;
        ZLOG(sLog, 4, u"::onGroupPurged - GroupId %llu\n", Ull(groupId_));
        requestLeaveConversation();
    }

    // PixImChatMessageSink: the conversation's outgoing sink
    PixImChatMessage* newChatMessage() override;
    // True means the message was sent and released; on false the caller still owns it.
    bool deliverChatMessage(PixImChatMessage* message) override { return convertAndDeliverChatMessage(message); }

    bool convertAndDeliverChatMessage(PixImChatMessage* message);
    void notifyAvatarJoined(u64 doid, bool alreadyMember);
    void notifyAvatarLeft(u64 doid);
    void requestLeaveConversation();

    // Not owned. The adapter deletes its entries before it goes, so the pointer holds for the
    // entry's life.
    CallToPluginTransportAdapter* adapter_;
    // The author whose incoming messages are suppressed, and the doid a leave record is sent for.
    u64 localParticipantDoid_;
    u8 requestId_;
    // 0 while the entry is pending, since the id is known only from the new-conversation record.
    u64 groupId_;
    // Set only while a group lookup is outstanding; group_ is set only while this entry is
    // registered as a user of that group.
    PixRequest* groupRequest_ = nullptr;
    PixGroup* group_ = nullptr;
};

// Owns the transport manager and the entries of both tables. It is at once the receiver of the
// transport's records, the transport's connection listener and the conversation transport the
// session calls.
class CallToPluginTransportAdapter final : public PixCallMessageSink,
                                           public PixCallMessageSinkReadyNotify,
                                           public PixCallMessageTransportManagerNotify,
                                           public PixImConversationTransport,
                                           public PoxCallToPluginTransportAdapter
{
public:
    CallToPluginTransportAdapter() { transport_ = NewCallMessageTransportManager(); }
    ~CallToPluginTransportAdapter() override
    {
        // Entries go first: their destructors cancel group requests and leave groups, and they
        // hold a pointer back to this adapter.
        emptyTables();
        if (transport_ != nullptr)
            transport_->deleteMe();
    }

    // PoxCallToPluginTransportAdapter
    void setIncomingChatMessageSink(PixImChatMessageSink* sink) override { incoming_ = sink; }
    void setEtpServiceManager(PixEtpServiceManager* services) override { transport_->setEtpServiceManager(services); }
    void setGroupManager(PixGroupManager* groups) override { groups_ = groups; }
    PixImConversationTransport* conversationTransport() override { return this; }
    // Null for an unknown id. The sink is the table's own entry, so it is valid only until the
    // conversation is left, rejected or removed, or operation stops.
    PixImChatMessageSink* outgoingChatMessageSink(u64 conversationId) override
    {
        return conversations_.find(conversationId);
    }
    PoxCallMessageTransportManager* transportManager() override { return transport_; }
    void startOperating() override
    {
        // The listener and the receiver are set before the run mode changes, so nothing the
        // transport reports while starting is missed. The ready notice goes out last, when records
        // can be sent.
        transport_->setConnectionNotify(this);
        transport_->setCallMessageReceiver(this);
        transport_->setRunMode(RunModeOperating);
        if (ready_ != nullptr)
            ready_->onCallMessageSinkReady(this);
    }
    void stopOperating() override
    {
        // The transport is frozen before the entries are dropped, so no record comes in for a
        // conversation that is being deleted. The session is not told about the dropped
        // conversations.
        transport_->setRunMode(RunModeFrozen);
        emptyTables();
    }
    // Forgets only the borrowed pointers. The transport and the tables stay as they are, so
    // conversations end through stopOperating and not here.
    void clearConfiguredState() override
    {
        incoming_ = nullptr;
        groups_ = nullptr;
        ready_ = nullptr;
        user_ = nullptr;
    }

    // PixCallMessageSink: records from the transport
    bool receiveCallMessage(CallMessage* message) override
    {
        // Nothing to free and nothing to do, but still reported as taken.
        if (message == nullptr)
            return true;
        switch (message->type_) {
        case CallMessageTypeNewConversation: handleNewConversation(message); break;
        case CallMessageTypeRemoveConversation: handleRemoveConversation(message->groupId); break;
        case CallMessageTypeInvite: handleInvite(message); break;
        case CallMessageTypeInviteAccept:
            // The lambdas here use user_ without a check because answerToInvite runs them only
            // when user_ is set and the conversation is known.
            answerToInvite(u"InviteAccept", message->groupId, message->inviteAccept.acceptingDoid, [&](u64 local) {
                user_->conversationInviteAccepted(message->groupId, local, message->inviteAccept.acceptingDoid);
            });
            break;
        case CallMessageTypeInviteReject:
            answerToInvite(u"InviteReject", message->groupId, message->inviteReject.rejectingDoid, [&](u64 local) {
                user_->conversationInviteRejected(message->groupId, local, message->inviteReject.rejectingDoid,
                                                  CallInviteFailureTypeNull);
            });
            break;
        case CallMessageTypeInviteFailure:
            answerToInvite(u"InviteFailure", message->groupId, message->inviteFailure.invitedDoid, [&](u64 local) {
                // The text belongs to the record, which is deleted at the end of this method, so
                // the user can rely on it only during the call.
                user_->conversationInviteFailed(message->groupId, local, message->inviteFailure.invitedDoid,
                                                message->message);
            });
            break;
        case CallMessageTypeMessage: convertAndDeliverCallMessage(message); break;
        case CallMessageTypeRaw: convertAndDeliverRaw(message); break;
        default: break;
        }
        // Takes ownership of every record it gets, including those of types it does not handle and
        // those its handlers drop. Handlers must therefore neither delete the record nor keep a
        // pointer into it.
        delete message;
        return true;
    }
    void setCallMessageSinkReadyNotify(PixCallMessageSinkReadyNotify* notify) override { ready_ = notify; }

    // PixCallMessageSinkReadyNotify
    void onCallMessageSinkReady(PixCallMessageSink*) override {}

    // PixCallMessageTransportManagerNotify
    void notifyCallMessageTransportManagerConnectionActivated() override
    {
        ZLOG(sLog, 4, u"::notifyCallMessageTransportManagerConnectionActivated\n");
    }
    void notifyCallMessageTransportManagerConnectionSuspended() override
    {
        ZLOG(sLog, 4, u"::notifyCallMessageTransportManagerConnectionSuspended\n");
    }

    // PixImConversationTransport
    bool requestNewConversation(u64 requestingDoid, u8 requestId) override
    {
        ZLOG(sLog, 4, u"::requestNewConversation - Doid %llu requests new conversation, id %d\n", Ull(requestingDoid),
             static_cast<int>(requestId));
        ZLOG(sLog, 4, u"::addConversation - adding pending conversation for requestid %u\n", static_cast<unsigned>(requestId));
        // Filed before the record is sent, so a reply that arrives during the send already finds
        // it. The reply is matched by requestId: with id 3, a new-conversation record whose
        // initiationId is 3 takes this entry.
        pending_.add(requestId, ZAMTA_NEW(CallToPluginTrampoline)(this, requestingDoid, requestId, 0));
        return sendCallMessage(
            NewCallMessageTypeNewConversation(0, requestId, requestingDoid, 0, false, true, nullptr, nullptr));
    }
    bool inviteToConversation(u64 invitingDoid, u64 invitedDoid, u64 groupId) override
    {
        ZLOG(sLog, 4, u"::inviteToConversation - Doid %llu invites %llu to conversation id %llu\n", Ull(invitingDoid),
             Ull(invitedDoid), Ull(groupId));
        return sendCallMessage(NewCallMessageTypeInvite(groupId, invitedDoid, invitingDoid, nullptr));
    }
    bool acceptedConversationInvite(u64 acceptingDoid, u64 groupId) override
    {
        ZLOG(sLog, 4, u"::acceptedConversationInvite - Doid %llu accepts invite to conversation id %llu\n",
             Ull(acceptingDoid), Ull(groupId));
        // Only sends. The entry was made when the invitation came in, and group membership follows
        // with a later new-conversation record.
        return sendCallMessage(NewCallMessageTypeInviteAccept(groupId, acceptingDoid));
    }
    bool rejectedConversationInvite(u64 rejectingDoid, u64 groupId) override
    {
        ZLOG(sLog, 4, u"::rejectedConversationInvite - Doid %llu rejected invite to conversation id %llu\n",
             Ull(rejectingDoid), Ull(groupId));
        // Take returns null for an unknown conversation and deleting null does nothing, so the
        // rejection is sent either way.
        delete conversations_.take(groupId);
        return sendCallMessage(NewCallMessageTypeInviteReject(groupId, rejectingDoid, CallInviteRejectCodeDeclined));
    }
    bool leaveConversation(u64 leavingDoid, u64 groupId) override
    {
        ZLOG(sLog, 4, u"::leaveConversation: pilot %llu leaving conversation id %llu\n", Ull(leavingDoid), Ull(groupId));
        // Taken out of the table before it is deleted, so callbacks during its teardown no longer
        // find it. A second leave for the same id finds nothing, sends nothing and returns false.
        CallToPluginTrampoline* entry = conversations_.take(groupId);
        if (entry == nullptr) {
            ZLOG(sLog, 3, u"::leaveConversation: conversation id %llu not found in table\n", Ull(groupId));
            return false;
        }
        delete entry;
        return sendCallMessage(NewCallMessageTypeLeaveConversation(groupId, leavingDoid, leavingDoid));
    }
    void setConversationTransportUser(PixImConversationTransportUser* user) override { user_ = user; }

    // The adapter owns every record it makes and frees it after the send, sent or not.
    bool sendCallMessage(CallMessage* message)
    {
        if (message->type_ == CallMessageTypeMessage) {
            ZLOG(sLog, 5, u"sendCallMessage - sending message from doid %lld: message '%s'\n", Sll(message->mesg.authorDoid),
                 message->message != nullptr ? message->message : u"");
        } else if (message->type_ == CallMessageTypeRaw) {
            ZLOG(sLog, 5, u"sendCallMessage - sending raw message from doid %lld: type '%s', len %u\n",
                 Sll(message->raw.authorDoid), message->rawType, message->dataLen);
        } else {
            ZLOG(sLog, 5, u"sendCallMessage - sending message type %d\n", static_cast<int>(message->type_));
        }
        // The transmitter is a record sink as well, but here the caller keeps the record and must
        // free it, unlike records that come in through this adapter's own receiveCallMessage.
        const bool sent = transport_->transmitter()->receiveCallMessage(message);
        delete message;
        return sent;
    }

    PixImChatMessageSink* incoming() const { return incoming_; }
    PixImConversationTransportUser* user() const { return user_; }
    PixGroupManager* groups() const { return groups_; }

private:
    void emptyTables()
    {
        // takeAll has emptied the table before the first delete, so an entry's teardown cannot
        // reach another entry through it.
        for (CallToPluginTrampoline* e : conversations_.takeAll())
            delete e;
        for (CallToPluginTrampoline* e : pending_.takeAll())
            delete e;
    }
    // Does not look for an existing entry under groupId; the callers decide whether a new one is
    // wanted.
    CallToPluginTrampoline* addConversation(u64 groupId, u64 localDoid, u8 requestId)
    {
        ZLOG(sLog, 4, u"::addConversation - adding new conversation for id %llu\n", Ull(groupId));
        CallToPluginTrampoline* e = ZAMTA_NEW(CallToPluginTrampoline)(this, localDoid, requestId, groupId);
        conversations_.add(groupId, e);
        return e;
    }
    // Handles three cases. If initiationId matches a pending request, that entry is replaced by
    // one under the real group id and the session hears that its conversation was created. If the
    // group id is unknown, the record is reported as an invitation. If it is already known, as
    // after an invite record, nothing is reported. In each case the entry then subscribes to its
    // group, provided the table still holds it after the report.
    void handleNewConversation(CallMessage* m)
    {
        const u64 gid = m->groupId;
        CallToPluginTrampoline* entry = nullptr;
        if (CallToPluginTrampoline* pending = pending_.take(m->newConversation.initiationId)) {
            // A pending entry cannot simply be moved: it was built with group id 0, so its
            // participant and request id go into a new one. Request 3 answered with group 700
            // gives an entry under 700 that still carries request id 3.
            entry = addConversation(gid, pending->localParticipantDoid_, pending->requestId_);
            delete pending;
            if (user_ != nullptr)
                user_->newConversationCreated(gid, entry->requestId_);
        } else if ((entry = conversations_.find(gid)) == nullptr) {
            entry = addConversation(gid, m->newConversation.participatingDoid, NoRequestId);
            if (user_ != nullptr)
                user_->newConversationInvite(gid, m->newConversation.participatingDoid, m->newConversation.ownerDoid);
        }
        // The session may have left the conversation in its report.
        if (conversations_.find(gid) == entry)
            entry->subscribeToGroup(groups_);
    }
    // Tells the session of an answer to an invitation in a known conversation.
    template <class Tell>
    void answerToInvite(const char16_t* what, u64 gid, u64 from, Tell tell)
    {
        // The answer is passed on with the local participant of the entry, because the record
        // itself names only the other side.
        CallToPluginTrampoline* e = conversations_.find(gid);
        if (e == nullptr)
            ZLOG(sLog, 3, u"CallToPluginTransportAdapter: received %s for unknown conversation %lld from Doid %lld\n", what,
                 Sll(gid), Sll(from));
        else if (user_ != nullptr)
            tell(e->localParticipantDoid_);
    }
    void handleRemoveConversation(u64 gid)
    {
        // The entry is gone before the session is told, so a leaveConversation made from
        // conversationDestroyed finds nothing and sends no record.
        CallToPluginTrampoline* entry = conversations_.take(gid);
        if (entry == nullptr) {
            ZLOG(sLog, 3, u"::handleRemoveConversation: no conversation for gid %llu found in table\n", Ull(gid));
            return;
        }
        ZLOG(sLog, 4, u"::handleRemoveConversation: removing conversation for gid %llu\n", Ull(gid));
        delete entry;
        if (user_ != nullptr)
            user_->conversationDestroyed(gid);
    }
    void handleInvite(CallMessage* m)
    {
        // A repeated invitation to a known conversation is ignored, so the session is asked once
        // and the existing entry keeps its group.
        if (conversations_.find(m->groupId) != nullptr)
            return;
        // No group subscription yet. A later new-conversation record with this group id finds the
        // entry and subscribes it, without a second invitation report.
        addConversation(m->groupId, m->invite.invitedDoid, NoRequestId);
        if (user_ != nullptr)
            user_->newConversationInvite(m->groupId, m->invite.invitedDoid, m->invite.invitingDoid);
    }
    void convertAndDeliverCallMessage(CallMessage* m)
    {
        CallToPluginTrampoline* entry = conversations_.find(m->groupId);
        if (entry == nullptr) {
            ZLOG(sLog, 3, u"CallToPluginTransportAdapter: received message for unknown conversation %lld from Doid %lld\n",
                 Sll(m->groupId), Sll(m->mesg.authorDoid));
            return;
        }
        ZLOG(sLog, 5, u"convertAndDeliverCallMessage - message from doid %lld: %s\n", Sll(m->mesg.authorDoid),
             m->message != nullptr ? m->message : u"");
        // The session's own messages are dropped, so that text the local participant wrote does
        // not appear a second time as incoming.
        if (m->mesg.authorDoid == entry->localParticipantDoid_) {
            ZLOG(sLog, 5, u"convertAndDeliverCallMessage - suppressing message from localParticipantDoid_ %lld\n",
                 Sll(m->mesg.authorDoid));
            return;
        }
        // Held in a local because the data pointer handed on below must stay valid through the
        // delivery. The text "hi" is delivered with length 3.
        const std::string text = U16ToUtf8String(m->message);
        // The terminating zero is counted.
        deliverIncoming(ImChatMessageWhole, m->groupId, m->mesg.authorDoid, reinterpret_cast<const u8*>(text.c_str()),
                        static_cast<u32>(text.size() + 1));
    }
    // The message object comes from the receiving sink itself. If that sink accepts it, it belongs
    // to the sink; if it refuses, it is released here. With no sink, or none made, the message is
    // dropped.
    void deliverIncoming(int kind, u64 gid, u64 author, const u8* data, u32 length)
    {
        PixImChatMessage* out = incoming_ != nullptr ? incoming_->newChatMessage() : nullptr;
        if (out == nullptr)
            return;
        out->setKind(kind);
        out->setConversationId(gid);
        out->setAuthorDoid(author);
        out->setData(data, length);
        if (!incoming_->deliverChatMessage(out))
            out->release();
    }
    void convertAndDeliverRaw(CallMessage* m)
    {
        CallToPluginTrampoline* entry = conversations_.find(m->groupId);
        if (entry == nullptr) {
            ZLOG(sLog, 3, u"CallToPluginTransportAdapter: received raw message for unknown conversation %llu from Doid %llu\n",
                 Ull(m->groupId), Ull(m->raw.authorDoid));
            return;
        }
        ZLOG(sLog, 5, u"convertAndDeliverRaw - message from doid %llu: type %s, data length %u\n", Ull(m->raw.authorDoid),
             m->rawType, m->dataLen);
        if (m->raw.authorDoid == entry->localParticipantDoid_) {
            ZLOG(sLog, 5, u"convertAndDeliverRaw - suppressing message from localParticipantDoid_ %lld\n",
                 Sll(m->raw.authorDoid));
            return;
        }
        // Copied to a string so that the comparison is by content and not by pointer. The two
        // names are the ones convertAndDeliverChatMessage writes for outgoing raw records, so both
        // lists must change together.
        const std::u16string type(m->rawType);
        int kind;
        if (type == u"word")
            kind = ImChatMessageWords;
        else if (type == u"bin")
            kind = ImChatMessageBinary;
        else {
            ZLOG(sLog, 4, u"CallToPluginTransportAdapter: received raw message of unknown type '%s' from Doid %llu\n",
                 m->rawType, Ull(m->raw.authorDoid));
            return;
        }
        // Raw data goes on with exactly the length in the record; unlike whole messages, no
        // terminating zero is added.
        deliverIncoming(kind, m->groupId, m->raw.authorDoid, m->data, m->dataLen);
    }

    PoxCallMessageTransportManager* transport_ = nullptr;
    // This pointer and the three after it are set from outside, are not owned and may be null, so
    // each use checks first.
    PixImChatMessageSink* incoming_ = nullptr;
    PixGroupManager* groups_ = nullptr;
    PixCallMessageSinkReadyNotify* ready_ = nullptr;
    PixImConversationTransportUser* user_ = nullptr;
    // Known conversations by group id. Whatever removes an entry from this table also deletes it.
    EntryTable<CallToPluginTrampoline, u64> conversations_;
    // Requests waiting for their group id, by request id. If an id is used twice before a reply,
    // the newer request is matched first.
    EntryTable<CallToPluginTrampoline, u8> pending_;
};

void CallToPluginTrampoline::subscribeToGroup(PixGroupManager* groups)
{
    // One subscription per entry: an entry that has its group keeps it, and a new request
    // replaces an outstanding one only after cancelling it.
    if (group_ != nullptr || groups == nullptr)
        return;
    ZLOG(sLog, 4, u"::subscribeToGroup - subscribing to conversation group id %llu\n", Ull(groupId_));
    if (groupRequest_ != nullptr) {
        // The member is cleared before the cancel, so an error callback for the old request no
        // longer matches it.
        PixRequest* old = groupRequest_;
        groupRequest_ = nullptr;
        old->cancelRequest();
    }
    PixRequest* request = groups->getGroupById(groupId_, this);
    // Stored before the request is started: if it completes inside startRequest,
    // onGetGroupComplete must recognise it and clear it. Stored afterwards, a finished request
    // would look outstanding.
    groupRequest_ = request;
    if (request != nullptr)
        request->startRequest();
}

void CallToPluginTrampoline::onGetGroupComplete(PixRequest* request, PixGroup* group)
{
    // The request is over whether or not it found a group. With no group the conversation goes on,
    // but no members are reported.
    if (request == groupRequest_)
        groupRequest_ = nullptr;
    ZLOG(sLog, 4, u"::onGetGroupComplete - GroupId %llu\n", Ull(groupId_));
    if (group == nullptr)
        return;
    // From here the destructor has a group to leave. Registering comes before the members are
    // read, so later changes are reported through onMemberAdded and onMemberRemoved.
    group_ = group;
    group->addGroupUser(this);
    // Those already present are reported with alreadyMember true, later arrivals with false. A
    // group of 3 gives three reports at once.
    const u32 count = group->memberCount();
    for (u32 i = 0; i < count; ++i)
        notifyAvatarJoined(group->nthMember(i), true);
}

PixImChatMessage* CallToPluginTrampoline::newChatMessage()
{
    // Outgoing messages are made by the incoming sink, so sender and receiver use the same kind of
    // message object; without that sink there is none to fill.
    PixImChatMessageSink* incoming = adapter_->incoming();
    return incoming != nullptr ? incoming->newChatMessage() : nullptr;
}

bool CallToPluginTrampoline::convertAndDeliverChatMessage(PixImChatMessage* message)
{
    if (message == nullptr)
        return false;
    const u64 author = message->authorDoid();
    const u32 length = message->dataLength();
    // May be null for a message without data; the text is then empty, whatever length says.
    const char* bytes = reinterpret_cast<const char*>(message->data());
    // The data as text, cut at its first zero.
    std::string text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    // The bytes h, i, 0, x with length 4 give the text "hi". The raw kinds below still send all 4
    // bytes, as they pass the message's own data and length and use this text only for the log.
    text = text.c_str();
    CallMessage* record = nullptr;
    switch (message->kind()) {
    case ImChatMessageWhole: {
        ZLOG(sLog, 5, u"CallToPluginTrampoline::convertAndDeliverChatMessage - whole message from doid %lld: %s\n",
             Sll(author), text.c_str());
        // Chat messages hold UTF-8 and call records UTF-16; convertAndDeliverCallMessage does the
        // reverse for incoming text.
        const std::u16string wide = Utf8ToU16String(text.c_str());
        record = NewCallMessageTypeMessage(groupId_, author, wide.c_str(), true);
        break;
    }
    case ImChatMessageWords:
        ZLOG(sLog, 5, u"CallToPluginTrampoline::convertAndDeliverChatMessage - word-at-time message from doid %lld: %s\n",
             Sll(author), text.c_str());
        // The type name travels with the record and tells the receiving side which kind to
        // restore.
        record = NewCallMessageTypeRaw(groupId_, author, u"word", length, message->data(), true);
        break;
    case ImChatMessageBinary:
        ZLOG(sLog, 5, u"CallToPluginTrampoline::convertAndDeliverChatMessage - binary message from doid %lld: %s\n",
             Sll(author), text.c_str());
        record = NewCallMessageTypeRaw(groupId_, author, u"bin", length, message->data(), true);
        break;
    // An unknown kind makes no record, and the message stays with the caller.
    default: return false;
    }
    // The record has already been freed by sendCallMessage; only the chat message is left to
    // settle. On failure it is not released, so the caller can still use it and must release it.
    if (!adapter_->sendCallMessage(record))
        return false;
    message->release();
    return true;
}

void CallToPluginTrampoline::notifyAvatarJoined(u64 doid, bool alreadyMember)
{
    ZLOG(sLog, 4, u"::notifyAvatarJoined - %llu joined conversation %llu\n", Ull(doid), Ull(groupId_));
    // Asked for at each report, because the adapter's user can be changed or cleared during the
    // entry's life.
    if (PixImConversationTransportUser* user = adapter_->user())
        user->avatarJoinedConversation(groupId_, doid, alreadyMember);
}

void CallToPluginTrampoline::notifyAvatarLeft(u64 doid)
{
    ZLOG(sLog, 4, u"::notifyAvatarLeft - %llu left conversation %llu\n", Ull(doid), Ull(groupId_));
    if (PixImConversationTransportUser* user = adapter_->user())
        user->avatarLeftConversation(groupId_, doid);
}

void CallToPluginTrampoline::requestLeaveConversation()
{
    // Both arguments below are passed by value, so they outlast the entry. No member may be
    // touched after the call, and callers must return straight away too.
    ZLOG(sLog, 4, u"::requestLeaveConversation - conversation id %llu\n", Ull(groupId_));
    // Removes and destroys this entry.
    adapter_->leaveConversation(localParticipantDoid_, groupId_);
}

} // namespace

// The new adapter already has its transport manager, but takes no records until startOperating has
// run.
PoxCallToPluginTransportAdapter* NewCallToPluginTransportAdapter()
{
    return ZAMTA_NEW(CallToPluginTransportAdapter)();
}
