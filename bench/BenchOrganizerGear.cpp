// The Organizer's gear folders beside stock Qt, on the offscreen platform: the gear translator
// files 2,000 owned items from a briefcase into "My Things" and the folder view shows the folder
// in its list, which is then painted; the peer fills a QStandardItemModel shown by a QTreeView
// with 2,000 names and paints it (target: within 3x). The items have no script, or each runs
// its item script (one script asset, read once and then cached) for its name, status and picture.
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementNativeListView1.h"
#include "GuiElement/GuiElementNativeTreeView1.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "OrganizerPobShelf.h"
#include "OrganizerUi/OrganizerFolderViewMan.h"
#include "OrganizerUi/OrganizerGearTranslator.h"
#include "OrganizerUi/PixOrganizerFolderView.h"
#include "OrganizerUi/PixOrganizerWindowHost.h"
#include "MemScriptAssets.h"
#include "Os/OsEnvironment.h"
#include "Script/FidSafeScriptFactory.h"
#include "SystemScriptEnv.h"
#include "VirtualQueue.h"
#include "UiQt/UiQtApplication.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <QApplication>
#include <QImage>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The ids run from 1000 to 1000 + Items - 1, so 1000 to 2999, and the check after painting asks
// for the last of them.
constexpr int Items = 2000;
// One value serves three places that must agree: the id announced to each organizer user, the id
// isReadyFor accepts, and the id given to the gear translator.
constexpr u64 Pilot = 5;

// The static initializer runs on the first call alone, so the two environment changes come before
// the application is made. Qt picks its platform plugin while the application is constructed, and
// setting the variable later would have no effect. The fids are enabled for the thread that makes
// this first call.
void EnsureQt()
{
    static const bool made = [] {
        OsUnsetenv("DISPLAY");
        OsSetenv("QT_QPA_PLATFORM", "offscreen");
        FidEnableFidsInThread();
        return PlatformEnsureQtApplication() != nullptr;
    }();
    (void)made;
}

// The Organizer as the translator sees it: the thirteen root folders, ready for the pilot.
class Roots final : public PixOrganizer
{
public:
    // A kind outside 0 to 12 gives null, and so does a slot that has not been filled yet.
    PixOrganizerFolder* folder(int kind) override { return kind >= 0 && kind < 13 ? folders[kind] : nullptr; }
    PixOrganizerWindow* window() override { return nullptr; }
    void addUser(PixOrganizerUser* u) override
    {
        // The user is told that the organizer is ready before addUser returns. The folders must
        // therefore be in place before anything can register, which is why they are filled before
        // SetOrganizer.
        users.push_back(u);
        u->organizerReady(true, Pilot);
    }
    void removeUser(PixOrganizerUser* u) override { std::erase(users, u); }
    void showWindow(int) override {}
    PixOrganizerFolder* createFolder(PixOrganizerFolderTranslator*) override { return nullptr; }
    bool isReadyFor(u64 doid) override { return doid == Pilot; }
    int shownCategory() override { return 2; }
    PixAvCustResource* folderResource() override { return nullptr; }
    PixOrganizerFolder* folders[13] = {};
    std::vector<PixOrganizerUser*> users;
};

// render draws straight into the caller's image, so no paint event has to be waited for. Handing
// the pixel pointer to DoNotOptimize keeps the painted result in use.
void Paint(QWidget* widget, QImage* image)
{
    FidSystemScope system;
    widget->render(image);
    benchmark::DoNotOptimize(image->constBits());
}

// The script returns a table of three functions. The name it answers, 'Desk Lamp', is compared
// with the described item at the end of each scripted pass, so the two strings must change
// together.
constexpr const char* ItemScript = "return {\n"
                                   "  iconFunc = function(self) return 'lamp.png' end,\n"
                                   "  nameFunc = function(self) return 'Desk Lamp' end,\n"
                                   "  statusFunc = function(self) return 'Switched off' end,\n"
                                   "}\n";

// Window, script environment, storage and briefcase are made once and shared by the passes. Each
// pass builds new folders, controls and view with the clock stopped, times the work from making
// the translator to the end of the painting, then checks and tears down with the clock stopped
// again.
void FillAndShow(benchmark::State& state, bool scripted)
{
    EnsureQt();
    MyWin32UiManager manager(UiQtNativeDesktop());
    manager.setRunMode(RunModeOperating);
    Win32UiWindow* window = manager.newUiWindow();
    window->setUiWindowType(UiWindowTypeTopLevelWindow);
    window->setRunMode(RunModeOperating);
    window->setClientSize(400, 600);
    SystemScriptEnv scripts;
    PixEnvironment* env = scripts.env;
    VirtualQueue vq;
    // The script factory, the asset store and the loop that advances the queue all use this one
    // queue, so queued script work moves on only when vq is advanced.
    DefaultScriptFactory(env)->eventQueue = vq.queue();
    SetClusterTimeClock(env, &vq.clock);
    MemScriptAssets assets{env, vq.queue()};
    // The path must be the same as the one given to shelf.put below, because that is how an item
    // finds its script.
    assets.put(u"Av/lamp.zs", ItemScript);
    OrganizerStorage* storage = NewOrganizerStorage();
    PobShelf shelf;
    for (int i = 0; i < Items; ++i)
        shelf.put(static_cast<u64>(1000 + i), PobTypeStoryKitPob, 0, scripted ? u"Av/lamp.zs" : nullptr);
    SetPobBriefcase(env, &shelf);
    QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
    QWidget* widget = UiQtNativeWidget(window->nativeWindow());
    for (auto _ : state) {
        state.PauseTiming();
        Roots roots;
        // The loop variable is a reference to the array slot, so the last line of the body stores
        // the finished folder in roots.
        for (PixOrganizerFolder*& f : roots.folders) {
            PoxOrganizerFolder* made = NewOrganizerRootFolder();
            made->setEnvironment(env);
            made->setStorage(storage->storageFace());
            made->setRunMode(RunModeOperating);
            f = made->folderFace();
        }
        // roots lives for one pass only, so the environment's pointer to it is cleared again
        // before the pass ends.
        SetOrganizer(env, &roots);
        PoGuiElementContainerHelper1* helper = NewGuiElementContainerHelper1();
        helper->setNativeParentWindow(window);
        helper->setRunMode(RunModeOperating);
        PiGuiElementConstructor* maker = helper->guiElementContainerHelper()->guiElementConstructor();
        PixGuiElementTreeView* tree = maker->createNewNativeTreeViewElement();
        PixGuiElementListView* list = maker->createNewNativeListViewElement();
        // The tree takes 150 of the 400 pixels and the list the other 250 beside it, so the two
        // fill the window and the image exactly.
        tree->guiElementBasicAttributes()->setWidth(150);
        tree->guiElementBasicAttributes()->setHeight(600);
        list->guiElementBasicAttributes()->setPosition(150, 0);
        list->guiElementBasicAttributes()->setWidth(250);
        list->guiElementBasicAttributes()->setHeight(600);
        tree->setTreeViewRunMode(RunModeOperating);
        list->setListViewRunMode(RunModeOperating);
        OrganizerFolderViewMan* view = NewOrganizerFolderViewMan();
        view->setEnvironment(env);
        view->setTree(tree);
        view->setLists(list, nullptr);
        view->setRunMode(RunModeOperating);
        state.ResumeTiming();

        OrganizerGearTranslator* gear = NewOrganizerGearTranslator();
        gear->setEnvironment(env);
        gear->setPilotDoid(Pilot);
        gear->setRunMode(RunModeOperating);
        gear->connectServices();
        // The scripts' answers come through the queue.
        for (int i = 0; scripted && i < 12; ++i)
            vq.advance(0);
        PixOrganizerFolderView* face = view->folderViewFace();
        face->setController(gear->folderGroup(true)->controller());
        face->addRootFolder(roots.folders[0]);
        // The iterator belongs to the caller and is released once the selection is made.
        PixOrganizerFolderIterator* self = roots.folders[0]->selfIterator();
        face->selectInTree(self);
        self->release();
        Paint(widget, &image);

        state.PauseTiming();
        OrganizerGearObjectView last;
        // A failed lookup gives an empty name, which matches neither expected text and so reports
        // an error.
        const std::u16string name = gear->objectView(1000 + Items - 1, &last) ? last.name : u"";
        // Without these checks a pass that filed nothing or ran no scripts would count as a fast
        // one.
        if (list->numItems() != Items)
            state.SkipWithError("the list does not show every item");
        else if (name != (scripted ? u"Desk Lamp" : u"Unknown Paper Object"))
            state.SkipWithError("the items are not described");
        // The view goes first, while the tree, the list and the translator's controller that it
        // was given still exist. The translator follows, and the helper comes after both.
        view->setRunMode(RunModeFrozen);
        view->deleteMe();
        gear->setRunMode(RunModeFrozen);
        gear->deleteMe();
        helper->deleteMe();
        // Index 0 is taken again each time because the remaining controls move up as one is
        // deleted. The loop ends when the window has none left.
        while (PixUiWin32Control* control = window->elementConstructor()->controlAt(0))
            static_cast<Win32UiControl*>(control)->deleteMe();
        SetOrganizer(env, nullptr);
        for (PixOrganizerFolder* f : roots.folders)
            f->release();
        {
            FidSystemScope system;
            // Objects passed to deleteLater are freed by an event loop, and none runs here.
            // Sending the deferred deletions by hand keeps old widgets from piling up from pass to
            // pass.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        state.ResumeTiming();
    }
    // The shelf is a local of this function, so the environment must let go of it before the
    // function returns.
    SetPobBriefcase(env, nullptr);
    storage->deleteMe();
    DeleteMyFidScriptEngine(env);
    DeleteDefaultScriptFactory(env);
    window->releaseUiWindow();
}

void BM_OrganizerGearFillAndShow(benchmark::State& state)
{
    // Without a script the items keep the name "Unknown Paper Object", the same text the Qt peer
    // puts in its rows.
    FillAndShow(state, false);
}
BENCHMARK(BM_OrganizerGearFillAndShow)->Unit(benchmark::kMillisecond);

void BM_OrganizerGearFillAndShowScripted(benchmark::State& state)
{
    FillAndShow(state, true);
}
BENCHMARK(BM_OrganizerGearFillAndShowScripted)->Unit(benchmark::kMillisecond);

void BM_QStandardItemModelFillAndShow(benchmark::State& state)
{
    EnsureQt();
    // The scope covers the whole run here, where the other benchmark enters it just for painting
    // and for the deferred deletions.
    FidSystemScope system;
    QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QTreeView tree;
        tree.resize(400, 600);
        QStandardItemModel model;
        // The model takes ownership of the root item, and the root of its children, so nothing is
        // deleted by hand.
        QStandardItem* root = new QStandardItem(QStringLiteral("My Things"));
        model.appendRow(root);
        for (int i = 0; i < Items; ++i)
            root->appendRow(new QStandardItem(QStringLiteral("Unknown Paper Object")));
        tree.setModel(&model);
        // This must follow setModel and the filling, since it opens the rows that are there. With
        // the root closed, the names below it would not be painted.
        tree.expandAll();
        tree.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QStandardItemModelFillAndShow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
