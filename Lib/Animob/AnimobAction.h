// One action of an animated object: the user of its action helper. An action may begin only while
// the object is free and nobody rides any of its seats; the actor stands where the object is.
#pragma once

#include "Animob/AnimobSeat.h"
#include "Dswob/DswobActionHelper.h"

#include <string>

struct AnimobAconfAction;

class AnimobAction final : public PixDswobActionHelperUser, private PiAnimationInstanceUser
{
public:
    AnimobAction(PixAnimobSeatRoot* root, s32 actionIndex);
    AnimobAction(const AnimobAction&) = delete;
    AnimobAction& operator=(const AnimobAction&) = delete;

    void read(const AnimobAconfAction& config);
    void setActionHelper(DswobActionHelper* helper) { helper_ = helper; }
    // Where the action's animations are found: the asset manager and the library.
    void setAnimationLibrary(PixAnimationAssetManager* manager, const StringId& library);
    const AnimobAnimationPair& inActionAnimations() const { return inAction_; }
    // Resolves the animations for the actor's skeleton (null: nothing).
    void prepareAnimations(PiWobPresence* actor);
    // The same for the object of that doid in the content; doid 0 does nothing.
    void prepareAnimationsForDoid(u64 doid);
    DswobActionHelper* actionHelper() const { return helper_; }
    s32 actionIndex() const { return actionIndex_; }
    const std::u16string& name() const { return name_; }
    const std::u16string& beginActionTitle() const { return beginActionTitle_; }
    // The menu entry's name: the begin-action title, else the action's name.
    const StringId& menuName() const { return menuName_; }
    // The actor's doid at step, 0 for none.
    u64 actorAt(s64 step);
    // Ends the action at step.
    void end(s64 step);

    // The object's placement under the action: the object animation's pose on top of the given
    // one. Without an object animation the given placement comes back unchanged (true).
    bool placeObject(const Triple& position, const FastOri& orientation, Triple* positionOut, FastOri* orientationOut);

    // PixDswobActionHelperUser
    char* name(char* buffer, u32 length) override;
    u64 doid() override;
    void* queryInterface(const StringId& name, s32 index) override;
    s64 actionStep() override;
    s64 presentationStep() override;
    s64 danimHoldStep() override { return 0; }
    bool permission(PiWobPresence*, const WChar**) override { return true; }
    bool mayStart(s64 step, PiWobPresence* presence) override;
    bool mayEnd(s64, PiWobPresence*) override { return true; }
    void onPermissionViolation(s64, u8, u64) override {}
    void channelNotice(s64, u64) override {}
    void onTransition(s64, u8, u8, u64) override {}
    void onLocalStateChanged(u8, PiWobPresence*, bool) override {}
    void stateParameters(PiWobPresence* presence, u8 state, DswobStateConfig* config) override;
    void teleblurTarget(u8 state, s64 step, PiWobPresence* presence, bool hasStart, const Triple& start,
                        Triple* position, FastOri* orientation) override;

private:
    // PiAnimationInstanceUser: the action's animations follow the action helper's states
    double currentFrame(PixAnimationInstance* instance, s64 step) override;
    int referenceMember(PixAnimationInstance* instance, s64 step, PixRovivOrientedPointSource** source) override;
    bool frameWasPlayed(PixAnimationInstance* instance, s64 step, double frame) override;
    // The action helper's state at the step and the steps spent in it; idle without a helper.
    u8 helperStateAt(s64 step, s64* inState);

    // The placement the object animation is applied on while the object is placed.
    class BasePlacement final : public PixRovivOrientedPointSource
    {
    public:
        void pointAt(s64 step, u32 flags, RovivOrientedPoint* out) override;
        Triple position{0.0, 0.0, 0.0};
        FastOri orientation = FastOri::identity();
    };

    PixAnimobSeatRoot* root_;
    DswobActionHelper* helper_ = nullptr;
    s32 actionIndex_;
    std::u16string name_;
    std::u16string beginActionTitle_;
    StringId menuName_;
    StringId library_;
    AnimobAnimationPair inAction_;
    AnimobRootPoseSource objectPose_{root_};
    BasePlacement base_;
    AnimobBodyDetails actingBody_;
};
