// The messenger's chat message object.
#pragma once

#include "ImBuddy/ImHubFaces.h"

#include <vector>

// Holds its own copy of the message bytes. It comes from NewChatMessageZamta and ends with
// release, which deletes it, so it must not be touched afterwards.
class ChatMessageZamta final : public PixImChatMessage
{
public:
    void setKind(int kind) override { kind_ = kind; }
    int kind() override { return kind_; }
    void setData(const void* bytes, size_t length) override
    {
        const u8* from = static_cast<const u8*>(bytes);
        // A null pointer stores an empty message whatever the length says.
        data_.assign(from, from + (from != nullptr ? length : 0));
    }
    // Empty data answers null, so readers check dataLength first.
    const u8* data() override { return data_.empty() ? nullptr : data_.data(); }
    size_t dataLength() override { return data_.size(); }
    void setConversationId(u64 id) override { conversationId_ = id; }
    u64 conversationId() override { return conversationId_; }
    void setAuthorDoid(u64 doid) override { authorDoid_ = doid; }
    u64 authorDoid() override { return authorDoid_; }
    void release() override;

private:
    int kind_ = 0;
    std::vector<u8> data_;
    u64 conversationId_ = 0;
    u64 authorDoid_ = 0;
};

PixImChatMessage* NewChatMessageZamta();
