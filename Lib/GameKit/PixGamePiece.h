// A game piece as the kit drives it, the factory the kit makes pieces with, the kit's script-load
// answers and the object highlighter the kit registers with.
#pragma once

#include "GameKit/PixGamePieceControl.h"
#include "HostApi/PixObjectHighlighter.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTbufSink;
class PiWobPresence;
class PixExperienceControls;
class PixGameKitFramework;
class PixObstacleDiraBase;
class PixRenderer;
class PixSubthob;
class PixSubthobUser;

// Where a piece's obstaclette came to rest after sinking, as its obstacle reports it: the new
// world pose and the object it rests on (null: the floor).
struct GamePieceSinkResult
{
    Triple position{0, 0, 0};
    FastOri orientation{0, 0, 0, 1};
    PiWobPresence* restingOn = nullptr;
};

// What the obstaclette drawing a piece tells it: where the piece is drawn.
class GamePieceDrawContext
{
public:
    // 0 with the pose the piece is drawn at; else a failure.
    virtual int drawnPose(Triple* position, FastOri* orientation) = 0;

protected:
    ~GamePieceDrawContext() = default;
};

class PixGamePiece
{
public:
    virtual void setDiraType(u32 type) = 0;
    virtual void setHostParentId(u64 id) = 0;
    virtual void setHostDoid(u64 doid) = 0;
    virtual void setSuspended(bool suspended) = 0;
    virtual void createEffects() = 0;
    virtual void destroyEffects() = 0;
    virtual void stepPiece() = 0;
    virtual void setGameKitFramework(PixGameKitFramework* kit) = 0;
    virtual void setPieceClass(const StringId& pieceClass) = 0;
    virtual void setScriptName(const StringId& script) = 0;
    virtual void setPoid(u64 poid) = 0;
    virtual StringId pieceClass() = 0;
    virtual StringId scriptName() = 0;
    virtual u64 poid() = 0;
    virtual void setPosOri(const Triple& position, const FastOri& orientation) = 0;
    // 0 with the pose written (either pointer may be null); 1 when the piece has no pose yet.
    virtual int posOri(Triple* position, FastOri* orientation) = 0;
    // A pose shown instead of the piece's own while it is placed by hand; cleared, the piece shows its own.
    virtual void setOverridePosOri(const Triple& position, const FastOri& orientation) = 0;
    virtual void clearOverridePosOri() = 0;
    // The piece's configuration from its class tables, once its script has loaded.
    virtual void notifyScriptLoaded() = 0;
    // Lets the piece sink to the ground (suppress: keep it where it is); it reports its new height
    // through the kit's rehashPieceHeight.
    virtual void applySinkToGround(bool suppress) = 0;
    // The 8-bit presence id of the piece's obstaclette; false when it has none.
    virtual bool presenceId(u8* id) = 0;
    virtual void setUser(PixSubthobUser* user) = 0;
    virtual void setDeployerDoid(u64 doid) = 0;
    virtual u64 deployerDoid() = 0;
    // The piece class a node of the piece's model offers (node index from 0); null when none.
    virtual StringId nodePieceClass(u32 node) = 0;
    // The format and data area of the piece's configuration block.
    virtual void configDesc(const WChar** format, void** data) = 0;
    // The piece's face for a query by component id, or null when the piece does not answer it.
    virtual void* queryInterface(const StringId& name, s32 componentId) = 0;
    virtual void deleteMe() = 0;
    // What the obstacle carrying the piece's model calls (the kit's pieceObject gives this face).
    // The pose shown instead of the piece's own; false when none is set.
    virtual bool overridePosOri(Triple* position, FastOri* orientation)
    {
        (void)position;
        (void)orientation;
        return false;
    }
    // Placement by hand: whether the model has loaded; the smaller and larger of the two level
    // extents its obstaclette reports at the step (false when it reports none); whether the piece
    // may stand at a pose (its sink test and its footprint) and whether its footprint alone fits.
    virtual bool isModelReady() { return true; }
    virtual bool obstacletteExtents(s64 step, double* smaller, double* larger)
    {
        (void)step;
        (void)smaller;
        (void)larger;
        return false;
    }
    virtual bool checkPlacement(const Triple& position, const FastOri& orientation, s64 step)
    {
        (void)position;
        (void)orientation;
        (void)step;
        return true;
    }
    virtual bool checkFootprint(const Triple& position, const FastOri& orientation, s64 step)
    {
        (void)position;
        (void)orientation;
        (void)step;
        return true;
    }
    // The model came to rest after sinking.
    virtual void onSunk(const GamePieceSinkResult& sunk) { (void)sunk; }
    // While the model is drawn: the piece's own drawing at the drawn pose.
    virtual void drawIndicators(GamePieceDrawContext* context, PixRenderer* renderer)
    {
        (void)context;
        (void)renderer;
    }
    // What piece controllers drive: the item that owns the piece, its dynamic surface, a pose
    // source it follows (null: its own placement), the listener its experience reports emotions
    // to, its experience (null: none), whether someone holds it, and a hotspot of its model
    // (false when the model has none of that name).
    virtual void setOwnerPoid(u64 poid) { (void)poid; }
    virtual void setDynamicSurface(const StringId& surface) { (void)surface; }
    virtual void setPositionProvider(PixGamePiecePositionProvider* provider) { (void)provider; }
    virtual void setEmotionListener(PixGamePieceEmotionListener* listener) { (void)listener; }
    virtual PixControlledPieceExperience* experience() { return nullptr; }
    virtual bool isHeld() { return false; }
    virtual bool hotspot(const WChar* name, Triple* offset, FastOri* orientation)
    {
        (void)name;
        (void)offset;
        (void)orientation;
        return false;
    }
    // The kit's host record: its sinks carry the records of the piece's experience, and it
    // replays the records it keeps to a new experience.
    virtual void setKitDira(PixObstacleDiraBase* kitRecord) { (void)kitRecord; }
    // The experience's pending state records into the sink now.
    virtual void flushExperienceState(PiTbufSink* sink) { (void)sink; }
    // The hosted experience's part face and the controls it offers its controller; null without
    // experience.
    virtual PixSubthob* experienceInfo() { return nullptr; }
    virtual PixExperienceControls* experienceControls() { return nullptr; }
    // The doid of the avatar in a slot of its experience; 0 without experience or avatar there.
    virtual u64 avatarInSlot(u32 slot)
    {
        (void)slot;
        return 0;
    }
    // One state record or request of the piece's experience, in the experience's own wire form
    // (its member code first); nothing without experience.
    virtual void receiveExperienceState(const u8* bytes, u32 length)
    {
        (void)bytes;
        (void)length;
    }
    virtual void receiveExperienceDeve(u64 requester, const u8* bytes, u32 length)
    {
        (void)requester;
        (void)bytes;
        (void)length;
    }
    // The world pose of a named point of the piece's model: 0 with it written (either pointer may
    // be null); 1 when the piece has no model or no point of that name.
    virtual int anchorPosOri(const WChar* anchor, Triple* position, FastOri* orientation)
    {
        (void)anchor;
        (void)position;
        (void)orientation;
        return 1;
    }
    // For the model and material overrides: the name of the model shown, the number of its
    // materials and the name of one (null past the count or while the model is not ready), and
    // a fresh read of the piece's class entry.
    virtual StringId shownModelName() { return StringId(); }
    virtual u32 modelMaterialCount() { return 0; }
    virtual StringId modelMaterialName(u32 index)
    {
        (void)index;
        return StringId();
    }
    virtual void rereadClassEntry() {}

protected:
    ~PixGamePiece() = default;
};

// Makes the piece of a class in a component slot (0 to 110); null when it cannot.
using GamePieceFactory = PixGamePiece* (*)(PixGameKitFramework* kit, u32 component, const WChar* pieceClass);
// The factory kits make their pieces with (null: kits make none). Returns the previous one.
GamePieceFactory SetGamePieceFactory(GamePieceFactory factory);

class PixGameKitScriptLoadUser
{
public:
    virtual void onScriptLoaded(const WChar* name) = 0;
    virtual void onScriptLoadFailed(const WChar* name) = 0;
    virtual void onScriptReloaded(const WChar* name) = 0;

protected:
    ~PixGameKitScriptLoadUser() = default;
};

