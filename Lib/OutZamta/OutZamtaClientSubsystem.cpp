// The browser-window manager as the client's browser windows.
#include "Client/ClientBrowserWindows.h"
#include "OutZamta/OutZamtaManager.h"
#include "ZamtaCore/Heap.h"

namespace {

class OutZamtaClientSubsystem final : public PixClientBrowserWindows
{
public:
    explicit OutZamtaClientSubsystem(PixEnvironment* env) : manager_(NewOutZamtaManager())
    {
        manager_->setEnvironment(env);
        manager_->setRunMode(RunModeOperating);
    }
    PixOutZamtaWindowPlacementRegistry* placementRegistry() override { return manager_->placementRegistry(); }
    void setViewportSize(int width, int height) override { manager_->setViewportSize(width, height); }
    void setPilotDoid(u64 doid) override
    {
        if (doid != 0) {
            manager_->loadPilotSpecificSettings();
        } else {
            manager_->closeAllOutZamtaWindows();
            manager_->unloadPilotSpecificSettings();
        }
    }
    void stop() override
    {
        manager_->setRunMode(RunModeFrozen);
        manager_->deleteMe();
        delete this;
    }

private:
    PoxOutZamtaManager* manager_;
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
