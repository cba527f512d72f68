// Makes the object services for the client's start-up: the interactable manager (its menus are the
// in-world pop-ups when the menu manager is there) and the selection service, published as
// "wobSelectionService"; both pick through the viewer's screen pick, published as "wobScreenPick".
#include "Client/ClientObjectServices.h"
#include "Env/EnvAccessors.h"
#include "Camera/PixAnimoCam.h"
#include "Env/PixEnvironment.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "Ui/PiUiWindow.h"
#include "Ui/UiEvent.h"
#include "Viewer/PixViewer.h"
#include "Viewer/PixViewerNeighbours.h"
#include "Wob/PixWobScreenPick.h"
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
        refreshMenus();
        interactables_->setRunMode(RunModeOperating);
        selection_ = NewWobSelectionService();
        selection_->setEnvironment(env);
        selection_->setScreenPick(WobViewerScreenPick());
        env->setVariable(StringId(WobScreenPickEnvName), WobViewerScreenPick(), true);
        env->setVariable(StringId(WobSelectionServiceEnvName), selection_->selectionService(), true);
        selection_->setRunMode(RunModeOperating);
    }

    void setPilotDoid(u64 doid) override { interactables_->setPilotDoid(doid); }
    PixViewerInteractables* viewerInteractables() override { return &viewPosition_; }
    void setClientWindows(PiUiFocusDistributor* distributor, PiUiWindow* viewport) override
    {
        view_.viewport = viewport;
        PixWobViewSize* view = viewport != nullptr ? &view_ : nullptr;
        interactables_->setView(view);
        selection_->setView(view);
        // The selection takes the mouse focus through the distributor the screen published.
        if (distributor != nullptr)
            selection_->setEnvironment(env_);
    }
    PiUiEventSink* viewportStage(PiUiEventSink* next) override
    {
        interactables_->setNextEventHandler(next);
        stage_.next = next;
        return &stage_;
    }
    void stop() override
    {
        refreshMenus();
        interactables_->setView(nullptr);
        interactables_->setNextEventHandler(nullptr);
        env_->setVariable(StringId(WobSelectionServiceEnvName), nullptr, true);
        env_->setVariable(StringId(WobScreenPickEnvName), nullptr, true);
        selection_->deleteMe();
        interactables_->deleteMe();
        delete this;
    }

private:
    // The GUI's menus come and go with the GUI manager, which may start after this; its published
    // menu manager is looked up again before each pointer event.
    void refreshMenus()
    {
        auto* menus = static_cast<GuiMenuManager2*>(env_->variable(StringId(u"guiMenuManager")));
        PixGuiMenuManager* manager = menus != nullptr ? menus->menuManager() : nullptr;
        if (manager != interactables_->menuManager())
            interactables_->setMenuManager(manager);
    }

    // The 3-D view is the viewport's client area.
    struct ViewportSize final : PixWobViewSize
    {
        int viewWidth() override { return viewport != nullptr ? viewport->clientWidth() : 0; }
        int viewHeight() override { return viewport != nullptr ? viewport->clientHeight() : 0; }
        PiUiWindow* viewport = nullptr;
    };

    // Mouse events over an interactable go to the manager's hover face, seen from the viewer's
    // current view; the rest go on.
    struct Stage final : PiUiEventSink
    {
        explicit Stage(ObjectServices* owner) : owner(owner) {}
        void onUiEvent(UiEvent& event) override
        {
            int x = 0, y = 0;
            if (event.type == UiEventTypeMousePositionChange) {
                x = event.value0;
                y = event.value1;
            } else if (event.type == UiEventTypeLeftMouseButton || event.type == UiEventTypeRightMouseButton) {
                x = event.value1;
                y = event.value2;
            } else {
                passOn(event);
                return;
            }
            owner->refreshMenus();
            if (PixViewer* viewer = GetViewer(owner->env_)) {
                if (PixViewerViewSource* source = viewer->viewSource()) {
                    CameraView camera{};
                    source->currentView(&camera);
                    owner->interactables_->setCameraView(camera);
                }
            }
            double distance = 0.0;
            if (PixWobInteractableHover* hover = owner->interactables_->interactableAt(x, y, &distance))
                hover->onUiEvent(event);
            else
                passOn(event);
        }
        void passOn(UiEvent& event)
        {
            if (next != nullptr)
                next->onUiEvent(event);
        }
        ObjectServices* owner;
        PiUiEventSink* next = nullptr;
    };

    // The viewer's frames give the manager their view position.
    struct ViewPosition final : PixViewerInteractables
    {
        explicit ViewPosition(ObjectServices* owner) : owner(owner) {}
        void setViewPosition(const Triple& position) override { owner->interactables_->setViewPosition(position); }
        ObjectServices* owner;
    };

    PixEnvironment* env_;
    ViewportSize view_;
    ViewPosition viewPosition_{this};
    Stage stage_{this};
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
