// The chat-mate grouping as other parts see it (published as "chatMateManager"): who chats with
// whom, chat activity and the best addressee of a gesture.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAccChatGroupStatusListener
{
public:
    virtual void notifyChatGroupStatusChange(u64 doid, bool inAnyGroup, bool inPilotGroup) = 0;

protected:
    ~PixAccChatGroupStatusListener() = default;
};

// The cone in which bestChatTarget looks: an offset in the avatar's frame, a reach and the
// vertical and horizontal limits.
struct AccChatTargetCone
{
    Triple offset{0, 0, 0};
    double reach = 0.0;
    double verticalLimit = 0.0;
    double horizontalLimit = 0.0;
};

class PixAccChatMates
{
public:
    // At most 10; further listeners are not added.
    virtual void addChatGroupStatusListener(PixAccChatGroupStatusListener* listener) = 0;
    virtual void removeChatGroupStatusListener(PixAccChatGroupStatusListener* listener) = 0;
    virtual bool inChatGroup(u64 doid) = 0;
    virtual bool inSameChatGroup(u64 a, u64 b) = 0;
    virtual int numAvatarsInChatGroup(u64 doid) = 0;
    virtual bool chatTargetPosition(u64 doid, Triple* out) = 0;
    virtual u64 bestChatTarget(u64 doid, const FastOri& orientation, const AccChatTargetCone& cone) = 0;
    virtual void playSelectSound(const Triple& position) = 0;
    virtual void setAttachedObject(u64 doid, const void* object, bool exclusive) = 0;
    virtual void clearAttachedObject(u64 doid, const void* object) = 0;
    virtual void addChatActivity(u64 doid, float amount) = 0;
    virtual void mostActiveChatMate(u64 doid, u64* best, float* activity, u64* previousBest) = 0;

protected:
    ~PixAccChatMates() = default;
};

inline constexpr const WChar* AccChatMatesEnvName = u"chatMateManager";
