// The kit's piece controllers: owned items elsewhere in the world that borrow up to 20 of the
// kit's pieces each. A controller announces itself in the kit's "n_extpieces" oidprop subtree;
// the manager keeps one tramp and one proxy per controller, maps each controller's pieces 0 to 19
// to kit slots, creates them on the source of truth and tells the proxies when their pieces and
// their home piece come and go.
#pragma once

#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

#include <map>

class PixEnvironment;
class PixGameKitFramework;
class PixGamePiece;
class GamePieceControllerMan;
class GamePieceControllerProxy;

constexpr u32 GamePieceControllerPieces = 20;
constexpr u32 GamePieceControllerSlots = 111;
constexpr u8 GamePieceControllerNotRequested = 255;
constexpr u8 GamePieceControllerRequested = 111;

// What the manager needs of its kit.
class PixGamePieceControllerKit
{
public:
    virtual u64 controllerKitDoid() = 0;
    virtual bool controllerKitIsSob() = 0;
    virtual PixEnvironment* controllerEnvironment() = 0;
    virtual PixOidpropManager* controllerOidpropManager() = 0;
    virtual PixGameKitFramework* controllerFramework() = 0;
    // The slot's standard configuration (slot 0 to 110).
    virtual StringId slotPieceClass(u32 slot) = 0;
    virtual u64 slotPiecePoid(u32 slot) = 0;
    virtual StringId slotPieceScript(u32 slot) = 0;
    // The piece made for the slot; null when none.
    virtual PixGamePiece* slotPiece(u32 slot) = 0;
    // Clears the slot's standard configuration on every copy.
    virtual void pickUpSlot(u32 slot) = 0;
    // Sets the slot's piece script and marks its configuration changed.
    virtual void setSlotScript(u32 slot, const StringId& script) = 0;
    // Adds a piece of the class in the free slot and writes its standard configuration (the class,
    // the script, the poid, at the kit's origin, no parent, no node).
    virtual void addControlledPiece(u32 slot, const WChar* pieceClass, const StringId& script, u64 poid) = 0;
    // Whether the script is loaded for the poid.
    virtual bool slotScriptLoaded(const StringId& script, u64 poid) = 0;

protected:
    ~PixGamePieceControllerKit() = default;
};

// A controlled-piece class "/<poid>/<index>": false unless it starts with "/", a decimal poid other
// than 0 follows up to the next "/", and a decimal index follows that.
bool GamePieceControllerParseClass(const WChar* pieceClass, u64* poid, u32* index);

// The manager's face for one controller.
class GameKitGamePieceControllerTramp
{
public:
    GameKitGamePieceControllerTramp(GamePieceControllerMan* man, u64 poid);
    virtual ~GameKitGamePieceControllerTramp() = default;
    GameKitGamePieceControllerTramp(const GameKitGamePieceControllerTramp&) = delete;
    GameKitGamePieceControllerTramp& operator=(const GameKitGamePieceControllerTramp&) = delete;

    virtual void requestControlledPiece(u32 controlledPieceIndex);
    virtual void releaseControlledPiece(u32 controlledPieceIndex);
    virtual void setControlledPieceClass(u32 controlledPieceIndex, const StringId& pieceClass);

    GamePieceControllerMan* man;
    GamePieceControllerProxy* proxy = nullptr;
    u64 controllerPoid;
    StringId piecesSubtree;
    // By controlled piece: 255 not requested, 111 requested without a piece, else the kit slot.
    u8 realPieceIndexes[GamePieceControllerPieces];
    u8 homePieceIndex = 255;
    // Requests that found the kit full, by controlled piece bit; tried again on every step.
    u32 awaitingSlot = 0;
};

class GamePieceControllerMan final : private PixOidpropSubtreeUser, private PixRequester
{
public:
    explicit GamePieceControllerMan(PixGamePieceControllerKit* kit);
    ~GamePieceControllerMan();
    GamePieceControllerMan(const GamePieceControllerMan&) = delete;
    GamePieceControllerMan& operator=(const GamePieceControllerMan&) = delete;

    void startOperating();
    void stopOperating();
    void stepControllers();
    void reevaluateActiveControllers();
    // Notices of the kit's piece list.
    void onPieceCreated(u32 pieceIndex, const StringId& pieceClass, u64 piecePoid);
    void onPieceDestroyed(u32 pieceIndex);
    void onPieceConfigChanged(u32 pieceIndex, u64 piecePoid);
    void onPieceReady(u32 pieceIndex, u64 piecePoid);
    // Calls of the proxies, through their tramps.
    void requestControlledPiece(GameKitGamePieceControllerTramp* tramp, u32 controlledPieceIndex);
    void releaseControlledPiece(GameKitGamePieceControllerTramp* tramp, u32 controlledPieceIndex);
    void setControlledPieceClass(GameKitGamePieceControllerTramp* tramp, u32 controlledPieceIndex,
                                 const StringId& pieceClass);

    // State seen by tests.
    GameKitGamePieceControllerTramp* controller(u64 poid) const;
    size_t controllerCount() const { return controllers_.size(); }
    bool subscribed() const { return subtree_ != nullptr; }
    bool requestPending() const { return request_ != nullptr; }
    // The controller and its piece index a slot holds; false when none.
    bool pieceController(u32 slot, u64* poid, u32* controlledPieceIndex) const;
    PixGamePieceControllerKit* kit() const { return kit_; }
    // The destroyed proxies' count, for tests that follow a proxy's life.
    u32 proxiesDestroyed() const { return proxiesDestroyed_; }

private:
    struct PieceController
    {
        u8 controlledPieceIndex = 255;
        GameKitGamePieceControllerTramp* controller = nullptr;
    };

    void hookUpOidprops();
    void ensureSubtreeFlags();
    // Completeness of a controller node, its poid and its pieces subtree.
    bool controllerNodeCompleteAndCurrent(const StringId& name, PixOidpropNode* node, u64* poid,
                                          StringId* piecesSubtree);
    void reevaluateController(const StringId& name);
    void configureControllerProxy(GameKitGamePieceControllerTramp* tramp, const StringId& piecesSubtree);
    void destroyControllerProxy(u64 poid);
    void notifyControllerOnPieceCreated(GameKitGamePieceControllerTramp* tramp, u32 realPieceIndex,
                                        u32 controlledPieceIndex);
    void notifyControllerOnPieceDestroyed(u32 realPieceIndex);
    // The slot's class read as a controlled-piece class; poid 0 and index 255 when it is none.
    void slotControlledClass(u32 slot, u64* poid, u32* index);
    bool isControlledSlot(u32 slot);
    void pickUpSlot(u32 slot);
    u64 doid() { return kit_->controllerKitDoid(); }

    // PixRequester (the subtree request).
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    // PixOidpropSubtreeUser.
    void onSubtreeFlagsChanged(PixOidpropSubtree* subtree) override;
    void onChildSubtreeAdded(PixOidpropSubtree* subtree, const StringId& name) override;
    void onChildSubtreeRemoved(PixOidpropSubtree* subtree, const StringId& name) override;
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override;
    void onSubtreeReleased(PixOidpropSubtree* subtree) override;

    PixGamePieceControllerKit* kit_;
    PixOidpropSubtree* subtree_ = nullptr;
    PixOidpropSubtree* received_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    OidpropUserId subscription_ = nullptr;
    std::map<u64, GameKitGamePieceControllerTramp*> controllers_;
    PieceController pieceControllers_[GamePieceControllerSlots];
    u32 proxiesDestroyed_ = 0;
};
