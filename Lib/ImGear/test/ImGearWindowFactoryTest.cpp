// The program's "Organize Gear" entry: enabled in the buddy window, it opens the real gear window
// over an inventory manager of its own, which goes with the window.
#include "ImGear/ImGearWindowFactory.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "ImInventory/ImGearWindow.h"
#include "ImQt/CustomDecorWindow.h"
#include "ImQt/ImBuddyWindow.h"
#include "ImQt/ImBuddyWindowWrapper.h"
#include "ImQt/ImWindowManager.h"
#include "ImQt/ZamtaQtApp.h"
#include "LocalServices.h"
#include "Script/FidSafeScriptFactory.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Matches the whole text, case included, and returns the first hit, or null when the window has no
// such action.
QAction* Entry(ImBuddyWindow* window, const char* text)
{
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == QString::fromUtf8(text))
            return a;
    return nullptr;
}

class ImGearWindowFactoryTest : public ::testing::Test
{
protected:
    ImGearWindowFactoryTest()
    {
        FidEnableFidsInThread();
        // DISPLAY is removed before the application object is made, because Qt chooses its display
        // connection at that point.
        unsetenv("DISPLAY");
        ZamtaQtApp::instance();
        SetZamtaRootPath(reinterpret_cast<const WChar*>(root.path().utf16()));
        // Qt keeps user settings under this directory on Linux, so the tests read and write a
        // temporary one and not the user's own.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        ImForgetStyleSheet();
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        env->setVariable(EventQueueEnvName, local.vq.queue());
    }
    ~ImGearWindowFactoryTest() override
    {
        // The teardown order matters: the controller ends first, then pending widget deletions are
        // carried out while the environment is still there, and only then do the script objects
        // and the environment go.
        if (controller != nullptr)
            controller->end();
        // No event loop runs here, so objects waiting for a deferred delete would stay alive
        // without this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The environment's script engine, made for the gear items' scripts, goes with it.
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        hashing->setRunMode(RunModeFrozen);
        hashing->deleteMe();
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Members are destroyed in reverse order after the destructor body, so both directories
    // outlast the window manager and the local services.
    QTemporaryDir root;
    QTemporaryDir config;
    LocalServices local;
    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    ImWindowManager manager;
    PoImBuddyWindowWrapper* controller = nullptr;
};

TEST_F(ImGearWindowFactoryTest, TheProgramFillsTheGearSlotWithTheRealWindow)
{
    // No test code sets the slot; linking the factory in is enough.
    EXPECT_EQ(ImGearWindowFactoryOf(), &ImNewGearWindow);
}

TEST_F(ImGearWindowFactoryTest, OrganizeGearIsEnabledAndOpensTheGearWindowOnce)
{
    // Kept in the fixture's member, so the destructor ends it even when an ASSERT leaves the test
    // early.
    controller = NewImBuddyWindowWrapper(&manager, 0);
    controller->setEnvironment(env);
    controller->setPilotDoid(42);
    QAction* gear = Entry(controller->window(), "Organize Gear");
    ASSERT_NE(gear, nullptr);
    EXPECT_TRUE(gear->isEnabled());
    gear->trigger();
    local.settle();
    // A QPointer turns null when its widget is destroyed, which is how the closing is checked
    // further down.
    QPointer<QWidget> opened = controller->gearWindow();
    ASSERT_FALSE(opened.isNull());
    auto* window = qobject_cast<ImGearWindow*>(opened.data());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("imGearWindow"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Organize Gear"));
    EXPECT_TRUE(window->isVisible());
    bool createFolder = false;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        createFolder = createFolder || b->text() == QStringLiteral("Create Folder");
    EXPECT_TRUE(createFolder);
    // Asked again, the same window comes up.
    gear->trigger();
    EXPECT_EQ(controller->gearWindow(), opened.data());
    // Closed, the window and its manager go; the entry opens a new one.
    window->close();
    // Closing only schedules the deletion; this call carries it out, so the pointer can be checked
    // at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opened.isNull());
    gear->trigger();
    ASSERT_NE(controller->gearWindow(), nullptr);
    // Checks the type, not a new address, since the allocator may reuse the old window's memory.
    EXPECT_NE(qobject_cast<ImGearWindow*>(controller->gearWindow()), nullptr);
}

TEST_F(ImGearWindowFactoryTest, WithoutAWindowManagerOrEnvironmentTheWindowStillOpens)
{
    // Both pointers are null and the pilot is 0, so the factory skips the environment's part and
    // still returns a window.
    QPointer<QWidget> window = ImNewGearWindow(nullptr, nullptr, 0);
    ASSERT_FALSE(window.isNull());
    EXPECT_NE(qobject_cast<ImGearWindow*>(window.data()), nullptr);
    // No window manager or parent holds this window, so the test deletes it itself, and its
    // inventory manager goes with it.
    delete window.data();
    EXPECT_TRUE(window.isNull());
}

}  // namespace
