// Two copies of one experience (source of truth and clone) joined by the two-copy loopback, with
// recording doubles for the controller, the avatars' rider objects, system messages, the prop's
// model nodes and the script loader.
#pragma once

#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PiDira.h"
#include "Experience/ExperienceFramework1.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "Zamta/InterfaceStringId.h"

#include "ExperienceTestRider.h"
#include "FakeOidpropNode.h"
#include "TwoCopyHost.h"
#include "VirtualClock.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Every notification as one line of text, in order.
class RecordingExperienceController final : public PixExperienceController
{
public:
    // Keeps the controls as well, so a test can drive the framework through the same interface a
    // real controller gets.
    void setControls(PixExperienceControls* c) override
    {
        controls = c;
        add("setControls");
    }
    void onAvatarStartJoin(u32 slot, u64 avatar, bool pilot) override { add("startJoin", slot, avatar, pilot); }
    void onAvatarJoin(u32 slot, u64 avatar, bool pilot) override { add("join", slot, avatar, pilot); }
    void onAvatarLeave(u32 slot, u64 avatar, bool pilot) override { add("leave", slot, avatar, pilot); }
    // The arrow lines leave pilot at its default, so they read " other" even for the user's own
    // avatar: "up 1 161 other". The direction argument is dropped.
    void onUserUpArrow(u32 slot, u64 avatar, int) override { add("up", slot, avatar); }
    void onUserDownArrow(u32 slot, u64 avatar, int) override { add("down", slot, avatar); }
    void onUserLeftArrow(u32 slot, u64 avatar, int) override { add("left", slot, avatar); }
    void onUserRightArrow(u32 slot, u64 avatar, int) override { add("right", slot, avatar); }
    void onExperienceGenericDataChange(u32 index, u32 value) override
    {
        // Written straight to events and not through add(), so this line carries no step even when
        // clockStep is set.
        events.push_back("expData " + std::to_string(index) + " " + std::to_string(value));
    }
    void onAvatarGenericDataChange(u32 slot, u64 avatar, bool pilot, u32 index, u32 value) override
    {
        // The avatar is written even when it is 0, unlike in the lines that add() builds.
        events.push_back("avData " + std::to_string(slot) + " " + std::to_string(avatar) + (pilot ? " pilot " : " other ") +
                         std::to_string(index) + " " + std::to_string(value));
    }
    void onAvatarLookAtChange(u32 slot, u64 avatar, bool pilot, u32, u64, bool) override { add("lookAt", slot, avatar, pilot); }
    void onPilotCanNotViewDistributedTarget(u32 slot, u64 avatar, u32, u64) override { add("cannotView", slot, avatar); }
    void onMouseIdle() override { add("mouseIdle"); }
    void onAvatarRequestEmotion(u32 slot, u64 avatar, bool pilot, u32, u64, u32) override { add("emotion", slot, avatar, pilot); }
    void onAvatarEmotionStarting(u32 slot, u64 avatar, bool pilot, u32 emotion, u64, u32 targetSlot) override
    {
        // The values go into lists of their own because the event line has no room for them.
        // Smileys share targetSlots, so in a run with both kinds its entries follow the order of
        // all starts and not the indices of emotions.
        emotions.push_back(emotion);
        targetSlots.push_back(targetSlot);
        add("emotionStarting", slot, avatar, pilot);
    }
    void onAvatarEmotionAnnotation(u32 slot, u64 avatar, bool pilot, u32, u64, u32, const WChar*) override
    {
        add("annotation", slot, avatar, pilot);
    }
    void onAvatarEmotionStopping(u32 slot, u64 avatar, bool pilot, u32, u64, u32) override { add("emotionStopping", slot, avatar, pilot); }
    void onAvatarEmotionStopped(u32 slot, u64 avatar, bool pilot, u32, u64, u32) override { add("emotionStopped", slot, avatar, pilot); }
    void onAvatarSmileyStarting(u32 slot, u64 avatar, bool pilot, const WChar* smiley, u64, u32 targetSlot) override
    {
        // Copied into a string, so the text can be checked after the caller's buffer has gone.
        smileys.push_back(smiley);
        targetSlots.push_back(targetSlot);
        add("smileyStarting", slot, avatar, pilot);
    }
    void onAvatarSmileyStopping(u32 slot, u64 avatar, bool pilot, const WChar*, u64, u32) override { add("smileyStopping", slot, avatar, pilot); }
    void onAvatarSmileyStopped(u32 slot, u64 avatar, bool pilot, const WChar*, u64, u32) override { add("smileyStopped", slot, avatar, pilot); }
    void requestLooksChangeCameraCut(u32 slot, u64 avatar, bool pilot, int) override { add("cameraCut", slot, avatar, pilot); }
    // The cast turns the largest u32 into -1, which add() leaves out: a timer without a slot is
    // recorded as plain "timer".
    void onTimer(u32 slot) override { add("timer", static_cast<int>(slot)); }
    void onMoveAvatarToNodeTeleblurComplete(u32 slot, u64 avatar, bool pilot) override { add("moved", slot, avatar, pilot); }
    void onModelIndexSlotMapChanged(u32 value) override { events.push_back("slotMap " + std::to_string(value)); }

    // The lines that start with prefix.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e.compare(0, prefix.size(), prefix) == 0)
                out.push_back(e);
        return out;
    }

    // Null until the framework hands over its controls; not owned.
    PixExperienceControls* controls = nullptr;
    std::vector<std::string> events;
    std::vector<std::u16string> smileys;  // of smileyStarting
    std::vector<u32> emotions;            // of emotionStarting
    std::vector<u32> targetSlots;         // of both
    s64* clockStep = nullptr;  // when set, each line carries the step it came at

private:
    // Builds "what slot avatar pilot|other @step" and leaves out what is absent. Slot 1, avatar
    // 161 as pilot at step 1002 gives "join 1 161 pilot @1002".
    void add(const std::string& what, s64 slot = -1, u64 avatar = 0, bool pilot = false)
    {
        std::string line = what;
        // Slot 0 is a real seat and is written; only a negative slot means none.
        if (slot >= 0)
            line += " " + std::to_string(slot);
        // Without an avatar the pilot mark is dropped too, so "leave 1" says nothing about whose
        // seat it was.
        if (avatar != 0)
            line += " " + std::to_string(avatar) + (pilot ? " pilot" : " other");
        if (clockStep)
            line += " @" + std::to_string(*clockStep);
        events.push_back(line);
    }
};

// An avatar as a chat-group member: its doid, and the group that seated it.
class ExperienceTestParticipant final : public PixChatgroupParticipant
{
public:
    explicit ExperienceTestParticipant(u64 doid) : doid_(doid) {}
    u64 participantDoid() override { return doid_; }
    // No pose, height or skeleton: the outputs stay untouched, and callers have to take the false
    // path.
    bool participantPose(Triple*, FastOri*) override { return false; }
    bool participantHeight(double*) override { return false; }
    PixAnimatableSkeleton* participantSkeleton() override { return nullptr; }
    bool participantMayJoin() override { return true; }
    void chatgroupFull(PixChatgroupProvider*) override {}
    double participantMotion() override { return 0.0; }
    // Only remembered, so that a test can see which group holds the avatar; not owned.
    void setChatgroupProvider(PixChatgroupProvider* group) override { provider = group; }
    PixChatgroupProvider* provider = nullptr;

private:
    u64 doid_;
};

// The avatars as one copy sees them, and the sink for its system messages. Lookups by doid answer
// from maps the tests fill; a doid that isn't there gives null or false and leaves the outputs
// untouched.
class ExperienceTestWorld final : public PixExperienceRiders, public PixExperienceMessages
{
public:
    // Takes the address of the step counter and not its value, so riders made early still see
    // later steps.
    explicit ExperienceTestWorld(const s64* clockStep) : now(clockStep) {}
    PiWobRider* riderOf(u64 doid) override
    {
        // An object of the test's own wins over the test rider with the same doid.
        if (const auto object = objects.find(doid); object != objects.end())
            return object->second;
        const auto it = riders.find(doid);
        return it == riders.end() ? nullptr : it->second.get();
    }
    bool participantPosition(u64 doid, Triple* position) override
    {
        // A real avatar object is asked first; the positions map serves only doids without a
        // participant face. The orientation is needed for the call and then dropped.
        if (PixChatgroupParticipant* face = objectParticipant(doid)) {
            FastOri orientation;
            return face->participantPose(position, &orientation);
        }
        const auto it = positions.find(doid);
        if (it == positions.end())
            return false;
        *position = it->second;
        return true;
    }
    // Reads the positions map alone, so an avatar that has only an object can have a participant
    // position and still no pose here. The orientation is always identity.
    bool avatarPose(u64 doid, Triple* position, FastOri* orientation) override
    {
        const auto it = positions.find(doid);
        if (it == positions.end())
            return false;
        *position = it->second;
        *orientation = FastOri::identity();
        return true;
    }
    bool participantHeight(u64 doid, double* height) override
    {
        if (PixChatgroupParticipant* face = objectParticipant(doid))
            return face->participantHeight(height);
        const auto it = heights.find(doid);
        if (it == heights.end())
            return false;
        *height = it->second;
        return true;
    }
    PixChatgroupParticipant* participantOf(u64 doid) override
    {
        // Once a doid has an avatar object its answer is final, even when null. Position and
        // height differ: they fall back on their maps.
        if (avatarObjects.count(doid) != 0)
            return objectParticipant(doid);
        const auto it = participants.find(doid);
        return it == participants.end() ? nullptr : it->second.get();
    }
    // Creates the participant on the first call and returns the same one afterwards.
    // participantOf() never creates, so an avatar has no participant there until a test has called
    // this.
    ExperienceTestParticipant* participant(u64 doid)
    {
        auto& p = participants[doid];
        if (!p)
            p = std::make_unique<ExperienceTestParticipant>(doid);
        return p.get();
    }
    PiWobInteractable* interactableOf(u64 doid) override
    {
        const auto it = interactables.find(doid);
        return it == interactables.end() ? nullptr : it->second;
    }
    void sendSystemMessage(u64 doid, const WChar* text) override { messages.push_back({doid, text}); }
    bool avatarName(u64 doid, WChar* out, u32 size) override
    {
        const auto it = names.find(doid);
        // A size of 0 is refused first, since size - 1 would wrap around and there would be no
        // room for the terminator.
        if (it == names.end() || size == 0)
            return false;
        // Cuts the name to leave room for the terminator: "Bob" with a size of 3 gives "Bo".
        const std::u16string n = it->second.substr(0, size - 1);
        std::copy(n.begin(), n.end(), out);
        out[n.size()] = 0;
        return true;
    }
    // Each copy has its own avatar objects: an avatar added here is added to the mirror too.
    void addAvatar(u64 doid, const std::u16string& name)
    {
        // Adding the same doid again destroys its earlier rider, so pointers taken before that no
        // longer hold. Heights and positions are not filled in; a test has to set them.
        riders[doid] = std::make_unique<ExperienceTestRider>(doid, now);
        names[doid] = name;
        // One way only: two worlds that mirrored each other would call back and forth without end.
        if (mirror)
            mirror->addAvatar(doid, name);
    }
    // Checks first because operator[] would leave an empty entry behind for an unknown doid.
    ExperienceTestRider* rider(u64 doid) { return riders.count(doid) ? riders[doid].get() : nullptr; }

    // Points into the host's clock, which has to outlive this world and its riders.
    const s64* now;
    ExperienceTestWorld* mirror = nullptr;
    std::map<u64, std::unique_ptr<ExperienceTestRider>> riders;
    // Avatar objects of their own that stand in for the test riders of the same doid.
    std::map<u64, PiWobRider*> objects;
    // Their objects, asked for the chat-group participant face by name as the world's directory asks.
    std::map<u64, PiDira*> avatarObjects;
    PixChatgroupParticipant* objectParticipant(u64 doid)
    {
        const auto it = avatarObjects.find(doid);
        return it == avatarObjects.end() ? nullptr
                                         : static_cast<PixChatgroupParticipant*>(it->second->getInterface(
                                               InterfaceStringId<PixChatgroupParticipant>(), -1));
    }
    std::map<u64, double> heights;
    std::map<u64, Triple> positions;
    std::map<u64, std::u16string> names;
    std::map<u64, PiWobInteractable*> interactables;
    std::map<u64, std::unique_ptr<ExperienceTestParticipant>> participants;
    std::vector<std::pair<u64, std::u16string>> messages;
};

// A prop model made of named nodes. Names lead to indices and indices to poses, in two separate
// maps, so a node can exist without a pose.
class ExperienceTestModel final : public PixExperienceModel
{
public:
    // The match is exact, including case; -1 means there is no such node.
    s32 findNode(const WChar* name) override
    {
        const auto it = nodes.find(name);
        return it == nodes.end() ? -1 : it->second;
    }
    bool nodePose(s32 node, Triple* position, FastOri* orientation) override
    {
        // Goes through the names first, so an index counts as a node only if some name has it. A
        // named node without a pose lies at the origin, unturned.
        for (const auto& [name, index] : nodes) {
            if (index != node)
                continue;
            const auto it = poses.find(index);
            *position = it == poses.end() ? Triple(0, 0, 0) : it->second.first;
            *orientation = it == poses.end() ? FastOri::identity() : it->second.second;
            return true;
        }
        return false;
    }
    // One more than the highest index, not the number of names: four seats as nodes 10 to 13 give
    // 14. Without nodes it is 0.
    s32 nodeCount() override
    {
        s32 n = 0;
        for (const auto& [name, index] : nodes)
            n = std::max(n, index + 1);
        return n;
    }
    // Also gives a seat its pose: placing "slot01" at index 11 keeps the number addSeats() chose.
    // Another index would renumber the seat.
    void place(const std::u16string& name, s32 index, const Triple& position, double heading = 0.0)
    {
        nodes[name] = index;
        FastOri o = FastOri::identity();
        o.yaw(heading);
        poses[index] = {position, o};
    }
    std::map<s32, std::pair<Triple, FastOri>> poses;
    // Seat nodes "slot00" to "slot(n-1)" as nodes 10, 11, ...
    void addSeats(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Pads to two digits: seat 9 is "slot09" at node 19, seat 10 is "slot10" at node 20.
            // No poses are set.
            std::u16string name = u"slot0";
            if (i >= 10)
                name = u"slot";
            std::string digits = std::to_string(i);
            name += std::u16string(digits.begin(), digits.end());
            nodes[name] = 10 + i;
        }
    }
    std::map<std::u16string, s32> nodes;
};

// Loads by answering at once: success with the given controller, or failure.
class ExperienceTestScripts final : public PixExperienceScriptLoader
{
public:
    // The user is called back before load() returns, so whatever its callbacks need has to be
    // ready before the call. Failed loads are listed as well.
    void load(const WChar* fileName, PixExperienceScriptLoadUser* user) override
    {
        loads.push_back(fileName);
        if (fail)
            user->onScriptLoadFailed();
        else
            user->onScriptLoaded();
    }
    PixExperienceController* experienceController() override { return controller; }
    // Returns the full number of values even when fewer fit: five values with a capacity of 3 copy
    // three and return 5. An unknown name returns 0.
    int numberGlobal(const char* name, double* values, int capacity) override
    {
        const auto it = globals.find(name);
        if (it == globals.end())
            return 0;
        const int n = static_cast<int>(std::min<size_t>(it->second.size(), capacity));
        std::copy(it->second.begin(), it->second.begin() + n, values);
        return static_cast<int>(it->second.size());
    }
    bool textGlobal(const char* name, WChar* out, u32 size) override
    {
        const auto it = texts.find(name);
        // As for names above, a size of 0 has to be caught before size - 1 is taken.
        if (it == texts.end() || size == 0)
            return false;
        const std::u16string t = it->second.substr(0, size - 1);
        std::copy(t.begin(), t.end(), out);
        out[t.size()] = 0;
        return true;
    }
    // Only counted: the loader is a member of ExperienceCopy and must not delete itself.
    void release() override { ++releases; }
    std::map<std::string, std::u16string> texts;

    bool fail = false;
    PixExperienceController* controller = nullptr;
    std::map<std::string, std::vector<double>> globals;
    std::vector<std::u16string> loads;
    int releases = 0;
};

// The hosting object's sinks: it drops its own code byte and hands the experience record on.
class ExperienceTestLink final : public PixExperienceLink
{
public:
    ExperienceTestLink(TwoCopyHost* host, bool sob, u64 requester) : host_(host), sob_(sob), requester_(requester) {}
    // The full buffer is recorded, but the record leaves without its first byte: of five bytes,
    // four travel. A buffer of one byte is recorded and not sent. Only the source of truth passes
    // state on.
    void sendState(const u8* bytes, u32 length) override
    {
        states.emplace_back(bytes, bytes + length);
        if (sob_ && length > 1)
            host_->send(TwoCopyRecordKind::Dasp, host_->clock().currentStepNumber, {bytes + 1, bytes + length});
    }
    // Either copy may send events; the requester tells the source of truth which pilot each one
    // came from.
    void sendEvent(const u8* bytes, u32 length) override
    {
        events.emplace_back(bytes, bytes + length);
        if (length > 1)
            host_->sendToSob(TwoCopyRecordKind::Deve, requester_, host_->clock().currentStepNumber,
                             {bytes + 1, bytes + length});
    }

    std::vector<std::vector<u8>> states;
    std::vector<std::vector<u8>> events;

private:
    TwoCopyHost* host_;
    bool sob_;
    u64 requester_;
};

constexpr u64 ExperienceTestDoid = 0x5000;
constexpr u64 ExperiencePilotA = 0xA1;  // the clone's user
constexpr u64 ExperiencePilotB = 0xB2;  // the source of truth's user

// One copy of the experience with the doubles around it. The services hold the addresses of its
// own members, so an ExperienceCopy must stay where it was built and can't be copied or moved.
struct ExperienceCopy
{
    ExperienceCopy(TwoCopyHost* host, bool sob, u64 pilot, ExperienceTestWorld* world)
        : link(host, sob, pilot)
    {
        services.clock = &host->clock();
        // The platform clock is the copy's own, while the step clock belongs to the shared host. A
        // test can therefore let seconds pass without a step.
        services.platformClock = &time;
        services.link = &link;
        services.riders = world;
        services.messages = world;
        services.scripts = &scripts;
        services.pilotDoid = pilot;
        services.oidprops = &oidprops;
        // From here on the lines built by add() end in "@step", which a test has to allow for when
        // it compares whole lines.
        controller.clockStep = &host->clock().currentStepNumber;
        scripts.controller = &controller;
    }
    // Runs before the members are destroyed, so the doubles are still there while the framework
    // lets go of them. The framework is null if start() was never called.
    ~ExperienceCopy()
    {
        if (framework)
            framework->releaseSubthob();
    }

    // Configured as an obstacle hosts it, then operating and enabled.
    void start(u32 diraType, int seats)
    {
        // The seat nodes have to exist before the framework is given the model and begins
        // operating.
        model.addSeats(seats);
        framework = NewExperienceFramework1();
        framework->setServices(services);
        framework->setHostIdentifier(77);
        framework->setPartId(129);
        // Read once here, so an owner has to be set before start(). ExperienceTwoCopies starts
        // both copies in its constructor, where the owner is still 0.
        framework->setOwnerDoid(ownerDoid);
        framework->setRecordCodeBase(144);
        framework->setCarriedState(0);
        framework->subthob()->setDoid(ExperienceTestDoid);
        framework->subthob()->setDiraType(diraType);
        framework->setModelSource(&model);
        framework->setRunMode(RunModeOperating);
        framework->setEnabled(true);
    }

    VirtualClock time;
    ExperienceTestLink link;
    ExperienceTestModel model;
    ExperienceTestScripts scripts;
    RecordingExperienceController controller;
    FakeOidpropManager oidprops;
    ExperienceServices services;
    u64 ownerDoid = 0;
    ExperienceFramework1* framework = nullptr;
};

// The whole rig: the host carries state from the source of truth to the clone and events back, and
// steps() drives both. The lambdas keep this, so the rig has to stay in place.
class ExperienceTwoCopies
{
public:
    // The initialisers take addresses of the host's clock and of the worlds, so these members must
    // be declared before the copies.
    explicit ExperienceTwoCopies(int seats = 4, s64 latency = 2)
        : host(latency), world(&host.clock().currentStepNumber), cloneWorld(&host.clock().currentStepNumber),
          sob(&host, true, ExperiencePilotB, &world), clone(&host, false, ExperiencePilotA, &cloneWorld)
    {
        // Linked before the avatars are added; otherwise the clone's world would know neither of
        // them.
        world.mirror = &cloneWorld;
        world.addAvatar(ExperiencePilotA, u"Ann");
        world.addAvatar(ExperiencePilotB, u"Bob");
        // Set before the frameworks start, so that they begin at step 1000 and not at the host's
        // initial count.
        host.clock().currentStepNumber = 1000;
        host.clock().stateWindowHigh = 19;
        host.clock().uiLead = 3;
        sob.start(ExperienceSob, seats);
        clone.start(ExperienceClob, seats);
        host.setSob([this](s64) { sob.framework->step(); });
        host.setSobReceiver([this](const TwoCopyRecord& r) {
            sob.framework->receiveEventBytes(r.requester, r.bytes.data(), static_cast<u32>(r.bytes.size()));
        });
        host.setClone([this](s64) { clone.framework->step(); },
                      [this](const TwoCopyRecord& r) {
                          clone.framework->receiveStateBytes(r.bytes.data(), static_cast<u32>(r.bytes.size()));
                      });
    }

    // Both platform clocks move before the host steps, so a framework sees the new time within the
    // same step. Thirty steps make one second.
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            sob.time.step(1.0 / 30.0);
            clone.time.step(1.0 / 30.0);
            host.step();
        }
    }
    // The current step, not seconds; tests pass now() + 1 to stamp a change for the step that
    // comes next.
    s64 now() { return host.clock().currentStepNumber; }

    // Members are destroyed in reverse order: the clone, the source of truth, the worlds and last
    // the host, so each framework goes while what it points to still exists.
    TwoCopyHost host;
    ExperienceTestWorld world;       // the source of truth's avatars
    ExperienceTestWorld cloneWorld;  // the clone's
    ExperienceCopy sob;
    ExperienceCopy clone;
};
