// One instance of an obstacle towards the world: it holds the instance's colliding model, forwards
// placement between the obstacle and that model, and answers queries on the instance's behalf,
// passing what it does not handle to the obstacle.
#pragma once

#include "HostApi/PiWobInteractable.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ObstacleApi/PixObstaclette.h"
#include "SwobModel/SwobCollidingModel.h"

class Glob;
class Obstacle;
class StaticobAnimator1;
class WobPresenceNode;

class ObstacleTrampoline final : public PiWobInteractable, public PixObstaclette, public PixSwobCollidingModelOwner
{
public:
    ObstacleTrampoline(Obstacle* obstacle, u32 index, PixSubthobUser* owner, bool furtherPresence);
    ObstacleTrampoline(const ObstacleTrampoline&) = delete;
    ObstacleTrampoline& operator=(const ObstacleTrampoline&) = delete;
    // Releases nothing: the obstacle releases the colliding model first.
    ~ObstacleTrampoline() = default;

    // --- PixObstaclette ---
    void setModelObject(PixSom* model) override;
    void setModelValue(u32 value) override;
    void setPosition(const Triple& position, const FastOri& orientation) override;
    void setRovivPosVelOriAveSource(PixPoseSource* source) override;
    void moveBy(const Triple& offset) override;
    void turnTo(double heading) override;
    void pose(Triple* position, FastOri* orientation) override;
    void requestSinkToFloor(bool on, u32 flags) override;
    bool sinkToFloor(u32 flags, Triple* position) override;
    u64 ownerDoid() override;
    PiWobPresence* obstacletteSelfPresence() override;
    void extent(Extent* out) override;
    void removeObstaclette() override;
    void setSphereDisabled(bool disabled) override;
    void* queryInterface(const StringId& name, s32 index) override;
    u32 obstacletteIndex() override { return index_; }

    // --- PiWobInteractable: the obstacle's menu for this instance ---
    int numInteractions(PiWobAvatar* avatar) override;
    StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override;
    StringId nthInteraction(int menuKind, int index, PiWobAvatar* avatar, bool* offered, u8* extra) override;
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;
    int defaultInteraction(PiWobAvatar* avatar) override;
    void* interactableQueryInterface(const StringId& name, s32 index) override;
    char* interactableName(char* buffer, u32 length) override;
    // The menu's title; null when asked with the flag set.
    StringId objectName(bool flag) override;
    bool inKillMode() override;
    // The interaction point for the pilot's avatar (mode 0 look at, 1 go to).
    bool highlightAnchor(int mode, PixWobHighlightContext* context, Triple* point) override;

    // --- PixSwobCollidingModelOwner ---
    u64 doid() override;
    u64 currentStep() override;
    u64 presenceStep() override;
    s64 knownThroughStep() override;
    bool vetoes(u64, const void*) override { return false; }

    // --- The obstacle's side ---
    void setIndex(u32 index);
    u32 index() const { return index_; }
    bool furtherPresence() const { return furtherPresence_ != 0; }
    PixSubthobUser* owner() const { return owner_; }
    PixSwobCollidingModel* collidingModel() const { return collidingModel_; }
    void setCollidingModel(PixSwobCollidingModel* model) { collidingModel_ = model; }
    // The obstacle's glob model, when it stands for this instance (the instance has no colliding
    // model then).
    Glob* globPart() const { return globPart_; }
    void setGlobPart(Glob* glob) { globPart_ = glob; }
    const Triple& setPositionValue() const { return setPosition_; }
    // Puts the colliding model at the set pose, or at the override pose while the game piece of
    // this further presence has one; unless always, only when an override is or was shown.
    void placeModel(bool always);
    // Whether the model stands at a piece's override pose.
    bool overridden() const { return overridden_ != 0; }
    const Triple& sunkPosition() const { return sunkPosition_; }
    void setSunkPosition(const Triple& p) { sunkPosition_ = p; }
    bool positionSet() const { return positionSet_ != 0; }
    bool waiting() const { return waiting_ != 0; }
    void setWaiting(bool on) { waiting_ = on ? 1 : 0; }
    bool sinkPending() const { return sinkPending_ != 0; }
    u32 sinkFlags() const { return sinkFlags_; }
    void clearSinkPending() { sinkPending_ = 0; }
    u32 modelValue() const { return modelValue_; }
    u32 modelTypeIndex() const { return modelTypeIndex_; }
    void setModelTypeIndex(u32 type) { modelTypeIndex_ = type; }
    // The instance's entry in the world's presence directory (null while none), and whether the
    // model's sphere was placed on it.
    WobPresenceNode* presenceEntry() const { return presenceEntry_; }
    void setPresenceEntry(WobPresenceNode* entry) { presenceEntry_ = entry; }
    bool placed() const { return placed_ != 0; }
    void setPlaced(bool on) { placed_ = on ? 1 : 0; }
    // The animator that turns this instance (not owned; null when none).
    StaticobAnimator1* boundAnimator() const { return boundAnimator_; }
    void setBoundAnimator(StaticobAnimator1* animator) { boundAnimator_ = animator; }
    // Whether presence is this instance's presence.
    bool isPresence(PiWobPresence* presence) { return presence != nullptr && presence == obstacletteSelfPresence(); }

private:
    Triple setPosition_{0, 0, 0};
    FastOri setOrientation_ = FastOri::identity();
    u8 overridden_ = 0;
    Triple sunkPosition_{0, 0, 0};
    u8 positionSet_ = 0;
    u32 index_ = 0;
    u8 furtherPresence_ = 0;
    Obstacle* obstacle_ = nullptr;
    PixSubthobUser* owner_ = nullptr;
    PixSom* modelObject_ = nullptr;
    u32 modelValue_ = 0;
    u8 waiting_ = 0;
    u8 sinkPending_ = 0;
    u32 sinkFlags_ = 0;
    PixSwobCollidingModel* collidingModel_ = nullptr;
    Glob* globPart_ = nullptr;
    WobPresenceNode* presenceEntry_ = nullptr;
    u8 placed_ = 0;
    u32 modelTypeIndex_ = 4;
    StaticobAnimator1* boundAnimator_ = nullptr;
    u8 modelReady_ = 0;
};
