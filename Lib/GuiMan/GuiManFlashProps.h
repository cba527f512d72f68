// The Flash property table: named string properties that Flash HUDs share, each with up to ten
// listeners, kept in step with the pilot's property subtree "/p_FlashProps". Names, listeners and
// values are bounded: at most GuiManFlashPropCount names, each with GuiManFlashPropListenerCount
// listeners; longer values are cut (and logged).
#pragma once

#include "UiWin32/PixGuiManFlashPropMan.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

class PixEnvironment;

constexpr int GuiManFlashPropCount = 20;
constexpr int GuiManFlashPropValueUnits = 1024;

class GuiManFlashProps final : public PixGuiManFlashPropMan, private PixOidpropSubtreeUser
{
public:
    GuiManFlashProps() = default;
    ~GuiManFlashProps();
    GuiManFlashProps(const GuiManFlashProps&) = delete;
    GuiManFlashProps& operator=(const GuiManFlashProps&) = delete;

    void addFlashPropListener(PixGuiManFlashPropListener* listener, const StringId& name,
                              const StringId& defaultValue) override;
    void setFlashProp(const StringId& name, const StringId& value) override;
    void removeFlashPropListener(PixGuiManFlashPropListener* listener) override;

    // The oid property manager and the auto-causality adapter are found there.
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    // Cancels the requests and releases the subtree; with a pilot, loads the pilot's subtree.
    void setPilotDoid(u64 doid);
    // Cancels the outstanding requests; the subtree stays.
    void cancelRequests();
    // Cancels the requests and releases the subtree.
    void release();

    // The entry of the name, or null.
    GuiManFlashPropEntry* find(const StringId& name);
    void clear();
    // For tests: whether the subtree is loaded, and whether a load or an update is outstanding.
    bool subtreeLoaded() const { return subtree_ != nullptr; }
    bool loadOutstanding() const { return load_.request != nullptr; }
    bool updateOutstanding() const { return update_.request != nullptr; }

private:
    // The report of one outstanding request.
    struct Outstanding final : PixRequester
    {
        Outstanding(GuiManFlashProps* owner, bool load) : owner(owner), load(load) {}
        void onRequestComplete() override;
        void onRequestError(int code, const WChar* text) override;
        void cancel();
        GuiManFlashProps* owner;
        bool load;
        PixTaskRequest* request = nullptr;
    };

    // PixOidpropSubtreeUser
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override;
    void onSubtreeReleased(PixOidpropSubtree* subtree) override;

    void synchronise();
    void requestSubtree();
    void loaded();
    void loadFailed(const WChar* text);
    void updated(const WChar* error);
    // Adopts a node's value for an entry that is not pending; true when it differed.
    bool adopt(GuiManFlashPropEntry* entry, const StringId& nodeValue);
    void start(Outstanding& outstanding, PixTaskRequest* request);

    GuiManFlashPropEntry entries_[GuiManFlashPropCount];
    PixEnvironment* env_ = nullptr;
    u64 pilot_ = 0;
    PixOidpropSubtree* loading_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
    OidpropUserId user_ = nullptr;
    bool syncWanted_ = false;
    bool syncing_ = false;
    Outstanding load_{this, true};
    Outstanding update_{this, false};
};
