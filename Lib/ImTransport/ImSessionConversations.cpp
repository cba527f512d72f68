/*
 * Keeps the session's table of conversations and translates between the server's group ids and the
 * cpids the listener uses. Calls from the user's side go down to the transport, and the
 * transport's events come back up as listener calls. A conversation started here waits in
 * newConversations_ until the server reports its group id, then moves to nodes_, where events and
 * messages find it. An invited one enters nodes_ at once. all_ holds every conversation until it
 * is destroyed or the session is released, while leaving or ending one only removes it from
 * nodes_.
 */
#include "ImTransport/ImSessionConversations.h"

#include "ImTransport/CallToPluginTransportAdapter.h"
#include "ImTransport/ChatMessageZamta.h"
#include "ImTransport/ConversationZamta.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Utf8Strings.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"ImPluginZamta");

constexpr size_t SystemLineBytes = 2048;
constexpr size_t FailureTextBytes = 512;
constexpr u8 RequestIdCount = 254;

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// The UTF-8 form of a text in a buffer of capacity bytes (terminator included).
std::string Utf8Cut(const WChar* text, size_t capacity)
{
    std::string out(capacity, '\0');
    // The buffer starts at full capacity so the conversion can write in place, and the returned
    // count then becomes the string's length. Null text is converted as empty.
    out.resize(WcharsToUtf8(out.data(), out.size(), text != nullptr ? text : u""));
    return out;
}

} // namespace

void ImSessionConversations::release()
{
    // Conversations handed to the listener belong to the windows; the others go now.
    for (ConversationZamta* c : std::vector<ConversationZamta*>(all_)) {
        // Cleared before destroy, which then skips forget. Conversations that outlive the session
        // also see the null and stop calling it.
        c->owner_ = nullptr;
        if (!c->handedOut_)
            c->destroy();
    }
    all_.clear();
    newConversations_.clear();
    nodes_.clear();
    conLeaving_.clear();
    adapter_ = nullptr;
    transport_ = nullptr;
    directory_ = nullptr;
}

void ImSessionConversations::setTransport(PoxCallToPluginTransportAdapter* adapter)
{
    adapter_ = adapter;
    transport_ = adapter != nullptr ? adapter->conversationTransport() : nullptr;
}

void ImSessionConversations::setPilot(u64 doid, const char* name)
{
    pilotDoid_ = doid;
    pilotName_ = name != nullptr ? name : "";
}

// The counter is raised before use because a cpid of zero has a meaning of its own: inviteByName
// takes it as a wish for a new conversation, and cpidForConversationId returns it for an unknown
// one.
ConversationZamta* ImSessionConversations::makeConversation(u64 conversationId, bool withOriginator)
{
    ConversationZamta* c = ZAMTA_NEW(ConversationZamta)(this, ++cpidCounter_, pilotDoid_, pilotName_,
                                                        withOriginator ? pilotName_.c_str() : nullptr);
    c->conversationId_ = conversationId;
    all_.push_back(c);
    return c;
}

// Called from the conversation's destroy, so that no table is left with a pointer to it. nodes_ is
// searched by value, and erase supplies the next iterator because the erased one is invalid.
void ImSessionConversations::forget(ConversationZamta* c)
{
    std::erase(all_, c);
    std::erase(newConversations_, c);
    for (auto it = nodes_.begin(); it != nodes_.end();)
        it = it->second == c ? nodes_.erase(it) : std::next(it);
}

ConversationZamta* ImSessionConversations::findById(u64 conversationId) const
{
    auto it = nodes_.find(conversationId);
    return it != nodes_.end() ? it->second : nullptr;
}

ConversationZamta* ImSessionConversations::findByCpid(ImCpid cpid) const
{
    for (ConversationZamta* c : all_)
        if (c->cpid() == cpid)
            return c;
    return nullptr;
}

// Returns at once, before the name has been looked up; the outcome reaches the listener later.
// Zero makes a new conversation, while an unknown cpid comes back unchanged and invites nobody.
ImCpid ImSessionConversations::inviteByName(const char* name, ImCpid cpid)
{
    ConversationZamta* c = nullptr;
    if (cpid == 0) {
        c = makeConversation(ImConversationIdNone, true);
        cpid = c->cpid();
    } else {
        c = findByCpid(cpid);
        if (c == nullptr)
            return cpid;
    }
    c->inviteName(name);
    return cpid;
}

u8 ImSessionConversations::requestNewConversation(ConversationZamta* c)
{
    const u8 id = requestCounter_;
    // Ids run from 0 to 253 and then start over: after 253, 254 % 254 gives 0.
    requestCounter_ = static_cast<u8>((id + 1) % RequestIdCount);
    // Listed before the request leaves: the answer may come before the send returns.
    c->requestId_ = id;
    newConversations_.push_back(c);
    if (transport_ == nullptr || !transport_->requestNewConversation(pilotDoid_, id)) {
        ZLOG(sLog, 3, u"requestNewConversation failed.  Maybe the server is down?");
        // Undoes both steps above, so that the conversation counts as never requested and a later
        // invite can try again.
        std::erase(newConversations_, c);
        c->requestId_ = ImNewConversationRequestNone;
        return ImNewConversationRequestNone;
    }
    return id;
}

void ImSessionConversations::cacheName(u64 doid, const std::string& name)
{
    // The first name stored for a doid stays; later ones are ignored, as are empty names and a
    // zero doid.
    if (!name.empty() && doid != 0 && names_.find(doid) == names_.end())
        names_[doid] = name;
}

const char* ImSessionConversations::cachedName(u64 doid) const
{
    auto it = names_.find(doid);
    // Points into the cache and is not a copy.
    return it != names_.end() ? it->second.c_str() : nullptr;
}

// Kind is 1 for accepted, 2 for rejected and 3 for failed. The invitee's name is null when the
// doid is zero or not cached.
void ImSessionConversations::result(ConversationZamta* c, u64 invitee, int kind, const char* text)
{
    if (listener_ != nullptr)
        listener_->invitationResult(invitee != 0 ? cachedName(invitee) : nullptr, pilotName_.c_str(), kind, text,
                                    c->cpid(), c->conversationId_);
}

void ImSessionConversations::newConversationCreated(u64 groupId, u8 requestId)
{
    ZLOG(sLog, 4, u"SessionZamta::newConversationCreated - ImConversationId = %llu NewConversationRequestId = %d \n",
         Ull(groupId), static_cast<int>(requestId));
    // The request id ties the server's answer to the conversation that asked. An id nobody is
    // waiting for is ignored, so a repeated answer has no effect.
    auto it = std::find_if(newConversations_.begin(), newConversations_.end(),
                           [&](ConversationZamta* c) { return c->requestId_ == requestId; });
    if (it == newConversations_.end())
        return;
    ConversationZamta* c = *it;
    newConversations_.erase(it);
    // The id must be stored before the queued invitations go out, because they carry it.
    c->conversationId_ = groupId;
    c->sendPendingInvites(transport_);
    nodes_[groupId] = c;
    auto leaving = conLeaving_.find(c->cpid());
    // The user left before the server answered. If cpid 5 was left early and group 900 is now
    // reported for it, group 900 is left at once, the conversation is destroyed and the listener
    // never hears of its creation.
    if (leaving != conLeaving_.end()) {
        ZLOG(sLog, 4, u"SessionZamta::newConversationCreated - Found conversation cpid %llu in con leaving table.\n",
             Ull(c->cpid()));
        conLeaving_.erase(leaving);
        nodes_.erase(groupId);
        if (transport_ != nullptr)
            transport_->leaveConversation(pilotDoid_, groupId);
        // Never handed to the listener: it is the session's to free.
        c->destroy();
        return;
    }
    // From here on, release leaves the object to its new holder and does not destroy it.
    c->handedOut_ = true;
    if (listener_ != nullptr)
        listener_->conversationCreated(c);
}

void ImSessionConversations::conversationDestroyed(u64 groupId)
{
    ZLOG(sLog, 4, u"SessionZamta::conversationDestroyed - ImConversationId = %llu\n", Ull(groupId));
    ConversationZamta* c = findById(groupId);
    if (c == nullptr)
        return;
    // Later events and messages for this group no longer find a conversation. The object itself
    // lives on until it is destroyed.
    nodes_.erase(groupId);
    if (listener_ != nullptr)
        listener_->conversationEnded(c->cpid());
}

// Accepts every invitation straight away, without asking the listener first. The conversation has
// no originator name, unlike one started here, which carries the pilot's.
void ImSessionConversations::newConversationInvite(u64 groupId, u64 invitedDoid, u64 invitingDoid)
{
    ZLOG(sLog, 4, u"SessionZamta::newConversationInvite - ImConversationId = %llu invitedDoid %llu invitingDoid %llu\n",
         Ull(groupId), Ull(invitedDoid), Ull(invitingDoid));
    ConversationZamta* c = makeConversation(groupId, false);
    // Entered before the acceptance is sent, so that joins reported in response find the
    // conversation.
    nodes_[groupId] = c;
    if (transport_ != nullptr)
        transport_->acceptedConversationInvite(pilotDoid_, groupId);
    c->handedOut_ = true;
    if (listener_ != nullptr)
        listener_->conversationInvited(c);
}

void ImSessionConversations::conversationInviteAccepted(u64 groupId, u64, u64 acceptingDoid)
{
    if (ConversationZamta* c = findById(groupId))
        result(c, acceptingDoid, 1, nullptr);
}

void ImSessionConversations::conversationInviteRejected(u64 groupId, u64, u64 rejectingDoid, int)
{
    if (ConversationZamta* c = findById(groupId))
        result(c, rejectingDoid, 2, "Your chat invitation was not accepted");
}

void ImSessionConversations::conversationInviteFailed(u64 groupId, u64, u64 invitedDoid, const WChar* message)
{
    ConversationZamta* c = findById(groupId);
    if (c == nullptr)
        return;
    std::string text = "Your chat invitation failed.\nReason: " + U16ToUtf8String(message);
    // Text of up to 511 bytes passes unchanged, which leaves room for a terminator in 512. Longer
    // text goes back to UTF-16 because Utf8Cut takes wide characters.
    if (text.size() > FailureTextBytes - 1)
        text = Utf8Cut(Utf8ToU16String(text.c_str()).c_str(), FailureTextBytes);
    result(c, invitedDoid, 3, text.c_str());
}

void ImSessionConversations::avatarJoinedConversation(u64 groupId, u64 doid, bool alreadyMember)
{
    if (ConversationZamta* c = findById(groupId))
        c->memberJoined(doid, alreadyMember);
}

void ImSessionConversations::avatarLeftConversation(u64 groupId, u64 doid)
{
    ConversationZamta* c = findById(groupId);
    // The pilot's own departure is not announced as a member leaving.
    if (c == nullptr || doid == pilotDoid_)
        return;
    c->memberLeft(doid);
}

void ImSessionConversations::leaveConversation(ImCpid cpid)
{
    const u64 id = conversationIdForCpid(cpid);
    if (id != ImConversationIdNone) {
        // Removed before the transport is told, so events that follow for this group are ignored.
        // The conversation object is not destroyed here.
        nodes_.erase(id);
        if (transport_ != nullptr)
            transport_->leaveConversation(pilotDoid_, id);
        return;
    }
    // A conversation whose creation is still to come is left once it is reported.
    ConversationZamta* c = findByCpid(cpid);
    if (c != nullptr && std::find(newConversations_.begin(), newConversations_.end(), c) != newConversations_.end()) {
        ZLOG(sLog, 4, u"SessionZamta::leaveConversation - Added cpid %llu and ImConversationId %llu to conLeaving table\n",
             Ull(cpid), Ull(id));
        // Only the key matters to newConversationCreated; the stored id is still none at this
        // point.
        conLeaving_[cpid] = id;
        return;
    }
    ZLOG(sLog, 3, u"SessionZamta::leaveConversation - Cannot find ImConversationId for cpid %llu\n", Ull(cpid));
}

PixImChatMessageSink* ImSessionConversations::outgoingChatMessageSink(ImCpid cpid)
{
    const u64 id = conversationIdForCpid(cpid);
    if (id == ImConversationIdNone) {
        ZLOG(sLog, 3, u"Unknown Cpid %d: cannot provide outgoingChatMessageSink\n", static_cast<int>(cpid));
        return nullptr;
    }
    // The adapter knows conversations by server id, so the cpid has to be translated first.
    return adapter_ != nullptr ? adapter_->outgoingChatMessageSink(id) : nullptr;
}

ImCpid ImSessionConversations::cpidForConversationId(u64 conversationId)
{
    ConversationZamta* c = findById(conversationId);
    return c != nullptr ? c->cpid() : 0;
}

// Walks the whole table, because it is keyed by server id. A conversation that was left or has
// ended gives none, even though its object still holds its old id.
u64 ImSessionConversations::conversationIdForCpid(ImCpid cpid)
{
    for (const auto& [id, c] : nodes_)
        if (c->cpid() == cpid)
            return id;
    return ImConversationIdNone;
}

void ImSessionConversations::postSystemLine(ImCpid cpid, const std::u16string& text)
{
    if (listener_ == nullptr)
        return;
    const std::string line = Utf8Cut(text.c_str(), SystemLineBytes);
    PixImChatMessage* m = NewChatMessageZamta();
    m->setKind(ImChatMessageWhole);
    // Messages for the listener carry the cpid in this field, not the server's id.
    m->setConversationId(cpid);
    m->setAuthorDoid(ImSystemParticipantDoid);
    // The length includes the terminator: "Ann has left the conversation." is 30 bytes long and is
    // stored as 31.
    m->setData(line.c_str(), line.size() + 1);
    listener_->chatMessage(m);
}

PixImChatMessage* ImSessionConversations::newChatMessage()
{
    return NewChatMessageZamta();
}

// True means the message has been taken over, even when it was dropped; only null gives false. A
// dropped message is released here, while a delivered one passes to the listener and is not
// touched again.
bool ImSessionConversations::deliverChatMessage(PixImChatMessage* message)
{
    if (message == nullptr)
        return false;
    const ImCpid cpid = cpidForConversationId(message->conversationId());
    if (cpid == 0 || listener_ == nullptr) {
        ZLOG(sLog, 3, u"SessionZamta: chat message for unknown conversation %llu from %llu dropped\n",
             Ull(message->conversationId()), Ull(message->authorDoid()));
        message->release();
        return true;
    }
    // Replaces the server's id with the cpid, so this must come after the lookup that needs the
    // server's id.
    message->setConversationId(cpid);
    listener_->chatMessage(message);
    return true;
}
