// A kit's record of one owned piece: it holds the item's "/p_gamekit" oidprop subtree, whose root
// value is the doid of the kit the piece is deployed in, reads and writes that doid, and tells the
// kit when another kit claims the piece.
#pragma once

#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class GameKitFramework1;
class PixGameKitFramework;

class GameKitExtensionPobInfo final : private PixOidpropSubtreeUser
{
public:
    GameKitExtensionPobInfo(GameKitFramework1* kit, u64 poid);
    ~GameKitExtensionPobInfo();
    GameKitExtensionPobInfo(const GameKitExtensionPobInfo&) = delete;
    GameKitExtensionPobInfo& operator=(const GameKitExtensionPobInfo&) = delete;

    u64 poid() const { return poid_; }
    // Subscribes to the item's subtree.
    void hookUpOidprop(PixOidpropManager* manager);
    // False while no subtree is held or a subscription is pending.
    bool deployedDoid(u64* doid);
    // Writes a new deployed doid (only with a subtree); the same pair again writes nothing.
    void setDeployedDoid(u64 doid, bool forced);
    // Subscribes again when not subscribed; otherwise rewrites the last value, forced.
    void refresh();
    // Cancels what is pending and lets the subtree go.
    void release();
    // Told (inside a fault guard) where the piece went when another kit writes it.
    void setListener(PixGameKitFramework* listener) { listener_ = listener; }
    bool subscribed() const { return subtree_ != nullptr; }

    // Retry bookkeeping of the kit: the step of the last failed request and the delay in steps.
    s64 failedStep = 0;
    u32 retryDelay = 32;

private:
    // The two requests report to their own requesters.
    class Subscription final : public PixRequester
    {
    public:
        explicit Subscription(GameKitExtensionPobInfo* owner) : owner_(owner) {}
        void onRequestComplete() override { owner_->onSubscribed(); }
        void onRequestError(int code, const WChar* text) override { owner_->onSubscribeError(code, text); }

    private:
        GameKitExtensionPobInfo* owner_;
    };
    class Update final : public PixRequester
    {
    public:
        explicit Update(GameKitExtensionPobInfo* owner) : owner_(owner) {}
        void onRequestComplete() override { owner_->onUpdated(); }
        void onRequestError(int code, const WChar* text) override { owner_->onUpdateError(code, text); }

    private:
        GameKitExtensionPobInfo* owner_;
    };

    void onSubscribed();
    void onSubscribeError(int code, const WChar* text);
    void onUpdated();
    void onUpdateError(int code, const WChar* text);
    void cancelUpdate();
    void readDeployedDoid();

    // PixOidpropSubtreeUser.
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override;
    void onSubtreeReleased(PixOidpropSubtree*) override {}

    GameKitFramework1* kit_;
    u64 poid_;
    PixOidpropManager* manager_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
    PixOidpropSubtree* received_ = nullptr;
    OidpropUserId userId_ = nullptr;
    PixTaskRequest* subscribeReq_ = nullptr;
    PixTaskRequest* updateReq_ = nullptr;
    u64 deployedDoid_ = 0;
    bool written_ = false;
    u64 writtenDoid_ = 0;
    bool writtenForced_ = false;
    PixGameKitFramework* listener_ = nullptr;
    Subscription subscription_{this};
    Update update_{this};
};
