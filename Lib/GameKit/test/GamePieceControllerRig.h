// A kit's piece controllers on doubles: a kit whose slots tell the manager of pieces made and gone,
// pieces that record what they are shown, an experience that records the emotions it plays, and
// the manager over fake object-property subtrees on a source of truth or a clone.
#pragma once

#include "GameKit/GamePieceControllerMan.h"
#include "GameKit/GamePieceControllerProxy.h"
#include "GameKit/PixGamePiece.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeOidpropNode.h"
#include "RecordingGameKit.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace GamePieceRig {

// Serves both as the kit's own id and as the owner of the subtree in which controllers are
// announced.
inline constexpr u64 kKit = 4660;
// The poid of the home piece and, written in decimal, the name of the controller's node; the two
// must agree.
inline constexpr u64 kController = 77;
// An owner id and a subtree name joined by a colon. The default arguments of states() name the
// same subtree, 900 and /n_pieces, so change them together.
inline const std::u16string kLocator = u"900:/n_pieces";

// Gives null ids a visible text of their own, so recorded lists can tell them from named ones, and
// avoids asking a null id for its characters.
inline std::u16string Str(const StringId& s)
{
    return s.isNull() ? u"<null>" : std::u16string(s.chars());
}

inline StringId Id(const WChar* text)
{
    return GetStringId(text);
}

// Stands in for the avatar side: emotions asked for are recorded, and node poses and looks are
// answered from fields a test sets. The slot is not considered in those answers, so all slots see
// the same avatar.
class RecordingExperience final : public PixControlledPieceExperience
{
public:
    struct Play
    {
        u32 slot;
        u8 requestId;
        std::u16string emotion;
    };
    void playEmotion(u32 slot, u8 requestId, const WChar* emotion, s64, s64, s64, int, s64, s64, s64, s64, float, float,
                     bool) override
    {
        // The emotion text is copied into the record, so it outlives the caller's buffer; it must
        // not be null. The times, weights and flag are dropped.
        plays.push_back({slot, requestId, emotion});
    }
    bool avatarNodePosOri(u32, const WChar* node, Triple* position, FastOri* orientation) override
    {
        // Any node but nodeName is reported as missing, with both outputs left untouched.
        if (std::u16string(node) != nodeName)
            return false;
        *position = nodePosition;
        *orientation = FastOri::identity();
        return true;
    }
    StringId avatarLooksName(u32) override { return looks.empty() ? StringIdNull : Id(looks.c_str()); }

    std::vector<Play> plays;
    std::u16string nodeName = u"hand";
    Triple nodePosition{1, 2, 3};
    std::u16string looks;
};

// A piece that does nothing by itself: it keeps what the manager sets on it for tests to read and
// answers queries from fields the test fills in. Calls with empty bodies leave no trace.
class ControlledPiece final : public PixGamePiece
{
public:
    void setDiraType(u32) override {}
    void setHostParentId(u64) override {}
    void setHostDoid(u64) override {}
    void setSuspended(bool) override {}
    void createEffects() override {}
    void destroyEffects() override {}
    void stepPiece() override {}
    void setGameKitFramework(PixGameKitFramework*) override {}
    void setPieceClass(const StringId& c) override
    {
        // The latest class answers pieceClass(), while the list keeps the full sequence, repeats
        // included, so a test can see redundant changes.
        shown = c;
        classes.push_back(Str(c));
    }
    void setScriptName(const StringId&) override {}
    void setPoid(u64) override {}
    StringId pieceClass() override { return shown; }
    StringId scriptName() override { return StringIdNull; }
    u64 poid() override { return 0; }
    // The orientation is not kept; posOri() always reports identity.
    void setPosOri(const Triple& p, const FastOri&) override
    {
        position = p;
        hasPose = true;
    }
    // Returns 0 on success and 1 while no pose has been set, in which case the outputs are not
    // written. Either output may be null.
    int posOri(Triple* p, FastOri* o) override
    {
        if (!hasPose)
            return 1;
        if (p)
            *p = position;
        if (o)
            *o = FastOri::identity();
        return 0;
    }
    void setOverridePosOri(const Triple&, const FastOri&) override {}
    void clearOverridePosOri() override {}
    void notifyScriptLoaded() override { ++reloads; }
    void applySinkToGround(bool) override {}
    bool presenceId(u8*) override { return false; }
    void setUser(PixSubthobUser*) override {}
    void setDeployerDoid(u64) override {}
    u64 deployerDoid() override { return 0; }
    StringId nodePieceClass(u32) override { return StringIdNull; }
    void configDesc(const WChar** format, void** data) override
    {
        *format = nullptr;
        *data = nullptr;
    }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    // Empty because the slot's unique_ptr owns the piece; deleting here would free it twice.
    void deleteMe() override {}
    void setOwnerPoid(u64 poid) override { ownerPoid = poid; }
    void setDynamicSurface(const StringId& surface) override { dynamicSurface = surface; }
    void setPositionProvider(PixGamePiecePositionProvider* p) override { provider = p; }
    void setEmotionListener(PixGamePieceEmotionListener* l) override { listener = l; }
    PixControlledPieceExperience* experience() override { return experienceFace; }
    bool isHeld() override { return held; }
    bool hotspot(const WChar* name, Triple* offset, FastOri* orientation) override
    {
        // Recorded before the lookup, so names that are not found show up as well.
        asked.push_back(name);
        const auto it = hotspots.find(name);
        if (it == hotspots.end())
            return false;
        *offset = it->second;
        *orientation = FastOri::identity();
        return true;
    }

    StringId shown;
    std::vector<std::u16string> classes;
    u64 ownerPoid = 0;
    StringId dynamicSurface;
    // Borrowed pointers: the piece stores the last provider and listener it was given and never
    // frees them.
    PixGamePiecePositionProvider* provider = nullptr;
    PixGamePieceEmotionListener* listener = nullptr;
    PixControlledPieceExperience* experienceFace = nullptr;
    bool held = false;
    std::map<std::u16string, Triple> hotspots;
    std::vector<std::u16string> asked;
    Triple position{0, 0, 0};
    // Set by setPosOri() or directly by a test; until then posOri() fails, as for a piece not yet
    // placed.
    bool hasPose = false;
    int reloads = 0;
};

// The kit's slots as the manager sees them; it tells the manager of pieces made and gone as the
// kit's piece list does.
class SlotKit final : public PixGamePieceControllerKit
{
public:
    struct Slot
    {
        StringId pieceClass;
        u64 poid = 0;
        StringId script;
        std::unique_ptr<ControlledPiece> piece;
    };

    SlotKit(bool sob, PixEnvironment* env, PixOidpropManager* oidprops)
        : sob_(sob), env_(env), oidprops_(oidprops), framework(kKit, sob ? 1 : 2)
    {
    }

    u64 controllerKitDoid() override { return kKit; }
    bool controllerKitIsSob() override { return sob_; }
    PixEnvironment* controllerEnvironment() override { return env_; }
    PixOidpropManager* controllerOidpropManager() override { return oidprops_; }
    PixGameKitFramework* controllerFramework() override { return &framework; }
    // Slot numbers index the array unchecked, so they must stay below GamePieceControllerSlots.
    StringId slotPieceClass(u32 slot) override { return slots[slot].pieceClass; }
    u64 slotPiecePoid(u32 slot) override { return slots[slot].poid; }
    StringId slotPieceScript(u32 slot) override { return slots[slot].script; }
    PixGamePiece* slotPiece(u32 slot) override { return slots[slot].piece.get(); }
    // The manager's request comes straight back to it: remove() calls onPieceDestroyed before this
    // returns. The slot is noted first, so the record exists during that callback.
    void pickUpSlot(u32 slot) override
    {
        pickedUp.push_back(slot);
        remove(slot);
    }
    void setSlotScript(u32 slot, const StringId& script) override { slots[slot].script = script; }
    // Like a pick-up, this calls back into the manager, through put() and onPieceCreated, before
    // it returns.
    void addControlledPiece(u32 slot, const WChar* pieceClass, const StringId& script, u64 poid) override
    {
        added.push_back(slot);
        put(slot, pieceClass, poid, script);
    }
    bool slotScriptLoaded(const StringId&, u64) override { return scriptLoaded; }

    // A piece made in the slot from its configuration.
    ControlledPiece* put(u32 slot, const WChar* pieceClass, u64 poid, const StringId& script = StringIdNull)
    {
        Slot& s = slots[slot];
        s.pieceClass = Id(pieceClass);
        s.poid = poid;
        s.script = script;
        s.piece = std::make_unique<ControlledPiece>();
        // Told last, when class, poid, script and piece are all in place, because the manager may
        // query the slot from inside the callback. Without a manager the slot is filled silently.
        if (man)
            man->onPieceCreated(slot, s.pieceClass, poid);
        return s.piece.get();
    }
    // Only the configuration (a clone that has not made the piece yet).
    void configure(u32 slot, const WChar* pieceClass, u64 poid)
    {
        slots[slot].pieceClass = Id(pieceClass);
        slots[slot].poid = poid;
    }
    void remove(u32 slot)
    {
        Slot& s = slots[slot];
        // The manager is told while the piece still exists, so it can detach from it; the reset
        // below then frees it. A slot that was merely configured is cleared without a callback.
        if (s.piece && man)
            man->onPieceDestroyed(slot);
        s = Slot{};
    }
    ControlledPiece* piece(u32 slot) { return slots[slot].piece.get(); }

    // Not owned. The rig sets it once the manager exists, so nothing is reported before that.
    GamePieceControllerMan* man = nullptr;
    Slot slots[GamePieceControllerSlots];
    std::vector<u32> pickedUp;
    std::vector<u32> added;
    bool scriptLoaded = true;

private:
    bool sob_;
    PixEnvironment* env_;
    PixOidpropManager* oidprops_;

public:
    RecordingGameKit framework;
};

// Hands requests back unchanged and counts them. It lives inside the rig, so deleteMe() must not
// free it.
struct PassAdapter final : PixTaskRequestAdapter
{
    int adapted = 0;
    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override
    {
        ++adapted;
        return request;
    }
    void deleteMe() override {}
};

// One kit (source of truth or clone) with its manager over fake subtrees.
struct ControllerRig
{
    // The kit takes the environment and property manager while the rig is being built, which
    // relies on both being declared ahead of it.
    explicit ControllerRig(bool sob) : kit(sob, env, &oidprops)
    {
        // Both services are put into the environment before the manager is constructed, so they
        // are there if it looks them up.
        SetOidpropManager(env, &oidprops);
        SetAutoCausalityTaskRequestAdapter(env, &adapter);
        man = std::make_unique<GamePieceControllerMan>(&kit);
        // Kit and manager refer to each other, so this half of the link can be made only after the
        // manager is constructed.
        kit.man = man.get();
    }
    ~ControllerRig()
    {
        // The manager goes first, while the kit, its pieces and the environment it works with are
        // still alive. Pieces left in slots are freed later with the kit, without a callback.
        man.reset();
        henv->deleteMe();
    }
    // The kit, manager and environment hold addresses of the rig's members, which a copy would
    // leave pointing into the old rig.
    ControllerRig(const ControllerRig&) = delete;
    ControllerRig& operator=(const ControllerRig&) = delete;

    FakeOidpropSubtree& ext() { return oidprops.subtree(kKit, u"/n_extpieces"); }
    FakeOidpropSubtree& states(u64 oid = 900, const std::u16string& name = u"/n_pieces")
    {
        return oidprops.subtree(oid, name);
    }
    // The controller's node with its locator, complete when valid.
    void announce(u64 poid, const std::u16string& locator, bool valid)
    {
        const std::string digits = std::to_string(poid);
        // Widens the decimal digits one by one, which works because they are plain ASCII: 77
        // becomes u"77".
        const std::u16string name(digits.begin(), digits.end());
        FakeOidpropNode* node = ext().root.add(name, locator.c_str());
        // Passing false leaves the controller announced but incomplete, for tests of that
        // in-between state.
        if (valid)
            node->addSubtree(u"n_valid");
    }
    GameKitGamePieceControllerTramp* tramp() { return man->controller(kController); }
    // Null until the manager has a controller for kController, so tests can ask at any time.
    GamePieceControllerProxy* proxy() { return tramp() ? tramp()->proxy : nullptr; }
    // Starts with one complete controller and its home piece in slot 0.
    ControllerRig& withController()
    {
        // The kit already knows its manager here, so onPieceCreated arrives before
        // startOperating(). Piece and node are both present when operation starts.
        home = kit.put(0, u"table", kController, Id(u"table.lua"));
        // Lets posOri() succeed at the origin without a setPosOri() call, which would also
        // overwrite the position.
        home->hasPose = true;
        announce(kController, kLocator, true);
        man->startOperating();
        return *this;
    }

    // Members are built in the order written: the environment comes from henv, and the kit needs
    // env and oidprops. The environment is a raw pointer that the destructor releases through
    // deleteMe().
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    FakeOidpropManager oidprops;
    PassAdapter adapter;
    SlotKit kit;
    std::unique_ptr<GamePieceControllerMan> man;
    // Borrowed from slot 0 and set by withController(); it dangles once that slot is removed or
    // refilled.
    ControlledPiece* home = nullptr;
};

}  // namespace GamePieceRig
