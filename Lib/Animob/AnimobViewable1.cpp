/*
 * Shows an animated object on the viewing side and lets its product code reach the object through
 * a facade. attachContent and startOperating come first; step then polls until configuration,
 * skeleton, viewer and root are ready and runs initialize. For a frame, prepare places the body
 * slot and the shadow, then render draws or skips, and both paths lead on to productStep. Drawing
 * asks the skeleton for a pose, which comes back to animatePose for gestures, the product's hook
 * and easing. Emotion triggers travel as a deve to handleDeve and on as a danim to handleDanim.
 */
#include "Animob/AnimobViewable1.h"

#include "Animation/PixAnimationPoseSource.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Roviv/RovivSingleBall.h"
#include "Script/PixScriptEngine.h"
#include "SkuteNames/ImpSkuteAssetNameInfoUserHelper1.h"
#include "SkuteNames/SkuteAssetNames.h"
#include "Tbuf/PoTbuf.h"
#include "Viewer/ViewableHelper1.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

const WChar* const AnimobShadowTexture = u"Fx/diffuseRoundShadow.png";

namespace {

LogFacilityHandle sLog(u"Animal");

// Indices into the four subviewables that attachContent reserves; a further slot needs the count
// passed to setNumSubviewables raised with it.
constexpr unsigned SlotBody = 0;
constexpr unsigned SlotShadow = 1;
constexpr unsigned SlotExtra = 2;
constexpr unsigned SlotEmotion = 3;
constexpr size_t AssetPathUnits = 128;
// A target whose squared distance from the body exceeds this is out of reach.
constexpr double AnimobDistanceLimitSquared = 128.0;
// The skeleton blend state that turns blending off.
constexpr u32 NoBlending = 1;

// An exact comparison without tolerance: bodyAt leaves the exact origin when there is no mass, and
// the frame code takes that value to mean there is nothing to place or draw.
bool IsZero(const Triple& p) { return p.x() == 0.0 && p.y() == 0.0 && p.z() == 0.0; }

// Compares by text. The null test comes first because the string view is built from the name's
// characters.
bool Named(const StringId& name, const char16_t* text)
{
    return !name.isNull() && std::u16string_view(name.chars()) == text;
}

bool Empty(const WChar* text) { return text == nullptr || text[0] == 0; }

}  // namespace

// The facade the product's viewable part and its plug-ins reach the object through.
class AnimobViewable1::Facade final : public ViewableHelper
{
public:
    // Holds a plain pointer to the viewable, which owns this facade. The methods read the
    // viewable's members at call time, so a root, mass or content that is absent is met with a
    // neutral answer instead of a stale pointer.
    explicit Facade(AnimobViewable1* v) : v_(v) {}
    u64 contentId() override { return v_->content_ != nullptr ? v_->content_->doid() : 0; }
    void position(Triple* out) override
    {
        FastOri o;
        v_->body(out, &o);
    }
    void orientation(FastOri* out) override
    {
        Triple p;
        v_->body(&p, out);
    }
    // Looks the key up in the root's object table. The fallback is returned when there is no root,
    // no table or a nil value; a stored false is not nil and is returned as it stands.
    ScriptValue configScriptValue(const char* key, const ScriptValue& fallback) override
    {
        const ScriptValue table = v_->root_ != nullptr ? v_->root_->objectTable() : ScriptValue();
        if (!table.isTable())
            return fallback;
        const ScriptValue value = table[key];
        return value.isNil() ? fallback : value;
    }
    double configDouble(const char* key, double fallback) override
    {
        const ScriptValue v = configScriptValue(key, ScriptValue());
        return v.isNumber() ? static_cast<double>(v) : fallback;
    }
    s64 configInteger(const char* key, s64 fallback) override
    {
        const ScriptValue v = configScriptValue(key, ScriptValue());
        // The number goes through a double and is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
        // Whole numbers beyond 2 to the 53rd can lose their low digits on the way.
        return v.isNumber() ? static_cast<s64>(static_cast<double>(v)) : fallback;
    }
    int attachmentStatus() override { return v_->root_ != nullptr ? v_->root_->attachmentStatus() : 1; }
    s32 getRootStepValue() override { return v_->rootStepValue_; }
    void upAtPosition(const Triple& position, Triple* up) override { v_->upAt(position, currentStep(), up); }
    PixRenSceneContext* currentRenderer() override
    {
        // rendered_ is set by productStep just before the product's own step, so a product stepped
        // from skipRender gets null here and one stepped from renderBody gets the frame's
        // renderer.
        if (!v_->rendered_ || v_->viewableHelper_ == nullptr)
            return nullptr;
        return v_->viewableHelper_->renderer();
    }
    PixEnvironment* environment() override { return v_->content_ != nullptr ? v_->content_->environment() : nullptr; }
    s64 currentStep() override { return v_->root_ != nullptr ? v_->root_->currentStep() : 0; }
    u32 ballByName(const char16_t* name) override
    {
        return v_->mass_ != nullptr ? v_->mass_->ballByName(name) : AnimobNoBall;
    }
    bool ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override
    {
        // With no mass or with AnimobNoBall the outputs are left untouched. Past this test they
        // are written even when the mass answers false, so a caller has to look at the result
        // before using them.
        if (v_->mass_ == nullptr || ball == AnimobNoBall)
            return false;
        Triple p(0, 0, 0), w(0, 0, 0);
        const bool ok = v_->mass_->ballPosVel(ball, currentStep(), &p, &w);
        if (position != nullptr)
            *position = p;
        if (velocity != nullptr)
            *velocity = w;
        return ok;
    }
    double ballRadius(u32 ball) override { return v_->mass_ != nullptr ? v_->mass_->ballRadius(ball) : 0.0; }
    void playTrigger(const StringId& name) override
    {
        if (v_->root_ != nullptr)
            v_->root_->playEmotion(name, 0);
    }
    int jointCount() override
    {
        u32 count = 0;
        if (v_->skeleton_ != nullptr)
            v_->skeleton_->joints(&count);
        return static_cast<int>(count);
    }
    int jointIndex(const char16_t* name) override
    {
        return v_->skeleton_ != nullptr ? v_->skeleton_->jointIndexByName(name) : -1;
    }
    bool jointRestOffset(int joint, Triple* out) override
    {
        u32 count = 0;
        const SkeletonJointTemplate* joints = v_->skeleton_ != nullptr ? v_->skeleton_->joints(&count) : nullptr;
        // The negative test stands before the cast, so the -1 that jointIndex gives for an unknown
        // name is refused here and can be passed straight in.
        if (joints == nullptr || joint < 0 || static_cast<u32>(joint) >= count)
            return false;
        *out = joints[joint].localPosition;
        return true;
    }

    // --- The root's values ---
    u64 rootFaceValue(u32 query) override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->rootFaceValue(query) : 0;
    }
    const char16_t* brainStateName() override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->brainStateName() : nullptr;
    }
    const char16_t* configString(const char16_t* key, const char16_t* fallback) override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->configString(key, fallback) : fallback;
    }
    const void* productConfig(u32* length) override
    {
        *length = 0;
        // The length is cleared before the root is asked, so a caller that gets null back also
        // reads a length of 0.
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->productConfig(length) : nullptr;
    }
    u8* rootValueB(u32* length) override
    {
        *length = 0;
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->rootValueB(length) : nullptr;
    }
    u64 attachedDoid() override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->attachedDoid(currentStep()) : 0;
    }
    const void* rootStateValue() override { return v_->root_ != nullptr ? v_->root_->simulatorState() : nullptr; }
    const void* privateState() override { return v_->root_ != nullptr ? v_->root_->privateState() : nullptr; }

    // --- The root's entries ---
    void* findRootEntry(const char16_t* key) override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->findSeatEntry(key) : nullptr;
    }
    u32 rootRelatedQuery(void* entry) override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->seatQuery(entry, currentStep()) : 0;
    }
    u32 rootRelatedCheck(void* entry) override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->seatCheck(entry, currentStep()) : 0;
    }
    u32 rootFlag(void* entry) override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->seatStepQuery(entry) : 0;
    }
    void* rootLookup2(const char16_t* key) override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->findActionEntry(key) : nullptr;
    }
    u32 rootCall5(void* entry) override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->actionQuery(entry) : 0;
    }
    void rootCall6(void* entry, u32 a, u32 b) override
    {
        // Shares the root's actionCommand with rootCall7 and differs from it in the arguments:
        // here the caller's two values and a last argument of 1, there three zeros.
        if (PixAnimalSimRoot* r = services())
            r->actionCommand(entry, a, b, 1);
    }
    void rootCall7(void* entry) override
    {
        if (PixAnimalSimRoot* r = services())
            r->actionCommand(entry, 0, 0, 0);
    }
    bool rootStepFlag() override
    {
        PixAnimalSimRoot* r = services();
        if (r == nullptr)
            return false;
        const int state = r->stepEntryState();
        // State 0 is enough by itself, while state 1 counts only during a call phase of kind 2.
        // The -1 that stands for a missing log entry gives false.
        return state == 0 || (state == 1 && r->phaseKind() == 2);
    }
    void* rootStepEntry() override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->stepEntry() : nullptr;
    }
    bool rootStepQueryA() override { return v_->root_ != nullptr && v_->root_->trackedBallActive(currentStep()); }

    // --- The content provider ---
    void contentCall1(const Triple& position, Triple* right, Triple* up, Triple* backward) override
    {
        // Without a content provider the outputs keep what the caller put in them, here and in the
        // three compass methods that follow, so a caller that needs a value must set a default
        // first.
        if (v_->content_ != nullptr)
            v_->content_->compassFrameAt(position, right, up, backward);
    }
    void contentCall2(const Triple& position, Triple* right) override
    {
        if (v_->content_ != nullptr)
            v_->content_->compassRightAt(right, position);
    }
    void contentCall4(const Triple& position, Triple* backward) override
    {
        if (v_->content_ != nullptr)
            v_->content_->compassBackwardAt(backward, position);
    }
    void contentCall5(const Triple& position, FastOri* orientation) override
    {
        if (v_->content_ != nullptr)
            v_->content_->compassOrientationAt(position, orientation);
    }
    int distanceTo(u64 doid, Triple* position, FastOri* orientation, double* distance) override
    {
        // Follows the convention of the focus queries: 0 is success and 1 is failure. A hidden
        // object has no distance to anything, so it fails before the target is looked up.
        if (v_->root_ == nullptr || v_->root_->attachmentStatus() == AnimobAttachmentHidden)
            return 1;
        Triple at(0, 0, 0);
        FastOri facing = FastOri::identity();
        if (!v_->root_->targetPose(doid, &at, &facing))
            return 1;
        // Position and orientation are handed out before the range test, so for a target out of
        // reach they are filled although the result is 1. The distance is written only on success.
        if (position != nullptr)
            *position = at;
        if (orientation != nullptr)
            *orientation = facing;
        Triple body;
        this->position(&body);
        Triple d;
        d.setToDifference(at, body);
        const double squared = d.lengthSquared();
        // Squares are compared, so the square root is taken only for a target within reach. The
        // limit of 128 is a distance of about 11.3; a target at (8, 8, 0) from the body has
        // exactly 128 and still passes.
        if (squared > AnimobDistanceLimitSquared)
            return 1;
        if (distance != nullptr)
            *distance = MathSqrt(squared);
        return 0;
    }
    PixDoidDiraMap* objectDirectory() override { return v_->content_ != nullptr ? v_->content_->doidDiraMap() : nullptr; }

    // --- Animation ---
    void setAnimationParameter(const StringId& name, double value) override
    {
        if (v_->root_ != nullptr)
            v_->root_->setAnimationParameter(name, 0, value);
    }
    void setAnimationVector(const StringId& name, double x, double y, double z) override
    {
        if (v_->root_ == nullptr)
            return;
        // The three components go out as indices 0, 1 and 2 of one name. setAnimationParameter
        // uses index 0 for its single value, the same index as x here.
        v_->root_->setAnimationParameter(name, 0, x);
        v_->root_->setAnimationParameter(name, 1, y);
        v_->root_->setAnimationParameter(name, 2, z);
    }
    void setTriggerState(const StringId& name, u32 state) override
    {
        if (v_->root_ != nullptr)
            v_->root_->setTriggerState(name, state);
    }
    bool isTriggerActive(const StringId& name) override
    {
        return v_->root_ != nullptr && v_->root_->isTriggerActive(name);
    }
    void stopTrigger(const StringId& name, int flag) override
    {
        if (v_->root_ != nullptr)
            v_->root_->stopEmotion(name, flag);
    }

    // --- The focus controller ---
    u64 focusTarget(double* age) override
    {
        PixAnimalFocusControl* f = focus();
        return f != nullptr ? f->focusTarget(age, nullptr) : 0;
    }
    bool hasFocus() override
    {
        Triple at;
        // Zero means success, so a missing focus controller, for which focusPosition returns 1,
        // reads as having no focus. The position itself is thrown away.
        return focusPosition(&at) == 0;
    }
    int focusPosition(Triple* out) override
    {
        PixAnimalFocusControl* f = focus();
        return f != nullptr ? f->focusPosition(out) : 1;
    }
    int focusHeading(double* out) override
    {
        PixAnimalFocusControl* f = focus();
        return f != nullptr ? f->focusHeading(out) : 1;
    }
    double focusSpeed() override
    {
        // Set beforehand, because focusSpeed reports through its argument and is not called at all
        // without a controller.
        double speed = 0.0;
        if (PixAnimalFocusControl* f = focus())
            f->focusSpeed(&speed);
        return speed;
    }
    int focusJointPosition(const char16_t* joint, Triple* position, FastOri* orientation) override
    {
        return v_->root_ != nullptr ? v_->root_->focusJointPosition(joint, position, orientation) : 1;
    }

    // --- The locomotion controller ---
    bool supportContact() override { return locomotion(&PixAnimalLocomotion::supportContact); }
    bool wallContact() override { return locomotion(&PixAnimalLocomotion::wallContact); }
    double turnValue() override { return locomotion(&PixAnimalLocomotion::turnValue); }
    double forwardValue() override { return locomotion(&PixAnimalLocomotion::forwardValue); }
    double sidewaysValue() override { return locomotion(&PixAnimalLocomotion::sidewaysValue); }
    double jumpValue() override { return locomotion(&PixAnimalLocomotion::jumpValue); }
    double crouchValue() override { return locomotion(&PixAnimalLocomotion::crouchValue); }
    double turnChannelValue() override { return locomotion(&PixAnimalLocomotion::turnValue); }
    double speed() override { return locomotion(&PixAnimalLocomotion::speed); }
    double sidewaysSpeed() override { return locomotion(&PixAnimalLocomotion::sidewaysSpeed); }
    double jumpForce() override { return locomotion(&PixAnimalLocomotion::jumpForce); }
    double legLength() override { return locomotion(&PixAnimalLocomotion::legLength); }
    u32 mode() override { return locomotion(&PixAnimalLocomotion::mode); }
    const RovivContactSlot* supportContactSlot() override
    {
        PixAnimalLocomotion* l = v_->root_ != nullptr ? v_->root_->locomotionControl() : nullptr;
        return l != nullptr ? l->supportContactSlot() : nullptr;
    }
    u32 jumpElapsed() override { return locomotion(&PixAnimalLocomotion::jumpElapsed); }

    // --- Joints ---
    const SkeletonJointTemplate* jointRecord(int joint) override
    {
        u32 count = 0;
        const SkeletonJointTemplate* joints = v_->skeleton_ != nullptr ? v_->skeleton_->joints(&count) : nullptr;
        return joints != nullptr && joint >= 0 && static_cast<u32>(joint) < count ? &joints[joint] : nullptr;
    }

    // --- Attachments ---
    PixAnimobAttachment* findAttachment(const char16_t* id) override
    {
        if (v_->root_ == nullptr || id == nullptr)
            return nullptr;
        PixAnimobAttachment* found = nullptr;
        // The search runs on after a match, so of two attachments with the same id the one with
        // the higher index is returned. Empty slots and attachments without an id are passed over.
        for (u32 i = 0; i < v_->root_->numAttachments(); ++i) {
            PixAnimobAttachment* a = v_->root_->attachment(i);
            const char16_t* own = a != nullptr ? a->attachmentId() : nullptr;
            if (own != nullptr && std::u16string_view(own) == id)
                found = a;
        }
        return found;
    }
    void setHandleVolume(PixAnimobAttachment* handle, double volume) override
    {
        if (handle != nullptr)
            handle->setVolume(volume);
    }
    double handleCall2(PixAnimobAttachment* handle) override { return handle != nullptr ? handle->volume() : 0.0; }
    void setHandlePitch(PixAnimobAttachment* handle, double octaves) override
    {
        if (handle != nullptr)
            handle->setPitch(octaves);
    }
    double handleCall4(PixAnimobAttachment* handle) override { return handle != nullptr ? handle->pitch() : 0.0; }
    double handleValue(PixAnimobAttachment* handle) override { return handle != nullptr ? handle->value() : 0.0; }
    void placeAttachment(PixAnimobAttachment* handle, double value) override
    {
        if (handle == nullptr || v_->root_ == nullptr)
            return;
        // The value is stored in the handle as well as passed to the root, because renderBody
        // places the running attachments again in each drawn frame from the stored value.
        handle->setValue(value);
        v_->root_->placeAttachment(handle, value);
    }
    void setAttachmentActive(PixAnimobAttachment* handle, bool on) override
    {
        if (handle == nullptr)
            return;
        // Asking for the state the attachment is already in does nothing, so a product may call
        // this in each step without restarting a running attachment.
        const bool stopped = handle->state() == AnimobAttachmentStopped;
        if (on && stopped) {
            // Placed before it is started, so that it begins at its stored value and not wherever
            // it was last put.
            placeAttachment(handle, handle->value());
            handle->start();
        } else if (!on && !stopped) {
            handle->stop();
        }
    }
    bool isAttachmentActive(PixAnimobAttachment* handle) override
    {
        return handle != nullptr && handle->state() != AnimobAttachmentStopped;
    }
    void stopAllAttachments() override
    {
        if (v_->root_ == nullptr)
            return;
        for (u32 i = 0; i < v_->root_->numAttachments(); ++i)
            if (PixAnimobAttachment* a = v_->root_->attachment(i))
                a->stop();
    }

    // --- Random numbers ---
    u32 randomInteger() override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->randomInteger() : 0;
    }
    double randomUnit() override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->randomUnit() : 0.0;
    }
    u32 randomIntegerFrom(u32 a, u32 b, u32 c) override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->randomIntegerFrom(a, b, c) : 0;
    }
    double randomUnitFrom(u32 a, u32 b, u32 c) override
    {
        PixAnimalSimRoot* r = services();
        return r != nullptr ? r->randomUnitFrom(a, b, c) : 0.0;
    }

private:
    // The root's simulator operations, or null without a root. The callers test the result and
    // fall back to 0, null, false or the given fallback, as the root can be absent or offer no
    // services.
    PixAnimalSimRoot* services() { return v_->root_ != nullptr ? v_->root_->simulatorServices() : nullptr; }
    PixAnimalFocusControl* focus() { return v_->root_ != nullptr ? v_->root_->focusControl() : nullptr; }
    // Calls one argument-free getter of the locomotion controller, chosen by member pointer.
    // Without a root or a controller the result is R{}: false for supportContact, 0.0 for speed, 0
    // for mode. A product therefore cannot tell a missing controller from one at rest by these
    // values.
    template <class R>
    R locomotion(R (PixAnimalLocomotion::*value)())
    {
        PixAnimalLocomotion* l = v_->root_ != nullptr ? v_->root_->locomotionControl() : nullptr;
        return l != nullptr ? (l->*value)() : R{};
    }

    AnimobViewable1* v_;
};

AnimobViewable1* NewAnimobViewable1() { return new AnimobViewable1(); }

// The two helpers made here are used without a null test in attachContent, startOperating and
// stopOperating, so none of those may run after releaseResources has cleared them.
AnimobViewable1::AnimobViewable1()
{
    artHelper_ = NewSwobArtHelper();
    artHelper_->setArtName(u"an animob");
    artHelper_->setLocalOnly(true);
    assetNameHelper_ = NewImpSkuteAssetNameInfoUserHelper1();
    assetNameHelper_->setAssetNameInfo(this);
    clearConfiguredState();
}

// Releases none of the helpers, the skeleton or the product's objects by itself; they are let go
// in releaseResources, which belongs before the deletion.
AnimobViewable1::~AnimobViewable1() = default;

// Comes after stopOperating, which still uses both helpers. Pointers are cleared as they are
// released, so a second call finds nothing left to release.
void AnimobViewable1::releaseResources()
{
    if (skeleton_ != nullptr)
        skeleton_->release();
    skeleton_ = nullptr;
    if (assetNameHelper_ != nullptr)
        assetNameHelper_->deleteMe();
    assetNameHelper_ = nullptr;
    // The art helper went with the subthob manager when it was registered there.
    if (artHelper_ != nullptr && content_ == nullptr)
        artHelper_->deleteMe();
    artHelper_ = nullptr;
    delete productHelper_;
    productHelper_ = nullptr;
    if (productViewable_ != nullptr)
        productViewable_->release();
    productViewable_ = nullptr;
}

// Forgets pointers without releasing what they point to. The shadow and the emotion player belong
// to this object, so once they exist stopOperating has to run before this does. The content, the
// helpers and the skeleton are not touched.
void AnimobViewable1::clearConfiguredState()
{
    doid_ = 0;
    diraType_ = 0;
    codeBase_ = 0;
    env_ = nullptr;
    mass_ = nullptr;
    root_ = nullptr;
    currentModel_ = nullptr;
    shadow_ = nullptr;
    emotion_ = nullptr;
    initialized_ = false;
    lastRenderStep_ = 0;
    rootRenderable_ = nullptr;
    easer_.reset();
}

// --- Setting up --------------------------------------------------------------------------------

void AnimobViewable1::attachContent(ContentVp1* content, PoxViewableHelper1* viewableHelper)
{
    content_ = content;
    viewableHelper_ = viewableHelper;
    if (viewableHelper_ != nullptr) {
        viewableHelper_->setNumSubviewables(4);
        viewableHelper_->setName(u"an animob");
    }
    // Registering hands the art helper over to the subthob manager. releaseResources takes a
    // non-null content_ as the sign that this has happened and then does not delete the helper, so
    // content_ must keep its value until then.
    if (content_ != nullptr)
        content_->subthobMan()->addSubthob(artHelper_->subthob());
    artHelper_->setContentVp1(content_);
    // From here on the art helper reports a finished model to onArtReady, which is what brings the
    // skeleton into being.
    artHelper_->setReadyObserver(this);
}

void AnimobViewable1::startOperating()
{
    // stopOperating takes the skeleton away from the art helper but keeps it in skeleton_, so a
    // later start has to give it back. On a first start it may still be null, and onArtReady then
    // sets it.
    if (skeleton_ != nullptr)
        artHelper_->setSkeleton(skeleton_);
    if (viewableHelper_ != nullptr)
        viewableHelper_->setSubviewableEnabled(SlotBody, 1);
    assetNameHelper_->setRunMode(RunModeOperating);
    // Shadow, extra renderable, product part and emotion player exist only for a shown viewable.
    // In other cases their pointers stay as they were, null on a first start, and the stepping and
    // drawing code tests each before use.
    if (viewableHelper_ != nullptr && viewableHelper_->shown()) {
        PixEnvironment* env = content_ != nullptr ? content_->environment() : env_;
        RenderSettingsBlock settings{};
        viewableHelper_->renderSettings(&settings);
        // The old pointer is overwritten here, and so is emotion_ further down; stopOperating,
        // which deletes both, therefore has to come between two starts.
        shadow_ = NewFxShadow();
        shadow_->setTexture(GetStringId(AnimobShadowTexture));
        shadow_->setRenderSettings(settings);
        shadow_->setSubviewableDesc(viewableHelper_->subviewable(SlotShadow));
        shadow_->setEnvironment(env);
        shadow_->setRunMode(RunModeOperating);
        viewableHelper_->setSubviewableEnabled(SlotShadow, 1);
        rootRenderable_ = root_ != nullptr ? root_->extraRenderable() : nullptr;
        if (rootRenderable_ != nullptr)
            viewableHelper_->setSubviewableEnabled(SlotExtra, 1);
        if (root_ != nullptr) {
            // stopOperating leaves the product part and its facade in place, so a repeated start
            // replaces both here.
            if (productViewable_ != nullptr)
                productViewable_->release();
            productViewable_ = root_->newProductViewable();
            delete productHelper_;
            productHelper_ = new Facade(this);
            // The product part gets its facade now, while its own initialize waits for the
            // viewable's initialize, once the root and the skeleton are ready. It can rely on
            // having the facade by then.
            if (productViewable_ != nullptr)
                productViewable_->setHelper(productHelper_);
        }
        // The emotion engine's players; the player is this component's to delete.
        auto* players = env != nullptr ? static_cast<PixEmotionInstanceFactory*>(
                                             env->variable(EmotionInstanceFactoryEnvName()))
                                       : nullptr;
        emotion_ = players != nullptr ? players->newEmotionInstance() : nullptr;
        if (emotion_ != nullptr) {
            // The player is given the address of a member and, in the next line, this object
            // itself, so it must be deleted before the viewable is. stopOperating does that.
            emotion_->setMoodicloudSkeleton(&controlPoints_);
            emotion_->setAssetNameProvider(this, 1);
            emotion_->setMoodicloudRenderRecord(viewableHelper_->subviewable(SlotEmotion));
            emotion_->setMoodicloudRenderContext(settings);
            viewableHelper_->setSubviewableEnabled(SlotEmotion, 1);
        }
    }
    hasLocomotion_ = root_ != nullptr && root_->hasLocomotion();
}

void AnimobViewable1::stopOperating()
{
    if (shadow_ != nullptr)
        shadow_->deleteMe();
    shadow_ = nullptr;
    if (emotion_ != nullptr) {
        // The helper would otherwise keep a pointer into the player that is deleted next. The
        // comparison leaves a sink that came from elsewhere alone.
        if (animationHelper_.emotionSink() == emotion_->emotionSink())
            animationHelper_.setEmotionSink(nullptr, nullptr);
        delete emotion_;
    }
    emotion_ = nullptr;
    // Drops the last pose, so the first one after a restart is not faded in from where the object
    // was before the stop.
    easer_.reset();
    assetNameHelper_->setRunMode(RunModeFrozen);
    // The skeleton may go before the art helper does.
    artHelper_->setSkeleton(nullptr);
}

ViewableHelper* AnimobViewable1::productHelper() { return productHelper_; }

void* AnimobViewable1::getInterface(const StringId& name, int index)
{
    // The viewable answers for its own faces only at index 0 or below; a higher index of the same
    // name goes on to the root. Two of the faces are members, so the pointers handed out are good
    // only as long as this object lives.
    if (index < 1) {
        if (Named(name, u"PixSubthob"))
            return static_cast<PixSubthob*>(&subthob_);
        if (Named(name, u"PixViewable"))
            return static_cast<PixViewable*>(this);
        if (name == InterfaceStringId<PixAnimatableSkeleton>())
            return static_cast<PixAnimatableSkeleton*>(&skeletonFace_);
    }
    return root_ != nullptr ? root_->queryInterface(name, index) : nullptr;
}

// --- The model and the skeleton ----------------------------------------------------------------

void AnimobViewable1::onArtReady(SwobArtHelper* helper)
{
    PixSom* model = helper->somModel();
    // The same model reported twice is ignored, so the skeleton is set up again only when the
    // model really changes. One that has not finished loading is left for a later notice.
    if (model == nullptr || !model->isLoaded() || model == currentModel_)
        return;
    currentModel_ = model;
    // One skeleton serves for the life of the viewable: a changed model keeps the object and is
    // picked up through skeletonAsset, so pointers to the skeleton held elsewhere stay good.
    if (skeleton_ == nullptr)
        skeleton_ = NewSkeleton();
    skeleton_->setAssetProvider(this);
    // Makes the skeleton call back into animatePose when a pose is asked of it.
    skeleton_->setAnimator(this, 2);
    // A skin follows the skeleton's joints.
    artHelper_->setSkeleton(skeleton_);
    // Told last, when currentModel_ is already the new model, so a user that asks back gets
    // answers for that one.
    assetNameHelper_->notifyUsers();
}

PixSkeletonAssetQuery* AnimobViewable1::skeletonAsset()
{
    // Null has two meanings here, no model yet or a model without a skeleton. skeletonReady tells
    // them apart by looking at currentModel_ itself.
    return currentModel_ != nullptr ? currentModel_->skeleton(0) : nullptr;
}

bool AnimobViewable1::skeletonReady()
{
    if (skeleton_ == nullptr)
        return false;
    // May fail for as long as the model's skeleton cannot be built; step asks again each time, so
    // a false answer only delays initialize.
    if (skeleton_->ensureBuilt())
        return true;
    // A model without a skeleton of its own poses as one root joint.
    if (currentModel_ != nullptr && currentModel_->skeleton(0) == nullptr) {
        SkeletonJointTemplate root{};
        // The size includes the closing zero: five units, which is 10 bytes with two-byte
        // characters. The parent of -1 set next marks a joint without a parent.
        std::memcpy(root.name, u"root", sizeof(u"root"));
        root.parent = -1;
        root.localPosition = Triple(0, 0, 0);
        skeleton_->setJoints(&root, 1);
        return true;
    }
    return false;
}

void AnimobViewable1::body(Triple* position, FastOri* orientation)
{
    bodyAt(root_ != nullptr ? root_->currentStep() : 0, position, orientation);
}

void AnimobViewable1::bodyAt(s64 step, Triple* position, FastOri* orientation)
{
    *position = Triple(0, 0, 0);
    *orientation = FastOri::identity();
    // The origin and the identity written first are the answer when there is no mass. prepare and
    // renderBody recognise that origin through IsZero.
    if (mass_ != nullptr)
        mass_->bodyState(step, position, orientation);
}

void AnimobViewable1::upAt(const Triple& position, s64 step, Triple* up)
{
    *up = Triple(0, 1, 0);
    // Plus y is the default up direction; a compass, where the content has one, overwrites it with
    // the direction at that place and step.
    PixRovivCompass* compass = content_ != nullptr ? content_->rovivCompass() : nullptr;
    if (compass != nullptr)
        compass->upAt(up, position, step);
}

// Builds the pose in layers, and the order matters: the body's place, identity joints, the emotion
// player's gestures, the root joint's rest place, the product's hook and last the easing. A later
// layer sees and may change what the earlier ones left.
void AnimobViewable1::animatePose(s64 step, double timeLimit, SkeletonPose* pose)
{
    body(&pose->position, &pose->orientation);
    pose->doid = doid_;
    // Joints that neither the gestures nor the hook turn keep this identity, so without either the
    // skeleton shows its rest pose. Skipping the loop would leave whatever the array held before.
    for (u32 j = 0; j < pose->numJoints; ++j)
        pose->jointOrientations[j] = FastOri::identity();
    // The emotion player's gestures come first; the product's hook sees what they posed.
    if (PixAnimationPoseSource* gestures = emotion_ != nullptr ? emotion_->gestureLayer() : nullptr)
        gestures->setPose(step, timeLimit, pose);
    // The root joint starts from its rest place; the product's hook may move it.
    u32 joints = 0;
    const SkeletonJointTemplate* rest = pose->description != nullptr ? pose->description->joints(&joints) : nullptr;
    if (rest != nullptr && joints > 0)
        pose->rootJointPosition = rest[0].localPosition;
    // The hook waits for initialized_, which is set after the product's initialize has returned,
    // so the product is not asked for a pose before it has been set up.
    if (root_ != nullptr && root_->rootReady() && productViewable_ != nullptr && initialized_) {
        // The hook works on floats while the pose holds doubles. The root position is copied out
        // here and back after the call, so even an untouched value is rounded to float precision.
        float translation[3] = {static_cast<float>(pose->rootJointPosition.x()),
                                static_cast<float>(pose->rootJointPosition.y()),
                                static_cast<float>(pose->rootJointPosition.z())};
        AnimobPoseHookRecord record;
        record.jointOrientations = pose->numJoints > 0 ? pose->jointOrientations : nullptr;
        record.translation = translation;
        record.jointCount = pose->numJoints;
        // Joint positions start at the skeleton's rest offsets; the hook may move any of them.
        if (pose->jointPositions != nullptr && rest != nullptr && joints >= pose->numJoints) {
            // The condition above ensures that the rest table has at least as many joints as the
            // pose, so this loop stays inside it. With 20 joints in the pose and 18 in the table
            // the hook is offered no positions at all.
            for (u32 j = 0; j < pose->numJoints; ++j)
                pose->jointPositions[j] = FastTriple(static_cast<float>(rest[j].localPosition.x()),
                                                     static_cast<float>(rest[j].localPosition.y()),
                                                     static_cast<float>(rest[j].localPosition.z()));
            record.jointPositions = pose->jointPositions;
        }
        productCall("fillInBodyPose", [&] { productViewable_->viewableNotice(&record); });
        pose->rootJointPosition.set(translation[0], translation[1], translation[2]);
        // Positions count only when they were offered and the hook has set jointPositionsSet. A
        // hook that turns joints and sets no flag leaves the array filled but marked as unused.
        pose->hasJointPositions = record.jointPositions != nullptr && record.jointPositionsSet;
    }
    // The skeleton's joint blend records fade the new pose in from the last one, unless its blend
    // state is 1; either way the pose becomes the last one.
    PixSkeletonAnimationParams* records = pose->description;
    // With blending off, the description is taken out of the pose while the easer runs, so that it
    // finds no blend records. It is put back right afterwards, because the caller still needs it.
    if (records != nullptr && records->value() == NoBlending)
        pose->description = nullptr;
    easer_.ease(pose);
    pose->description = records;
}

// --- Stepping ----------------------------------------------------------------------------------

u64 AnimobViewable1::currentStep() { return root_ != nullptr ? static_cast<u64>(root_->currentStep()) : 0; }

int AnimobViewable1::step()
{
    if (root_ == nullptr)
        return 0;
    // Runs once, in the first step in which the configuration is ready. The flag keeps later steps
    // from configuring the model anew.
    if (root_->configReady() && !appearanceApplied_) {
        const ScriptValue object = root_->objectTable();
        ScriptValue appearance = object.isTable() ? object["appearance"] : ScriptValue();
        PixScriptEngine* engine = appearance.engine();
        // The annotation is optional: without an engine or without that global function, the
        // appearance table goes to the art helper unchanged.
        const ScriptValue annotate = engine != nullptr ? engine->getGlobal("AnnotateTableWithName") : ScriptValue();
        if (annotate.isFunction())
            appearance = engine->callValue(annotate, appearance);
        // The model and the skin lie in the object's configuration directory, the root's name.
        const StringId directory = root_->rootName();
        artHelper_->configureFromScript(appearance, directory.isNull() ? u"" : directory.chars());
        appearanceApplied_ = true;
    }
    // Tried in each step until all of it holds, since the skeleton arrives through onArtReady and
    // the root becomes ready in its own time. When it succeeds, the animation helper already steps
    // in this same call.
    if (!initialized_ && skeletonReady() && content_ != nullptr && content_->viewer() != nullptr &&
        root_->rootReady())
        initialize();
    // The configured triggers' axes reach their emotions and "default" is kept running.
    if (initialized_)
        animationHelper_.step();
    return 0;
}

void AnimobViewable1::initialize()
{
    // The root's name is also the library used for names given without one, as in ownLibrary, so
    // the triggers and the file lookups agree on the same library.
    animationHelper_.setDefaultLibName(root_->rootName());
    const ScriptValue object = root_->objectTable();
    if (object.isTable()) {
        animationHelper_.setAconfParentTable(object);
        // Emotions are connected only for a shown viewable with a player; stopOperating breaks the
        // connection before it deletes that player.
        if (emotion_ != nullptr && viewableHelper_ != nullptr && viewableHelper_->shown())
            animationHelper_.setEmotionSink(emotion_->emotionSink(), this);
    }
    // The product starts without an earlier pose to fade from.
    easer_.reset();
    if (productViewable_ != nullptr)
        productCall("initialize", [&] { productViewable_->initialize(); });
    // Set last, so a pose asked for while the product is initialising passes by its hook, and no
    // product step can run before its setup is complete.
    initialized_ = true;
}

void AnimobViewable1::productStep(s64 step, bool rendered)
{
    // The emotion player is stepped before the readiness test, so its emotions advance even while
    // the product part is still waiting for initialize.
    if (emotion_ != nullptr && root_ != nullptr)
        emotion_->step(static_cast<u64>(step));
    if (!initialized_ || root_ == nullptr || !root_->rootReady())
        return;
    // Both values are stored before the product's step, because currentRenderer and
    // getRootStepValue answer from them during it.
    rendered_ = rendered;
    rootStepValue_ = root_->stepValue(step);
    if (productViewable_ != nullptr)
        productCall("step", [&] { productViewable_->step(); });
}

// --- Frames ------------------------------------------------------------------------------------

void AnimobViewable1::prepare()
{
    const s64 step = root_ != nullptr ? root_->currentStep() : 0;
    ViewerSubviewableDescNode* bodySlot = viewableHelper_ != nullptr ? viewableHelper_->subviewable(SlotBody) : nullptr;
    // Step 0 means there is no current step and is also what a missing root gives. That is why
    // root_ can be used without a test further down.
    if (step == 0) {
        if (bodySlot != nullptr)
            bodySlot->offset = Triple(0, 0, 0);
        return;
    }
    Triple position;
    FastOri orientation;
    bodyAt(step, &position, &orientation);
    if (bodySlot != nullptr)
        bodySlot->offset = position;
    // A held object casts no shadow, and one at the exact origin is taken as not placed yet.
    // renderBody applies the same rule for held objects when it draws the shadow.
    if (shadow_ != nullptr && root_->attachmentStatus() != AnimobAttachmentHeld && !IsZero(position))
        shadow_->update(step, AnimobShadowSize, position, 0.0);
    if (rootRenderable_ != nullptr)
        rootRenderable_->prerender(position);
}

void AnimobViewable1::render(u8* visible)
{
    // A null pointer counts as visible. An object out of view still goes through skipRender, so
    // that its product keeps stepping while nothing is drawn.
    if (visible != nullptr && *visible == 0)
        skipRender();
    else
        renderBody();
}

void AnimobViewable1::renderBody()
{
    const s64 step = root_ != nullptr ? root_->currentStep() : 0;
    // Before initialize nothing is drawn, not even the model. As in prepare, a missing root gives
    // step 0 and ends here, so root_ is used freely below.
    if (step == 0 || !initialized_)
        return;
    Triple position;
    FastOri orientation;
    bodyAt(step, &position, &orientation);
    // An object at the exact origin is not drawn, and its product is not stepped for this frame.
    // lastRenderStep_ keeps its old value, because the drawing did not take place.
    if (IsZero(position))
        return;
    // getAttachPoint measures from this step whether the object was drawn lately enough for its
    // joints to be worth posing.
    lastRenderStep_ = step;
    // The frame's settings land in the component's own block (clearing a fresh one each frame
    // costs more than the copy); the renderer is cleared first, as a helper may leave it unset.
    RenderSettingsBlock& settings = frameSettings_;
    settings.rendererHandle = nullptr;
    if (viewableHelper_ != nullptr)
        viewableHelper_->renderSettings(&settings);
    const bool held = root_->attachmentStatus() == AnimobAttachmentHeld;
    if (shadow_ != nullptr && !held) {
        // The viewable helper needs no test here or for the emotion player: both objects are made
        // in startOperating only when there is a helper and it is shown.
        viewableHelper_->beginSubviewable(SlotShadow);
        shadow_->render();
        viewableHelper_->endSubviewable(SlotShadow);
    }
    if (emotion_ != nullptr) {
        viewableHelper_->beginSubviewable(SlotEmotion);
        emotion_->stepMoodiclouds(static_cast<u64>(step));
        viewableHelper_->endSubviewable(SlotEmotion);
    }
    if (rootRenderable_ != nullptr) {
        u8 shown = 1;
        rootRenderable_->render(&shown);
    }
    // The pose of the step (the body's, then the product's hook) in the skeleton's space, which is
    // what a skin is drawn in; the world pose is made only when an attach point asks for it.
    const SkeletonPoseResult* pose = skeleton_ != nullptr ? skeleton_->poseSource()->skeletonPoseAtStep(step) : nullptr;
    Triple up;
    upAt(position, step, &up);
    // Only the drawn model is raised, along the local up direction; the shadow and the slot offset
    // keep the body's own place. With up at (0, 1, 0) just y grows, by AnimobBodyLift.
    const Triple lifted(position.x() + up.x() * AnimobBodyLift, position.y() + up.y() * AnimobBodyLift,
                        position.z() + up.z() * AnimobBodyLift);
    if (viewableHelper_ != nullptr)
        viewableHelper_->beginSubviewable(SlotBody);
    // The slot carries the distance that drawModel is given. Without a viewable helper the
    // distance is 0.
    const ViewerSubviewableDescNode* bodySlot =
        viewableHelper_ != nullptr ? viewableHelper_->subviewable(SlotBody) : nullptr;
    artHelper_->drawModel(settings.rendererHandle, lifted, orientation, Triple(1, 1, 1),
                          bodySlot != nullptr ? bodySlot->distance : 0.0, pose, static_cast<u64>(step));
    if (viewableHelper_ != nullptr)
        viewableHelper_->endSubviewable(SlotBody);
    // Running attachments are placed again in each drawn frame, as the body may have moved, with
    // the value last stored in them. A held object leaves its attachments where they are.
    if (!held) {
        for (u32 i = 0; i < root_->numAttachments(); ++i) {
            PixAnimobAttachment* a = root_->attachment(i);
            if (a != nullptr && a->state() != AnimobAttachmentStopped)
                root_->placeAttachment(a, a->value());
        }
    }
    root_->placePlayingSounds();
    // Comes after the drawing, so what the product changes in its step is not in the model just
    // drawn. The true lets it reach the renderer through the facade.
    productStep(step, true);
}

void AnimobViewable1::skipRender()
{
    const s64 step = root_ != nullptr ? root_->currentStep() : 0;
    // No pose is made and lastRenderStep_ is not moved, so an object that stays out of view in
    // time falls back to its body pose in getAttachPoint.
    if (step != 0 && initialized_)
        productStep(step, false);
}

// --- Attach points -----------------------------------------------------------------------------

int AnimobViewable1::attachPointIndex(const WChar* name)
{
    const s64 step = root_ != nullptr ? root_->currentStep() : 0;
    if (step == 0 || !root_->trackedBallActive(step) || !skeletonReady())
        return -1;
    // The comparison is exact in spelling and case: Head is the one name known here, and head
    // gives -1.
    if (Empty(name) || std::u16string_view(name) != u"Head")
        return -1;
    // The kind of object is read from the interfaces its root offers. A root that has both counts
    // as humanoid.
    const bool humanoid = root_->queryInterface(StringId(u"PixHumanoid"), 0) != nullptr;
    const bool animal = root_->queryInterface(StringId(u"PixAnimal"), 0) != nullptr;
    if (!humanoid && !animal)
        return -1;
    // The interface alone is not enough: the model's skeleton must have the joint as well, or
    // there is nothing to attach to.
    if (skeleton_->jointIndexByName(u"Head") < 0)
        return -1;
    return humanoid ? 4 : 0;
}

int AnimobViewable1::getAttachPoint(int which, Triple* position, FastOri* orientation, bool useJoint)
{
    const s64 step = root_ != nullptr ? root_->currentStep() : 0;
    // As with distanceTo, 0 is success and 1 means no attach point. The outputs are left untouched
    // when it fails.
    if (!useJoint || step == 0)
        return 1;
    // An object that has not been drawn lately answers with its body pose, whatever index was
    // asked for, which saves posing a skeleton nobody sees. A gap exactly as long as the limit
    // still counts as fresh.
    if (step - lastRenderStep_ > AnimobAttachPointFreshSteps || !skeletonReady()) {
        body(position, orientation);
        return 0;
    }
    const int head = skeleton_->jointIndexByName(u"Head");
    if (which != 0 || head < 0)
        return 1;
    // The pose here is in world space, so the joint can be handed out directly, while renderBody
    // asks for the skeleton's own space to draw the skin.
    const SkeletonPoseResult* pose = skeleton_->poseSource()->worldPoseAtStep(step);
    // The pose may hold fewer joints than the skeleton has names, so the index is checked against
    // it before it is used.
    if (pose == nullptr || static_cast<u32>(head) >= pose->count)
        return 1;
    *position = pose->positions[head];
    *orientation = pose->orientations[head];
    return 0;
}

// --- Emotion triggers --------------------------------------------------------------------------

u64 AnimobViewable1::localAvatar() { return content_ != nullptr ? content_->pilotDoid() : 0; }

void AnimobViewable1::triggerEmotion(const StringId& which)
{
    // The local user's object serves as the target of the trigger. It has to match the sender when
    // handleDeve checks it, and handleDanim uses it to recognise the copy that has already played.
    const u64 avatar = localAvatar();
    // Played here at once, before anything is sent, so the local user sees it without waiting for
    // the round trip. It plays even when there is nothing to send through.
    if (root_ != nullptr)
        root_->playEmotion(which, avatar);
    PiDobDeveSink* sink = content_ != nullptr ? content_->deveSender() : nullptr;
    if (sink == nullptr)
        return;
    AnimobViewable1Deve record{};
    // The handlers look only at the low eight bits of the code, so the base must leave them clear:
    // a base of 0x300 drops out of their test and the case number remains.
    record.code = codeBase_ + AnimobViewableDeveCase;
    record.emotionTrigger.target = avatar;
    record.emotionTrigger.which = StringIdToStringIdLeaky(which);
    // The sink takes the buffer over when it accepts it. When it refuses, the buffer is still
    // owned here and has to be deleted; the danim below follows the same rule.
    if (PoTbuf* tbuf = AnimobViewable1DeveMarshal(record))
        if (!sink->takeDeve(avatar, tbuf, 0, tbuf->length()))
            tbuf->deleteMe(TBUF_HERE);
}

void AnimobViewable1::handleDeve(u64 senderDoid, const AnimobViewable1Deve& record)
{
    // The base in the higher bits is not compared, so a record is expected to have been routed to
    // this object already.
    if ((record.code & 0xFF) != AnimobViewableDeveCase)
        return;
    // Only a trigger toward its own sender is relayed: nobody plays emotions on another's behalf.
    if (record.emotionTrigger.target != senderDoid) {
        ZLOG(sLog, 4, u"AnimobViewable1 %llu: emotion trigger for %llu from %llu dropped\n",
             static_cast<unsigned long long>(doid_), static_cast<unsigned long long>(record.emotionTrigger.target),
             static_cast<unsigned long long>(senderDoid));
        return;
    }
    // Without a way to broadcast, the trigger ends here and is not played on this copy either.
    PiDobDanimSink* sink = content_ != nullptr ? content_->danimSender() : nullptr;
    if (sink == nullptr)
        return;
    AnimobViewable1Danim out{};
    out.code = codeBase_ + AnimobViewableDanimCase;
    out.emotionTrigger = record.emotionTrigger;
    if (PoTbuf* tbuf = AnimobViewable1DanimMarshal(out))
        if (!sink->takeDanim(tbuf, 0, tbuf->length()))
            tbuf->deleteMe(TBUF_HERE);
    // The broadcast does not come back to the copy that sends it: this copy plays it now.
    handleDanim(out);
}

void AnimobViewable1::handleDanim(const AnimobViewable1Danim& record)
{
    // A copy without a viewer has nobody to show the emotion to and drops the record.
    if ((record.code & 0xFF) != AnimobViewableDanimCase || content_ == nullptr || content_->viewer() == nullptr)
        return;
    const u64 target = record.emotionTrigger.target;
    // The sender played it already.
    if (target == 0 || target == localAvatar())
        return;
    if (root_ != nullptr)
        root_->playEmotion(StringId(record.emotionTrigger.which), target);
}

// --- Asset names -------------------------------------------------------------------------------

int AnimobViewable1::nameFile(const WChar* library, const WChar* file, const WChar* suffix, WChar* out,
                              size_t units)
{
    // Returns 3 and leaves the output untouched when either part is missing; 0 means that a path
    // was written.
    if (Empty(library) || Empty(file))
        return 3;
    const std::u16string text = std::u16string(library) + u"/" + file + suffix;
    // One unit is kept for the closing zero, so 128 units hold at most 127 characters and a longer
    // path is cut. The library cat with the file walk and the suffix .animation gives
    // cat/walk.animation, 18 characters. The size must be at least 1, as 0 minus 1 would wrap
    // round.
    const size_t n = std::min(text.size(), units - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return 0;
}

const WChar* AnimobViewable1::ownLibrary(const WChar* library, StringId* keep)
{
    // A name asked for without a library: the object's own, its root's name.
    if (Empty(library) && root_ != nullptr)
        *keep = root_->rootName();
    // The pointer returned may lead into keep, so the caller has to hold that StringId until it
    // has finished with the name. Without a root name the empty library comes back and nameFile
    // answers 3.
    return Empty(library) && !keep->isNull() ? keep->chars() : library;
}

int AnimobViewable1::animationFileName(const WChar* library, const WChar* format, WChar* name, bool)
{
    // Lives to the end of the call because the library pointer may point into it. The caller's
    // buffer must have room for AssetPathUnits characters, as no size is passed in.
    StringId own;
    return nameFile(ownLibrary(library, &own), format, u".animation", name, AssetPathUnits);
}

int AnimobViewable1::emotionFileName(const WChar* library, const WChar* emotion, WChar* name)
{
    // The plain form is the variant form without a variant, so both resolve an empty library in
    // the same way.
    return emotionFileName(library, emotion, nullptr, name);
}

int AnimobViewable1::emotionFileName(const WChar* library, const WChar* emotion, const SkuteVariantPair* variant,
                                     WChar* name)
{
    StringId own;
    return MakeEmotionAssetPath(ownLibrary(library, &own), emotion, variant, name);
}

int AnimobViewable1::libraryFileName(const WChar* library, const WChar* file, WChar* name)
{
    // Does not fall back to the object's own library: an empty library gives 3 here, unlike for
    // animations and emotions.
    return nameFile(library, file, u".ogg", name, AssetPathUnits);
}

void AnimobViewable1::addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key)
{
    assetNameHelper_->addUser(user, key);
}

void AnimobViewable1::removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user)
{
    assetNameHelper_->removeUser(user);
}

void AnimobViewable1::removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key)
{
    assetNameHelper_->removeUser(user, key);
}
