// The chat-mate grouping answering as one that knows nobody: a base for doubles that record or
// answer only the operations their test reads.
#pragma once

#include "Acc/PixAccChatMates.h"

class NeutralAccChatMates : public PixAccChatMates
{
public:
    void addChatGroupStatusListener(PixAccChatGroupStatusListener*) override {}
    void removeChatGroupStatusListener(PixAccChatGroupStatusListener*) override {}
    bool inChatGroup(u64) override { return false; }
    bool inSameChatGroup(u64, u64) override { return false; }
    int numAvatarsInChatGroup(u64) override { return 0; }
    bool chatTargetPosition(u64, Triple*) override { return false; }
    u64 bestChatTarget(u64, const FastOri&, const AccChatTargetCone&) override { return 0; }
    void playSelectSound(const Triple&) override {}
    void setAttachedObject(u64, const void*, bool) override {}
    void clearAttachedObject(u64, const void*) override {}
    void addChatActivity(u64, float) override {}
    void mostActiveChatMate(u64, u64*, float*, u64*) override {}

protected:
    ~NeutralAccChatMates() = default;
};
