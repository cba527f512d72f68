// Doubles of the kit's plug-ins for the framework tests: a logic unit and a controller that
// record what the kit tells them, a piece that records its calls, and a highlighter.
#pragma once

#include "GameKit/EmptyGameLogic.h"
#include "GameKit/GameKitFramework1.h"
#include "GameKit/PixGamePiece.h"
#include "GameKit/PixGameLogicUnit.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Variables of the logic's blocks and their formats.
struct TestLogicRuntime
{
    u32 score;
    u32 hitPoints;
};
// The names stand in the order of TestLogicRuntime's fields, and both runtimeData and
// setGluRuntimeDesc pair this string with such a block. Change the struct and the string together.
inline const WChar* const TestRuntimeFormat = u"%{score}0,65535u%{hitPoints}0,255u";

// Stands in for a game's logic: Make creates it on the heap, the calls it receives become lines of
// text in `calls`, and deleteMe ends it. Tests reach the live object through `last` and compare
// the recorded lines.
class RecordingLogic final : public EmptyGameLogic
{
public:
    // The logic made most recently, or null once that one is deleted. This and `deleted` are only
    // declared here, so a program using the class defines both in one source file.
    static RecordingLogic* last;
    // Counts deletions over the whole program run. Nothing in the class resets it, so a test
    // compares it with a value it read or set beforehand.
    static int deleted;
    // Shaped as a factory without arguments. A second call moves `last` on to the new object
    // without deleting the first, which then lives on until its holder calls deleteMe.
    static PixGameLogicUnit* Make()
    {
        last = new RecordingLogic;
        return last;
    }

    void setGameKitFramework(PixGameKitFramework* k) override
    {
        kit = k;
        calls.push_back("setGameKitFramework");
    }
    void setEnvironment(PixEnvironment*) override { calls.push_back("setEnvironment"); }
    const WChar* runtimeFormat() override { return TestRuntimeFormat; }
    void* runtimeData() override { return &runtime; }
    // A u8 widens to an integer in std::to_string, so id 7 is recorded as "config 7" and not as a
    // character.
    void onComponentConfigStateUpdated(u8 id) override { calls.push_back("config " + std::to_string(id)); }
    void onComponentRuntimeStateUpdated(u8 id) override { calls.push_back("runtime " + std::to_string(id)); }
    void onHistoryStateUpdated(u32 i) override { calls.push_back("history " + std::to_string(i)); }
    // The line is recorded before the registration, so whatever setGluRuntimeDesc makes the kit
    // report comes after it. With registerOnDiscovery set, setGameKitFramework must have come
    // first, and the id must lie between GameKitFirstPlayerBlockId and 110 above it to stay inside
    // `players`.
    void onParticipantDiscovered(u8 id) override
    {
        calls.push_back("discovered " + std::to_string(id));
        if (registerOnDiscovery)
            kit->setGluRuntimeDesc(id, TestRuntimeFormat, &players[id - GameKitFirstPlayerBlockId]);
    }
    void onParticipantForgotten(u8 id) override { calls.push_back("forgotten " + std::to_string(id)); }
    void onPieceCreated(u8 id) override { calls.push_back("pieceCreated " + std::to_string(id)); }
    void onPieceReady(u8 id) override { calls.push_back("pieceReady " + std::to_string(id)); }
    void onPieceDestroyed(u8 id) override { calls.push_back("pieceDestroyed " + std::to_string(id)); }
    // A fixed answer, different from the 144 given for entering a zone, so a test can tell from a
    // value which of the two calls it came from.
    u8 participantOfObject(u64, u64) override { return 150; }
    // Step 12, piece 16, detector 3 and participant 150 are recorded as "detector 12 16 3 150".
    void onDetectorTriggered(u64 step, u8 piece, u32 detector, u8 by) override
    {
        calls.push_back("detector " + std::to_string(step) + " " + std::to_string(piece) + " " +
                        std::to_string(detector) + " " + std::to_string(by));
    }
    u8 notifyParticipantEnteredZone(u64 doid, u32) override
    {
        calls.push_back("entered " + std::to_string(doid));
        return 144;
    }
    void notifyParticipantExitedZone(u64 doid) override { calls.push_back("exited " + std::to_string(doid)); }
    void deleteMe() override
    {
        ++deleted;
        // Cleared only while it still names this object: if A is made and then B, deleting A
        // leaves `last` at B.
        if (last == this)
            last = nullptr;
        delete this;
    }
    // Bytes supplies its own leading space, so requester 42, id 16 and the bytes 1 and 2 give
    // "deve 42 16 [1,2]".
    void onLogicDeve(u64 requester, u8 id, u32 length, const u8* bytes) override
    {
        calls.push_back("deve " + std::to_string(requester) + " " + std::to_string(id) + Bytes(length, bytes));
    }
    void onLogicDanim(u8 id, u32 length, const u8* bytes) override
    {
        calls.push_back("danim " + std::to_string(id) + Bytes(length, bytes));
    }
    // Steps go to a list of their own, so tests can compare `calls` without filtering out a line
    // for each step.
    void onStep(u64 step) override { steps.push_back(step); }

    // Joins the bytes as decimal numbers. A length of 0 gives " []" without reading the pointer,
    // which may then be null.
    static std::string Bytes(u32 length, const u8* bytes)
    {
        std::string s = " [";
        for (u32 i = 0; i < length; ++i)
            s += (i ? "," : "") + std::to_string(bytes[i]);
        return s + "]";
    }
    // Calls whose text begins with prefix.
    std::vector<std::string> only(const std::string& prefix) const
    {
        // Searching backwards from position 0 can match only at the start of the text. The order
        // of the calls is kept. A prefix without a closing delimiter matches longer numbers too:
        // "pieceReady 1" also finds "pieceReady 16".
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    PixGameKitFramework* kit = nullptr;
    TestLogicRuntime runtime{};
    // One block per participant id, counted from GameKitFirstPlayerBlockId. The kit is given the
    // addresses of these elements, so they must not move and the logic must outlive their use.
    TestLogicRuntime players[111] = {};
    bool registerOnDiscovery = false;
    std::vector<std::string> calls;
    std::vector<u64> steps;

private:
    // Private, so the object can't stand on the stack or be deleted directly; deleteMe is the way
    // out and keeps `last` and `deleted` right.
    ~RecordingLogic() = default;
};

// Unlike the logic and the piece it has no deleteMe and a public destructor, so a test can own it
// as a local variable and must detach it from the kit before it goes out of scope.
class RecordingController final : public PixGameKitController
{
public:
    void setControls(PixGameKitControls* c) override
    {
        controls = c;
        calls.push_back("setControls");
    }
    // The coordinates are cut towards zero to keep the text short: 14.9 becomes "14" and -0.5
    // becomes "0".
    void onActionKitLoaded(u64 doid, double x, double y, double z) override
    {
        calls.push_back("loaded " + std::to_string(doid) + " " + std::to_string(static_cast<int>(x)) + " " +
                        std::to_string(static_cast<int>(y)) + " " + std::to_string(static_cast<int>(z)));
    }
    // With `journal` set, the line goes there instead of `calls`. Several recorders can share one
    // list that way, which shows the order of calls between them.
    void onPlayerEntered(u64 doid) override { (journal ? *journal : calls).push_back("player entered " + std::to_string(doid)); }
    void onPlayerLeft(u64 doid) override { (journal ? *journal : calls).push_back("player left " + std::to_string(doid)); }
    void onStep(double) override { ++stepCalls; }
    void onDanim(u64 to, u64 code, u64 n1, u64 n2, u64 n3, u64 n4, u64 n5, u64 n6, u64 n7, u64 n8) override
    {
        calls.push_back("danim" + Numbers({to, code, n1, n2, n3, n4, n5, n6, n7, n8}));
    }
    void onDeve(u64 requester, u64 to, u64 code, u64 n1, u64 n2, u64 n3, u64 n4, u64 n5, u64 n6, u64 n7) override
    {
        calls.push_back("deve" + Numbers({requester, to, code, n1, n2, n3, n4, n5, n6, n7}));
    }
    void onPilotGuiId(u64 pilot, u64 id) override
    {
        calls.push_back("gui " + std::to_string(pilot) + " " + std::to_string(id));
    }
    // Each number brings its own leading space, so the result can be appended straight to a call's
    // name: {42, 7} gives " 42 7".
    static std::string Numbers(std::initializer_list<u64> values)
    {
        std::string text;
        for (u64 v : values)
            text += " " + std::to_string(v);
        return text;
    }
    PixGameKitControls* controls = nullptr;
    std::vector<std::string> calls;
    // Where players entering and leaving are recorded, when not in `calls`.
    std::vector<std::string>* journal = nullptr;
    int stepCalls = 0;
};

// A piece that records its calls ("<call> <slot>[ <argument>]") and answers from settable values.
// Every live piece is kept in `made` by its kit's face and slot, and keeps its own calls.
class RecordingPiece final : public PixGamePiece
{
public:
    static std::vector<std::string>* log;
    // Keyed by the pointer that Make was given. Of looks up with the same pointer type, so both
    // sides convert to the same address.
    static std::map<std::pair<const void*, u32>, RecordingPiece*> made;
    // A second piece made for the same slot takes over the entry while the first may still be
    // alive; deleteMe allows for that.
    static PixGamePiece* Make(PixGameKitFramework* kit, u32 component, const WChar*)
    {
        auto* piece = new RecordingPiece(component);
        piece->owner_ = kit;
        made[{kit, component}] = piece;
        return piece;
    }
    // The live piece of a kit's slot, or null.
    static RecordingPiece* Of(PixGameKitFramework* kit, u32 slot)
    {
        const auto it = made.find({kit, slot});
        return it == made.end() ? nullptr : it->second;
    }
    explicit RecordingPiece(u32 component) : component_(component) {}
    void setDiraType(u32) override {}
    void setHostParentId(u64) override {}
    void setHostDoid(u64) override {}
    void setSuspended(bool suspended) override { note(suspended ? "setSuspended 1" : "setSuspended 0"); }
    void createEffects() override {}
    void destroyEffects() override { note("destroyEffects"); }
    void stepPiece() override { note("step"); }
    // Answers by component id alone and ignores the interface name: the piece in slot 0 answers to
    // 16, the one in slot 3 to 19.
    void* queryInterface(const StringId&, s32 componentId) override
    {
        return componentId == static_cast<s32>(component_ + 16) ? this : nullptr;
    }
    void deleteMe() override
    {
        // Noted while the members still exist. Afterwards only the shared log still holds the
        // line, since `calls` goes with the piece.
        note("deleted");
        const auto it = made.find({owner_, component_});
        // The entry may already belong to a newer piece of the same slot, which must stay
        // findable.
        if (it != made.end() && it->second == this)
            made.erase(it);
        delete this;
    }
    // The question itself is recorded, and an empty slot answers 0.
    u64 avatarInSlot(u32 slot) override
    {
        note("avatarInSlot", std::to_string(slot));
        const auto it = seated.find(slot);
        return it == seated.end() ? 0 : it->second;
    }
    void setGameKitFramework(PixGameKitFramework* k) override { kit = k; }
    void setPieceClass(const StringId& c) override
    {
        pieceClass_ = Narrow(c);
        note("setPieceClass", pieceClass_);
    }
    void setScriptName(const StringId& s) override
    {
        script_ = Narrow(s);
        note("setScriptName", script_);
    }
    void setPoid(u64 poid) override
    {
        poid_ = poid;
        note("setPoid", std::to_string(poid));
    }
    StringId pieceClass() override { return Wide(pieceClass_); }
    StringId scriptName() override { return Wide(script_); }
    u64 poid() override { return poid_; }
    void setPosOri(const Triple& p, const FastOri& o) override
    {
        position = p;
        orientation = o;
        hasPose = true;
        note("setPosOri");
    }
    // The override is kept beside the pose: posOri goes on answering from setPosOri. The
    // override's orientation is not kept, and clearing lowers the flag but leaves the last
    // position readable.
    void setOverridePosOri(const Triple& p, const FastOri&) override
    {
        overridePosition = p;
        hasOverride = true;
    }
    void clearOverridePosOri() override { hasOverride = false; }
    // Returns 0 on success and 1 while no pose has been set, in which case the outputs stay
    // untouched. Either output may be null.
    int posOri(Triple* p, FastOri* o) override
    {
        if (!hasPose)
            return 1;
        if (p)
            *p = position;
        if (o)
            *o = orientation;
        return 0;
    }
    void notifyScriptLoaded() override { note("notifyScriptLoaded"); }
    void applySinkToGround(bool suppress) override { note(suppress ? "applySinkToGround 1" : "applySinkToGround 0"); }
    // A negative `presence` means the piece has no id, and the output is then left as it was.
    bool presenceId(u8* id) override
    {
        if (presence < 0)
            return false;
        *id = static_cast<u8>(presence);
        return true;
    }
    void setUser(PixSubthobUser*) override {}
    void setDeployerDoid(u64 doid) override { deployer = doid; }
    u64 deployerDoid() override { return deployer; }
    StringId nodePieceClass(u32 node) override
    {
        return node < nodeClasses.size() ? Wide(nodeClasses[node]) : StringIdNull;
    }
    void configDesc(const WChar** format, void** data) override
    {
        *format = nullptr;
        *data = nullptr;
    }
    // Names are compared exactly and the pointer must not be null, because a string is built from
    // it. The orientation handed out is the piece's own, as anchors hold positions only.
    int anchorPosOri(const WChar* anchor, Triple* p, FastOri* o) override
    {
        const auto it = anchors.find(anchor);
        if (it == anchors.end())
            return 1;
        if (p)
            *p = it->second;
        if (o)
            *o = orientation;
        return 0;
    }

    bool isModelReady() override { return modelReady; }
    // The two extents may be set in either order: {3, 1} answers 1 and 3. Only the first is tested
    // for the negative mark that means none.
    bool obstacletteExtents(s64, double* smaller, double* larger) override
    {
        if (extents[0] < 0)
            return false;
        *smaller = std::min(extents[0], extents[1]);
        *larger = std::max(extents[0], extents[1]);
        return true;
    }
    StringId shownModelName() override { return model.empty() ? StringId() : Wide(model); }
    u32 modelMaterialCount() override { return static_cast<u32>(materials.size()); }
    StringId modelMaterialName(u32 i) override { return i < materials.size() ? Wide(materials[i]) : StringId(); }
    void rereadClassEntry() override { note("rereadClassEntry"); }
    bool checkPlacement(const Triple&, const FastOri&, s64) override { return placementFits; }
    bool checkFootprint(const Triple&, const FastOri&, s64) override { return footprintFits; }

    // Keeps the low byte of each character, enough for the plain ASCII names used in tests; Wide
    // turns such text back unchanged. A null id counts as empty text.
    static std::string Narrow(const StringId& s)
    {
        std::string out;
        for (const WChar* c = s.isNull() ? u"" : s.chars(); *c; ++c)
            out.push_back(static_cast<char>(*c));
        return out;
    }
    static StringId Wide(const std::string& s)
    {
        return GetStringId(std::u16string(s.begin(), s.end()).c_str());
    }

    PixGameKitFramework* kit = nullptr;
    std::string model;                   // the model shown
    std::vector<std::string> materials;  // its materials' names
    Triple position{0, 0, 0};
    FastOri orientation{0, 0, 0, 1};
    bool hasPose = false;
    bool hasOverride = false;
    Triple overridePosition{0, 0, 0};
    int presence = -1;
    u64 deployer = 0;
    std::vector<std::string> nodeClasses;
    std::map<std::u16string, Triple> anchors;  // world positions of named points
    bool modelReady = true;
    double extents[2] = {-1, -1};  // the obstaclette's two level extents; negative: none
    bool placementFits = true;
    bool footprintFits = true;
    std::map<u32, u64> seated;  // avatars in the slots of its experience
    std::vector<std::string> calls;  // "<call>[ <argument>]"

private:
    // Writes two forms: the piece's own list leaves out the slot, the shared log names it. For
    // slot 3, setPoid(77) gives "setPoid 77" in `calls` and "setPoid 3 77" in `log`.
    void note(const char* what, const std::string& argument = std::string())
    {
        calls.push_back(argument.empty() ? std::string(what) : std::string(what) + " " + argument);
        if (log)
            log->push_back(std::string(what) + " " + std::to_string(component_) +
                           (argument.empty() ? std::string() : " " + argument));
    }
    ~RecordingPiece() = default;
    u32 component_;
    // The kit given to Make, kept apart from `kit`, which setGameKitFramework may change. The map
    // key must stay the one the piece was entered under, or deleteMe would miss the entry.
    const void* owner_ = nullptr;
    std::string pieceClass_;
    std::string script_;
    u64 poid_ = 0;
};

class RecordingHighlighter final : public PixObjectHighlighter
{
public:
    void registerInteractable(void*, u64 doid) override { registered.push_back(doid); }
    void unregisterInteractable(void*) override { ++unregistered; }
    std::vector<u64> registered;
    int unregistered = 0;
};
