// The browser-window manager as the client's browser windows.
#include "Client/ClientBrowserWindows.h"
#include "OutZamta/OutZamtaBrowserWindow.h"
#include "OutZamta/OutZamtaManager.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

namespace {

class OutZamtaClientSubsystem final : public PixClientBrowserWindows
{
public:
    explicit OutZamtaClientSubsystem(PixEnvironment* env) : manager_(NewOutZamtaManager())
    {
        manager_->setEnvironment(env);
        // The local pages of the installation may open in browser windows.
        WChar folder[4096] = {};
        SnprintfU(folder, 4096, u"%s/resources", ZamtaRootPath());
        manager_->setResourceFolder(folder);
        manager_->setRunMode(RunModeOperating);
        // The client starts with the 3-D view in focus.
        manager_->setOutZamtaClientState(OutZamtaClientStateInZamta);
    }
    PixOutZamtaWindowPlacementRegistry* placementRegistry() override { return manager_->placementRegistry(); }
    void setViewportSize(int width, int height) override
    {
        // The manager passes it on to its windows.
        manager_->setViewportSize(width, height);
    }
    void setClientWindow(MyWin32UiManager* ui, PiEventQueue* queue, PiUiWindow* viewport) override
    {
        releaseWindows();
        if (ui == nullptr)
            return;
        windows_ = NewOutZamtaBrowserWindows();
        windows_->setUiManager(ui);
        windows_->setEventQueue(queue);
        windows_->setViewportWindow(viewport);
        // Given the view's size by the manager, which hears its changes from now on.
        manager_->setBrowserMaker(windows_);
    }
    PixOutZamtaTransitionNotify* transitionNotify() override { return manager_->transitionNotify(); }
    void setPilotSettingsStore(PixAvCustResourceValues* store) override { store_ = store; }
    bool saveSettingsIfChanged(PixAvCustResourceValues* store) override
    {
        // Only into the store the pilot's positions were read from: the records kept before they
        // were in would overwrite the saved ones.
        if (store == nullptr || store != loadedFrom_ || !manager_->pilotSpecificSettingsChanged())
            return false;
        manager_->saveSettings(store);
        return true;
    }
    void setPilotDoid(u64 doid) override
    {
        if (doid != 0) {
            manager_->loadPilotSpecificSettings(store_);
            loadedFrom_ = store_;
        } else {
            manager_->closeAllOutZamtaWindows();
            manager_->unloadPilotSpecificSettings();
            loadedFrom_ = nullptr;
        }
    }
    void stop() override
    {
        releaseWindows();
        manager_->setRunMode(RunModeFrozen);
        manager_->deleteMe();
        delete this;
    }

private:
    // The windows close before the maker that made them goes.
    void releaseWindows()
    {
        if (windows_ == nullptr)
            return;
        manager_->closeAllOutZamtaWindows();
        manager_->setBrowserMaker(nullptr);
        windows_->deleteMe();
        windows_ = nullptr;
    }

    PoxOutZamtaManager* manager_;
    // The browser windows on the client window (null until it is given).
    PoxOutZamtaBrowserWindows* windows_ = nullptr;
    PixAvCustResourceValues* store_ = nullptr;
    // The store of the last load (null: none).
    PixAvCustResourceValues* loadedFrom_ = nullptr;
};

PixClientBrowserWindows* MakeOutZamtaClientSubsystem(PixEnvironment* env)
{
    if (env == nullptr)
        return nullptr;
    return ZAMTA_NEW_TAG("OutZamtaClientSubsystem", SystemNew, false) OutZamtaClientSubsystem(env);
}

const bool sRegistered = [] {
    SetClientBrowserWindowsMaker(&MakeOutZamtaClientSubsystem);
    return true;
}();

} // namespace
