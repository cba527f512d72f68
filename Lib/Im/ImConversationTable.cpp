/*
 * Keeps the open conversations in a hash table and forwards chat messages to a conversation's
 * current outgoing sink. Adding, finding by cpid and removing work in the one bucket that
 * bucketOf() gives, while searches by window or position walk the buckets in order. The table owns
 * its entries but not the chats they point to.
 */
#include "Im/ImConversationTable.h"

#include "ZamtaCore/HashFunctions.h"

#include <cstring>

PixImChatMessage* ImConversation::newChatMessage()
{
    PixImChatMessageSink* sink = lookup_ != nullptr ? lookup_->outgoingChatMessageSink(cpid_) : nullptr;
    return sink != nullptr ? sink->newChatMessage() : nullptr;
}

bool ImConversation::deliverChatMessage(PixImChatMessage* message)
{
    PixImChatMessageSink* sink = lookup_ != nullptr ? lookup_->outgoingChatMessageSink(cpid_) : nullptr;
    if (sink != nullptr)
        return sink->deliverChatMessage(message);
    if (message != nullptr)
        message->release();
    return false;
}

unsigned ImConversationTable::bucketOf(ImCpid cpid)
{
    u8 bytes[8];
    // Shifting fixes the byte order whatever the machine's own: cpid 0x0102 gives 2, 1 and then
    // six zeros.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<u8>(cpid >> (8 * i));
    return PhongHash(sizeof bytes, bytes) % Buckets;
}

ImConversationTable::ImConversationTable() : table_(Buckets) {}

ImConversationTable::~ImConversationTable()
{
    // Position 0 is asked for again after each removal, because remove() frees the entry and the
    // next one moves up.
    while (ImConversation* entry = at(0))
        remove(entry);
}

ImConversation* ImConversationTable::add(ImCpid cpid, PixImOutgoingChatMessageSinkSource* lookup,
                                         ImPluginConversation* conversation)
{
    ImConversation* entry = ZAMTA_NEW_TAG("Conversation", SystemNew, false) ImConversation(cpid, lookup, conversation);
    table_.addMember(bucketOf(cpid), Slot{entry});
    return entry;
}

ImConversation* ImConversationTable::find(ImCpid cpid) const
{
    Slot* slot = table_.findMember(bucketOf(cpid), [cpid](const Slot& s) {
        // Both halves of the cpid must match.
        return static_cast<u32>(s.entry->cpid_) == static_cast<u32>(cpid) &&
               static_cast<u32>(s.entry->cpid_ >> 32) == static_cast<u32>(cpid >> 32);
    });
    return slot != nullptr ? slot->entry : nullptr;
}

ImConversation* ImConversationTable::findByChatWindow(u32 windowId) const
{
    // Chats without a window report id 0, so a search for 0 would match one of them.
    if (windowId == 0)
        return nullptr;
    for (unsigned bucket = 0; bucket < Buckets; ++bucket)
        for (Slot* s = table_.nthBucketFirstMember(bucket); s != nullptr; s = table_.nextMember(s))
            if (s->entry->chat_ != nullptr && s->entry->chat_->conversation()->windowId() == windowId)
                return s->entry;
    return nullptr;
}

ImConversation* ImConversationTable::at(int index)
{
    if (index < 0)
        return nullptr;
    int n = 0;
    for (unsigned bucket = 0; bucket < Buckets; ++bucket)
        for (Slot* s = table_.nthBucketFirstMember(bucket); s != nullptr; s = table_.nextMember(s))
            if (n++ == index)
                return s->entry;
    return nullptr;
}

int ImConversationTable::count() const { return static_cast<int>(table_.members()); }

bool ImConversationTable::remove(ImConversation* entry)
{
    if (entry == nullptr)
        return false;
    // The entry's own cpid selects the bucket, so the entry must still be alive. Comparing
    // pointers leaves another entry of the same cpid in place.
    for (Slot* s = table_.firstMember(bucketOf(entry->cpid_)); s != nullptr; s = table_.nextMember(s)) {
        if (s->entry == entry) {
            table_.removeMember(s);
            entry->cpid_ = 0;
            delete entry;
            return true;
        }
    }
    return false;
}
