// The ball's throw: one action of its carrier, replicated through an action helper of its own. The
// carrier holding the ball may start it; when the action enters its ending state the ball leaves
// the thrower's hand with the throw's speed and lies in the world again.
//
//     ZamtaBallThrowActionHelper throwHelper(ball);   // ball: PixZamtaBallThrower
//     throwHelper.subthob()->setEnvironment(env); ...  // configured and stepped with the ball
//     throwHelper.start(step, carrierPresence);
#pragma once

#include "Dswob/DswobActionHelper.h"
#include "HostApi/PiWobInteractable.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobCarrier;

// What the throw asks of the ball.
class PixZamtaBallThrower
{
public:
    virtual u64 throwerDoid() = 0;
    // The step interactions are judged at (0: none).
    virtual s64 throwStep() = 0;
    // The grab helper's carrier and state at a step.
    virtual PiWobCarrier* carrierAt(s64 step) = 0;
    virtual u8 grabStateAt(s64 step) = 0;
    // Puts the ball into the world at step with that position and velocity, carried by nobody.
    virtual void release(s64 step, const Triple& position, const Triple& velocity) = 0;

protected:
    ~PixZamtaBallThrower() = default;
};

class ZamtaBallThrowActionHelper final : private PixDswobActionHelperUser, public PiWobInteractable
{
public:
    static constexpr int ThrowInteraction = 4;
    static constexpr s64 SwingSteps = 10;

    explicit ZamtaBallThrowActionHelper(PixZamtaBallThrower* ball);
    ~ZamtaBallThrowActionHelper();
    ZamtaBallThrowActionHelper(const ZamtaBallThrowActionHelper&) = delete;
    ZamtaBallThrowActionHelper& operator=(const ZamtaBallThrowActionHelper&) = delete;

    PixSubthob* subthob() { return action_->subthob(); }
    DswobActionHelper* actionHelper() { return action_; }
    // Starts the throw for the actor at the current step when it may start.
    void start(PiWobPresence* actor);
    // Ends a throw in progress at step (the ball was put somewhere else).
    void cancel(s64 step);
    // Whether the actor's throw is under way at step.
    bool ongoing(s64 step, PiWobPresence* actor);
    bool mayStartAt(s64 step, PiWobPresence* actor);

    // PiWobInteractable: one interaction, "Throw".
    int numInteractions(PiWobAvatar*) override { return 1; }
    StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override;
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;
    StringId objectName(bool flag) override;

private:
    // PixDswobActionHelperUser
    char* name(char* buffer, u32 length) override;
    u64 doid() override { return ball_->throwerDoid(); }
    s64 actionStep() override { return ball_->throwStep(); }
    s64 presentationStep() override { return ball_->throwStep(); }
    s64 danimHoldStep() override { return 0; }
    bool permission(PiWobPresence*, const WChar**) override { return true; }
    bool mayStart(s64 step, PiWobPresence* presence) override { return mayStartAt(step, presence); }
    bool mayEnd(s64, PiWobPresence*) override { return true; }
    void onPermissionViolation(s64, u8, u64) override {}
    void channelNotice(s64, u64) override {}
    void onTransition(s64 step, u8 fromState, u8 toState, u64 actorDoid) override;
    void onLocalStateChanged(u8, PiWobPresence*, bool) override {}
    void stateParameters(PiWobPresence* presence, u8 state, DswobStateConfig* config) override;
    void teleblurTarget(u8, s64, PiWobPresence*, bool, const Triple&, Triple*, FastOri*) override {}

    PixZamtaBallThrower* ball_;
    DswobActionHelper* action_;
};
