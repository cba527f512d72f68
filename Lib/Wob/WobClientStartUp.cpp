// Makes the object services for the client's start-up: the interactable manager (its menus are the
// in-world pop-ups when the menu manager is there) and the selection service, published as
// "wobSelectionService"; both pick through the viewer's screen pick, published as "wobScreenPick".
#include "Client/ClientObjectServices.h"
#include "Env/PixEnvironment.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "Wob/WobInteractableManager.h"
#include "Wob/WobSelectionService.h"
#include "Wob/WobViewerScreenPick.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

namespace {

class ObjectServices final : public PixClientObjectServices
{
public:
    explicit ObjectServices(PixEnvironment* env) : env_(env)
    {
        interactables_ = NewWobInteractableManager();
        interactables_->setEnvironment(env);
        interactables_->setScreenPick(WobViewerScreenPick());
        if (auto* menus = static_cast<GuiMenuManager2*>(env->variable(StringId(u"guiMenuManager"))))
            interactables_->setMenuManager(menus->menuManager());
        interactables_->setRunMode(RunModeOperating);
        selection_ = NewWobSelectionService();
        selection_->setEnvironment(env);
        selection_->setScreenPick(WobViewerScreenPick());
        env->setVariable(StringId(WobScreenPickEnvName), WobViewerScreenPick(), true);
        env->setVariable(StringId(WobSelectionServiceEnvName), selection_->selectionService(), true);
        selection_->setRunMode(RunModeOperating);
    }

    void setPilotDoid(u64 doid) override { interactables_->setPilotDoid(doid); }
    void stop() override
    {
        env_->setVariable(StringId(WobSelectionServiceEnvName), nullptr, true);
        env_->setVariable(StringId(WobScreenPickEnvName), nullptr, true);
        selection_->deleteMe();
        interactables_->deleteMe();
        delete this;
    }

private:
    PixEnvironment* env_;
    WobInteractableManager* interactables_ = nullptr;
    WobSelectionService* selection_ = nullptr;
};

PixClientObjectServices* MakeObjectServices(PixEnvironment* env)
{
    return env != nullptr ? new ObjectServices(env) : nullptr;
}

[[maybe_unused]] const bool Registered = [] {
    SetClientObjectServicesMaker(&MakeObjectServices);
    return true;
}();

}  // namespace
