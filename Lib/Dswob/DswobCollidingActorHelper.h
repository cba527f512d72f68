// Collisions of an object's physics balls with the colliding actors of other objects, agreed by
// every copy: the controlling copy reports what it saw and keeps its prediction, the source of
// truth verifies each report against its own physics (or answers by itself when the controller
// stays silent) and sends the outcome, and every copy's balls take the outcome of a step instead
// of their own result.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "Dswob/DswobCollidingActorHelperDasp.h"
#include "Dswob/DswobGuardedCall.h"
#include "Math/FastOri.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivDanimLog.h"
#include "Roviv/RovivPushToPullTemplateHelper.h"

class ContentVp1;
class PoxRovivRoot;

class PixDswobCollidingActorHelperUser
{
public:
    // The object's physics state log.
    virtual PixRovivStateMan* collisionStateMan() = 0;
    // The step at which collisions are looked for; 0: none.
    virtual s64 testStep() = 0;
    virtual PixRovivCollidingActor* ownActor() = 0;
    // 0 when the orientation at the step is given.
    virtual int orientationAt(s64 step, FastOri* out) = 0;
    virtual bool acceptActor(PixRovivCollidingActor* actor) = 0;
    virtual u8 chooseResponse(s64 step, PixRovivCollidingActor* other, PoxRovivBallHelper* collider,
                              const RovivCollisionRecord& record) = 0;
    virtual void collisionApplied(PoxRovivBallHelper* collider, const RovivCollisionOutcome& outcome) = 0;
    virtual void contactSeen(PoxRovivBallHelper* collider, const RovivCollisionRecord& record) = 0;
    virtual void overrideNotice(s64 step, PoxRovivBallHelper* collider, const RovivCollisionOutcome& outcome) = 0;

protected:
    ~PixDswobCollidingActorHelperUser() = default;
};

// Which host controls the object at a step (0: none).
class PixDswobControllerSource
{
public:
    virtual u64 controllerAt(s64 step) = 0;

protected:
    ~PixDswobControllerSource() = default;
};

// What the helper needs of the physics root: the objects found near the object at a step, and
// keeping records flowing for a while after an interaction.
class PixDswobInteractingSource
{
public:
    virtual void setCollectInteracting(bool on) = 0;
    virtual int interactingAt(s64 step, PixRovivCollTester** out) = 0;
    virtual void noteInteraction(s64 step) = 0;

protected:
    ~PixDswobInteractingSource() = default;
};

// The physics root behind that face.
class DswobRootInteracting final : public PixDswobInteractingSource
{
public:
    explicit DswobRootInteracting(PoxRovivRoot* root) : root_(root) {}
    void setCollectInteracting(bool on) override;
    int interactingAt(s64 step, PixRovivCollTester** out) override;
    void noteInteraction(s64 step) override;

private:
    PoxRovivRoot* root_;
};

// The collisions of one step as the logs keep them.
struct DswobCollisionSet
{
    u32 step = 0;
    u32 count = 0;
    DswobCollidingActorHelperCollision collisions[12] = {};
};

// The response codes' sets.
bool DswobResponseReacts(u8 r);       // 2 to 11: the source of truth responds
bool DswobResponseReported(u8 r);     // 2 to 5 or 7 to 11
bool DswobResponsePredicted(u8 r);    // 2 to 5 or 7 to 12
bool DswobResponseStrikes(u8 r);      // 6 to 10: the struck object is told
double DswobResponseBounce(u8 r);     // the bounce factor; 0 for surface velocity and unknown codes

class DswobCollidingActorHelper final : public PixRovivStateManListener
{
public:
    static constexpr int MaxColliders = 12;
    static constexpr int MaxActors = 32;
    static constexpr u32 DiraTypeSob = 1;
    static constexpr u32 DiraTypeClone = 2;

    DswobCollidingActorHelper();
    ~DswobCollidingActorHelper();
    DswobCollidingActorHelper(const DswobCollidingActorHelper&) = delete;
    DswobCollidingActorHelper& operator=(const DswobCollidingActorHelper&) = delete;

    PixSubthob* subthob() { return &subthob_; }
    ContentVp1* contentVp() { return cvp_; }
    void setPhysicsRoot(PixDswobInteractingSource* root);
    void setControllerSource(PixDswobControllerSource* source) { controller_ = source; }
    void setUser(PixDswobCollidingActorHelperUser* user)
    {
        user_ = user;
        userGone_ = false;
    }
    void setViewerOnly(bool on)
    {
        if (on)
            viewerOnly_ = true;
    }
    // The index of the new main collider; -1 (logged) after a follower or past 12.
    int addCollider(PoxRovivBallHelper* collider, double actorRadius, double actorCopyRadius);
    int addColliderWithRadius(PoxRovivBallHelper* collider, double radius)
    {
        return addCollider(collider, radius, radius);
    }
    // False (logged) past 12 colliders or with a primary index that is no main collider.
    bool addFollowerCollider(PoxRovivBallHelper* collider, u8 primary);
    void setMinimumImpulse(double impulse) { minimumImpulse_ = impulse; }
    void setActorRadius(int index, double radius);
    void setActorCopyRadius(int index, double radius);
    void setCollisionDirection(int index, const Triple& direction, double value);
    void setFeedbackInterval(s64 steps) { feedbackInterval_ = steps; }
    void respondToHit(PixRovivCollidingActor* other, s64 step, s64 otherStep, u8 response, u8 index);
    void reportContact(u32 word, const RovivCollisionRecord& record, u8 response, u8 index);
    void setCodeBase(u32 code) { codeBase_ = code << 8; }
    void receiveDeve(u64 sender, const DswobCollidingActorHelperDeve& deve);
    void receiveDanim(const DswobCollidingActorHelperDanim& danim);
    // The records as the owner's dispatch hands them on, from their arm byte.
    bool receiveDeveRecord(u64 sender, const u8* bytes, u32 length);
    bool receiveDanimRecord(const u8* bytes, u32 length);

    // PixRovivStateManListener
    void onRovivStep(s64 step, bool fromDemarshal) override;

private:
    // Calls into the user run in its domain: a user that faults gets the fallback, one line, and
    // is never called again.
    template <class R, class F>
    R askUser(R fallback, F&& call)
    {
        return DswobGuardedAsk(user_, &userGone_, fallback, call, [this] { userFaulted(); });
    }
    template <class F>
    void tellUser(F&& call)
    {
        DswobGuardedTell(user_, &userGone_, call, [this] { userFaulted(); });
    }
    void userFaulted();
    PixRovivCollidingActor* ownActor();
    void strike(PixRovivCollidingActor* other, PixRovivCollidingActor* by, s64 otherStep, s64 step, u8 code);
    class Entry final : public PixRovivCollResponder
    {
    public:
        void collision(s64 step, s64 otherStep, u32 code, const RovivCollisionRecord& record) override;
        bool overrideAt(s64 step, RovivCollisionOutcome* outcome) override;

        u32 index = 0;
        DswobCollidingActorHelper* helper = nullptr;
        PoxRovivBallHelper* collider = nullptr;
        u8 primary = 255;
        RovivCollisionRecord latest;
        s64 latestStep = 0;
        s64 lastFeedback = 0;
        DswobCollidingActorHelperCollision own = {};
        s64 ownStep = 0;
        Triple direction{0, 0, 0};
        double directionValue = 0.0;
        bool hasDirection = false;
    };
    struct SubthobFace final : PixSubthob
    {
        void setRunMode(int mode) override;
        int runMode() override;
        void releaseSubthob() override {}
        void* queryInterface(const StringId& name, s32 index) override;
        void setUser(PixSubthobUser*) override {}
        void setEnvironment(PixEnvironment* environment) override;
        void setDoid(u64 doid) override;
        void setDiraType(u32 type) override;
        bool readyToGoOperating() override { return true; }
        int step() override { return helper->step() ? 1 : 0; }
        DswobCollidingActorHelper* helper = nullptr;
    };

    void reset();
    void startOperating();
    bool step();
    bool controlledAt(s64 step);
    s64 now();
    bool inWindow(s64 step);
    PixRovivCollidingActor* actorOf(u64 doid);
    DswobCollidingActorHelperCollision outcome(Entry& e, s64 step, s64 otherStep, u8 response,
                                               const RovivCollisionRecord& record);
    void sendFor(s64 step);
    u32 collect(s64 step, bool report, DswobCollidingActorHelperCollision* out);
    void verify(s64 step, const DswobCollisionSet& report);
    void sendDanim(u32 actionStep, const DswobCollidingActorHelperCollision* collisions, u32 count);
    void feedback(Entry& e, s64 step);
    void episode(s64 step);

    int runMode_ = 1;
    ContentVp1* cvp_ = nullptr;
    u32 diraType_ = 0;
    u64 doid_ = 0;
    u32 codeBase_ = 0;
    PixDswobCollidingActorHelperUser* user_ = nullptr;
    bool userGone_ = false;
    PixRovivStateMan* stateMan_ = nullptr;
    PixDswobInteractingSource* root_ = nullptr;
    PixDswobControllerSource* controller_ = nullptr;
    bool viewerOnly_ = false;
    bool viewerPresent_ = false;
    s64 feedbackInterval_ = 0;
    s64 lastEpisode_ = 0;
    u32 episodes_ = 0;
    s64 reactionEnd_ = 0;
    Entry entries_[MaxColliders];
    u32 mainCount_ = 0;
    u32 followerCount_ = 0;
    s64 ownStep_ = 0;
    double minimumImpulse_ = 0.0;
    RovivDanimLog log_{sizeof(DswobCollisionSet)};
    RovivPushToPullTemplateHelper reports_{sizeof(DswobCollisionSet)};
    SubthobFace subthob_;
};
