// A game-kit piece for obstacle tests that records the obstacle's calls.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "GameKit/PixGamePiece.h"
#include "ObstacleApi/PixObstacleDiraBase.h"

#include <vector>

// A kit piece that records the obstacle's calls; its presence id is settable (-1: none). It also
// owns further presences, as a piece owns the one of its model.
class RecordingObstaclettePiece final : public PixGamePiece, public PixSubthobUser
{
public:
    // Lets a test reach the piece that was created through Make(), whose caller sees only the
    // interface. It points to the newest piece still alive, or is null once that one is deleted.
    static inline RecordingObstaclettePiece* last = nullptr;
    // Ignores its arguments. The piece is on the heap and belongs to the caller, who ends it with
    // deleteMe().
    static PixGamePiece* Make(PixGameKitFramework*, u32, const WChar*)
    {
        last = new RecordingObstaclettePiece();
        return last;
    }

    bool overridePosOri(Triple* position, FastOri* orientation) override
    {
        // Counted before the decision, so refused requests are included; on refusal the outputs
        // stay untouched.
        ++overrideAsked;
        if (!hasOverride)
            return false;
        *position = overridePosition;
        *orientation = overrideOrientation;
        return true;
    }
    void onSunk(const GamePieceSinkResult& sunk) override { sinks.push_back(sunk); }
    void setKitDira(PixObstacleDiraBase* record) override { kitRecord = record; }
    PixObstacleDiraBase* kitRecord = nullptr;  // the kit's host record it was given
    void drawIndicators(GamePieceDrawContext* context, PixRenderer* renderer) override
    {
        Drawn d;
        // The pose is asked for during the call and stored, so that a test can compare it after
        // the frame is over.
        d.answer = context->drawnPose(&d.position, &d.orientation);
        d.renderer = renderer;
        draws.push_back(d);
    }
    bool presenceId(u8* id) override
    {
        // presence is an int so that a negative value can mean none; values to be reported must
        // lie within 0 to 255, the range of the u8.
        if (presence < 0)
            return false;
        *id = static_cast<u8>(presence);
        return true;
    }
    void deleteMe() override
    {
        // Clears the pointer only if it is this piece. With A made and then B, deleting A leaves
        // last at B.
        if (last == this)
            last = nullptr;
        delete this;
    }
    // Offers no further interface, whatever id is asked for.
    void* queryInterface(const StringId&, s32) override { return nullptr; }

    void setDiraType(u32) override {}
    void setHostParentId(u64) override {}
    void setHostDoid(u64) override {}
    void setSuspended(bool) override {}
    void createEffects() override {}
    void destroyEffects() override {}
    void stepPiece() override {}
    void setGameKitFramework(PixGameKitFramework*) override {}
    void setPieceClass(const StringId&) override {}
    void setScriptName(const StringId&) override {}
    void setPoid(u64) override {}
    StringId pieceClass() override { return StringId(); }
    StringId scriptName() override { return StringId(); }
    u64 poid() override { return 0; }
    void setPosOri(const Triple&, const FastOri&) override {}
    // Returns 1 without writing either output.
    int posOri(Triple*, FastOri*) override { return 1; }
    void setOverridePosOri(const Triple&, const FastOri&) override {}
    void clearOverridePosOri() override {}
    void notifyScriptLoaded() override {}
    void applySinkToGround(bool) override {}
    void setUser(PixSubthobUser*) override {}
    void setDeployerDoid(u64) override {}
    u64 deployerDoid() override { return 0; }
    StringId nodePieceClass(u32) override { return StringId(); }
    void configDesc(const WChar** format, void** data) override
    {
        *format = u"";
        *data = nullptr;
    }

    // Set by the test, like the override fields below; the defaults report no presence and no
    // override.
    int presence = -1;
    bool hasOverride = false;
    Triple overridePosition{0, 0, 0};
    FastOri overrideOrientation = FastOri::identity();
    int overrideAsked = 0;
    std::vector<GamePieceSinkResult> sinks;
    struct Drawn
    {
        // Stays -1 until the draw context has answered, which sets it apart from an answer of 0.
        int answer = -1;
        Triple position{0, 0, 0};
        FastOri orientation = FastOri::identity();
        PixRenderer* renderer = nullptr;
    };
    // One entry for each drawIndicators() call, in call order.
    std::vector<Drawn> draws;
};

