// The body of an animated object in the physics: a main ball "root" and up to four more named balls
// at fixed offsets, world or local, joined by springs. Once per step it lets its ball user (the
// simulator's or the locomotion controller's physics advisor) act and then, unless that already
// happened, integrates its balls; it answers the body's state by step, one smoothed state per step.
#pragma once

#include "Animob/AnimobSimulatorRoot.h"
#include "Math/FastOri.h"
#include "Roviv/RovivContact.h"
#include "Math/Triple.h"

#include <optional>
#include <string>
#include <vector>

class PixAnimalPhysAdvisor;

constexpr u32 AnimobMaxBalls = 5;
constexpr u8 AnimobNoCollisionSlot = 255;

// A ball's physical properties, in the order the configuration applies them.
struct AnimobBallProps
{
    double mass = 80.0;
    double radius = 1.0;
    double density = 1.0;
    double restitution = 0.7;
    double nearbyCollisionRadius = 1.0;
    double staticSurfaceFriction = 0.6;
    double dynamicSurfaceFriction = 0.6;
    double airFriction = 0.7;
    double waterFriction = 0.8;
    double volumeInWaterScaleFactor = 1.0;
};

struct AnimobFluidVolume
{
    double fluidDensity = 0.0;
    double fluidTemperature = 0.0;
    double fluidViscosity = 0.0;
    double gravityAcceleration = 9.8;
};

// One entry of the configuration's "balls" table, as the root reads it.
struct AnimobBallConfig
{
    std::u16string name;
    // False when the entry's value is not a table (it is skipped).
    bool isTable = true;
    bool local = false;
    Triple offset{0, 0, 0};
    std::optional<double> mass, radius, density, restitution, nearbyCollisionRadius, staticSurfaceFriction,
        dynamicSurfaceFriction, airFriction, waterFriction, volumeInWaterScaleFactor;
    // The "collision" entry: absent, nil or true (no fluid volume), or anything else.
    enum class Collision
    {
        Absent,
        NilOrTrue,
        Other
    } collision = Collision::Absent;
    std::optional<double> fluidDensity, fluidTemperature, fluidViscosity, gravityAcceleration;
    std::optional<double> collisionRadius;
};

struct AnimobSpringConfig
{
    std::u16string ball1;
    std::u16string ball2;
    std::optional<double> idealLength, contractionForce, expansionForce, dampingCoefficient;
};

struct AnimobMassConfig
{
    bool moveObjectAsWholeOnActorCollision = false;
    std::vector<AnimobBallConfig> balls;
    std::vector<AnimobSpringConfig> springs;
};

// A spring as the physics makes it: which balls take its two ends.
struct AnimobSpringJoin
{
    u32 ball1;
    u32 ball2;
    double idealLength;
    std::optional<double> contractionForce, expansionForce, dampingCoefficient;
    bool ball1TakesEnd;
    bool ball2TakesEnd;
};

// The body's state at a step.
struct AnimobBodyState
{
    bool active = false;
    bool second = false;
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0};
    FastOri orientation = FastOri::identity();
    u32 kind = 0x45;
};

// Another object's state record as the keep-away rule reads it.
class PixAnimobPartyRecord
{
public:
    // The party's 64-bit reference; 0 when none.
    virtual u64 partyReference() = 0;
    // The position and radius the party gives for a reference.
    virtual void partyPositionRadius(u64 reference, Triple* position, double* radius) = 0;

protected:
    ~PixAnimobPartyRecord() = default;
};

// Bit 2 of a keep-away record's flag word: the other object is to be kept away from.
constexpr u32 AnimobKeepAwayBit = 1u << 2;

// One of the root's two keep-away records.
struct AnimobKeepAwayRecord
{
    u32 flags = 0;
    PixAnimobPartyRecord* other = nullptr;
};

// A contact the mass fills for another body (collision response and line test).
struct AnimobContact
{
    // The list entry is in use (the response takes the first entry not in use).
    bool taken = false;
    u32 kind = 0;
    Triple point{0, 0, 0};
    double distance = 0.0;
    Triple normal{0, 0, 0};
    // The mass's physics body face.
    const void* party = nullptr;
    Triple position{0, 0, 0};
    Triple velocity{0, 0, 0};
    // From the main ball's contact state: static and dynamic friction gains, bounce factor.
    double staticFriction = 0.0;
    double kineticFriction = 0.0;
    double bounce = 0.0;
    u8 flag1 = 0;
    u8 flag2 = 0;
};

// The other body of a collision response.
struct AnimobCollisionBody
{
    s64 step = 0;
    Triple position{0, 0, 0};
    double radius = 0.0;
    double interactionRadius = 0.0;
    u32 interactableKind = 0;
    AnimobContact* contacts = nullptr;
    int contactCount = 0;
};

enum AnimobCollisionResult : u32
{
    AnimobCollisionNone = 0,
    AnimobCollisionHit = 1,
    // The grab helper holds the body: nothing is filled in.
    AnimobCollisionHeld = 2,
};

// What the collision kind and the contact handler know of the other object.
struct AnimobCollisionOther
{
    u32 interactableKind = 0;
    // As a rider, on one of the root's seats at the step.
    bool ridesOnSeat = false;
    // As a presence, placed in one of the root's seats.
    bool placedInSeat = false;
    bool heldByGrabHelper = false;
    // An avatar whose forcefield answers true.
    bool avatarWithForcefield = false;
    // The pick-range answer for such an avatar: 0 none, else the picked object's doid.
    u64 pickedObject = 0;
    // A colliding actor (the contact handler reaches only those).
    bool collidingActor = false;
    Triple position{0, 0, 0};
    double radius = 0.0;
    PixAnimobPartyRecord* stateRecord = nullptr;
};

// The physics layer and the root as the mass reaches them.
class PixAnimalMassPhysics
{
public:
    // Makes a ball registered with the physics root (the main ball is ball 0, made at construction).
    virtual void makeBall(u32 ball, bool local) = 0;
    virtual void setBallProps(u32 ball, const AnimobBallProps& props) = 0;
    virtual void setFluidVolume(u32 ball, const AnimobFluidVolume& volume) = 0;
    virtual void joinSpring(const AnimobSpringJoin& spring) = 0;
    virtual void enableCustomPhysics(u32 ball) = 0;
    virtual void activateBall(u32 ball) = 0;
    // The two radii the ball's contact state holds: body and collision.
    virtual void ballRadii(u32 ball, double* body, double* collision) = 0;
    virtual bool mainBallActive(s64 step) = 0;
    // False when the ball has no state at the step.
    virtual bool ballPosVel(u32 ball, s64 step, Triple* position, Triple* velocity) = 0;
    virtual void setBounds(double boundRadius, double neighbourhoodRadius) = 0;
    virtual void integrate(s64 step) = 0;
    // The root's options: custom physics for world balls, and whether it has a grab helper.
    virtual bool customPhysicsOption() = 0;
    virtual bool hasGrabHelper() = 0;
    virtual void setGrabHelperValue(double value) = 0;
    // The grab helper's held state at a step (0 free, 2 carried, 3 held), and the carrier's pose.
    virtual u32 heldState(s64 step) = 0;
    virtual void carrierPose(s64 step, Triple* position, FastOri* orientation) = 0;
    // The colliding-actor helper's slots (only in colliding mode).
    virtual u8 addCollisionSlot(u32 ball, double r, double r2) = 0;
    virtual void setCollisionSlotRadii(u8 slot, double r, double r2) = 0;
    virtual void addCollisionBall(u32 ball) = 0;
    virtual FastOri terrainOrientation(const Triple& position) = 0;
    // The terrain compass's ground up at a position.
    virtual Triple terrainUp(const Triple& position) = 0;
    // A world ball's contact state; null for a local ball.
    virtual RovivBallContactState* contactState(u32 ball) = 0;
    // A local ball's placement takes no kind.
    virtual void placeBall(u32 ball, s64 step, const Triple& position, const Triple& velocity, s32 kind) = 0;
    // A null velocity: none.
    virtual void setBallVelocity(u32 ball, s64 step, const Triple* velocity, s32 kind) = 0;
    // The keep-away record the rule reads and the one the contact handler writes.
    virtual AnimobKeepAwayRecord* keepAwayToRead() = 0;
    virtual AnimobKeepAwayRecord* keepAwayToWrite() = 0;

protected:
    ~PixAnimalMassPhysics() = default;
};

class AnimalPhysMass1 final : public PixAnimalMassFace
{
public:
    AnimalPhysMass1(PixAnimalMassPhysics* physics, PixAnimalSimRoot* root);

    void setBallUser(PixAnimalPhysAdvisor* user) { ballUser_ = user; }
    PixAnimalPhysAdvisor* ballUser() const { return ballUser_; }
    // The root's colliding mode (0 without colliding) and whether the simulator uses locomotion.
    void setCollidingMode(u32 mode) { collidingMode_ = mode; }
    u32 collidingMode() const { return collidingMode_; }
    void setUsesLocomotion(bool on) { usesLocomotion_ = on; }
    void setDoid(u64 doid) { doid_ = doid; }
    u64 doid() const { return doid_; }
    // 2: a replica that is not the source of truth.
    void setDiraType(u32 type) { diraType_ = type; }
    // The root's ready flag (set after its initialisation).
    void setRootReady(bool ready) { rootReady_ = ready; }
    void setPlacementKind(s32 kind) { placementKind_ = kind; }
    s32 placementKind() const { return placementKind_; }
    void readConfiguration(s64 step, const AnimobMassConfig& config);
    // Start operating: the grab helper's value becomes 0.1.
    void startOperating();

    // Custom physics of a step: the ball user first, then the integration unless it asked for it.
    void customPhysics(s64 step);
    // A custom-physics ball's pre-step: the ball user's, under the phase of the state's step - 1.
    void ballPreStep(u32 ball, RovivBallContactState* state);
    // A custom-physics ball's second face: the ball user's second notification.
    void ballSecondNotification(u32 ball, u32 word);
    // The body state for a step; smoothed once per step.
    const AnimobBodyState& bodyState(s64 step);
    const AnimobBodyState& smoothedBodyState(s64 step);
    // The body state for the root's current call phase: smoothed at the clock's step for kinds 0
    // and 1, unsmoothed at the phase's own step for kinds 2 to 4, at step 0 otherwise.
    const AnimobBodyState& bodyStateNow();
    // Whether a collision with an object of the interactable kind is accepted.
    bool acceptsCollision(u32 otherKind, bool ridesOnSeat) const;
    // The colliding face's value query: in colliding mode 2, 1.0 for n = 0 and 10.0 for n = 1;
    // false (nothing written) otherwise.
    bool collidingValue(u32 n, double* out) const;
    // The collision user's kind of a contact with the other object.
    u32 collisionKind(const AnimobCollisionOther& other) const;
    // The collision response at step S; the actor flag marks the colliding face's actor hit.
    AnimobCollisionResult collisionResponse(s64 step, bool actor, double radius, const AnimobCollisionBody& other,
                                            AnimobContact** filled);
    // The colliding face's actor hit: 255 on a collision, else 0.
    u32 actorHit(s64 step, const AnimobCollisionBody& other, AnimobContact** filled);
    // The collision tester's body hit: the response without the actor flag, at the other's step.
    AnimobCollisionResult bodyHit(const AnimobCollisionBody& other, AnimobContact** filled);
    // The collision user's contact handler: may mark the written keep-away record.
    void onContact(const AnimobCollisionOther& other, const Triple& contactPosition, double contactCollisionRadius);
    // The keep-away rule applied to a position.
    Triple keepAway(const Triple& position);
    const Triple& pushDisplacement() const { return pushDisplacement_; }
    // The segment from start to end against the sphere of the main ball's collision radius around
    // the unsmoothed body position at the step.
    bool lineTest(const Triple& start, const Triple& end, s64 step, AnimobContact* contact);
    // The segment against the main ball's sphere around the smoothed position at the current step.
    bool clickTest(const Triple& start, const Triple& end);

    // Placement: every ball but (without includeMain) the main one, at the position plus its offset
    // turned by the orientation; a kind other than -1 becomes the placement kind.
    void place(s64 step, const Triple& position, const Triple& velocity, const FastOri& orientation, bool includeMain,
               s32 kind);
    void placeOnTerrain(s64 step, const Triple& position, const Triple& velocity, s32 kind);
    void setVelocity(s64 step, const Triple& velocity, s32 kind);

    double boundRadius() const { return boundRadius_; }
    double collisionBound() const { return collisionBound_; }
    double neighbourhoodRadius() const { return boundRadius_ <= 10.0 ? 10.0 : boundRadius_ + 1.0; }
    const std::u16string& ballName(u32 ball) const { return balls_[ball].name; }
    u8 collisionSlot(u32 ball) const { return balls_[ball].collisionSlot; }
    double collisionRadius(u32 ball) const { return balls_[ball].collisionRadius; }
    int bodyStateComputations() const { return bodyStateComputations_; }

    // PixAnimalMassFace
    u32 ballCount() override { return ballCount_; }
    RovivBallContactState* ballContactState(u32 ball) override
    {
        return ball < ballCount_ && !balls_[ball].isLocal ? physics_->contactState(ball) : nullptr;
    }
    bool ballIsLocal(u32 ball) override { return ball < ballCount_ && balls_[ball].isLocal; }
    u32 ballByName(const char16_t* name) override;
    void integrate() override;

private:
    struct Ball
    {
        std::u16string name;
        Triple offset{0, 0, 0};
        u8 collisionSlot = AnimobNoCollisionSlot;
        bool isLocal = false;
        double collisionRadius = 1.0;
        AnimobBallProps props;
    };

    void configureSpring(const AnimobSpringConfig& spring);
    void placeAfterConfiguration(s64 step);
    void fillContact(const Triple& point, const Triple& normal, const Triple& velocity, AnimobContact* contact);
    void computeBodyState(s64 step, AnimobBodyState* out);

    PixAnimalMassPhysics* physics_;
    PixAnimalSimRoot* root_;
    PixAnimalPhysAdvisor* ballUser_ = nullptr;
    Ball balls_[AnimobMaxBalls];
    u32 ballCount_ = 1;
    u32 collidingMode_ = 0;
    bool usesLocomotion_ = false;
    bool moveAsWhole_ = false;
    bool integrated_ = true;
    s64 customStep_ = 0;
    double boundRadius_ = 1.0;
    double collisionBound_ = 1.0;
    AnimobBodyState bodyState_;
    AnimobBodyState smoothedState_;
    s64 smoothedStep_ = 0;
    bool smoothedValid_ = false;
    Triple pushDisplacement_{0, 0, 0};
    s32 placementKind_ = -1;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    bool rootReady_ = false;
    int bodyStateComputations_ = 0;
};
