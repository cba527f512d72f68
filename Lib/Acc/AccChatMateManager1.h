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
struct RenderSettingsBlock;
struct ViewerSubviewableDescNode;

constexpr int AccGroupRingTicks = 25;
constexpr int AccGroupRingVertices = 2 * AccGroupRingTicks;
// The ring's line list: a pair per tick and the first tick again.
constexpr int AccGroupRingIndexes = 2 * AccGroupRingTicks + 2;
// A subviewable record's render kind (the word after its radius).
constexpr uintptr_t AccGroupRenderKind = 1;

// The ring colour of a group slot (0xRRGGBB; -1 for no group).
u32 AccGroupRingColour(int slot);

class PoxAccChatMateManager1 : public RunModeMixIn
{
public:
    // A copy is kept; the first call makes the rings' shared index buffer.
    virtual void setRenderSettings(const RenderSettingsBlock& settings) = 0;
    // The slot's subviewable record: render kind 1, its flag byte cleared.
    virtual void setGroupSubviewable(int slot, ViewerSubviewableDescNode* record) = 0;
    virtual void setSoundManager(PixSoundManager3* manager) = 0;
    // The slot's group has members.
    virtual bool groupSlotVisible(int slot) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setBalloons(PixAccChatBalloons* balloons) = 0;
    // Sizes every table; avatars beyond n stay ungrouped.
    virtual void setMaxAvatars(int n) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void step() = 0;
    // Every slot with members places its record at the group's centre with the group's radius.
    virtual void beforeDrawing() = 0;
    // The group rings, while the environment integer "AccGroupVis" is not 0.
    virtual void draw() = 0;
    // The slot's group centre and radius (false for an empty slot).
    virtual bool groupSlotGeometry(int slot, Triple* centre, double* radius) = 0;
    // Vertex index (0 ... AccGroupRingVertices - 1) of the slot's ring of ticks, relative to the
    // group centre: pairs of an upper and a lower vertex per tick. False for an empty slot.
    virtual bool groupRingVertex(int slot, int index, Triple* vertex) = 0;
    virtual PixAccChatMates* chatMates() = 0;
};

PoxAccChatMateManager1* NewAccChatMateManager1();
