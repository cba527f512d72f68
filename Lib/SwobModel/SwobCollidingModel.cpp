/*
 * Answers contact, segment, click and draw requests for a model by first bringing its pose up to
 * date for a step, then passing the work to the collision geometry or to the renderer. The pose
 * comes from a query, a source or a fixed value, and update() stores it in fields that the
 * bounds-free answers read back. The step usually comes from the owner, who is called only through
 * a guarded wrapper; one fault there makes the pose invalid until another owner is set. Setters
 * may come before or after the geometry, since setCollisionGeometry hands stored settings on to a
 * new one. The description helper runs beside this and decides whether draw() does anything.
 */
#include "SwobModel/SwobCollidingModel.h"

#include "Collision/CollisionRovivBall.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Math/Extent.h"
#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Ren/PixRenderer.h"
#include "Roviv/RovivBallHelper.h"
#include "Som/PoxSomSubviewableDescHelper1.h"
#include "Som/Som1.h"

#include <cmath>
#include <new>

static LogFacilityHandle sLog(u"Graphics");

namespace {

// Where an object without a valid pose is: far above the world.
constexpr double kOutOfWorldHeight = 6000000.0;
// The counter is compared before it is incremented, so the switch is read on the draw that finds
// 301. Starting from 0, 301 draws pass and the 302nd reads the variables and sets the counter back
// to 0.
constexpr u32 kDebugSwitchPeriod = 300;

// The interfaces are separate bases of one object, so each is handed out as its own base pointer.
// Owner, environment, sources, filter, sink and description are borrowed raw pointers that must
// outlive their use here; only the model, the geometry and the helper are held or owned.
class SwobCollidingModel final : public PixSwobCollidingModel,
                                 public PiWobPresence,
                                 public PixRovivCollTester,
                                 public PixRovivTargetTester,
                                 public PixWobClickable
{
public:
    SwobCollidingModel()
    {
        // The helper is made here and not touched by clearConfiguredState, so the order of the two
        // calls leaves it in place.
        setUpResources();
        clearConfiguredState();
    }
    ~SwobCollidingModel() override { delete helper_; }

    // Run-mode hooks.
    void startOperating() override
    {
        // The sink hears of the context only at this moment, so both must be set before the model
        // starts operating.
        if (sink_)
            sink_->renderContextStarted(renderContext_);
    }
    void stopOperating() override
    {
        // Gives back what the setters took: the geometry lock and the hold on the model. The
        // helper is rebooted last, when the model pointer is already null.
        dropGeometry();
        if (model_)
            model_->releaseSom();
        model_ = nullptr;
        rebootHelper();
    }
    // Pointers are only nulled here, not released. The geometry lock and the model hold are given
    // back in stopOperating, which must therefore run first when either is set.
    void clearConfiguredState() override
    {
        model_ = nullptr;
        geometry_ = nullptr;
        instanceIndex_ = 255;
        position_ = velocity_ = Triple(0, 0, 0);
        orientation_.setIdentity();
        valid_ = false;
        scale_[0] = scale_[1] = scale_[2] = 1.0;
        pending_ = 0;
        poseSource_ = nullptr;
        poseQuery_ = nullptr;
        scaleSource_ = nullptr;
        userValue_ = 0;
        collisionClass_ = 0;
        filter_ = nullptr;
        owner_ = nullptr;
        ownerFaulted_ = false;
        env_ = nullptr;
        desc_ = nullptr;
        renderContext_ = SwobRenderContext{};
        contextGiven_ = false;
        sink_ = nullptr;
        drawCounter_ = 0;
        drawsCollision_ = false;
        drawPoseSet_ = false;
        drawPosition_ = Triple(0, 0, 0);
        drawOrientation_.setIdentity();
    }
    void setUpResources() override
    {
        references_ = 1;
        helper_ = NewPoxSomSubviewableDescHelper1();
    }
    void releaseResources() override
    {
        delete helper_;
        // The null matters because the destructor deletes helper_ again, and deleting null does
        // nothing. The setters also test for it.
        helper_ = nullptr;
    }
    void deleteMe() override
    {
        // The count starts at 1, so the first call already goes on to destroy the object. Nothing
        // may touch the object after a call that brings the count to zero.
        if (--references_ > 0)
            return;
        if (runMode() == RunModeOperating)
            stopOperating();
        releaseResources();
        delete this;
    }

    // PixSwobCollidingModel
    void setOwner(PixSwobCollidingModelOwner* owner) override
    {
        owner_ = owner;
        // A new owner starts with a clean record, so a model that left the world after a fault can
        // answer again.
        ownerFaulted_ = false;
    }
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        if (helper_)
            helper_->setEnvironment(env);
    }
    void setModel(PixSom* model) override
    {
        // Models are compared by name, not by pointer: another object with the same name is
        // ignored, no hold is taken on it and the present model stays.
        if (model && model_ && model->name() == model_->name())
            return;
        if (model_) {
            model_->releaseSom();
            // The helper still works with the old model, so it is rebooted before it can be given
            // the next one. With a null model it stays rebooted.
            rebootHelper();
        }
        model_ = model;
        if (!model)
            return;
        // This hold is paired with releaseSom in the next change of model or in stopOperating.
        model->holdSom();
        if (helper_) {
            helper_->setModel(model);
            helper_->clearAttached();
            helper_->setRunMode(RunModeOperating);
        }
    }
    void setCollisionGeometry(PixCollisionGeometry* geometry) override
    {
        // Unlocks the old geometry first, then brings the new one to the settings already stored
        // here. This is what lets callers set pose and scale before any geometry exists.
        dropGeometry();
        geometry_ = geometry;
        if (geometry) {
            geometry->lockGeometry();
            // A scale source wins over the stored scale, and further down a pose query wins over a
            // pose source, which wins over the fixed pose. update() uses the same precedence, so
            // model and geometry follow the same input.
            if (scaleSource_)
                geometry->setScaleSource(scaleSource_);
            else
                geometry->setScale(scale_[0], scale_[1], scale_[2]);
            if (poseQuery_)
                geometry->setPoseQuery(poseQuery_);
            else if (poseSource_)
                geometry->setPoseSource(poseSource_);
            else
                geometry->setFixedPose(position_, orientation_);
        }
        pending_ = 0;
    }
    void setRenderContext(const SwobRenderContext* context) override
    {
        renderContext_ = context ? *context : SwobRenderContext{};
        contextGiven_ = true;
    }
    void setRenderContextSink(PixSwobRenderContextSink* sink) override { sink_ = sink; }
    void setPoseSource(PixPoseSource* source) override
    {
        // Stored even without geometry, as setCollisionGeometry passes it on later. The pose
        // fields change only at the next update().
        poseSource_ = source;
        if (geometry_)
            geometry_->setPoseSource(source);
    }
    void setPoseQuery(PixPoseQuery* query) override
    {
        poseQuery_ = query;
        if (geometry_)
            geometry_->setPoseQuery(query);
    }
    void setFixedPose(const Triple& position, const FastOri& orientation) override
    {
        position_ = position;
        orientation_ = orientation;
        velocity_ = Triple(0, 0, 0);
        // A fixed pose is valid at once, without waiting for an update.
        valid_ = true;
        moveDesc();
        if (geometry_)
            geometry_->setFixedPose(position, orientation);
        // With both sources gone, update() has nothing to read and leaves this pose standing for
        // every step. Keeping one would overwrite it at the next question.
        poseSource_ = nullptr;
        poseQuery_ = nullptr;
        pending_ = 0;
    }
    PixPoseSource* poseSource() override { return poseSource_; }
    PixPoseQuery* poseQuery() override { return poseQuery_; }
    void setDrawPose(const Triple& position, const FastOri& orientation) override
    {
        // Overrides only where the model is drawn and where the description is placed. Collision
        // and the pose answers go on using position_ and orientation_.
        drawPoseSet_ = true;
        drawPosition_ = position;
        drawOrientation_ = orientation;
        moveDesc();
    }
    void clearDrawPose() override
    {
        drawPoseSet_ = false;
        moveDesc();
    }
    void attachDesc(ViewerSubviewableDesc* desc) override
    {
        desc_ = desc;
        if (helper_)
            helper_->attachDesc(desc);
        // A description attached late gets its position now; otherwise it would wait for the next
        // change of pose.
        moveDesc();
    }
    int descState() override
    {
        if (!helper_)
            return RunModeNull;
        if (helper_->runMode() != RunModeOperating)
            return helper_->runMode();
        return helper_->attachStep() ? 1 : 0;
    }
    void draw(s32 value, const SwobDrawValues* values) override;
    void setInstanceIndex(u8 index) override { instanceIndex_ = index; }
    void setUserValue(u32 value) override { userValue_ = value; }
    u32 userValue() override { return userValue_; }
    void setScaleSource(PixScaleSource* source) override
    {
        scaleSource_ = source;
        if (geometry_)
            geometry_->setScaleSource(source);
    }
    void setScale(double x, double y, double z) override
    {
        // Dropping the source keeps update() from replacing these values at the next step.
        scaleSource_ = nullptr;
        scale_[0] = x;
        scale_[1] = y;
        scale_[2] = z;
        if (geometry_)
            geometry_->setScale(x, y, z);
    }
    void setStepFilter(PixSwobStepFilter* filter) override { filter_ = filter; }
    void setCollisionClass(u32 value) override { collisionClass_ = value; }
    PixRovivCollTester* collTester() override { return this; }
    PixRovivTargetTester* targetTester() override { return this; }
    PixCollisionGeometry* collisionGeometry() override { return geometry_; }
    bool collisionReady() override { return geometry_ && geometry_->loadState() == 1; }
    bool modelReady() override { return model_ && model_->isLoaded(); }
    PixSom* model() override { return model_; }
    PiWobPresence* presence() override { return this; }
    PixWobClickable* clickable() override { return this; }
    int poseAt(u64 step, Triple* position, FastOri* orientation) override
    {
        update(step);
        if (!isValid())
            return 1;
        *position = position_;
        *orientation = orientation_;
        return 0;
    }
    void position(Triple* out) override { *out = position_; }
    void orientation(FastOri* out) override { *out = orientation_; }
    int currentPose(Triple* position, FastOri* orientation) override
    {
        return poseAt(ownerStep(), position, orientation);
    }
    void currentBounds(Extent* out) override
    {
        // Without geometry the output is left as the caller had it, so it should be set
        // beforehand. The matrix getter behaves the same way.
        if (geometry_)
            geometry_->boundsAt(out, ownerStep());
    }
    void currentMatrix(Mat4Float* out) override
    {
        if (geometry_)
            geometry_->matrixAt(out, ownerStep());
    }
    void setPending(u8 pending) override { pending_ = pending; }
    // True only while nothing can move or scale the model. setFixedPose and setCollisionGeometry
    // both clear the flag, so setPending has to follow them to have an effect.
    bool isPendingStatic() override { return pending_ && !poseSource_ && !poseQuery_ && !scaleSource_; }

    int positionAndRadiusAt(u64 step, Triple* position, double* radius) override
    {
        update(step);
        // Even on failure both outputs are written, so a caller that ignores the result gets a
        // point far from everything.
        if (!isValid()) {
            *position = Triple(0, 0, kOutOfWorldHeight);
            *radius = 0.0;
            return 1;
        }
        *position = position_;
        *radius = collisionReady() ? geometry_->radiusAt(step) : 0.0;
        return 0;
    }
    int orientationAt(u64 step, FastOri* out) override
    {
        update(step);
        if (!isValid()) {
            out->setIdentity();
            return 1;
        }
        *out = orientation_;
        return 0;
    }
    u32 drawCounter() override { return drawCounter_; }
    bool drawsCollision() override { return drawsCollision_; }

    // PiWobPresence
    Triple presencePosition() override
    {
        Triple p;
        double r = 0.0;
        // The result code can be dropped here, because an invalid pose yields (0, 0, 6000000) in
        // p.
        positionAndRadiusAt(ownerStep(), &p, &r);
        return p;
    }
    u64 presenceDoid() override { return ownerDoid(); }
    u8 presenceKind() override { return instanceIndex_; }
    u64 presenceCurrentStep() override { return ownerStep(); }
    u64 presenceStep() override
    {
        u64 step = 0;
        askOwner([&] { step = owner_->presenceStep(); });
        return step;
    }
    int presencePositionAt(u64 step, Triple* position, double* radius) override
    {
        return positionAndRadiusAt(step, position, radius);
    }
    int presenceOrientationAt(u64 step, FastOri* orientation) override { return orientationAt(step, orientation); }
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        // The model's own interfaces are tried for index 0 or below; a higher index goes straight
        // to the owner, as does a name that is not matched.
        if (index <= 0) {
            if (InterfaceQueryMatches<PixWobClickable>(name, index))
                return static_cast<PixWobClickable*>(this);
            if (InterfaceQueryMatches<PixRovivCollTester>(name, index))
                return static_cast<PixRovivCollTester*>(this);
            if (InterfaceQueryMatches<PixRovivTargetTester>(name, index))
                return static_cast<PixRovivTargetTester*>(this);
        }
        void* answer = nullptr;
        askOwner([&] { answer = owner_->queryInterface(name, index); });
        return answer;
    }

    // PixRovivCollTester
    const void* collTesterObject() override { return this; }
    u64 collTesterId() override { return ownerDoid(); }
    s64 knownThroughStep() override
    {
        // Stays 0 when there is no owner or the owner faults, as in the other questions put
        // through askOwner.
        s64 step = 0;
        askOwner([&] { step = owner_->knownThroughStep(); });
        return step;
    }
    u32 collisionClass() override { return collisionClass_; }
    void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override;
    void addMedia(RovivBallContactState*, RovivMediumSlot*, int) override {}
    PixRovivCollResponder* collResponder() override
    {
        // The model is no responder itself, so this ends at the owner. The owner must return a
        // pointer made from PixRovivCollResponder, since the void* is cast straight back.
        return static_cast<PixRovivCollResponder*>(
            presenceQueryInterface(InterfaceStringId<PixRovivCollResponder>(), 0));
    }

    // PixRovivTargetTester
    const void* targetTesterObject() override { return this; }
    u64 targetValue() override { return ownerStep(); }
    bool segmentHit(const Triple& start, const Triple& end, double radius, double step, double, RovivHitRecord* hit,
                    int) override
    {
        // The step arrives as a double and loses its fraction: 1200.75 is tested at step 1200.
        return segmentTest(false, start, end, radius, u64(step), hit);
    }
    int sphereHit(const Triple& position, const Triple& target, double radius, RovivHitRecord* hit, int) override
    {
        // The sphere's path is tested as a segment from position to target, at the owner's current
        // step.
        return segmentTest(false, position, target, radius, ownerStep(), hit) ? 1 : 0;
    }
    bool hitAtStep(const Triple& start, const Triple& end, double radius, s64 step, RovivHitRecord* hit) override
    {
        return segmentTest(false, start, end, radius, u64(step), hit);
    }

    // PixWobClickable
    bool clickTest(const Triple& a, const Triple& b, Triple* point) override
    {
        bool hitFound = false;
        // The whole test runs guarded by this object. hitFound is set only once segmentTest
        // returns, so a fault before that answers no hit.
        FidGuardedCall(this, [&] {
            Triple d;
            d.setToDifference(b, a);
            RovivHitRecord hit;
            // The step filter is skipped, so a model that the filter keeps out of collisions can
            // still be clicked. A step of 0 is not refused here either.
            hitFound = segmentTest(true, a, b, d.length(), ownerStep(), &hit);
            if (hitFound && point)
                *point = hit.point;
        });
        return hitFound;
    }

private:
    // Calls the owner inside its domain. A faulting owner ends only its own domain; from then on
    // the model has no owner and answers as for an invalid pose.
    template <class F>
    bool askOwner(F&& call)
    {
        // False means the call did not complete, and whatever it should have set keeps its earlier
        // value. Callers therefore preset a default, such as step 0, before asking.
        if (!owner_ || ownerFaulted_)
            return false;
        if (FidGuardedCall(owner_, call))
            return true;
        // The flag latches: later calls return above without entering the owner, and the message
        // is logged once per fault, not once per question.
        ownerFaulted_ = true;
        ZLOG(sLog, 2, u"SwobCollidingModel 0x%x: the owner faulted; the model leaves the world\n",
             unsigned(uintptr_t(this)));
        return false;
    }
    // The pose holds, and no owner has faulted since the last one was given.
    bool isValid() const { return valid_ && !ownerFaulted_; }
    u64 ownerStep()
    {
        u64 step = 0;
        askOwner([&] { step = owner_->currentStep(); });
        return step;
    }
    u64 ownerDoid()
    {
        u64 doid = 0;
        askOwner([&] { doid = owner_->doid(); });
        return doid;
    }
    void dropGeometry()
    {
        if (geometry_)
            geometry_->unlockGeometry();
        geometry_ = nullptr;
    }
    void rebootHelper()
    {
        if (!helper_)
            return;
        // The environment and description are given to the helper again after the reboot. The
        // model is not, which is left to setModel.
        PixEnvironment* env = env_;
        ViewerSubviewableDesc* desc = desc_;
        helper_->setRunMode(RunModeReboot);
        helper_->setEnvironment(env);
        if (desc)
            helper_->attachDesc(desc);
    }
    void moveDesc()
    {
        if (desc_)
            desc_->position = drawPoseSet_ ? drawPosition_ : position_;
    }
    // Reads the pose (and scale) for the step from the sources; without them the stored pose stands.
    void update(u64 step)
    {
        // After a fault the sources are no longer asked, and the last pose stays stored although
        // isValid() rejects it.
        if (ownerFaulted_)
            return;
        if (poseQuery_ || poseSource_) {
            Triple p, v;
            FastOri o;
            int result = 0;
            if (poseQuery_) {
                result = poseQuery_->poseAt(step, &p, &v, &o, 0);
            } else {
                p = poseSource_->positionAt(step);
                v = poseSource_->velocityAt(step);
                o = poseSource_->orientationAt(step);
            }
            // Only a query can report failure, by a nonzero result; a pose source leaves result at
            // 0. On failure the previous pose is kept but marked invalid, so callers must check
            // isValid() before using it.
            valid_ = result == 0;
            if (valid_) {
                position_ = p;
                velocity_ = v;
                orientation_ = o;
                moveDesc();
            }
        }
        // Runs whether or not the pose was valid, and also beside a fixed pose.
        if (scaleSource_) {
            scale_[0] = scaleSource_->scaleXAt(step);
            scale_[1] = scaleSource_->scaleYAt(step);
            scale_[2] = scaleSource_->scaleZAt(step);
        }
    }
    bool stepPasses(u64 step)
    {
        // Step 0 means the owner is absent or not ready, so nothing is tested at it, even without
        // a filter.
        if (step == 0)
            return false;
        if (!filter_)
            return true;
        // Starts at 1, so a filter that writes nothing keeps the model out; it has to write 0 to
        // let the step pass.
        u32 value = 1;
        filter_->filterStep(step, &value);
        return value == 0;
    }
    bool segmentTest(bool skipFilter, const Triple& start, const Triple& end, double radius, u64 step,
                     RovivHitRecord* hit)
    {
        // The cheap refusals come first, and the pose is updated before validity is judged,
        // because update() is what sets valid_ for this step.
        if (!skipFilter && !stepPasses(step))
            return false;
        update(step);
        if (!isValid() || !collisionReady())
            return false;
        CollisionHitRecord record;
        if (!geometry_->segmentHit(start, end, radius, step, &record))
            return false;
        // A caller who only wants yes or no may pass null for hit.
        if (hit)
            CollisionCopyHit(record, hit);
        return true;
    }

    // Held with holdSom from setModel until it is replaced or the model stops operating.
    PixSom* model_ = nullptr;
    // Locked for as long as it is stored here; dropGeometry gives the lock back.
    PixCollisionGeometry* geometry_ = nullptr;
    u8 instanceIndex_ = 255;
    int references_ = 1;
    Triple position_{0, 0, 0};
    Triple velocity_{0, 0, 0};
    FastOri orientation_;
    // Set by a fixed pose or by the last update. Read it through isValid(), which also takes an
    // owner fault into account.
    bool valid_ = false;
    double scale_[3] = {1.0, 1.0, 1.0};
    u8 pending_ = 0;
    PixPoseSource* poseSource_ = nullptr;
    PixPoseQuery* poseQuery_ = nullptr;
    PixScaleSource* scaleSource_ = nullptr;
    u32 userValue_ = 0;
    u32 collisionClass_ = 0;
    PixSwobStepFilter* filter_ = nullptr;
    PixSwobCollidingModelOwner* owner_ = nullptr;
    bool ownerFaulted_ = false;
    PixEnvironment* env_ = nullptr;
    ViewerSubviewableDesc* desc_ = nullptr;
    PoxSomSubviewableDescHelper1* helper_ = nullptr;
    SwobRenderContext renderContext_;
    bool contextGiven_ = false;
    PixSwobRenderContextSink* sink_ = nullptr;
    u32 drawCounter_ = 0;
    bool drawsCollision_ = false;
    bool drawPoseSet_ = false;
    Triple drawPosition_{0, 0, 0};
    FastOri drawOrientation_;
};

void SwobCollidingModel::addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count)
{
    const u64 step = u64(state->step);
    if (!stepPasses(step))
        return;
    update(step);
    if (!isValid())
        return;
    // The ball's own object, when it names one: the owner's own balls never collide with it.
    const u64 ownerDoidValue = ownerDoid();
    // The fault flag is tested again because the call just above may have set it. The test against
    // 0 matters too: without an owner the id is 0, and a ball that names no object would otherwise
    // count as the owner's own.
    if (ownerFaulted_ || (state->doid != 0 && state->doid == ownerDoidValue))
        return;
    bool vetoed = false;
    // A fault leaves vetoed false, so ownerFaulted_ has to be checked along with it below.
    askOwner([&] { vetoed = owner_->vetoes(step, reinterpret_cast<const void*>(uintptr_t(state->doid))); });
    if (vetoed || ownerFaulted_ || !collisionReady())
        return;
    // The geometry only reads the state: it works on a copy with the caller's slots.
    RovivBallContactState copy = *state;
    // The ball is given the address of copy, so copy must live until finish() has run.
    CollisionRovivBall ball(&copy, slots, count);
    geometry_->addContacts(&ball);
    ball.finish();
}

void SwobCollidingModel::draw(s32 value, const SwobDrawValues* values)
{
    // Every early return in this method lies before pushState, which keeps each push matched by
    // the pop at the end. A new return further down would have to restore the state first.
    if (!desc_ || !helper_ || !helper_->attached() || !desc_->visible)
        return;
    const u64 step = ownerStep();
    if (step == 0 || !model_)
        return;
    // Detail is requested before the viewable is looked up and before the pose is checked, so the
    // request goes out even when nothing can be drawn yet.
    model_->requestDetail(desc_->distance, value);
    PixSomViewable* viewable = model_->viewable();
    if (!viewable)
        return;
    update(step);
    if (!isValid())
        return;
    PixRenderer* target = renderContext_.target;
    if (!target)
        return;
    RenStateSlot* saved = target->pushState(0);
    if (drawPoseSet_)
        target->setTransform(drawPosition_, drawOrientation_, scale_[0]);
    else
        target->setTransform(position_, orientation_, scale_[0]);
    if (drawCounter_++ > kDebugSwitchPeriod) {
        drawCounter_ = 0;
        // A value of 2 in the first variable switches every model to its collision shape; the
        // second picks the one model whose owner has that doid. The choice holds until the next
        // reading.
        drawsCollision_ = EnvIntegerVariable(env_, GetStringId(u"model"), 0) == 2 ||
                          EnvIntegerVariable(env_, GetStringId(u"oneModel"), 0) == ownerDoid();
    }
    const SomDrawRecord record{desc_->distance, 1};
    if (!drawsCollision_) {
        if (values)
            viewable->drawWithValues(target, record, values->a, values->b);
        else
            viewable->draw(target, record);
    } else if (collisionReady()) {
        geometry_->drawCollision(step, target);
    }
    target->popState(saved);
}

} // namespace

PixSwobCollidingModel* NewSwobCollidingModel()
{
    // Returns null when the object cannot be allocated. The caller gets the single reference and
    // ends it with deleteMe, not with delete.
    return new (std::nothrow) SwobCollidingModel();
}
