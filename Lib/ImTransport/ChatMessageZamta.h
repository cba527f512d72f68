// The messenger's chat message object.
#pragma once

#include "ImTransport/PixImChatMessage.h"

#include <vector>

class ChatMessageZamta final : public PixImChatMessage
{
public:
    void setKind(int kind) override { kind_ = kind; }
    int kind() override { return kind_; }
    void setData(const u8* bytes, u32 length) override
    {
        data_.assign(bytes, bytes + (bytes != nullptr ? length : 0));
    }
    const u8* data() override { return data_.empty() ? nullptr : data_.data(); }
    u32 dataLength() override { return static_cast<u32>(data_.size()); }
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
