/*
 * Runs one conversation's invitations and membership, both of which wait on asynchronous directory
 * lookups. An invited name is looked up first, and its doid is then either sent to the transport
 * or queued until the server has given the conversation an id. A joining doid is looked up the
 * other way, and only the answer makes it a member and tells the listener. Both kinds of answer
 * arrive in nameAndDoidResponse, which tells them apart by the request pointer. The owner pointer
 * becomes null when the session is released, so the code checks it before use.
 */
#include "ImTransport/ConversationZamta.h"

#include "LogApi/Log.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Utf8Strings.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"ImPluginZamta");

constexpr size_t NameCharacters = 128;

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}
// Keeps the low 32 bits of a pointer, which is enough to match log lines but not to rebuild the
// address.
unsigned Ptr(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// At most 128 characters of a UTF-8 name, wide.
std::u16string ShortName(const std::string& utf8)
{
    std::u16string wide = Utf8ToU16String(utf8.c_str());
    if (wide.size() > NameCharacters)
        wide.resize(NameCharacters);
    return wide;
}

} // namespace

ConversationZamta::ConversationZamta(ImSessionConversations* owner, ImCpid cpid, u64 ownDoid, std::string ownName,
                                     const char* originatorName)
    : owner_(owner), cpid_(cpid), ownDoid_(ownDoid), ownName_(std::move(ownName)),
      originatorName_(originatorName != nullptr ? originatorName : ""), hasOriginator_(originatorName != nullptr)
{
}

void ConversationZamta::setListener(PixImConversationListener* listener)
{
    // A listener set late still hears of everyone already present. The loop runs over a copy, so a
    // callback that changes the member list cannot upset the iteration.
    listener_ = listener;
    if (listener_ != nullptr)
        for (const auto& [doid, name] : std::vector<std::pair<u64, std::string>>(members_))
            listener_->memberAdded(name.c_str());
}

ImPluginSession* ConversationZamta::session()
{
    return owner_ != nullptr ? owner_->session_ : nullptr;
}

const char* ConversationZamta::member(int n)
{
    return n >= 0 && n < memberCount() ? members_[static_cast<size_t>(n)].second.c_str() : nullptr;
}

void ConversationZamta::destroy()
{
    // Lookups still running answer nobody.
    if (inviteLookup_ != nullptr)
        inviteLookup_->cancelRequest();
    for (const Lookup& l : lookups_)
        l.request->cancelRequest();
    // Takes this conversation out of the session's tables before the memory goes. A released
    // session has already cleared owner_, and its tables are then left alone.
    if (owner_ != nullptr)
        owner_->forget(this);
    delete this;
}

bool ConversationZamta::knowsMember(u64 doid) const
{
    return std::any_of(members_.begin(), members_.end(), [&](const auto& m) { return m.first == doid; });
}

void ConversationZamta::inviteName(const char* name)
{
    if (owner_ == nullptr || owner_->directory_ == nullptr)
        return;
    const std::u16string wide = Utf8ToU16String(name);
    PixRequest* request = owner_->directory_->asynchronousGetDoid(wide.c_str(), this);
    // A newer invite replaces a running one, whose answer then only fills the name cache.
    inviteLookup_ = request;
    // Started only after inviteLookup_ is set, so an answer arriving during the start is already
    // recognised as the invite's.
    if (request != nullptr)
        request->startRequest();
}

void ConversationZamta::nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid)
{
    ZLOG(sLog, 5,
         u"ConversationZamta::nameAndDoidResponse request 0x%x inviteRequest 0x%x imConversationId_ %llu "
         u"newConversationRequestId_ %llu",
         Ptr(request), Ptr(inviteLookup_), Ull(conversationId_), Ull(requestId_));
    const std::string utf8 = U16ToUtf8String(name);
    if (owner_ == nullptr)
        return;
    // Cached before any result is reported, because result finds the invitee's name in this cache
    // by doid.
    owner_->cacheName(doid, utf8);
    if (request == inviteLookup_) {
        inviteLookup_ = nullptr;
        // A doid of zero means the directory found nobody by that name. The failure is reported
        // and nothing is queued or requested.
        if (doid == 0) {
            owner_->result(this, 0, 3,
                           "The person you are trying to call does not exist.  Please try calling someone else.");
            return;
        }
        // Without a server id the invitee waits in the queue. If 7 and then 9 are invited before
        // the server answers, the first asks for a conversation and the second only joins the
        // queue, and both are invited once the id arrives.
        if (conversationId_ == ImConversationIdNone)
            pendingInvites_.push_back({doid, utf8});
        else if (owner_->transport_ != nullptr)
            owner_->transport_->inviteToConversation(ownDoid_, doid, conversationId_);
        // Only a conversation the server has not created yet asks for one, and only once.
        if (conversationId_ == ImConversationIdNone && requestId_ == ImNewConversationRequestNone) {
            // A failed request puts requestId_ back to none, so the next invite asks again, with
            // the earlier invitees still queued.
            if (owner_->requestNewConversation(this) == ImNewConversationRequestNone)
                owner_->result(this, doid, 3, "The invitation failed due to a network or server problem.");
        }
    }
    // An invite's answer normally finds no entry here and ends at the return below. A member's
    // answer must match in both request and doid.
    auto found = std::find_if(lookups_.begin(), lookups_.end(), [&](const Lookup& l) { return l.request == request; });
    if (found == lookups_.end() || found->doid != doid)
        return;
    ZLOG(sLog, 5,
         u"ConversationZamta::nameAndDoidResponse Request 0x%x found 0x%x found->value_.nameLookupRequest_ 0x%x "
         u"AvatarDoid %llu Name %s",
         Ptr(request), Ptr(&*found), Ptr(found->request), Ull(doid), utf8.c_str());
    // Copied out first, because the erase below invalidates found.
    const bool already = found->alreadyMember;
    ZLOG(sLog, 5, u"ConversationZamta::nameAndDoidResponse Removing found 0x%x request 0x%x found->value_.nameLookupRequest_ 0x%x",
         Ptr(&*found), Ptr(request), Ptr(found->request));
    lookups_.erase(found);
    // A doid that joins twice keeps a single entry.
    if (!knowsMember(doid))
        members_.push_back({doid, utf8});
    if (listener_ != nullptr)
        listener_->memberAdded(utf8.c_str());
    const std::u16string line =
        ShortName(utf8) + (already ? u" is participating in the conversation." : u" has been added to the conversation.");
    owner_->postSystemLine(cpid_, line);
}

void ConversationZamta::memberJoined(u64 doid, bool alreadyMember)
{
    if (owner_ == nullptr || owner_->directory_ == nullptr)
        return;
    PixRequest* request = owner_->directory_->asynchronousGetName(doid, this);
    if (request == nullptr)
        return;
    // Recorded before the request starts, so that its answer can find the entry. The doid is not a
    // member until then.
    lookups_.push_back({doid, request, alreadyMember});
    ZLOG(sLog, 5, u"ConversationZamta::onUserJoinedConversation Added Member 0x%x For Doid %llu Request 0x%x",
         Ptr(&lookups_.back()), Ull(doid), Ptr(request));
    request->startRequest();
}

void ConversationZamta::memberLeft(u64 doid)
{
    auto it = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.first == doid; });
    if (it == members_.end())
        return;
    // The name is copied because the erase destroys the stored one. The listener is called after
    // the erase, so a member count it asks for no longer includes the leaver.
    const std::string name = it->second;
    members_.erase(it);
    if (listener_ != nullptr)
        listener_->memberRemoved(name.c_str());
    if (owner_ != nullptr)
        owner_->postSystemLine(cpid_, ShortName(name) + u" has left the conversation.");
}

// Needs conversationId_ to be set already, since each invitation carries it. The queue is emptied
// even without a transport.
void ConversationZamta::sendPendingInvites(PixImConversationTransport* transport)
{
    if (transport != nullptr)
        for (const auto& [doid, name] : pendingInvites_)
            transport->inviteToConversation(ownDoid_, doid, conversationId_);
    pendingInvites_.clear();
}
