// The helper of a piece placed by hand on the placer's own copy of the kit: it takes the keypad's
// nudges of the preview while the placer's keys reach it, links itself as the master of the
// placer skeleton's third channel so that the avatar reaches for the piece, and tells the chat
// balloons while nudge keys are held so that they are not typed.
#pragma once

#include "Din/PixAnimatableSkeleton.h"
#include "GameKit/MagicPlacementNudge.h"
#include "HostApi/PixWobUiSource.h"
#include "Math/Triple.h"
#include "Ui/UiEvent.h"

class PixAccChatBalloons;
class PixGameKitFramework;

// What the helper needs of its host: the host's step counter and the placer's faces.
class PixMagicPlacementHost
{
public:
    virtual s64 magicPlacementStep() = 0;
    // The face of that interface name of the doid's object, or null.
    virtual void* magicPlacementInterface(u64 doid, const WChar* interfaceName) = 0;

protected:
    ~PixMagicPlacementHost() = default;
};

constexpr u32 MagicPlacementLinkId = 0x12345678;

class MagicPlacementHelper final : public PixDinMaster,
                                   public PixDinDetailsLookup,
                                   public PixDinDetails,
                                   private PixWobUiSource,
                                   private PiUiEventSink
{
public:
    MagicPlacementHelper();
    ~MagicPlacementHelper();
    MagicPlacementHelper(const MagicPlacementHelper&) = delete;
    MagicPlacementHelper& operator=(const MagicPlacementHelper&) = delete;

    // The placer's keys are taken only on the placer's own client.
    void start(PixGameKitFramework* kit, u64 placer, PixMagicPlacementHost* host, u8 piece);
    void stop();
    // Links to the placer's skeleton again (the kit asks every 32 host steps).
    void grab();
    void letGo();
    void setPiece(u8 piece) { piece_ = piece; }
    u8 piece() const { return piece_; }
    u64 placer() const { return placer_; }
    Triple fudgeOffset() const { return nudge_.offset(); }
    double fudgeHeading() const { return nudge_.heading(); }
    bool isFudged() const { return nudge_.fudged(); }
    void setFudgeOffset(const Triple& offset) { nudge_.setOffset(offset); }
    void setFudgeHeading(double heading) { nudge_.setHeading(heading); }
    bool isPickUpReported() const { return false; }
    // One step of the placement: held keys move the offset and heading.
    void stepPlacement();

    bool keysRegistered() const { return keysId_ != 0; }
    bool linked() const { return request_ != nullptr; }
    const WobUiKeyTable& keyTable() const { return table_; }
    const MagicPlacementNudge& nudge() const { return nudge_; }

    // PixDinMaster
    u64 dinIdentifier() override;
    u64 suggestedDelay(u32, u64) override { return 0; }
    void lostSlave(u32 cookie, u64 winnerStart) override;
    void requestEnded(u32) override {}
    void activeAt(u64, u32) override {}
    // PixDinDetailsLookup
    PixDinDetails* detailsAt(s64) override { return this; }
    // PixDinDetails
    void* detailsQueryInterface(const StringId& name, s32 index) override;

private:
    // PixWobUiSource
    PiUiEventSink* uiEventSink() override { return this; }
    void uiBindingsChanged() override {}
    void uiCategoryChanged(s32, bool) override {}
    // PiUiEventSink: the placer's nudge keys.
    void onUiEvent(UiEvent& event) override;

    PixAnimatableSkeleton* placerSkeleton();
    void tellBalloons(bool held);
    void release(PixAnimatableSkeleton* skeleton);

    PixGameKitFramework* kit_ = nullptr;
    u64 placer_ = 0;
    PixMagicPlacementHost* host_ = nullptr;
    u8 piece_ = 255;
    WobUiKeyTable table_;
    PixWobUiEventManager* keys_ = nullptr;
    u32 keysId_ = 0;
    PixAccChatBalloons* balloons_ = nullptr;
    PixDinSlaveTemplate* channel_ = nullptr;
    DinSlaveRequest* request_ = nullptr;
    // The step the slave was lost from (0: not lost).
    u64 lostAt_ = 0;
    MagicPlacementNudge nudge_;
};
