// Chat-mate grouping: each step the avatars the tracker reports are paired by distance (closer
// than 5), by a shared chat object and by the pilot's balloon visibility overrides; pairs join
// into groups whose ids stay stable from step to step. Listeners hear who entered or left a group.
//
//     PoxAccChatMateManager1* m = NewAccChatMateManager1();
//     m->setMaxAvatars(200);
//     m->setEnvironment(env);      // publishes "chatMateManager", registers with "avatarTracker"
//     m->setRunMode(RunModeOperating);
//     m->step();                   // once per client step
#pragma once

#include "Acc/PixAccChatMates.h"
#include "ZamtaCore/RunMode.h"

class PixAccChatBalloons;
class PixEnvironment;
class PixSoundManager3;

constexpr int AccGroupRingTicks = 25;
constexpr int AccGroupRingVertices = 2 * AccGroupRingTicks;

class PoxAccChatMateManager1 : public RunModeMixIn
{
public:
    virtual void setSoundManager(PixSoundManager3* manager) = 0;
    // The slot's group has members.
    virtual bool groupSlotVisible(int slot) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setBalloons(PixAccChatBalloons* balloons) = 0;
    // Sizes every table; avatars beyond n stay ungrouped.
    virtual void setMaxAvatars(int n) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void step() = 0;
    // The slot's group centre and radius (false for an empty slot).
    virtual bool groupSlotGeometry(int slot, Triple* centre, double* radius) = 0;
    // Vertex index (0 ... AccGroupRingVertices - 1) of the slot's ring of ticks, relative to the
    // group centre: pairs of an upper and a lower vertex per tick. False for an empty slot.
    virtual bool groupRingVertex(int slot, int index, Triple* vertex) = 0;
    virtual PixAccChatMates* chatMates() = 0;
};

PoxAccChatMateManager1* NewAccChatMateManager1();
