/*
 * Advances a dog's behaviour one step at a time and turns it into turn, forward, sideways and jump
 * requests on helper_. step() ages two timers in the shared state, applies the queued messages to
 * it, and then lets mood and mode act. A mode says what the dog is doing and a mood colours how;
 * both are left through timers, random draws or messages. A Flags value made anew for each step
 * carries the turn already taken and a fresh summons between the methods. initialize() has to run
 * before step(), because the petting and treat modes read through tuning_.
 */
#include "Dog/DogSimulator.h"

#include "LogApi/Log.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>

const WChar* const DogSimStateFormat = u"%0,34u%0,34u%L%0,8u%0,255u%L%N%L%0,10,0.1f";
// The index is the message kind: preinitialize() registers entry i for kind i, so the order here
// must follow the kind numbering.
const WChar* const DogMessageFormats[DogMessageKindCount] = {
    u"", u"", u"%32s", u"%D", u"", u"%D", u"%D", u"%N", u"%0,32u%D%B%0,10,0.1f", u"%0,35u%D", u"%27,34u%D",
};

namespace {

LogFacilityHandle sLog(u"DogSimulator");

Triple add(const Triple& a, const Triple& b) { return Triple(a.x() + b.x(), a.y() + b.y(), a.z() + b.z()); }
Triple sub(const Triple& a, const Triple& b) { return Triple(a.x() - b.x(), a.y() - b.y(), a.z() - b.z()); }
Triple scale(const Triple& a, double k) { return Triple(a.x() * k, a.y() * k, a.z() * k); }
double dot(const Triple& a, const Triple& b) { return Triple::dotProduct(a, b); }
Triple cross(const Triple& a, const Triple& b)
{
    Triple c;
    c.setToCrossProduct(a, b);
    return c;
}
// a with its component along the unit u removed.
Triple horizontal(const Triple& a, const Triple& u) { return sub(a, scale(u, dot(a, u))); }
double clampUnit(double v) { return v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v; }

// "After n steps": more than n, or the counter has reached its last value before the stop.
bool after(u32 ticks, u32 n) { return ticks > n || ticks >= DogTicksMax - 1; }
// True for the last two values the counter can hold, since step() stops it at DogTicksMax. Modes
// that test this run for as long as the counter can count.
bool reached(u32 ticks) { return ticks >= DogTicksMax - 1; }

// Also forgets any interrupted mode, so a later resume() cannot return to it. Switching to the
// current mode is meaningful: it restarts the timer.
void switchTo(DogSimState& s, u32 mode)
{
    s.mode = mode;
    s.resumeMode = 0;
    s.modeTicks = 0;
}

// Keeps the first interrupted mode when interrupts stack: Sit, then PauseRare, then PauseShort
// still resumes to Sit. The value 0 in resumeMode means that nothing is stored.
void interruptTo(DogSimState& s, u32 mode)
{
    if (s.resumeMode == 0)
        s.resumeMode = s.mode;
    s.mode = mode;
    s.modeTicks = 0;
}

// Takes resumeMode as it is, so with nothing stored the mode becomes 0. BackAway can be entered
// without a stored mode and therefore tests for that before calling this.
void resume(DogSimState& s)
{
    s.mode = s.resumeMode;
    s.resumeMode = 0;
    s.modeTicks = 0;
}

// Restarts the mood timer even when the mood is unchanged. A mode that calls this on each step
// keeps the mood from reaching its time limit in moodStep().
void setMood(DogSimState& s, u32 mood)
{
    s.mood = mood;
    s.moodTicks = 0;
}

} // namespace

void DogSimulator::preinitialize()
{
    helper_->setLocomotionEnabled(true);
    helper_->setObjectKind(1);
    helper_->setPhysicsMode(0);
    helper_->setPhysicsSubMode(0);
    const DogSimState first;
    helper_->setStateFormat(NewFormatStringMarshaller(DogSimStateFormat), &first);
    for (u32 kind = 0; kind < DogMessageKindCount; ++kind)
        helper_->addEventFormat(kind, NewFormatStringMarshaller(DogMessageFormats[kind]));
}

void DogSimulator::initialize()
{
    const DogTuning read = DogTuningRead(*helper_);
    helper_->setSimulatorTuning(&read, sizeof read);
    ownTuning_ = read;
    // Reads the tuning back through the helper and falls back to the member copy when there is
    // none. The fallback must point at ownTuning_, not at the local, which ends with this method.
    tuning_ = static_cast<const DogTuning*>(helper_->simulatorTuning());
    if (tuning_ == nullptr)
        tuning_ = &ownTuning_;
    const DogTuning& t = *tuning_;
    breed_ = static_cast<DogBreed>(t.breed);
    personality_ = static_cast<DogPersonality>(t.personality);
    gender_ = static_cast<DogGender>(t.gender);
    const double chestToPaw = helper_->appKeyDouble(u"chestToPawLengthWithLegsExtended", 0.0);
    const double chestRadius = helper_->appKeyDouble(u"chestRadius", 0.0);
    helper_->setLocomotionTuning(1, 12.0);
    helper_->setLocomotionTuning(2, 6.0);
    helper_->setLocomotionTuning(0, 10.0);
    helper_->setLocomotionTuning(4, 3000.0);
    helper_->setLocomotionTuning(6, 4.0);
    helper_->setLocomotionTuning(10, -chestRadius);
    helper_->setLocomotionTuning(7, chestToPaw);
    static const StringId pet(u"pet");
    // Looked up once and kept. It may be null, and goToGetPetted() and beingPetted() both handle
    // that case.
    petAction_ = helper_->findAction(pet);
}

// Gives out one instance per interface, so an index above 0 yields null, as does an unknown name.
void* DogSimulator::getInterface(const StringId& name, s32 index)
{
    static const StringId animal = InterfaceStringIdFromTypeInfo(typeid(PixAnimal));
    static const StringId marker = InterfaceStringIdFromTypeInfo(typeid(PixWobMarkerWorthy));
    if (index > 0)
        return nullptr;
    // The cast to the base comes before the conversion to void*, because with several bases each
    // may sit at a different address. The caller has to cast back to that same interface type.
    if (name == animal)
        return static_cast<PixAnimal*>(this);
    if (name == marker)
        return static_cast<PixWobMarkerWorthy*>(this);
    return nullptr;
}

// Details other than 1 and 2 have no image and give null, so callers must be ready for it.
const WChar* DogSimulator::markerImage(int detail)
{
    switch (detail) {
    case 1: return u"Map/Icon_doglow.png";
    case 2: return u"Map/Icon_doghigh.png";
    default: return nullptr;
    }
}

// The buffer must have room for MarkerLabelUnits units; the same pointer is returned.
WChar* DogSimulator::markerLabel(WChar* buffer)
{
    SnprintfU(buffer, MarkerLabelUnits, u"%s", u"Dog");
    return buffer;
}

// Timers advance before messages are applied. A mode set by a message is therefore first seen by
// modeStep() with modeTicks 0, while a mode set inside modeStep() is first seen there with 1.
void DogSimulator::step()
{
    auto* s = static_cast<DogSimState*>(helper_->sharedState());
    if (s == nullptr)
        return;
    // Stops at DogTicksMax instead of wrapping, so a long-lasting mode cannot fall back to a small
    // tick count and repeat its early phase.
    if (s->modeTicks < DogTicksMax)
        ++s->modeTicks;
    if (s->moodTicks < DogTicksMax)
        ++s->moodTicks;
    Flags flags;
    const u32 count = helper_->messageCount();
    for (u32 i = 0; i < count; ++i)
        if (const DogMessage* m = helper_->message(i))
            applyMessage(*s, *m, flags);
    // With a doghouse holder the dog asks for no movement, yet its timers have advanced and its
    // messages have been applied by this point.
    if (helper_->doghouseHolder() != 0)
        return;
    behaviourStep(*s, flags);
}

// Messages are applied in queue order, so a later one can replace the mode and mood set by an
// earlier one in the same step. The kind decides which type the payload is read as, so the two
// must agree.
void DogSimulator::applyMessage(DogSimState& s, const DogMessage& m, Flags& f)
{
    if (m.payload == nullptr)
        return;
    switch (m.kind) {
    case DogMessagePetAccepted:
        helper_->setFocus(*static_cast<const u64*>(m.payload), 2, 1800);
        switchTo(s, DogModeGoToGetPetted);
        break;
    case DogMessagePetDeclined:
        helper_->setFocus(*static_cast<const u64*>(m.payload), 1, 1800);
        if (personality_ == DogPersonalityShy) {
            setMood(s, 2);
            switchTo(s, DogModeFlee);
        } else {
            setMood(s, 4);
            switchTo(s, DogModeBackAway);
        }
        break;
    case DogMessageMoveAway: {
        const auto* r = static_cast<const DogMoveAwayRecord*>(m.payload);
        s.moveAwayValid = true;
        s.moveAwayDirection = r->direction;
        // Counted down in behaviourStep(), starting in this same step if the dog has no doghouse
        // holder. Another such message sets the count back to 5 rather than adding to it.
        s.moveAwaySteps = 5;
        break;
    }
    case DogMessageChatCommand: {
        const auto* r = static_cast<const DogChatCommandRecord*>(m.payload);
        helper_->setFocus(r->chatterDoid, 1, 1800);
        // Being spoken to ends the walk to the petter. This comes before the command is applied,
        // so the command's own tests see Idle.
        if (s.mode == DogModeGoToGetPetted)
            switchTo(s, DogModeIdle);
        applyChatCommand(s, r->command, r->intensity, f);
        break;
    }
    case DogMessageAttend: {
        const auto* r = static_cast<const DogAttendRecord*>(m.payload);
        helper_->setFocus(r->targetDoid, r->targetDoid != 0 ? 1 : 0, 1800);
        // Mode 0 means that only the focus changes and the dog goes on with what it was doing.
        if (r->mode != 0)
            switchTo(s, r->mode);
        // Tested after the switch above, so an attend message cannot leave the dog in
        // GoToGetPetted, even if it names that mode itself.
        if (s.mode == DogModeGoToGetPetted)
            switchTo(s, DogModeIdle);
        break;
    }
    case DogMessageCatchTreat: {
        const auto* r = static_cast<const DogAttendRecord*>(m.payload);
        helper_->setFocus(r->targetDoid, 1, 1800);
        // Unlike Attend, this takes the mode without testing it for 0. The treat modes depend on
        // modeTicks starting from 0 here.
        switchTo(s, r->mode);
        break;
    }
    default:
        break;
    }
}

// Picks a mode and a mood from the command, the current mode and the personality. Commands that
// set no mood of their own end with mood 6, and the mood timer restarts even if the mode stays.
void DogSimulator::applyChatCommand(DogSimState& s, u32 command, double intensity, Flags& f)
{
    // A sleeping dog is merely roused to LieDown by any command but Sleep. The command itself is
    // dropped and the mood kept, so it has to be given again to take effect.
    if (s.mode == DogModeSleep && command != ChatSleep) {
        switchTo(s, DogModeLieDown);
        return;
    }
    // Each call draws a new number. Where one choice has three outcomes, the draw is stored first,
    // so that both thresholds cut the same number.
    auto r = [this] { return helper_->drawHashedRandom(); };
    auto byPersonality = [this](u32 shy, u32 aggressive, u32 friendly) {
        return personality_ == DogPersonalityShy ? shy : personality_ == DogPersonalityAggressive ? aggressive : friendly;
    };
    const bool shy = personality_ == DogPersonalityShy;
    const bool aggressive = personality_ == DogPersonalityAggressive;
    u32 mood = 6;
    switch (command) {
    case ChatScold:
        switchTo(s, r() < 0.5 ? DogModeSit : DogModeIdle);
        mood = shy ? 3 : aggressive ? (r() < 0.5 ? 7 : 1) : (r() < 0.2 ? 6 : 3);
        break;
    case ChatYes:
        mood = r() < 0.5 ? 7 : 8;
        break;
    case ChatPraise:
        if (s.mode != DogModeHeel && s.mode != DogModeSit && r() < 0.5)
            switchTo(s, DogModeCome);
        mood = 8;
        break;
    case ChatBad:
        if (s.mode == DogModeCome || s.mode == DogModeTrot)
            switchTo(s, DogModeIdle);
        if (s.mood == 8)
            mood = 6;
        else
            mood = shy ? 3 : aggressive ? (r() < 0.5 ? 1 : 7) : (r() < 0.7 ? 3 : 6);
        break;
    case ChatName:
        f.summoned = true;
        switchTo(s, DogModeCome);
        mood = r() < 0.4 ? 7 : 8;
        break;
    case ChatSit:
        switchTo(s, DogModeSit);
        break;
    case ChatStay: {
        // With d = 0.5 the first test fails and the second passes, giving LieDown. Drawing anew
        // for the second test would change the odds of one third each.
        const double d = r();
        switchTo(s, d < 0.3333 ? DogModeSit : d < 0.6666 ? DogModeLieDown : DogModeIdle);
        mood = shy ? (r() < 0.6 ? 3 : 7) : aggressive ? (r() < 0.2 ? 1 : 7) : 7;
        break;
    }
    case ChatCome:
    case ChatComeHere:
        // A retreating dog first stops in Idle with mood 6; a second call is needed to make it
        // come.
        if (s.mode == DogModeBackAway || s.mode == DogModeFlee) {
            switchTo(s, DogModeIdle);
        } else {
            f.summoned = true;
            switchTo(s, DogModeCome);
            mood = byPersonality(7, 7, 8);
        }
        break;
    case ChatStand:
        // Rises one posture per command: LieDown to Sit, then Sit to Idle.
        if (s.mode == DogModeSit)
            switchTo(s, DogModeIdle);
        else if (s.mode == DogModeLieDown)
            switchTo(s, DogModeSit);
        break;
    case ChatDown:
        // Lowers one posture per command: a dog that is up sits first, a sitting one lies down,
        // and a lying one stays.
        if (s.mode == DogModeSit)
            switchTo(s, DogModeLieDown);
        else if (s.mode != DogModeLieDown)
            switchTo(s, DogModeSit);
        mood = shy ? (r() < 0.6 ? 3 : 7) : aggressive ? (r() < 0.2 ? 1 : 7) : 6;
        break;
    case ChatSpeak:
    case ChatBark:
        switchTo(s, DogModeIdle);
        mood = 8;
        break;
    case ChatLieDown:
        switchTo(s, DogModeLieDown);
        break;
    case ChatShutUp:
        switchTo(s, DogModeIdle);
        mood = shy ? 3 : aggressive ? (r() < 0.5 ? 1 : 7) : (r() < 0.7 ? 3 : 6);
        break;
    case ChatSettle:
        switchTo(s, DogModeIdle);
        break;
    case ChatGoAway:
        if (s.mode == DogModeCome || s.mode == DogModeTrot || s.mode == DogModeLinger || s.mode == DogModeWander) {
            switchTo(s, DogModeIdle);
        } else {
            switchTo(s, DogModeFlee);
            mood = shy ? 3 : aggressive ? (r() < 0.5 ? 1 : 6) : (r() < 0.5 ? 3 : 6);
        }
        break;
    case ChatStop:
        if (s.mode != DogModeSit && s.mode != DogModeLieDown)
            switchTo(s, DogModeIdle);
        mood = shy ? (r() < 0.6 ? 3 : 7) : aggressive ? (r() < 0.4 ? 1 : 7) : 6;
        break;
    case ChatHeel:
        f.summoned = true;
        // Kept in the state because followHeel() needs it on later steps as the sideways distance
        // from the focus.
        s.heelOffset = intensity;
        switchTo(s, DogModeHeel);
        break;
    case ChatJump:
        // A dog in one of these modes spends the command on going to Idle and does not jump; a
        // repeated command then makes it jump.
        if (s.mode == DogModeTrot || s.mode == DogModeSit || s.mode == DogModeLieDown || s.mode == DogModeLinger ||
            s.mode == DogModeWander)
            switchTo(s, DogModeIdle);
        else
            helper_->jump(1.0);
        mood = r() < 0.2 ? 8 : 6;
        break;
    case ChatRun:
    case ChatBack: {
        const double d = r();
        // An interrupt rather than a switch, so the dog goes back to its earlier mode once the run
        // or the backing away is over.
        interruptTo(s, command == ChatRun ? DogModeRun : DogModeBackAway);
        mood = d < 0.5 ? 6 : 8;
        break;
    }
    case ChatBall:
    case ChatFetch:
        switchTo(s, DogModeFetch);
        mood = byPersonality(7, 1, 8);
        break;
    case ChatBeg:
        switchTo(s, DogModeBeg);
        mood = byPersonality(3, 1, 8);
        break;
    case ChatShake:
        switchTo(s, r() < 0.2 ? DogModeSit : DogModeShake);
        mood = byPersonality(3, 1, 8);
        break;
    case ChatSleep:
        // Falls asleep in stages: the first command makes the dog lie down and the next one puts
        // it to sleep. Told again while asleep, it gets up to LieDown half of the time.
        if (s.mode == DogModeLieDown) {
            switchTo(s, DogModeSleep);
            mood = 4;
        } else if (s.mode == DogModeSleep) {
            if (r() < 0.5)
                switchTo(s, DogModeLieDown);
        } else {
            switchTo(s, DogModeLieDown);
        }
        break;
    case ChatAttack:
        switchTo(s, DogModeAttack);
        mood = 1;
        break;
    default:
        ZLOG(sLog, 3, u"Unimplemented Dog DogChatCommand %d\n", static_cast<int>(command));
        if (s.mode != DogModeSit && s.mode != DogModeLieDown && r() < 0.5)
            switchTo(s, DogModeIdle);
        mood = r() < 0.7 ? 6 : 7;
        break;
    }
    setMood(s, mood);
}

// The order sets priorities, because turnOnce() keeps the first turn of a step. Avoiding a contact
// beats the mode's steering, and facing the focus comes last, so it acts when nothing else has
// turned the dog.
void DogSimulator::behaviourStep(DogSimState& s, Flags& f)
{
    avoidBlockingContact(f);
    if (s.moveAwaySteps > 0) {
        moveAwayStep(s.moveAwayDirection);
        if (--s.moveAwaySteps == 0) {
            s.moveAwayValid = false;
            s.moveAwayDirection = Triple(0, 0, 0);
        }
    }
    moodStep(s);
    modeStep(s, f);
    // Tests the mode after modeStep(), so a dog that has just become idle may already turn in this
    // step.
    if (s.mode == DogModeIdle)
        faceFocusWhenBehind(f);
}

// Ages the mood, with 4 as the resting mood most others fall back to. It runs before modeStep(),
// so a mode chosen here already acts in this step.
void DogSimulator::moodStep(DogSimState& s)
{
    const u32 m = s.moodTicks;
    switch (s.mood) {
    case 1:
    case 2:
        if (m > 400)
            setMood(s, 4);
        break;
    case 3:
        if (m > 500)
            setMood(s, 4);
        break;
    case 5:
        // Matches at ticks 40, 240, 440 and so on. The second draw happens only if the first
        // fails, so the odds are 10% for LieDown and 0.9 * 0.2 = 18% for Sit.
        if (m % 200 == 40) {
            if (helper_->drawHashedRandom() < 0.1)
                switchTo(s, DogModeLieDown);
            else if (helper_->drawHashedRandom() < 0.2)
                switchTo(s, DogModeSit);
        }
        if (m > 1000)
            setMood(s, 4);
        break;
    case 6:
        if (m > 300)
            setMood(s, 4);
        break;
    case 8: {
        if (m > 400) {
            const double r = helper_->drawHashedRandom();
            // Drawing 8 again renews the mood for another 400 ticks; otherwise it calms to 4 or 5,
            // with about equal odds for the three.
            setMood(s, r < 0.333 ? 4 : r < 0.666 ? 5 : 8);
        }
        switch (s.mode) {
        case DogModeHop:
        case DogModeSit:
        case DogModeLieDown:
        case DogModeLinger:
        case DogModePauseShort:
        case DogModePauseRare:
        case DogModeBeingPetted:
            break;
        default:
            // Reads the timer afresh instead of using m. If the mood was renewed or changed just
            // above, the timer is 0 and no jump follows; otherwise there is a chance at 5, 15, 25
            // and so on.
            if (s.moodTicks % 10 == 5) {
                if (breed_ == DogBreedWiener) {
                    if (helper_->drawHashedRandom() < 0.21)
                        helper_->jump(0.2);
                } else if (helper_->drawHashedRandom() < 0.12) {
                    helper_->jump(0.3);
                }
            }
        }
        break;
    }
    default:
        break;
    }
}

// Tries an interrupt once per period, when ticks leaves the remainder phase. Phase 120 with period
// 240 matches at 120, 360 and 600. A phase not below the period would never match.
bool DogSimulator::idleInterrupt(DogSimState& s, u32 ticks, u32 mode, u32 phase, u32 period, double chance)
{
    if (mode == DogModePauseShort && s.mood == 1)
        return false;
    // The random number is drawn only on a matching tick, so the chance holds per period and not
    // per step.
    if (ticks % period != phase || helper_->drawHashedRandom() >= chance)
        return false;
    interruptTo(s, mode);
    return true;
}

// At ticks 23, 223, 423 and so on there is a 10% chance of mood 5. Callers pass their own copy of
// the tick count, so a mode change earlier in the step does not affect the test.
void DogSimulator::sparkle(DogSimState& s, u32 ticks)
{
    if (ticks % 200 == 23 && helper_->drawHashedRandom() < 0.1)
        setMood(s, 5);
}

void DogSimulator::afterCome(DogSimState& s)
{
    const double r = helper_->drawHashedRandom();
    // The last third picks Come again, which restarts its timer for another round of approaching.
    switchTo(s, r < 0.3333 ? DogModeSit : r < 0.6666 ? DogModeIdle : DogModeCome);
}

void DogSimulator::modeStep(DogSimState& s, Flags& f)
{
    // Copied because switches and interrupts reset s.modeTicks in the middle of a case, while
    // later tests need the value the step began with. A case runs on after an interrupt, so a
    // later switchTo() in it wins and drops the stored mode.
    const u32 t = s.modeTicks;
    Triple p;
    // p holds a focus position only when known is true, so each use of it is guarded by that.
    const bool known = focusPositionIfAny(&p);
    auto r = [this] { return helper_->drawHashedRandom(); };
    const bool shy = personality_ == DogPersonalityShy;
    switch (s.mode) {
    case DogModeIdle:
        idleInterrupt(s, t, DogModeLinger, 500, 1000, 0.2);
        idleInterrupt(s, t, DogModePauseRare, 200, 400, 0.01);
        idleInterrupt(s, t, DogModePauseShort, 120, 240, 0.1);
        if (after(t, 100)) {
            const double d = r();
            if (d < 0.25) {
                switchTo(s, DogModeSit);
            } else if (d < 0.5) {
                setMood(s, 4);
                switchTo(s, DogModeTrot);
            } else if (d < 0.75) {
                setMood(s, 6);
                // Without a focus position there is nothing to come to. The dog stays idle with
                // its timer past the limit and draws again on the next step.
                if (known)
                    switchTo(s, DogModeCome);
            } else {
                switchTo(s, DogModeWander);
            }
        }
        sparkle(s, t);
        break;
    case DogModeGreet:
        if (known) {
            const u64 owner = helper_->ownerDoid();
            if ((owner != 0 && helper_->focusDoid(nullptr) == owner) || personality_ == DogPersonalityFriendly) {
                setMood(s, 8);
                goTo(f, p, 0.25, 0.5, 3.0, true);
                // Tries at ticks 34, 94, 154 and so on. Coming back from the interrupt restarts
                // the tick count, so the 200-tick limit on greeting starts over too.
                if (t % 60 == 34 && r() < 0.7) {
                    // Truncation gives three equal choices for draws below 1: a draw of 0.5
                    // becomes 1.5, then 1, which is Run.
                    const int k = static_cast<int>(3.0 * r());
                    interruptTo(s, k == 0 ? DogModeHop : k == 1 ? DogModeRun : DogModeHold);
                }
            } else if (personality_ == DogPersonalityAggressive) {
                setMood(s, 1);
                goTo(f, p, 0.25, 0.5, 3.0, true);
            } else {
                // One draw decides both mood and retreat. With d = 0.2 the mood is 3 and the dog
                // backs away on a matching tick; with 0.5 the mood is 7 and it still does; with
                // 0.8 it stays.
                const double d = r();
                s.shyLevel = 255;
                setMood(s, d < 0.3 ? 3 : 7);
                if (t % 30 == 8 && d < 0.7)
                    interruptTo(s, DogModeBackAway);
            }
        }
        if (after(t, 200)) {
            if (shy) {
                if (r() < 0.5) {
                    // Written directly because switchTo() would clear resumeMode. With Idle
                    // stored, BackAway ends there; the tick reset that switchTo() would have done
                    // follows below.
                    s.mode = DogModeBackAway;
                    s.resumeMode = DogModeIdle;
                } else {
                    switchTo(s, DogModeFlee);
                }
                s.modeTicks = 0;
                setMood(s, r() < 0.5 ? 7 : 3);
            } else if (personality_ == DogPersonalityAggressive) {
                switchTo(s, DogModeCome);
                setMood(s, 1);
            } else {
                switchTo(s, r() < 0.5 ? DogModeCome : DogModeIdle);
            }
        }
        break;
    case DogModeCome:
        if (known)
            goTo(f, p, s.mood == 7 || s.mood == 8 ? 0.25 : 0.15, 0.5, 3.0, f.summoned);
        if (after(t, 500))
            afterCome(s);
        break;
    case DogModeComeEagerly:
        setMood(s, 8);
        if (known)
            goTo(f, p, 0.25, 0.5, 0.0, f.summoned);
        if (after(t, 500))
            afterCome(s);
        break;
    case DogModeFetch:
    case DogModeAttack:
        // At ticks 49, 99 and so on: 25% go to Idle, half of the rest (37.5%) to Trot, and the
        // others carry on until the 300-tick limit.
        if (t % 50 == 49) {
            if (r() < 0.25) {
                switchTo(s, DogModeIdle);
            } else if (r() < 0.5) {
                setMood(s, 4);
                switchTo(s, DogModeTrot);
            }
        }
        if (after(t, 300)) {
            if (r() < 0.5) {
                switchTo(s, DogModeWander);
            } else {
                setMood(s, 4);
                switchTo(s, DogModeTrot);
            }
        }
        break;
    case DogModeExcited:
        // Has no time limit of its own here, and renewing the mood each step keeps that from
        // running out as well.
        setMood(s, 8);
        break;
    case DogModeBackAway:
        if (known)
            turnToward(f, p, 0.5);
        helper_->setForward(-0.25, 1);
        if (after(t, 30)) {
            // BackAway is entered both as an interrupt and by a plain switch, so there may be no
            // mode to return to.
            if (s.resumeMode != 0)
                resume(s);
            else
                switchTo(s, DogModeIdle);
        }
        break;
    case DogModeFlee:
        if (known)
            fleeFrom(f, p);
        if (after(t, 100))
            switchTo(s, r() < 0.5 ? DogModeTrot : DogModeIdle);
        break;
    case DogModeHeel:
        if (known)
            followHeel(s, f, p);
        if (!f.summoned && reached(t))
            switchTo(s, r() < 0.7 ? DogModeCome : DogModeHeel);
        sparkle(s, t);
        break;
    case DogModeTrot:
        // Starts with 30 ticks of plain turning, which gives the dog a new direction before it
        // sets off. Wander does the same with the opposite sign.
        if (t < 30) {
            turnOnce(f, 0.3);
            break;
        }
        idleInterrupt(s, t, DogModePauseRare, 0, 400, 0.01);
        idleInterrupt(s, t, DogModePauseShort, 0, 340, 0.1);
        // Moves for 170 of every 200 ticks and asks for no motion in the other 30.
        if (t % 200 < 170)
            wanderStep(f);
        if (s.mood == 6)
            setMood(s, 4);
        if (after(t, 500)) {
            const double d = r();
            if (d < 0.3333) {
                switchTo(s, DogModeTrot);
            } else if (d < 0.6666) {
                switchTo(s, DogModeWander);
            } else if (known) {
                switchTo(s, DogModeCome);
                setMood(s, 6);
            } else {
                switchTo(s, DogModeTrot);
            }
        }
        sparkle(s, t);
        break;
    case DogModeHop:
        if (t % 20 == 5 && r() < 0.6)
            helper_->jump(0.3);
        if (after(t, 100))
            resume(s);
        break;
    case DogModeSettle:
        idleInterrupt(s, t, DogModePauseRare, 0, 400, 0.01);
        idleInterrupt(s, t, DogModePauseShort, 0, 500, 0.1);
        setMood(s, 4);
        // Runs without a condition, so Settle lasts a single step and replaces any pause started
        // just above.
        switchTo(s, r() < 0.5 ? DogModeWander : DogModeSit);
        sparkle(s, t);
        break;
    case DogModeSit:
        idleInterrupt(s, t, DogModeLinger, 234, 1000, 0.1);
        idleInterrupt(s, t, DogModePauseRare, 0, 400, 0.05);
        idleInterrupt(s, t, DogModePauseShort, 0, 240, 0.1);
        if (after(t, 800)) {
            const double d = r();
            switchTo(s, d < 0.25 ? DogModeLieDown : d < 0.75 ? DogModeTrot : DogModeWander);
        }
        sparkle(s, t);
        break;
    case DogModeLieDown:
        idleInterrupt(s, t, DogModePauseRare, 0, 400, 0.01);
        if (reached(t)) {
            const double d = r();
            switchTo(s, d < 0.33333 ? DogModeSleep : d < 0.6666 ? DogModeSit : DogModeLieDown);
            setMood(s, 4);
        }
        sparkle(s, t);
        break;
    case DogModeSleep:
        if (reached(t)) {
            setMood(s, 4);
            switchTo(s, r() < 0.7 ? DogModeSleep : DogModeLieDown);
        }
        break;
    case DogModeLinger:
        if (after(t, 140)) {
            // An interrupt by Linger itself restarts the timer and keeps the stored mode;
            // switchTo() would lose the mode that resume() has to return to.
            if (r() < 0.5)
                interruptTo(s, DogModeLinger);
            else
                resume(s);
        }
        break;
    case DogModeWander: {
        if (t < 30) {
            turnOnce(f, -0.3);
            break;
        }
        idleInterrupt(s, t, DogModePauseRare, 0, 400, 0.01);
        idleInterrupt(s, t, DogModePauseShort, 0, 440, 0.1);
        bool steer = true;
        // In the second half of each 200 ticks the place decides. At (3.7, -5.2, 1.1) the whole
        // parts 3, 5 and 1 are all odd, so the dog gets neither drive nor turn; one even part is
        // enough to keep it moving.
        if (t % 200 >= 100) {
            Triple x;
            helper_->position(&x);
            auto odd = [](double v) { return (static_cast<s64>(MathFabs(v)) & 1) != 0; };
            steer = !(odd(x.x()) && odd(x.y()) && odd(x.z()));
        }
        if (steer)
            wanderStep(f);
        if (s.mood != 4)
            setMood(s, 4);
        // Switching to itself restarts the timer and so brings back the opening turn.
        if (after(t, 700))
            switchTo(s, DogModeWander);
        sparkle(s, t);
        break;
    }
    case DogModeBeg:
    case DogModeShake:
        // Holds mood and mood timer fixed for as long as the trick lasts; the mood for afterwards
        // is chosen at its end.
        s.moodTicks = 0;
        s.mood = shy ? 3 : 6;
        if (s.mode == DogModeBeg && after(t, 200)) {
            switchTo(s, DogModeCome);
            setMood(s, r() < 0.5 ? 6 : 4);
        } else if (s.mode == DogModeShake && after(t, 100)) {
            switchTo(s, DogModeSit);
            setMood(s, r() < 0.5 ? 6 : 8);
        }
        break;
    case DogModePauseShort:
    case DogModePauseRare:
        if (after(t, 66))
            resume(s);
        break;
    case DogModeRun:
        runStep(f, t);
        if (after(t, 100))
            resume(s);
        break;
    case DogModeHold:
        if (after(t, 70))
            resume(s);
        break;
    case DogModeGoToGetPetted:
        goToGetPetted(s, f, known, p);
        break;
    case DogModeBeingPetted:
        beingPetted(s, known, p);
        break;
    default:
        // Relies on the eight treat modes having consecutive values, as treatCatch() gets the kind
        // by subtracting the first.
        if (s.mode >= DogModeTreatCatch0 && s.mode <= DogModeTreatCatch7)
            treatCatch(s, f, known, p);
        break;
    }
}

// Runs the approach as a chain of early returns, tried again on each step: give up, wait, walk to
// the petting spot, turn to the wanted heading, then start the action. If the petter changes the
// pose, the dog simply walks or turns again.
void DogSimulator::goToGetPetted(DogSimState& s, Flags& f, bool known, const Triple& p)
{
    const u32 t = s.modeTicks;
    if (t == 0) {
        ZLOG(sLog, 3, u"DogSimulator: GoToGetPetted step 0\n");
        return;
    }
    bool giveUp = false;
    if (static_cast<s64>(t) > tuning_->maxDurationGoToGetPettedModeTicks || reached(t)) {
        ZLOG(sLog, 3, u"DogSimulator: took too long. Give up.\n");
        giveUp = true;
    }
    // The spot is worked out from the focus, so a focus moving faster than 0.01 ends the attempt.
    if (helper_->hasFocusPosition()) {
        const double speed = helper_->focusSpeed();
        if (speed > 0.01) {
            ZLOG(sLog, 3, u"DogSimulator: avatar moved (speed %f). giving up on being pet.\n", speed);
            giveUp = true;
        }
    }
    if (giveUp) {
        switchTo(s, helper_->drawHashedRandom() < 0.5 ? DogModeSit : DogModeIdle);
        setMood(s, 3);
        return;
    }
    // Without the configuration's action there is no pose to ask for: wait until the time is out.
    if (static_cast<s64>(t) < tuning_->pauseBeforeGoToGetPettedTicks || !known || petAction_ == nullptr)
        return;
    FastOri o;
    helper_->focusOrientation(&o);
    const u64 petter = helper_->focusDoid(nullptr);
    helper_->prepareAction(petAction_, petter);
    Triple a;
    FastOri ao;
    // A result other than 0 means there is no pose to use, so one is built from the petter's: 0.75
    // to the right and 0.75 in front, about 1.06 away.
    if (helper_->actionPose(petAction_, p, o, &a, &ao) != 0) {
        const Triple u = o.up();
        a = add(add(p, scale(o.right(), 0.75)), scale(o.back(), -0.75));
        ao = o;
        Triple d = horizontal(sub(p, a), u);
        const double len = d.length();
        // Guards the division. If the spot and the petter coincide horizontally, the petter's own
        // orientation is kept.
        if (len > 1e-12) {
            d = scale(d, 1.0 / len);
            Triple right = cross(u, d);
            const double rl = right.length();
            if (rl > 1e-12)
                ao.setRightUpBackward(scale(right, 1.0 / rl), u, d);
        }
    }
    Triple x;
    helper_->position(&x);
    const Triple up = helper_->upAt(x);
    const double dist2 = horizontal(sub(a, x), up).lengthSquared();
    // Compares squares, so the limit is a distance of 0.3, measured without height. The stop
    // distance of 0 below keeps goTo() driving until this test ends the walk.
    if (dist2 >= 0.09) {
        goTo(f, a, 0.45, 0.5, 0.0, true);
        return;
    }
    FastOri self;
    helper_->orientation(&self);
    const Triple front = self.front();
    const Triple front2 = ao.front();
    const double facing = dot(front, front2);
    if (t % 16 == 0)
        ZLOG(sLog, 5, u"turn to face: dist^2 %f, facing %f\n", dist2, facing);
    // A cosine of 0.99 allows about 8 degrees of error.
    if (facing < 0.99) {
        // The sign tells on which side of the dog's front the wanted heading lies, so it turns the
        // shorter way.
        turnOnce(f, dot(cross(up, front), front2) >= 0.0 ? 0.5 : -0.5);
        return;
    }
    switchTo(s, DogModeBeingPetted);
    helper_->startAction(petAction_, petter);
    ZLOG(sLog, 3, u"DogSimulator: got close enough, distance %f, start pet step %d\n", Triple::distance(x, a),
         static_cast<int>(t));
}

// Waits while the action is active and within its time limit. With no action at all, petting ends
// on the first call.
void DogSimulator::beingPetted(DogSimState& s, bool known, const Triple& p)
{
    const u32 t = s.modeTicks;
    if (petAction_ != nullptr && static_cast<s64>(t) <= tuning_->maxDurationBeingPettedModeTicks &&
        helper_->actionActive(petAction_) != 0)
        return;
    // Also reached on timeout, when the action may still be running.
    if (petAction_ != nullptr)
        helper_->stopAction(petAction_);
    // Used for the log line alone; 99999 shows that no focus position was known.
    double d = 99999.0;
    if (known) {
        Triple x;
        helper_->position(&x);
        d = Triple::distanceSquared(x, p);
    }
    ZLOG(sLog, 3, u"DogSimulator: petting done step %d distance^2 %f\n", static_cast<int>(t), d);
    setMood(s, 8);
    switchTo(s, DogModeIdle);
}

void DogSimulator::treatCatch(DogSimState& s, Flags& f, bool known, const Triple& p)
{
    const s64 t = s.modeTicks;
    const u32 kind = s.mode - DogModeTreatCatch0;
    if (known)
        turnToward(f, p, 0.5);
    // The count grows by one per step, so testing for equality gives a single jump.
    if (t == tuning_->trickJumpDelay)
        helper_->jump(1.0);
    // Kind 7 keeps the dog in this mode longer by deadlyTreatSleepTicks before its reaction.
    s64 end = tuning_->trickSetModeAndMoodDelay;
    if (kind == 7)
        end += tuning_->deadlyTreatSleepTicks;
    if (t != end)
        return;
    // The outcome when a kind picks no mode of its own. It also resets the ticks and the stored
    // mode, which kinds 2 and 7 build on below.
    switchTo(s, DogModeIdle);
    switch (kind) {
    case 1:
        switchTo(s, DogModeCome);
        setMood(s, 8);
        break;
    case 2:
    case 7:
        if (personality_ == DogPersonalityShy) {
            switchTo(s, DogModeFlee);
            setMood(s, 3);
        } else {
            // Set directly so that resumeMode can name Idle; the ticks are already 0 from the
            // switch above.
            s.mode = DogModeBackAway;
            s.resumeMode = DogModeIdle;
            setMood(s, 1);
        }
        break;
    case 3:
        setMood(s, 8);
        break;
    case 4:
    case 5:
        setMood(s, 6);
        break;
    case 6:
        setMood(s, 7);
        break;
    default:
        break;
    }
}

// Leaves *p untouched when it returns false, so callers must test the result first.
bool DogSimulator::focusPositionIfAny(Triple* p)
{
    if (helper_->focusDoid(nullptr) == 0 || !helper_->hasFocusPosition())
        return false;
    helper_->focusPosition(p);
    return true;
}

// The first caller in a step wins, and later requests are dropped. Calling helper_->setTurn()
// directly would bypass that priority.
bool DogSimulator::turnOnce(Flags& f, double value)
{
    if (f.turnSet)
        return false;
    helper_->setTurn(value, 1);
    f.turnSet = true;
    return true;
}

// Steers toward p in the plane across the local up direction. Returns the cosine between the dog's
// front and the target as it was before turning: 1 straight ahead, 0 at the side, -1 behind. The
// value is returned even if an earlier turn this step took precedence.
double DogSimulator::turnToward(Flags& f, const Triple& p, double gain)
{
    Triple x;
    helper_->position(&x);
    FastOri o;
    helper_->orientation(&o);
    const Triple u = helper_->upAt(x);
    const Triple d = sub(p, x);
    const double v = dot(d, u);
    // Gives up on a target extremely far above or below; the 0 returned makes goTo() stay put.
    if (MathFabs(v) > 100000.0)
        return 0.0;
    const Triple b = o.back();
    Triple n = horizontal(d, u);
    double len = n.length();
    if (len <= 1e-12) {
        // Straight above or below: the body's forward direction stands in.
        n = horizontal(o.front(), u);
        len = n.length();
        if (len <= 1e-12)
            return 0.0;
    }
    n = scale(n, 1.0 / len);
    const Triple side = cross(u, b);
    const double c = dot(b, n);
    const double sn = dot(side, n);
    // With the target almost behind, the sine nears 0 and would hardly turn the dog, so the full
    // gain is used. At c = 1 the sine is 0, yet the dog still turns by gain.
    if (c > 0.8)
        turnOnce(f, sn > 0 ? -gain : gain);
    else
        turnOnce(f, -sn * gain);
    return -dot(b, n);
}

void DogSimulator::goTo(Flags& f, const Triple& p, double speed, double turnGain, double stopDistance, bool arrive)
{
    // With the target at the side or behind, the dog turns on the spot until it comes in front.
    if (turnToward(f, p, turnGain) <= 0.0)
        return;
    Triple x;
    helper_->position(&x);
    const double dist = horizontal(sub(p, x), helper_->upAt(x)).length();
    if (dist > stopDistance) {
        double value = speed;
        // Slows down on arrival, with two ramps that meet at 0.15 at distance 1. With speed 0.25,
        // a distance of 5.5 lies halfway along the outer ramp and gives 0.2.
        if (arrive)
            value = dist > 1.0 ? MathInterpolateLinear(1.0, 10.0, 0.15, speed, dist)
                               : MathInterpolateLinear(0.0, 1.0, 0.02, 0.15, dist);
        helper_->setForward(value, 1);
    }
    // Too close, so back off. With a stop distance of 3, the dog drives beyond 3, asks for no
    // forward motion between 1 and 3, and backs away below 1. Stop distances under 1 skip this.
    if (stopDistance >= 1.0 && dist < 1.0)
        helper_->setForward(-0.25, 1);
}

void DogSimulator::fleeFrom(Flags& f, const Triple& p)
{
    Triple x;
    helper_->position(&x);
    // Heads for the mirror image of p on the far side of the dog. From x = (3, 0, 0) with p = (1,
    // 0, 0), the target is (5, 0, 0).
    goTo(f, sub(scale(x, 2.0), p), 0.15, 0.5, 0.0, false);
}

void DogSimulator::followHeel(DogSimState& s, Flags& f, const Triple& p)
{
    Triple h;
    helper_->focusHeading(&h);
    const double v = helper_->focusSpeed();
    const Triple side = cross(helper_->upAt(p), h);
    // The spot is heelOffset to the side and moves further ahead with the focus's speed: 2 ahead
    // at rest, 5 ahead at speed 1.5.
    const Triple q = add(add(p, scale(side, s.heelOffset)), scale(h, 2.0 * v + 2.0));
    Triple x;
    helper_->position(&x);
    const double dist = Triple::distance(q, x);
    if (dist > 2.0) {
        // Drives once the spot is within about 45 degrees of the front. Speed grows with distance,
        // 0.7 at 10, and is capped at 1 from about 14.3 on.
        if (turnToward(f, q, 0.7) > 0.7)
            helper_->setForward(dist * 0.07 < 1.0 ? dist * 0.07 : 1.0, 1);
        return;
    }
    FastOri o;
    helper_->orientation(&o);
    Triple r = o.right();
    const double rl = r.length();
    if (rl > 0.0)
        r = scale(r, 1.0 / rl);
    // Near the spot, the dog turns until its right side is square to the focus's heading, where
    // the dot product and so the turn become 0.
    turnOnce(f, -dot(r, h));
}

void DogSimulator::wanderStep(Flags& f)
{
    helper_->setForward(0.15, 1);
    const double t = helper_->currentTurn();
    const double r = helper_->drawHashedRandom();
    // Lets the turn drift: the last value plus noise of up to 0.1, damped by 0.8. This settles
    // within 0.4 either way, since 0.8 * (0.4 + 0.1) = 0.4, so the path bends without tightening
    // into a spin.
    turnOnce(f, 0.8 * (t + 0.1 * (2.0 * r - 1.0)));
}

void DogSimulator::runStep(Flags& f, u32 ticks)
{
    if (ticks < 10) {
        turnOnce(f, 0.3);
        return;
    }
    // The integer division gives the same key for 50 ticks at a time, so the run holds one side
    // for a stretch instead of shaking at each step.
    const double r = helper_->hashedRandom(ticks / 50, 0);
    helper_->setForward(0.45, 1);
    turnOnce(f, r < 0.5 ? 0.6 : -0.6);
}

// Splits the direction into forward and sideways parts, so the dog steps away without turning. A
// part of 0.9 becomes 1.08 and is clamped to 1.
void DogSimulator::moveAwayStep(const Triple& d)
{
    FastOri o;
    helper_->orientation(&o);
    helper_->setForward(clampUnit(1.2 * dot(d, o.front())), 1);
    helper_->setSideways(clampUnit(1.2 * dot(d, o.right())), 1);
}

void DogSimulator::avoidBlockingContact(Flags& f)
{
    Triple d;
    if (!helper_->blockingContact(&d))
        return;
    Triple x;
    helper_->position(&x);
    FastOri o;
    helper_->orientation(&o);
    const Triple b = o.back();
    // For a unit d, this holds when d lies within 60 degrees of the dog's front, and then no turn
    // is needed. Otherwise the dog turns at full rate toward d.
    if (dot(b, d) <= -0.5)
        return;
    turnOnce(f, dot(cross(helper_->upAt(x), b), d) > 0 ? -1.0 : 1.0);
}

void DogSimulator::faceFocusWhenBehind(Flags& f)
{
    Triple p;
    if (!focusPositionIfAny(&p))
        return;
    Triple x;
    helper_->position(&x);
    FastOri o;
    helper_->orientation(&o);
    Triple d = sub(p, x);
    const double len = d.length();
    // At zero distance d stays zero, the dot product below is 0 and the dog does not turn.
    if (len > 0.0)
        d = scale(d, 1.0 / len);
    // Acts when the focus is more than 90 degrees off the front, so an idle dog does not follow
    // each small move of its focus.
    if (dot(o.front(), d) < 0.0)
        turnToward(f, p, 0.5);
}
