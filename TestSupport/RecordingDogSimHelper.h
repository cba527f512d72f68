// The framework's services for the dog's simulator, recorded: a configuration of appKeys, the
// shared state, the step's messages, a focus target, a body on flat ground (up is +Y) moved
// kinematically by the controls after each step, a hashed random sequence keyed by seed, step and
// draw order, and an optional "pet" action with a scripted pose and activity.
#pragma once

#include "Dog/DogSimulator.h"
#include "Marshal/PixMarshaller.h"

#include <map>
#include <string>
#include <vector>

// Runs the dog's simulator in a small closed world. A test sets messages, focus and body, then
// calls runStep: the simulator reads these through the helper and writes controls, after which the
// helper turns and moves the body for the next step to see. The shared state and the tuning bytes
// live here and are handed out as raw pointers, so what the simulator writes into state lasts
// between steps. Unscripted random numbers depend on seed, step and draw order alone, which makes
// a run repeatable.
struct DogAction
{
    int id = 0;
};

class RecordingDogSimHelper : public PixDogSimHelper
{
public:
    // The call counters separate a control set to 0 from one not set during the step, since both
    // leave the value at 0. When a control is set twice, the last value wins.
    struct Controls
    {
        int forwardCalls = 0, turnCalls = 0, sidewaysCalls = 0;
        double forward = 0, turn = 0, sideways = 0;
        std::vector<double> jumps;
    };

    ~RecordingDogSimHelper()
    {
        // Marshallers passed to setStateFormat and addEventFormat belong to this helper. All event
        // marshallers are kept, but just one state marshaller, so the state format is meant to be
        // set once.
        if (stateMarshaller)
            stateMarshaller->deleteMe();
        for (PixMarshaller* m : eventMarshallers)
            m->deleteMe();
    }

    // Configuration.
    std::map<std::u16string, std::u16string> texts;
    std::map<std::u16string, double> doubles;
    std::map<std::u16string, s32> ints;
    bool hasPetAction = true;

    // Recorded set-up.
    std::vector<std::string> setup;
    std::vector<std::pair<u32, double>> locomotionTuning;
    PixMarshaller* stateMarshaller = nullptr;
    std::vector<PixMarshaller*> eventMarshallers;
    std::vector<u8> tuningCopy;
    // When false, simulatorTuning answers null although the copied bytes are still in tuningCopy.
    bool keepTuning = true;

    // The step.
    DogSimState state;
    std::vector<DogMessage> messages;
    u64 doghouse = 0;
    u64 owner = 0;
    s64 stepNumber = 0;
    u64 seed = 0x5EED;
    u32 draws = 0;
    u32 drawLimit = 0xFFFFFFFFu;  // draws beyond it answer fixedDraw
    double fixedDraw = -1.0;      // >= 0: every draw answers it
    std::vector<double> scriptedDraws; // answered first, in order
    Controls controls;
    std::vector<std::pair<u64, u32>> focusCalls;
    u64 focus = 0;
    u32 focusKind = 0;
    bool focusHasPosition = true;
    Triple focusPos = Triple(0, 0, -5);
    Triple focusDir = Triple(0, 0, -1);
    double focusMoving = 0.0;
    Triple bodyPos = Triple(0.5, 0, 0.5);
    double headingDegrees = 0.0;
    bool blocked = false;
    Triple blockDirection = Triple(0, 0, -1);

    // The pet action.
    DogAction pet;
    // While false, actionPose hands back the pose it was given and reports 1.
    bool poseGiven = false;
    Triple posePosition;
    FastOri poseOrientation = FastOri::identity();
    u64 active = 1;
    std::vector<std::string> actionCalls;

    // Runs one step of sim, then moves the body by the controls set in it.
    void runStep(DogSimulator& sim)
    {
        // Raised before the step, so with the default start the first step runs as number 1. Draws
        // and controls are reset with it: draw indices restart at 0, and a control the simulator
        // leaves alone counts as 0 instead of carrying over.
        ++stepNumber;
        draws = 0;
        controls = Controls();
        sim.step();
        // Messages last for one step, so a test queues them before each runStep that should see
        // them.
        messages.clear();
        // The turn is applied before the move, so the body travels along its new heading. A turn
        // of 1 adds 3 degrees per step, or 30 degrees in ten steps.
        headingDegrees += controls.turn * 3.0;
        FastOri o;
        orientation(&o);
        const Triple f = o.front(), r = o.right();
        // A forward of 1 moves the body 0.2 along its front, and sideways adds 0.2 along its
        // right. Height stays as it was, since jumps are just recorded, and blocked does not stop
        // the move.
        const double k = 0.2;
        bodyPos = Triple(bodyPos.x() + k * (controls.forward * f.x() + controls.sideways * r.x()), bodyPos.y(),
                         bodyPos.z() + k * (controls.forward * f.z() + controls.sideways * r.z()));
    }

    // Mixes three keys into a number from 0 up to but not including 1. The products wrap, which is
    // well defined for unsigned values. The top 20 bits are divided by 2 to the power 20, so the
    // largest result is 1048575/1048576. Changing a constant changes every unscripted sequence.
    static double hashUnit(u64 a, u64 b, u64 c)
    {
        u64 z = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^ c * 0x94D049BB133111EBull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 44) / 1048576.0;
    }

    // PixDogTuningSource
    StringId appKeyStringId(const WChar* key, const StringId& fallback) override
    {
        // The key is turned into a string for the lookup, so it must not be null.
        auto it = texts.find(key);
        return it == texts.end() ? fallback : StringId(it->second.c_str());
    }
    double appKeyDouble(const WChar* key, double fallback) override
    {
        auto it = doubles.find(key);
        return it == doubles.end() ? fallback : it->second;
    }
    s32 appKeyInt(const WChar* key, s32 fallback) override
    {
        auto it = ints.find(key);
        return it == ints.end() ? fallback : it->second;
    }

    // PixDogSimHelper
    void setLocomotionEnabled(bool on) override { setup.push_back(on ? "locomotion on" : "locomotion off"); }
    void setObjectKind(u32 kind) override { setup.push_back("object kind " + std::to_string(kind)); }
    void setPhysicsMode(u32 c) override { setup.push_back("physics mode " + std::to_string(c)); }
    void setPhysicsSubMode(u32 c) override { setup.push_back("physics sub-mode " + std::to_string(c)); }
    void setStateFormat(PixMarshaller* m, const void* initial) override
    {
        setup.push_back("state format");
        stateMarshaller = m;
        // Replaces the whole state, so values a test wants in it have to be set after this call.
        state = *static_cast<const DogSimState*>(initial);
    }
    void addEventFormat(u32 kind, PixMarshaller* m) override
    {
        setup.push_back("event format " + std::to_string(kind));
        eventMarshallers.push_back(m);
    }
    void setSimulatorTuning(const void* bytes, u32 size) override
    {
        // The bytes are copied, so the caller's buffer may go away. The pointer from
        // simulatorTuning leads into this copy and holds until the tuning is set again.
        tuningCopy.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + size);
    }
    const void* simulatorTuning() override { return keepTuning ? tuningCopy.data() : nullptr; }
    void setLocomotionTuning(u32 setter, double value) override { locomotionTuning.emplace_back(setter, value); }
    DogAction* findAction(const StringId& name) override
    {
        return hasPetAction && name == StringId(u"pet") ? &pet : nullptr;
    }

    void* sharedState() override { return &state; }
    u32 messageCount() override { return static_cast<u32>(messages.size()); }
    const DogMessage* message(u32 i) override { return i < messages.size() ? &messages[i] : nullptr; }
    u64 doghouseHolder() override { return doghouse; }
    u64 ownerDoid() override { return owner; }
    void setFocus(u64 doid, u32 kind, double) override
    {
        // Repeated calls are all logged, while focus and focusKind keep the latest.
        focusCalls.emplace_back(doid, kind);
        focus = doid;
        focusKind = kind;
    }
    u64 focusDoid(u32* kind) override
    {
        if (kind)
            *kind = focusKind;
        return focus;
    }
    // A focus of 0 means no focus, whatever focusHasPosition says.
    bool hasFocusPosition() override { return focus != 0 && focusHasPosition; }
    void focusPosition(Triple* out) override { *out = focusPos; }
    void focusHeading(Triple* out) override { *out = focusDir; }
    void focusOrientation(FastOri* out) override
    {
        Triple right;
        // With the default direction (0, 0, -1) and up (0, 1, 0), right becomes (1, 0, 0). The
        // direction should be level and of unit length; straight up or down would give a zero
        // right vector.
        right.setToCrossProduct(focusDir, Triple(0, 1, 0));
        out->setRightUpBackward(right, Triple(0, 1, 0), Triple(-focusDir.x(), -focusDir.y(), -focusDir.z()));
    }
    double focusSpeed() override { return focusMoving; }
    void position(Triple* out) override { *out = bodyPos; }
    void orientation(FastOri* out) override { out->setHpr(headingDegrees, 0, 0); }
    Triple upAt(const Triple&) override { return Triple(0, 1, 0); }
    void setForward(double v, int) override
    {
        ++controls.forwardCalls;
        controls.forward = v;
    }
    void setTurn(double v, int) override
    {
        ++controls.turnCalls;
        controls.turn = v;
    }
    void setSideways(double v, int) override
    {
        ++controls.sidewaysCalls;
        controls.sideways = v;
    }
    void jump(double s) override { controls.jumps.push_back(s); }
    // Gives the turn set during the current step, or 0 before setTurn is called, because runStep
    // clears the controls first.
    double currentTurn() override { return controls.turn; }
    bool blockingContact(Triple* d) override
    {
        // The direction is written just when there is a contact.
        if (blocked)
            *d = blockDirection;
        return blocked;
    }
    double drawHashedRandom() override
    {
        // The script comes first, then fixedDraw if it is not negative, then the hash. With
        // scriptedDraws {0.2, 0.7} and fixedDraw 0.5, a step draws 0.2, 0.7, 0.5, 0.5. As the
        // index restarts in runStep, the script is replayed in every step.
        const u32 n = draws++;
        if (n < scriptedDraws.size())
            return scriptedDraws[n];
        if (fixedDraw >= 0.0)
            return fixedDraw;
        return hashUnit(seed, static_cast<u64>(stepNumber), n);
    }
    // The altered seed gives a sequence apart from the step's draws. The same key and index repeat
    // the same answer under one seed, and the draw counter does not move.
    double hashedRandom(u64 key, u32 index) override { return hashUnit(seed ^ 0xABCDull, key, index); }
    void prepareAction(DogAction*, u64 doid) override { actionCalls.push_back("prepare " + std::to_string(doid)); }
    int actionPose(DogAction*, const Triple& p, const FastOri& o, Triple* op, FastOri* oo) override
    {
        actionCalls.push_back("pose");
        if (!poseGiven) {
            *op = p;
            *oo = o;
            return 1;
        }
        *op = posePosition;
        *oo = poseOrientation;
        return 0;
    }
    void startAction(DogAction*, u64 doid) override { actionCalls.push_back("start " + std::to_string(doid)); }
    // Starting or stopping the action does not change this value; a test sets active itself to
    // show the action ending.
    u64 actionActive(DogAction*) override { return active; }
    void stopAction(DogAction*) override { actionCalls.push_back("stop"); }
};
