// An animob's root and physical mass as its viewable component sees them, for tests: the step, the
// readiness flags, the configuration table, the attachment status and the body state are set by
// the test; played emotions, placed attachments and product parts made are recorded; a product
// part poses the body with the test's function; the root's services and controllers are the test's.
#pragma once

#include "Animob/AnimobViewable1.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Gives a viewable component its root and its body from one object, so that a test can move the
// body, change the step or flip readiness by writing fields. Product parts are created on request
// and stay owned by the root: releasing one only raises a counter, and the root's destructor
// deletes them. Attachments, services and controllers are plain pointers that the root does not
// delete, so the test must keep them alive while they are in use. Emotions and animation
// parameters are logged as text, triggers as a map of their latest states.
class RecordingAnimobAttachment final : public PixAnimobAttachment
{
public:
    RecordingAnimobAttachment() = default;
    explicit RecordingAnimobAttachment(std::u16string name) : id(std::move(name)) {}
    int state() override { return attachmentState; }
    // Starting and stopping take effect at once by writing the state: 0 after a start, 3 after a
    // stop. A new attachment is already at 0, so a test that wants to see a start must set another
    // state first.
    void start() override { attachmentState = 0; }
    void stop() override { attachmentState = 3; }
    const char16_t* attachmentId() override { return id.c_str(); }
    double value() override { return placedValue; }
    void setValue(double v) override { placedValue = v; }
    double volume() override { return vol; }
    void setVolume(double v) override { vol = v; }
    double pitch() override { return octaves; }
    void setPitch(double v) override { octaves = v; }
    int attachmentState = 0;
    std::u16string id;
    double placedValue = 0.0;
    double vol = 1.0;
    double octaves = 0.0;
};

class RecordingProductViewable final : public PixAnimobProductViewable
{
public:
    void setHelper(ViewableHelper* h) override { helper = h; }
    void initialize() override { ++initialized; }
    void step() override { ++steps; }
    // The pose hook: the test's posing function, when it has one, fills the record.
    void viewableNotice(void* pose) override
    {
        // Without a posing function the record is left as the caller filled it.
        if (posing)
            posing(static_cast<AnimobPoseHookRecord*>(pose));
    }
    void productOperation() override {}
    // Counts in the root's total and leaves the part alive, so a test can still read its fields
    // after the release. The pointer must be set first, which newProductViewable does.
    void release() override { ++*released; }
    std::function<void(AnimobPoseHookRecord*)> posing;
    ViewableHelper* helper = nullptr;
    int initialized = 0;
    int steps = 0;
    int* released = nullptr;
};

class RecordingAnimobViewableRoot final : public PixAnimobViewableRoot, public PixAnimobBodyState
{
public:
    ~RecordingAnimobViewableRoot()
    {
        // This is the one place where the parts are deleted, which fits release not freeing them.
        // Pointers taken from products end here too.
        for (RecordingProductViewable* p : products)
            delete p;
    }
    u64 rootDoid() override { return doid; }
    s64 currentStep() override { return step; }
    bool configReady() override { return configIsReady; }
    bool rootReady() override { return ready; }
    ScriptValue objectTable() override { return object; }
    StringId rootName() override { return name; }
    int attachmentStatus() override { return status; }
    u32 numAttachments() override { return u32(attachments.size()); }
    // The checked access throws std::out_of_range for an index at or beyond numAttachments.
    PixAnimobAttachment* attachment(u32 index) override { return attachments.at(index); }
    void placeAttachment(PixAnimobAttachment* a, double value) override
    {
        // The two lists grow together, so entry i of placedValues belongs to entry i of placed.
        placed.push_back(a);
        placedValues.push_back(value);
    }
    void playEmotion(const StringId& which, u64 target) override
    {
        std::string line;
        // A null name is written as empty text. Each unit is cut to one char, so names should be
        // ASCII to be readable: "smile" with target 5 gives "smile 5".
        for (const WChar* c = which.isNull() ? u"" : which.chars(); *c != 0; ++c)
            line += char(*c);
        played.push_back(line + " " + std::to_string(target));
    }
    PixViewable* extraRenderable() override { return nullptr; }
    PixAnimobProductViewable* newProductViewable() override
    {
        products.push_back(new RecordingProductViewable());
        // All parts count into the same total, which lives in the root and so outlasts them.
        products.back()->released = &releasedProducts;
        return products.back();
    }
    // Ties the answer to the step asked for: step 12 gives 120, so a value taken from the wrong
    // step shows up.
    s32 stepValue(s64 s) override { return s32(s * 10); }
    bool trackedBallActive(s64) override { return ballActive; }
    bool hasLocomotion() override { return false; }
    const void* simulatorState() override { return simulatorRecord; }
    const void* privateState() override { return privateRecord; }
    bool targetPose(u64 d, Triple* p, FastOri* o) override
    {
        // Only the one configured target has a pose; for another doid the outputs stay untouched.
        if (d != targetDoid)
            return false;
        *p = targetPosition;
        *o = targetOrientation;
        return true;
    }
    void setAnimationParameter(const StringId& n, u32 component, double value) override
    {
        std::string line;
        for (const WChar* c = n.isNull() ? u"" : n.chars(); *c != 0; ++c)
            line += char(*c);
        // Name, component and value make one line, with six decimals: component 2 of "wing" set to
        // 0.5 gives "wing[2]=0.500000".
        parameters.push_back(line + "[" + std::to_string(component) + "]=" + std::to_string(value));
    }
    void setTriggerState(const StringId& n, u32 state) override { triggerStates[std::u16string(n.chars())] = state; }
    bool isTriggerActive(const StringId& n) override
    {
        // Looking up with find adds no entry, so triggerStates holds only triggers that were set.
        // One set to state 0 stays in the map but is not active, just like one never set.
        auto it = triggerStates.find(std::u16string(n.chars()));
        return it != triggerStates.end() && it->second != 0;
    }
    PixAnimalSimRoot* simulatorServices() override { return services; }
    PixAnimalFocusControl* focusControl() override { return focus; }
    PixAnimalLocomotion* locomotionControl() override { return locomotion; }
    void* queryInterface(const StringId& n, int) override
    {
        // The humanoid and animal flags decide which of the two names is answered, and a test may
        // set both. Another name, or a null one, gets null.
        if (!n.isNull() && std::u16string(n.chars()) == u"PixHumanoid" && humanoid)
            return this;
        if (!n.isNull() && std::u16string(n.chars()) == u"PixAnimal" && animal)
            return this;
        return nullptr;
    }

    // --- PixAnimobBodyState ---
    void bodyState(s64, Triple* p, FastOri* o) override
    {
        *p = bodyPosition;
        *o = bodyOrientation;
    }
    // The body has a single named ball, "root", at index 0. The name must not be null, as a string
    // is built from it.
    u32 ballByName(const char16_t* n) override { return std::u16string(n) == u"root" ? 0 : AnimobNoBall; }
    // The ball index and the step are ignored: each ball sits at the body's position and is at
    // rest, and the call succeeds.
    bool ballPosVel(u32, s64, Triple* p, Triple* v) override
    {
        *p = bodyPosition;
        *v = Triple(0, 0, 0);
        return true;
    }
    double ballRadius(u32) override { return 0.5; }

    u64 doid = 77;
    s64 step = 100;
    bool configIsReady = true;
    bool ready = true;
    ScriptValue object;
    StringId name{u"Animobs/hover"};
    int status = 1;
    std::vector<PixAnimobAttachment*> attachments;
    std::vector<PixAnimobAttachment*> placed;
    std::vector<double> placedValues;
    std::vector<std::string> played;
    std::vector<RecordingProductViewable*> products;
    int releasedProducts = 0;
    bool ballActive = true;
    bool humanoid = false;
    bool animal = false;
    const void* simulatorRecord = nullptr;
    const void* privateRecord = nullptr;
    // At the default of 0, a question about doid 0 is answered with the target pose, while other
    // doids are refused.
    u64 targetDoid = 0;
    Triple targetPosition{0, 0, 0};
    FastOri targetOrientation = FastOri::identity();
    std::vector<std::string> parameters;
    std::map<std::u16string, u32> triggerStates;
    PixAnimalSimRoot* services = nullptr;
    PixAnimalFocusControl* focus = nullptr;
    PixAnimalLocomotion* locomotion = nullptr;
    Triple bodyPosition{0, 0, 0};
    FastOri bodyOrientation = FastOri::identity();
};
