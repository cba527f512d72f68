// The viewable component of an animated object: the render slots of the object's viewable helper
// (0 the body, 1 the ground shadow, 2 the root's extra renderable, 3 the emotion player), the art
// helper that loads and draws the model, the skeleton the body pose drives, the round shadow, the
// product's viewable part with the facade it reaches the object through, and the relay of emotion
// triggers: a user's trigger plays at once locally, goes to the host as an event, and comes back to
// the other clients as a broadcast.
#pragma once

#include "Animob/AnimobAnimationHelper.h"
#include "Animob/AnimobProductParts.h"
#include "Animob/AnimobRootDasp.h"
#include "Animob/AnimobViewableHelper.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "Emotion/EmotionEngine.h"
#include "Emotion/PixMoodicloudGroup.h"
#include "Fx/PiFxShadow.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Skel/Skeleton.h"
#include "Skel/SkeletonPoseEaser.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "SwobArt/SwobArtHelper.h"
#include "Viewer/PixViewer.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <vector>

class ContentVp1;
class ImpSkuteAssetNameInfoUserHelper1;
class PoxViewableHelper1;

// The component's record selector in the root's records.
constexpr u32 AnimobViewableSelector = 130;
constexpr u32 AnimobViewableDeveCase = 16;
constexpr u32 AnimobViewableDanimCase = 32;
// A head attach point older than this many steps after the last drawn frame is the body's.
constexpr s64 AnimobAttachPointFreshSteps = 40;
// The body is drawn this far above the ground along the local up vector.
constexpr double AnimobBodyLift = 0.05;
constexpr double AnimobShadowSize = 0.5;
extern const WChar* const AnimobShadowTexture;
// An attachment's state when stopped.
constexpr int AnimobAttachmentStopped = 3;
// One of the root's attachments (the configuration's sounds carried on the body's balls).
class PixAnimobAttachment
{
public:
    // AnimobAttachmentStopped when stopped.
    virtual int state() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // The name the configuration gives it.
    virtual const char16_t* attachmentId() = 0;
    // The value placing hands it (a sound's audible range).
    virtual double value() = 0;
    virtual void setValue(double value) = 0;
    virtual double volume() = 0;
    virtual void setVolume(double volume) = 0;
    // The pitch shift in octaves.
    virtual double pitch() = 0;
    virtual void setPitch(double octaves) = 0;

protected:
    ~PixAnimobAttachment() = default;
};

// What the component asks of the animob's root.
class PixAnimobViewableRoot
{
public:
    virtual u64 rootDoid() = 0;
    // 0 while the root has no state.
    virtual s64 currentStep() = 0;
    virtual bool configReady() = 0;
    virtual bool rootReady() = 0;
    // The configuration's "object" table (nil when there is none).
    virtual ScriptValue objectTable() = 0;
    virtual StringId rootName() = 0;
    virtual int attachmentStatus() = 0;
    virtual u32 numAttachments() = 0;
    virtual PixAnimobAttachment* attachment(u32 index) = 0;
    // Hands the attachment its ball's position and velocity at the current step and the value.
    virtual void placeAttachment(PixAnimobAttachment* attachment, double value) = 0;
    // Plays emotion `which` toward the target (0: none) at once.
    virtual void playEmotion(const StringId& which, u64 target) = 0;
    // The root's extra renderable, or null.
    virtual PixViewable* extraRenderable() = 0;
    virtual PixAnimobProductViewable* newProductViewable() = 0;
    // Re-places every playing sound of the object at its ball, before a drawn step of the product.
    virtual void placePlayingSounds() {}
    virtual s32 stepValue(s64 step) = 0;
    // Whether the physical mass's tracked ball is active at the step.
    virtual bool trackedBallActive(s64 step) = 0;
    virtual bool hasLocomotion() = 0;
    // PixHumanoid, PixAnimal and the other faces of the object; null when it has none.
    virtual void* queryInterface(const StringId& name, int index) = 0;
    // Around each call of the product's viewable part ("initialize", "step", "fillInBodyPose"):
    // the root's call context of that method.
    virtual void enterProductCall(const char* method) { (void)method; }
    virtual void leaveProductCall() {}
    // The root's services and controllers the product facade forwards to; null when it has none.
    virtual PixAnimalSimRoot* simulatorServices() { return nullptr; }
    virtual PixAnimalFocusControl* focusControl() { return nullptr; }
    virtual PixAnimalLocomotion* locomotionControl() { return nullptr; }
    // The simulator part's state record and the product's private state at the current step
    // (read only); null before the physics runs or when none is declared.
    virtual const void* simulatorState() { return nullptr; }
    virtual const void* privateState() { return nullptr; }
    // Where the object with that doid is at the current step; false when it cannot be found.
    virtual bool targetPose(u64 doid, Triple* position, FastOri* orientation)
    {
        (void)doid;
        (void)position;
        (void)orientation;
        return false;
    }
    // Animation parameters by name and component, and trigger states by name.
    virtual void setAnimationParameter(const StringId& name, u32 component, double value)
    {
        (void)name;
        (void)component;
        (void)value;
    }
    virtual void setTriggerState(const StringId& name, u32 state)
    {
        (void)name;
        (void)state;
    }
    virtual bool isTriggerActive(const StringId& name)
    {
        (void)name;
        return false;
    }
    // Ends an emotion played by name: flag 0 stops it at once, any other value lets it finish.
    virtual void stopEmotion(const StringId& which, int flag)
    {
        (void)which;
        (void)flag;
    }
    // The focus target's joint (0 on success), as the focus controller gives it.
    virtual int focusJointPosition(const char16_t* joint, Triple* position, FastOri* orientation)
    {
        (void)joint;
        (void)position;
        (void)orientation;
        return 1;
    }

protected:
    ~PixAnimobViewableRoot() = default;
};

// The physical mass's body state.
class PixAnimobBodyState
{
public:
    virtual void bodyState(s64 step, Triple* position, FastOri* orientation) = 0;
    virtual u32 ballByName(const char16_t* name) = 0;
    virtual bool ballPosVel(u32 ball, s64 step, Triple* position, Triple* velocity) = 0;
    virtual double ballRadius(u32 ball) = 0;

protected:
    ~PixAnimobBodyState() = default;
};

class AnimobViewable1 final : public RunModeMixIn,
                              public PixViewable,
                              public PixSkuteAssetNameInfo,
                              public PixAnimobStepSource,
                              private PixSwobArtReadyObserver,
                              private PixSkeletonAnimator,
                              private PixSkeletonAssetProvider
{
public:
    AnimobViewable1();
    ~AnimobViewable1() override;
    AnimobViewable1(const AnimobViewable1&) = delete;
    AnimobViewable1& operator=(const AnimobViewable1&) = delete;

    PixSubthob* asSubthob() { return &subthob_; }
    // The world object's content provider and its viewable helper: four slots, the body's enabled
    // at start, the art helper registered and drawing into slot 0.
    void attachContent(ContentVp1* content, PoxViewableHelper1* viewableHelper);
    void setRoot(PixAnimobViewableRoot* root) { root_ = root; }
    void setMassFace(PixAnimobBodyState* mass) { mass_ = mass; }
    // codeBase = selector << 8.
    u32 setCodeBase(u32 selector)
    {
        codeBase_ = selector << 8;
        return codeBase_;
    }
    u32 codeBase() const { return codeBase_; }
    // On the host: a trigger whose target is its sender is broadcast to every client.
    void handleDeve(u64 senderDoid, const AnimobViewable1Deve& record);
    // On a client: plays a broadcast trigger unless it is the local user's own.
    void handleDanim(const AnimobViewable1Danim& record);
    // A user's trigger: played at once toward the local avatar and sent to the host.
    void triggerEmotion(const StringId& which);

    // Frame hooks of the viewer.
    void prepare();
    void renderBody();
    void skipRender();
    // -1 unless a ready skeleton has a "Head" joint and the object is a humanoid (4) or an animal (0).
    int attachPointIndex(const WChar* name);
    // 1 unless useJoint at a non-zero step; 0 with the body's (stale frame or no skeleton) or the
    // head's placement.
    int getAttachPoint(int which, Triple* position, FastOri* orientation, bool useJoint);
    // The skeleton others ask for attach points; it lends no channels.
    PixAnimatableSkeleton* asAnimatableSkeleton() { return &skeletonFace_; }

    SwobArtHelper* artHelper() const { return artHelper_; }
    PiFxShadow* shadow() const { return shadow_; }
    EmotionInstance* emotionPlayer() const { return emotion_; }
    PixSkeleton* skeleton() const { return skeleton_; }
    bool initialized() const { return initialized_; }
    s64 lastRenderStep() const { return lastRenderStep_; }
    AnimobAnimationHelper& animationHelper() { return animationHelper_; }
    ViewableHelper* productHelper();
    // The product's viewable part; null before the object is shown.
    PixAnimobProductViewable* productViewable() const { return productViewable_; }
    bool rendered() const { return rendered_; }
    // The services of the latest drawn frame (the renderer is null before the first).
    const RenderSettingsBlock& frameSettings() const { return frameSettings_; }

    // --- RunModeMixIn ---
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void releaseResources() override;

    // --- PixViewable ---
    void* getInterface(const StringId& name, int index) override;
    void prerender(const Triple&) override { prepare(); }
    // visible: the viewer's verdict; a frame without the object is a skipped one.
    void render(u8* visible) override;
    void onShownNotified() override {}

    // --- PixSkuteAssetNameInfo ---
    int composeAssetName(const WChar*, const WChar*, WChar*, int) override { return 1; }
    void addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) override;
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user) override;
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) override;
    int skuteFileName(const WChar*, int, const WChar*, WChar*) override { return 1; }
    int skeletonFileName(const WChar*, WChar*) override { return 1; }
    int aggregateSkinConfigName(WChar*) override { return 1; }
    int morphFileName(const WChar*, int, WChar*) override { return 1; }
    int animationFileName(const WChar* library, const WChar* format, WChar* name, bool shortName) override;
    int emotionFileName(const WChar* library, const WChar* emotion, WChar* name) override;
    int emotionFileName(const WChar* library, const WChar* emotion, const SkuteVariantPair* variant,
                        WChar* name) override;
    int emoticonFileName(const WChar*, const WChar*, WChar*) override { return 1; }
    int expressionFileName(const WChar*, const WChar*, WChar*) override { return 1; }
    int textureFileName(const WChar*, int, int, const WChar*, WChar*) override { return 1; }
    // The sound asset: "<library>/<file>.ogg".
    int libraryFileName(const WChar* library, const WChar* file, WChar* name) override;
    int scriptFileName(const WChar*, u64, WChar*) override { return 1; }

    // --- PixAnimobStepSource ---
    u64 currentStep() override;

private:
    class Subthob final : public PixSubthob
    {
    public:
        explicit Subthob(AnimobViewable1* v) : v_(v) {}
        void setRunMode(int mode) override { v_->setRunMode(static_cast<RunMode>(mode)); }
        int runMode() override { return v_->runMode(); }
        void releaseSubthob() override { v_->deleteMe(); }
        void* queryInterface(const StringId& name, s32 index) override { return v_->getInterface(name, index); }
        void setUser(PixSubthobUser*) override {}
        void setEnvironment(PixEnvironment* env) override { v_->env_ = env; }
        void setDoid(u64 doid) override { v_->doid_ = doid; }
        void setDiraType(u32 type) override { v_->diraType_ = type; }
        bool readyToGoOperating() override { return true; }
        int step() override { return v_->step(); }

    private:
        AnimobViewable1* v_;
    };
    class Facade;
    class SkeletonFace final : public PixAnimatableSkeleton
    {
    public:
        explicit SkeletonFace(AnimobViewable1* v) : v_(v) {}
        PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
        void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
        void setPosOriFlag(DinSlaveRequest*, u8) override {}
        PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
        int attachPointIndex(const char16_t* name) override { return v_->attachPointIndex(name); }
        int getAttachPoint(int which, Triple* position, FastOri* orientation, bool useJoint) override
        {
            return v_->getAttachPoint(which, position, orientation, useJoint);
        }

    private:
        AnimobViewable1* v_;
    };

    // The emotion player's mood clouds launch from the object's attach points.
    class ControlPoints final : public PixSkeletonControlPoints
    {
    public:
        explicit ControlPoints(AnimobViewable1* v) : v_(v) {}
        int controlPointIndex(const StringId& name) override
        {
            return name.isNull() ? -1 : v_->attachPointIndex(name.chars());
        }
        bool controlPointPlacement(int index, Triple* position, FastOri* orientation) override
        {
            return v_->getAttachPoint(index, position, orientation, true) == 0;
        }

    private:
        AnimobViewable1* v_;
    };

    // --- PixSwobArtReadyObserver: the art helper's model ---
    void onArtReady(SwobArtHelper* helper) override;
    // --- PixSkeletonAnimator: the body pose ---
    void animatePose(s64 step, double timeLimit, SkeletonPose* pose) override;
    // --- PixSkeletonAssetProvider ---
    PixSkeletonAssetQuery* skeletonAsset() override;

    int step();
    void initialize();
    // The emotion player's step, then the product's (with the frame's drawn flag) at the step.
    void productStep(s64 step, bool rendered);
    bool skeletonReady();
    void body(Triple* position, FastOri* orientation);
    void bodyAt(s64 step, Triple* position, FastOri* orientation);
    // The local up vector at a position (the content provider's compass; +y without one).
    void upAt(const Triple& position, s64 step, Triple* up);
    u64 localAvatar();
    // Calls the product's part inside the root's call context of the method.
    template <class F>
    void productCall(const char* method, F f)
    {
        if (root_ != nullptr)
            root_->enterProductCall(method);
        f();
        if (root_ != nullptr)
            root_->leaveProductCall();
    }
    int nameFile(const WChar* library, const WChar* file, const WChar* suffix, WChar* out, size_t units);
    // The library, or the object's own (kept in keep) when none is named.
    const WChar* ownLibrary(const WChar* library, StringId* keep);

    Subthob subthob_{this};
    SkeletonFace skeletonFace_{this};
    ControlPoints controlPoints_{this};
    ImpSkuteAssetNameInfoUserHelper1* assetNameHelper_ = nullptr;
    SwobArtHelper* artHelper_ = nullptr;
    bool appearanceApplied_ = false;
    PixSkeleton* skeleton_ = nullptr;
    PixSom* currentModel_ = nullptr;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u32 codeBase_ = 0;
    PixEnvironment* env_ = nullptr;
    PixAnimobBodyState* mass_ = nullptr;
    PixAnimobViewableRoot* root_ = nullptr;
    ContentVp1* content_ = nullptr;
    PoxViewableHelper1* viewableHelper_ = nullptr;
    PiFxShadow* shadow_ = nullptr;
    EmotionInstance* emotion_ = nullptr;
    bool hasLocomotion_ = false;
    PixAnimobProductViewable* productViewable_ = nullptr;
    Facade* productHelper_ = nullptr;
    bool initialized_ = false;
    s64 lastRenderStep_ = 0;
    PixViewable* rootRenderable_ = nullptr;
    s32 rootStepValue_ = 0;
    AnimobAnimationHelper animationHelper_;
    // The last pose drawn, from which newly started animations fade in.
    SkeletonPoseEaser easer_;
    RenderSettingsBlock frameSettings_;
    bool rendered_ = false;
};

// A new component, Frozen.
AnimobViewable1* NewAnimobViewable1();
