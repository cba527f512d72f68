// The kit's side of one piece controller: it follows the controller's subtree of piece states
// (nodes "0" to "19"), asks the manager for a kit piece per node and keeps each piece showing its
// state: class, dynamic surface and position, from the home piece, a node of it or the avatar in
// an experience slot. Emotions of a state are played on the home piece's experience (on clones),
// and the pieces step through their parts as the emotion reaches its annotations.
#pragma once

#include "GameKit/GameKitControlledPieceState.h"
#include "GameKit/GamePieceControllerMan.h"
#include "GameKit/PixGamePieceControl.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaRequestApi/Request.h"

#include <map>
#include <memory>
#include <utility>

class GamePieceControllerProxy;

constexpr u32 GamePieceControllerMaxAnnotations = 16;

// One emotion that pieces follow.
struct GamePieceControllerAnim
{
    s32 requestId = -1;
    StringId emotionTag;
    u8 slot = 255;
    StringId annotations[GamePieceControllerMaxAnnotations];
    u32 numAnnotations = 0;
    u8 ownerIndex = 0;
    bool started = false;
    bool stopped = false;
    bool needsReevaluation = false;

    bool hasAnnotation(const StringId& name) const;
};

// One controlled piece of the proxy.
class GamePieceControllerPieceTramp final : public PixGamePiecePositionProvider
{
public:
    int computePosOri(s64 time, Triple* position, Triple* velocity, FastOri* orientation, Triple* spin) override;

    GamePieceControllerProxy* proxy = nullptr;
    PixGamePiece* piece = nullptr;
    GameKitControlledPieceState state;
    GamePieceControllerAnim* anim = nullptr;
    u8 currentPart = 0;
    u8 index = 0;
    u32 stateVersion = 0;
    bool active = false;
    bool needsUpdate = false;
};

class GamePieceControllerProxy final : public RunModeMixIn,
                                       private PixGamePieceEmotionListener,
                                       private PixRequester,
                                       private PixOidpropSubtreeUser
{
public:
    GamePieceControllerProxy();
    ~GamePieceControllerProxy() override;

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override { reinitialise(); }
    void reinitialise();

    void setController(GameKitGamePieceControllerTramp* controller) { controller_ = controller; }
    void setKit(PixGameKitFramework* kit) { kit_ = kit; }
    void setOidpropManager(PixOidpropManager* manager) { oidprops_ = manager; }
    void setPiecesSubtree(const StringId& locator)
    {
        piecesSubtree_ = locator;
        locatorInvalid_ = false;
    }
    void setPoid(u64 poid) { controllerPoid_ = poid; }
    void setCausality(PixEnvironment* environment) { causality_ = environment; }

    void step();

    void onHomePieceAvailable(PixGamePiece* piece, u32 componentId);
    void onHomePieceUnavailable();
    void onHomePieceConfigChanged();
    void onControlledPieceAvailable(u32 index, PixGamePiece* piece, u32 componentId);
    void onControlledPieceUnavailable(u32 index);

    // State seen by tests.
    const GamePieceControllerPieceTramp& pieceTramp(u32 index) const { return pieceTramps_[index]; }
    size_t animCount() const { return anims_.size(); }
    PixGamePiece* homePiece() const { return homePiece_; }
    bool subscribed() const { return subtree_ != nullptr; }
    bool locatorInvalid() const { return locatorInvalid_; }
    u64 controllerPoid() const { return controllerPoid_; }
    PixGamePieceEmotionListener* emotionListener() { return this; }

    // Where a piece attached to an experience slot asks to be.
    int computePosOri(GamePieceControllerPieceTramp& tramp, Triple* position, Triple* velocity, FastOri* orientation,
                      Triple* spin);

private:
    using AnimKey = std::pair<u32, u8>;

    bool isClob();
    u64 kitDoid();
    void subscribe();
    void createPiece(u32 index);
    void destroyPiece(u32 index);
    void readPieceState(u32 index, bool isNew);
    void detachAnim(GamePieceControllerPieceTramp& tramp);
    bool advancePart(GamePieceControllerAnim* anim, GamePieceControllerPieceTramp& tramp);
    void reevaluateAnim(GamePieceControllerAnim* anim);
    void updatePiece(u32 index);
    GamePieceControllerAnim* animEntry(u32 serial, u8 owner);
    GamePieceControllerAnim* findAnim(u32 slot, s32 requestId);
    void removeAnim(GamePieceControllerAnim* anim);

    // PixGamePieceEmotionListener.
    void onEmotionStarting(u32, s32) override {}
    void onEmotionAnnotation(u32 slot, s32 requestId, const WChar* annotation) override;
    void onEmotionStopping(u32, s32) override {}
    void onEmotionStopped(u32 slot, s32 requestId) override;
    // PixRequester.
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    // PixOidpropSubtreeUser.
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override;
    void onSubtreeReleased(PixOidpropSubtree* subtree) override;

    GameKitGamePieceControllerTramp* controller_ = nullptr;
    PixGameKitFramework* kit_ = nullptr;
    PixOidpropManager* oidprops_ = nullptr;
    StringId piecesSubtree_;
    u64 controllerPoid_ = 0;
    PixGamePiece* homePiece_ = nullptr;
    u32 homeComponent_ = 0;
    PixEnvironment* causality_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
    PixOidpropSubtree* received_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    OidpropUserId subscription_ = nullptr;
    GamePieceControllerPieceTramp pieceTramps_[GamePieceControllerPieces];
    std::map<AnimKey, std::unique_ptr<GamePieceControllerAnim>> anims_;
    bool locatorInvalid_ = false;
    bool homePieceChanged_ = false;
};

// A new proxy in run mode Frozen.
GamePieceControllerProxy* NewGamePieceControllerProxy();
