// The physics of one ball: mass, radius, surface and medium coefficients, the forces on it, its
// collision test against the colliders its root gathered, its contact response, its share of the
// root's numerical integration, the rounding of its state to what the network carries, and the
// answers to position queries. Its owner (a replicated or a local ball) keeps the per-step states
// and hands the helper a store for them.
#pragma once

#include "Dob/DobPosition.h"
#include "Math/PixMathIntegrator.h"
#include "Math/Triple.h"
#include "Roviv/PixRovivForceSource.h"
#include "Roviv/RovivContact.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

class StringId;

constexpr int RovivBallMaxForceSources = 9;
// 2 x 9.8 / 30^2: how far a ball falls in one step from rest, added to the contact radius.
constexpr double RovivBallHitMargin = 0.021777777777777778;

// The state of a ball at one step.
struct RovivBallState
{
    u8 active = 0;
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0};
};

enum RovivBallActiveMode : u32
{
    RovivBallActiveModeRelative = 1,
    RovivBallActiveModeLocal = 2,
};

class PixRovivPosVelSource
{
public:
    virtual bool activeAt(s64 step) = 0;
    virtual Triple* positionAt(Triple* out, s64 step) = 0;
    virtual Triple* velocityAt(Triple* out, s64 step) = 0;

protected:
    ~PixRovivPosVelSource() = default;
};

class PixRovivPosVelQuery
{
public:
    // 0 when known; either output may be null.
    virtual int posVelAt(s64 step, Triple* position, Triple* velocity) = 0;

protected:
    ~PixRovivPosVelQuery() = default;
};

// The fallback position source of a ball: 0 when it gave the position and velocity.
class PixRovivFallbackPosVel
{
public:
    virtual int fallbackPosVelAt(s64 step, Triple* position, Triple* velocity) = 0;

protected:
    ~PixRovivFallbackPosVel() = default;
};

class PixRovivStateManUser;
class PixRovivVsnPeer;
class PoxRovivBallHelper;

// An object that attaches itself to a ball from a step so that its force acts on the ball.
class PixRovivAttacher
{
public:
    // The attacher's peer for the presentation step agreement.
    virtual PixRovivVsnPeer* attacherPeer() = 0;
    // The force source acting at the step, or null.
    virtual PixRovivForceSource* forceSourceAt(s64 step) = 0;
    virtual void detached(PoxRovivBallHelper* ball, s64 step) = 0;

protected:
    ~PixRovivAttacher() = default;
};

// Where the helper's owner keeps the ball's states.
class PixRovivBallStore
{
public:
    virtual void setStoreRunMode(RunMode mode) = 0;
    virtual void releaseStore() = 0;
    virtual bool isReady() = 0;
    virtual bool isEnabled() = 0;
    virtual PixRovivStateManUser* stateManUser() = 0;
    // The state at the step (computed when needed); null when the store has none.
    virtual RovivBallState* stateAt(s64 step) = 0;
    virtual RovivBallState* stateAtIfPresent(s64 step) = 0;
    virtual RovivBallState* pushedStateAt(s64 step) = 0;
    // 0 on success.
    virtual int storeState(s64 step, const RovivBallState& state, bool pushed) = 0;

protected:
    ~PixRovivBallStore() = default;
};

// What a ball needs of its physics root.
class PixRovivBallRoot
{
public:
    virtual u64 rovivDoid() = 0;
    // The up direction at a position (the root's compass).
    virtual Triple upAt(const Triple& position, s64 step) = 0;
    virtual void markInstability() = 0;
    virtual void setDobRefFrameOrigin(const Triple& origin, s32 layer) = 0;
    virtual void setDobRefFrameLayer(s32 layer) = 0;
    virtual void clearDobRefFrame() = 0;
    virtual s32 layer() = 0;
    // Makes sure the root's own state at the step is computed.
    virtual void ensureRootStateAt(s64 step) = 0;
    // The clock's current step and its window (offsets of the oldest and the furthest step).
    virtual s64 clockStep() = 0;
    virtual s32 windowLow() { return -20; }
    virtual s32 windowHigh() { return 19; }
    // The root's own peer for the presentation step agreement.
    virtual PixRovivVsnPeer* rootPeer() = 0;

protected:
    ~PixRovivBallRoot() = default;
};

class PixRovivCollidingActor;

// What a ball hands its collision responder: the chosen contact with the ball's state and bounce.
struct RovivCollisionRecord
{
    RovivContactSlot slot;
    // The actor whose contact this is.
    PixRovivCollidingActor* actor = nullptr;
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0};
    double bounce = 0.0;
};

// What the colliding-actor helper decided for a step.
struct RovivCollisionOutcome
{
    PixRovivCollidingActor* other = nullptr;
    u8 apply = 0;
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0};
    double magnitude = 0.0;
};

class PixRovivCollResponder
{
public:
    virtual void collision(s64 step, s64 otherStep, u32 code, const RovivCollisionRecord& record) = 0;
    // True with the outcome for the step when there is one.
    virtual bool overrideAt(s64 step, RovivCollisionOutcome* outcome) = 0;

protected:
    ~PixRovivCollResponder() = default;
};

// Another object's colliding actor.
class PixRovivCollidingActor
{
public:
    virtual void* actorQueryInterface(const StringId& name, s32 index) = 0;
    virtual s64 actorCurrentStep() = 0;
    virtual u32 actorKind() = 0;
    // The code of the contact; the slot's kind stays free when there is none.
    virtual u32 testBall(RovivBallContactState* state, s64 step, RovivContactSlot* slot) = 0;
    // The doid of the actor's object (0 when none).
    virtual u64 actorDoid() { return 0; }
    // The striker hit this object's collider index: the owner answers through its own helper.
    virtual void struckBy(PixRovivCollidingActor* striker, s64 struckStep, s64 strikerStep, u8 index)
    {
        (void)striker;
        (void)struckStep;
        (void)strikerStep;
        (void)index;
    }

protected:
    ~PixRovivCollidingActor() = default;
};

// The owner of a ball's colliding actor.
class PixRovivActorOwner
{
public:
    virtual u32 actorOwnerKind() = 0;

protected:
    ~PixRovivActorOwner() = default;
};

// An avatar's face that tells whether its contacts take priority (state 2).
class PixRovivAvatarActor
{
public:
    virtual u32 avatarActorState() = 0;

protected:
    ~PixRovivAvatarActor() = default;
};

// Replaces the ball's medium forces and contact response for a step.
class PixRovivContactResponder
{
public:
    virtual void respond(RovivBallContactState* state) = 0;

protected:
    ~PixRovivContactResponder() = default;
};

// Hooks around a ball's collision test and the storing of its state.
class PixRovivCollisionHandler
{
public:
    virtual void afterCollisions(RovivBallContactState* state) = 0;
    // False to skip the collision test (the ball then sits in the fixed medium).
    virtual bool beforeCollisions(s64 step, const RovivMedium& fixedMedium) = 0;
    virtual void atStoring(RovivBallContactState* state) = 0;

protected:
    ~PixRovivCollisionHandler() = default;
};

// One event of the root's step, sent to every component in table order.
struct RovivComponentEvent
{
    enum Kind : u32
    {
        Collide = 1,
        Pack = 2,
        Derivatives = 3,
        Unpack = 4,
        Round = 5,
        Centroid = 6,
        Restore = 7,
    };
    u32 kind = 0;
    s64 step = 0;
    // Collide: the gathered colliders.
    PixRovivCollTester* const* colliders = nullptr;
    int colliderCount = 0;
    // Pack and unpack: the doubles used so far and the state vector; derivatives: the current
    // state vector and the derivative vector.
    int* vectorCount = nullptr;
    double** vector = nullptr;
    double* derivatives = nullptr;
    // Centroid: sums of mass x position, mass x velocity and mass.
    Triple massPosition{0, 0, 0};
    Triple massVelocity{0, 0, 0};
    double mass = 0.0;
    // Restore: previous step minus the snapshot step, and the velocity to give.
    s64 stepOffset = 0;
    Triple restoreVelocity{0, 0, 0};
};

// Doubles of the integration state: position and velocity of up to 32 bodies.
constexpr int RovivIntegrationVectorSize = 32 * 6;

// The integration part of a step over bodies that take component events: the collide event, then
// the bodies append their states (pack), the integrator runs its substeps with the derivatives
// event, and the bodies take their results (unpack). The owner sends each event to its bodies.
class RovivComponentStepper : public PixMathDerivatives
{
public:
    virtual u32 sendEvent(RovivComponentEvent* event) = 0;
    void collide(s64 step, PixRovivCollTester* const* colliders, int count);
    void integrate(s64 step, PixMathIntegrator* integrator, int substeps);
    void derivatives(double time, const double* values, double* rates) override;

protected:
    ~RovivComponentStepper() = default;

private:
    s64 computing_ = 0;
    double vector_[RovivIntegrationVectorSize] = {};
    // The state the integrator is evaluating (what position queries read during the step).
    double* current_ = vector_;
};

// What a custom properties source fills for a step.
class PixRovivBallCustomPhysPropsSink
{
public:
    virtual s64 propsStep() = 0;
    virtual void setPropsMass(double v) = 0;
    virtual void setPropsRadius(double v) = 0;
    virtual void setPropsMinHitRadius(double v) = 0;
    virtual void setPropsDensity(double v) = 0;
    virtual void setPropsBounceFactor(double v) = 0;
    virtual void setPropsStaticFrictionGain(double v) = 0;
    virtual void setPropsKineticFrictionGain(double v) = 0;
    virtual void setPropsDenseMediumDragGain(double v) = 0;
    virtual void setPropsThinMediumDragGain(double v) = 0;
    virtual void setPropsDenseMediumFactor(double v) = 0;
    virtual void beginChanges() = 0;
    virtual void endChanges() = 0;

protected:
    ~PixRovivBallCustomPhysPropsSink() = default;
};

// Gives a ball its physical properties for a step.
class PixRovivCustomPhysPropsSource
{
public:
    virtual void fillProps(PixRovivBallCustomPhysPropsSink* sink) = 0;

protected:
    ~PixRovivCustomPhysPropsSource() = default;
};

// Lists the objects whose state a body's state depends on.
class PixRovivPeerSource
{
public:
    virtual int peers(PixRovivVsnPeer** out, int capacity) = 0;

protected:
    ~PixRovivPeerSource() = default;
};

class PoxRovivBallHelper final : public PixRovivPosVelSource,
                                 public PixRovivPosVelQuery,
                                 public PixRovivPeerSource,
                                 public PixRovivBallCustomPhysPropsSink
{
public:
    RunMode runMode() const { return runMode_; }
    // Operating from Reboot starts operating; any other mode resets every field.
    void setRunMode(RunMode mode);
    void release();

    void setStateSink(PixRovivBallStore* store) { store_ = store; }
    void setRoot(PixRovivBallRoot* root) { root_ = root; }
    PixRovivPosVelSource* posVelSource() { return this; }
    PixRovivPosVelQuery* posVelQuery() { return this; }

    // At most RovivBallMaxForceSources; a further one is refused (false, logged).
    bool addForceSource(PixRovivForceSource* source);
    // 0 when found (later entries move up), 1 when absent.
    int removeForceSource(PixRovivForceSource* source);
    // A mass of 0 or less (or not a number) is refused and the previous mass stays (false, logged).
    bool setMass(double mass);
    void setRadius(double radius);
    void setBounceFactor(double v) { contact_.bounceFactor = v; }
    void setStaticFrictionGain(double v) { contact_.staticFrictionGain = v; }
    void setKineticFrictionGain(double v) { contact_.kineticFrictionGain = v; }
    void setDenseMediumDragGain(double v) { contact_.denseDragGain = v; }
    void setThinMediumDragGain(double v) { contact_.thinDragGain = v; }
    void setQuadraticDragGain(double v) { contact_.quadraticDragGain = v; }
    void setDensity(double v) { contact_.density = v; }
    void setDenseMediumFactor(double v) { contact_.denseMediumFactor = v; }
    void setVelocityTargetGain(double v) { velocityTargetGain_ = v; }
    void setVelocityTargetSource(PixRovivPosVelSource* s) { velocityTargetSource_ = s; }
    void setMaxAcceleration(double v) { maxAccelerationSquared_ = v * v; }
    void setContactResponder(PixRovivContactResponder* r) { contactResponder_ = r; }
    void setCustomPhysPropsSource(PixRovivCustomPhysPropsSource* s) { propsSource_ = s; }
    PixRovivBallCustomPhysPropsSink* customPhysPropsSink() { return this; }
    // The source's properties for step t (once per step).
    void customPropsFor(s64 t);

    // PixRovivBallCustomPhysPropsSink: mass, radius and the five gains record a change only when
    // the value differs; endChanges recomputes what depends on the changes.
    s64 propsStep() override { return propsStep_; }
    void setPropsMass(double v) override { change(&contact_.mass, v, kMassChanged); }
    void setPropsRadius(double v) override { change(&contact_.contactRadius, v, kRadiusChanged); }
    void setPropsMinHitRadius(double v) override { change(&minHitRadius_, v, kRadiusChanged); }
    void setPropsDensity(double v) override { contact_.density = v; }
    void setPropsBounceFactor(double v) override { change(&contact_.bounceFactor, v, kOtherChanged); }
    void setPropsStaticFrictionGain(double v) override { change(&contact_.staticFrictionGain, v, kOtherChanged); }
    void setPropsKineticFrictionGain(double v) override { change(&contact_.kineticFrictionGain, v, kOtherChanged); }
    void setPropsDenseMediumDragGain(double v) override { change(&contact_.denseDragGain, v, kOtherChanged); }
    void setPropsThinMediumDragGain(double v) override { change(&contact_.thinDragGain, v, kOtherChanged); }
    void setPropsDenseMediumFactor(double v) override { contact_.denseMediumFactor = v; }
    void beginChanges() override { ++propsDepth_; }
    void endChanges() override;
    void setCollisionHandler(PixRovivCollisionHandler* h) { collisionHandler_ = h; }
    void setMinHitRadius(double r);
    void setAxis(const Triple& axis);
    double radius() const { return contact_.contactRadius; }
    RovivBallContactState* contactState() { return &contact_; }
    double hitRadius() const { return contact_.hitRadius; }
    double mass() const { return contact_.mass; }

    // Pushes a state for the step (pushed flag set); layer -1 keeps the root's layer.
    void setPosVel(s64 step, const Triple& position, const Triple& velocity, s32 layer);
    void setInactive(s64 step, u32 ignored, s32 layer);
    s32 layer();
    void setFallbackPosVelSource(PixRovivFallbackPosVel* s) { fallback_ = s; }
    void enableCollisions() { collisionsEnabled_ = true; }
    void disableCollisions(const RovivMedium& medium, bool testActors);
    bool collisionsEnabled() const { return collisionsEnabled_; }
    void setOwnerValue(u32 v) { ownerValue_ = v; }
    u32 ownerValue() const { return ownerValue_; }

    RovivBallActiveMode activeMode() const { return activeMode_; }
    void setActiveMode(RovivBallActiveMode mode) { activeMode_ = mode; }
    void setDobRefFrame(const DobRefFrame* frame) { frame_ = frame; }
    const DobRefFrame* dobRefFrame() const { return frame_; }
    // The main body's source, for relative rounding (null when this ball is the main body).
    void setMainBodySource(PixRovivPosVelQuery* s) { mainBody_ = s; }
    PixRovivPosVelQuery* mainBodySource() const { return mainBody_; }

    // The attach face. 0 granted, 1 refused: another attacher holds the reservation, or the step
    // lies strictly inside the current attachment.
    int reserveAttach(PixRovivAttacher* attacher, s64 step);
    // 1 when refused or when nobody is attached afterwards (null detaches from the step), else 0.
    int attach(PixRovivAttacher* attacher, s64 step);
    // Null: the current attacher.
    void detach(PixRovivAttacher* attacher, s64 step);
    void clearAttach();
    s64 attachChangeStep() const { return current_ ? attachStep_ : detachStep_; }
    u64 attachableDoid() { return root_ ? root_->rovivDoid() : 0; }
    // The peer source face: the root's peer, then the current (else the previous) attacher's.
    int peers(PixRovivVsnPeer** out, int capacity) override;
    PixRovivPeerSource* peerSource() { return this; }

    // The collider face.
    void setCollisionResponder(PixRovivCollResponder* responder, bool useOwnRadius)
    {
        responder_ = responder;
        useOwnRadius_ = useOwnRadius;
    }
    PixRovivCollResponder* collisionResponder() const { return responder_; }
    void setActorRadius(double r) { actorRadius_ = r; }
    void setActorCopyRadius(double r) { actorCopyRadius_ = r; }
    void setActorOwner(PixRovivActorOwner* owner)
    {
        actorOwner_ = owner;
        actorOwnerKind_ = owner ? owner->actorOwnerKind() : 0;
    }
    void testActors(s64 step, PixRovivCollidingActor* const* actors, int count);
    // The actor's code, or -1 when it finds no contact.
    s64 testActor(s64 step, s64 actorStep, PixRovivCollidingActor* actor, RovivCollisionRecord* record);
    void fillTestState(s64 step, RovivBallContactState* out);

    // The component face: the position at a step (0, or 1 when unknown) with the contact radius.
    int positionAt(s64 step, Triple* position, double* radius);
    u32 handleEvent(RovivComponentEvent* event);

    // Rounds a state in place to what the records carry.
    void roundState(s64 step, RovivBallState* state);

    // PixRovivPosVelSource
    bool activeAt(s64 step) override;
    Triple* positionAt(Triple* out, s64 step) override;
    Triple* velocityAt(Triple* out, s64 step) override;
    // PixRovivPosVelQuery
    int posVelAt(s64 step, Triple* position, Triple* velocity) override;

private:
    friend PoxRovivBallHelper* NewRovivBallHelper();
    PoxRovivBallHelper();
    ~PoxRovivBallHelper() = default;

    void reset();
    void recomputeDerived();
    void collide(RovivComponentEvent* e);
    void testCollisions(PixRovivCollTester* const* colliders, int count);
    // Runs a call into another object (an actor or an attacher) in its domain: false when the
    // object's domain has ended (it is not called) or the call faulted, which ends the domain with
    // one log line naming `what`.
    template <class F>
    bool callOther(const void* object, const WChar* what, F&& call);
    // An attacher that faulted: it no longer acts on the ball.
    void forgetAttacher(PixRovivAttacher* attacher);
    void pack(RovivComponentEvent* e);
    void derivatives(RovivComponentEvent* e);
    void unpack(RovivComponentEvent* e);
    void roundAt(s64 step);
    void clipVelocity(Triple* velocity) const;

    RunMode runMode_ = RunModeReboot;
    int refCount_ = 1;
    PixRovivBallStore* store_ = nullptr;
    PixRovivBallRoot* root_ = nullptr;
    int forceSourceCount_ = 0;
    PixRovivForceSource* forceSources_[RovivBallMaxForceSources] = {};
    RovivBallContactState contact_;
    bool integrating_ = false;
    double velocityTargetGain_ = 0.0;
    PixRovivPosVelSource* velocityTargetSource_ = nullptr;
    double maxAccelerationSquared_ = 1e8;
    double minHitRadius_ = 0.0;
    bool collisionsEnabled_ = true;
    bool testActors_ = true;
    bool stepping_ = false;
    RovivMedium fixedMedium_;
    u32 ownerValue_ = 0;
    PixRovivFallbackPosVel* fallback_ = nullptr;
    double** stateVector_ = nullptr;
    int positionIndex_ = 0;
    int velocityIndex_ = 0;
    Triple baseForce_{0, 0, 0};
    double inverseMass_ = 0.0;
    RovivBallActiveMode activeMode_ = RovivBallActiveModeRelative;
    const DobRefFrame* frame_ = nullptr;
    PixRovivPosVelQuery* mainBody_ = nullptr;
    s64 pushedStep_ = 0;
    RovivBallState pushed_;
    bool hasPushed_ = false;
    // The stretch matrices of a fast ball (row-major 3 x 3 in a 4 x 4 with zero translation).
    static constexpr u32 kMassChanged = 1, kRadiusChanged = 2, kOtherChanged = 4;
    void change(double* field, double v, u32 flag)
    {
        if (*field != v) {
            *field = v;
            propsChanged_ |= flag;
        }
    }
    PixRovivCustomPhysPropsSource* propsSource_ = nullptr;
    int propsDepth_ = 0;
    s64 propsStep_ = 0;
    u32 propsChanged_ = 0;
    PixRovivCollResponder* responder_ = nullptr;
    PixRovivContactResponder* contactResponder_ = nullptr;
    PixRovivCollisionHandler* collisionHandler_ = nullptr;
    bool useOwnRadius_ = false;
    double actorRadius_ = 0.0;
    double actorCopyRadius_ = 0.0;
    PixRovivActorOwner* actorOwner_ = nullptr;
    u32 actorOwnerKind_ = 0;
    s64 attachStep_ = 0;
    s64 detachStep_ = 0;
    PixRovivAttacher* current_ = nullptr;
    PixRovivAttacher* previous_ = nullptr;
    PixRovivAttacher* reserving_ = nullptr;
    double stretch_[16] = {};
    double unstretch_[16] = {};
};

PoxRovivBallHelper* NewRovivBallHelper();
