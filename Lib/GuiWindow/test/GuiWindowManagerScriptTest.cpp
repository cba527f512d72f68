// Scripts and the window manager: a script makes an external window and a plug-in window through
// the manager's package, drives the external window through its own package, finds windows by
// name until they close, and meets the packages' argument checks.
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowPlugin.h"
#include "GuiWindowPageFakes.h"
#include "RecordingClientLoginManager.h"
#include "RecordingFlashMovies.h"
#include "RecordingNativeDesktop.h"
#include "RecordingRasterPainter.h"
#include "RecordingTextureFactory.h"
#include "RunningTestManager.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "TestTextures.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "VirtualQueue.h"
#include "Zamta/InterfaceStringId.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Each package is checked twice: that it is filed under its name, and that closing it takes away
// the globals listed, which are the type's own table and its cast function.
TEST(GuiWindowManagerPackages, AreFiledAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("PiGuiWindowExternal", 1);
    ExpectPackageFiled("PiGuiWindowManager", 1);
    ExpectCloseRemoves("PiGuiWindowExternal", {"PiGuiWindowExternal", "castToPiGuiWindowExternal"});
    ExpectCloseRemoves("PiGuiWindowManager", {"PiGuiWindowManager", "castToPiGuiWindowManager"});
    // The package name begins with Pi but the type it registers begins with Pix, so the globals
    // below are not spelled like the package.
    ExpectPackageFiled("PiGuiWindowOutZamtaAttributes", 1);
    ExpectCloseRemoves("PiGuiWindowOutZamtaAttributes",
                       {"PixGuiWindowOutZamtaAttributes", "castToPixGuiWindowOutZamtaAttributes"});
}

// Stands in for the source of transitions: it keeps the notifies registered with it, so a test can
// call them itself.
struct Notifier final : PixOutZamtaTransitionNotifier
{
    int addTransitionNotify(PixOutZamtaTransitionNotify* n) override
    {
        notifies.push_back(n);
        // The handle is the count after the push, so the first registration gets 1 and none gets
        // 0.
        return static_cast<int>(notifies.size());
    }
    // Nothing is erased, so indexes into notifies stay put. An entry may outlive its window and
    // must be called only while that window exists.
    void removeTransitionNotify(int) override {}
    int transitionState() override { return 2; }
    std::vector<PixOutZamtaTransitionNotify*> notifies;
};

// Keeps the states in order of arrival. A test that wants only its own transition clears the list
// first.
struct Notify final : PixOutZamtaTransitionNotify
{
    void onOutZamtaTransition(int state) override { states.push_back(state); }
    std::vector<int> states;
};

// Mirrors the manager's windows in the order they were added. The pointers are not owned, and
// erasing keeps the order of the rest, so a test can find a window by its index and read an empty
// list as all windows gone.
struct Listed final : PixGuiWindowExistenceListener
{
    void onGuiWindowAdded(PiGuiWindow* w) override { windows.push_back(w); }
    void onGuiWindowRemoved(PiGuiWindow* w) override { std::erase(windows, w); }
    std::vector<PiGuiWindow*> windows;
};

// A script engine with a window manager behind its global Manager. Plug-in windows work straight
// after SetUp; windows with a platform window of their own need givePlatformLayer first. Tests act
// as the script through the engine, as the movie through viewport.movies, and as time through vq.
class GuiWindowManagerScript : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        // The environment is filled before the manager is made from it: textures, event queue,
        // viewport and login manager.
        env->setVariable(StringId(u"interfaceTexAssetManager"), textures.manager(), true);
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        SetViewportWindow(env, &viewport);
        SetClientLoginManager(env, &logins);
        ui.setRunMode(RunModeOperating);
        // The sizes are copied here, so a later change to viewport would not reach screen.
        screen.viewportWidth = viewport.width;
        screen.viewportHeight = viewport.height;
        setup = NewRunningTestManager(&focus, textures.manager(), &renderer, &screen, vq.queue(), env);
        // 2^40 does not fit in 32 bits: cut to its low half it would read as 0, so a narrowed id
        // shows up in the number test.
        setup->setAvatarDoid(u64{1} << 40);
        // Registered before a test can make a window, because TearDown finds the windows to clean
        // up through this list alone.
        manager()->addWindowExistenceListener(&listed);
        // The type name picks the package's methods for the global, so it must be the name under
        // which the package registers the manager.
        engine->setGlobalUserType("Manager", manager(), "PiGuiWindowManager");
    }
    // Takes things down in order of dependence: plug-in windows, external windows, pending queue
    // work, the manager, the frame window, and the engine last.
    void TearDown() override
    {
        static const StringId pluginName(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowPlugin)));
        // Walks a copy, because a window that goes calls onGuiWindowRemoved, which erases from
        // listed.windows and would upset a loop over it. Windows that do not answer to the plug-in
        // interface are skipped.
        for (PiGuiWindow* window : std::vector<PiGuiWindow*>(listed.windows))
            if (auto* own = static_cast<PoxGuiWindowPlugin*>(window->getInterface(pluginName, 0)))
                own->guiWindowPlugin()->close();
        // Windows of their own go newest first: a child before its parent.
        static const StringId externalName(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowExternal)));
        // A fresh copy, taken in reverse after the plug-in windows were asked to close. Windows
        // listed as external, frame's child, external's child are visited as external's child,
        // frame's child, external.
        for (PiGuiWindow* window : std::vector<PiGuiWindow*>(listed.windows.rbegin(), listed.windows.rend()))
            if (auto* own = static_cast<PoxGuiWindowExternal*>(window->getInterface(externalName, 0)))
                own->deleteMe();
        // A plug-in window's close finishes on the queue, so time moves on while the manager still
        // exists to take the window off.
        vq.advance(1.0);
        setup->deleteMe();
        // Null unless the test called givePlatformLayer. The frame goes after the manager, which
        // was given it as its frame window.
        if (frame != nullptr)
            frame->releaseUiWindow();
        ScriptEngineFixture::TearDown();
    }

    PiGuiWindowManager* manager() { return setup->guiWindowManager(); }
    // The platform layer the manager makes windows of their own with, under a frame window.
    void givePlatformLayer()
    {
        // Call this once per test: a second call would overwrite frame, and TearDown releases only
        // the one it finds there.
        frame = ui.newUiWindow();
        frame->setUiWindowType(UiWindowTypeTopLevelWindow);
        frame->setRunMode(RunModeOperating);
        setup->setFrameWindow(frame);
        setup->setPlatformWindowMakers(&ui, &NewRecordingPainter);
        setup->setPositionAdviceManager(&advice);
        // The advice and notifier objects are fixture members, so they outlast the manager, which
        // TearDown deletes.
        setup->setOutZamtaTransitionNotifier(&notifier);
    }
    static Win32UiWindow* PlatformOf(PiGuiWindow* window)
    {
        // The interface is asked for as PiUiWindow but cast to the Win32 class, which holds
        // because the platform windows here come from ui. Callers check for null before using the
        // result.
        return static_cast<Win32UiWindow*>(window->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiUiWindow)), 0));
    }
    static PixGuiWindowPlugin* PluginOf(PiGuiWindow* window)
    {
        // The manager's list holds plain windows, so the plug-in window is reached through its
        // owner's interface. A window of another kind gives null.
        static const StringId pluginName(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowPlugin)));
        auto* own = static_cast<PoxGuiWindowPlugin*>(window->getInterface(pluginName, 0));
        return own != nullptr ? own->guiWindowPlugin() : nullptr;
    }

    // Members are built in this order: factory must precede textures and desktop must precede ui,
    // since each takes the other's address.
    RecordingTextureFactory factory;
    TestTextures textures{&factory};
    VirtualQueue vq{1000.0, 256};
    MovieViewport viewport;
    RecordingClientLoginManager logins;
    FakeFocusDistributor focus;
    RecordingGui2dRenderer renderer;
    RecordingGuiWindowScreen screen;
    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};
    Win32UiWindow* frame = nullptr;
    Advice advice;
    Notifier notifier;
    PoxGuiWindowManager* setup = nullptr;
    Listed listed;
    PixScriptEngine* engine = nullptr;
};

TEST_F(GuiWindowManagerScript, AScriptMakesAPlugInWindowWhoseMovieCommandsReachItAndWhoseNameGoesWithIt)
{
    RunOk(engine, "PLUGIN = Manager:createNewGuiWindowPlugin(); KIND = tolua.type(PLUGIN)");
    EXPECT_EQ("PixGuiWindowPlugin", Eval(engine, "KIND"));
    ASSERT_EQ(listed.windows.size(), 1u);
    // The script's PLUGIN and this pointer are the same window; the test sets it up from C++ and
    // checks it from the script.
    PixGuiWindowPlugin* made = PluginOf(listed.windows[0]);
    ASSERT_NE(made, nullptr);
    made->setWidth(200);
    made->setHeight(100);
    made->setPluginName(StringId(u"MessageBar"));
    ASSERT_EQ(viewport.movies.made.size(), 1u);
    manager()->addGuiWindowName(u"bar", made->myGuiWindow());

    // The movie resizes the window the script made; the script sees it by its name.
    viewport.movies.made[0]->user->onFlashMessage(u"setWidthHeight", u"width=320&height=240");
    // The window was 200 by 100, so 320x240 can only come from the movie's message. The function
    // wrapper lets several statements serve as the one expression Eval takes.
    EXPECT_EQ("320x240", Eval(engine, "(function() local b = Manager:guiWindowName('bar'):guiWindowBasicAttributes()\n"
                                      "  return b:width() .. 'x' .. b:height() end)()"));

    // The movie closes it: 0.1 s later it is gone, and so is its name.
    viewport.movies.made[0]->user->closeWindow(u"");
    // The close is not immediate: until the queue advances, the name still finds the window. The
    // and/or form turns the test into a number.
    EXPECT_EQ("1", Eval(engine, "Manager:guiWindowName('bar') ~= nil and 1 or 0"));
    vq.advance(0.2);
    EXPECT_TRUE(viewport.movies.made[0]->released);
    EXPECT_TRUE(listed.windows.empty());
    EXPECT_EQ("nil", Eval(engine, "tostring(Manager:guiWindowName('bar'))"));
}

TEST_F(GuiWindowManagerScript, AScriptOpensAnExternalWindowAndDrivesItThroughItsPackage)
{
    // Without the platform layer the manager makes none.
    EXPECT_EQ("nil", Eval(engine, "tostring(Manager:createNewGuiWindowExternal())"));
    givePlatformLayer();
    // The mode is read before and after the change, and the results stay in globals for the checks
    // below. The x of 120.9 is there to show how a fraction crosses into an integer.
    RunOk(engine, "EXT = Manager:createNewGuiWindowExternal()\n"
                  "MODE_BEFORE = EXT:guiWindowExternalRunMode()\n"
                  "EXT:guiWindowBasicAttributes():setWidth(300); EXT:guiWindowBasicAttributes():setHeight(200)\n"
                  "EXT:setAbsolutePosition(120.9, 80)\n"
                  "EXT:setGuiWindowExternalRunMode(3)\n"
                  "MODE = EXT:guiWindowExternalRunMode()\n"
                  "Manager:addGuiWindowName('ext', EXT:myGuiWindow())\n"
                  "KINDS = tolua.type(EXT:uiWindow()) .. ' ' .. tolua.type(EXT:guiWindowOutZamtaAttributes())");
    EXPECT_EQ("1", Eval(engine, "MODE_BEFORE"));
    EXPECT_EQ("3", Eval(engine, "MODE"));
    EXPECT_EQ("PiUiWindow PixGuiWindowOutZamtaAttributes", Eval(engine, "KINDS"));
    // One window only: the refused attempt before the platform layer was given left nothing in the
    // list.
    ASSERT_EQ(listed.windows.size(), 1u);
    PiGuiWindowBasicAttributes* basic = listed.windows[0]->guiWindowBasicAttributes();
    EXPECT_EQ(basic->width(), 300);
    EXPECT_TRUE(basic->guiWindowVisible());
    auto* platform = PlatformOf(listed.windows[0]);
    ASSERT_NE(platform, nullptr);
    EXPECT_TRUE(platform->visible());
    // 120.9 arrives as 120, cut and not rounded to 121.
    EXPECT_EQ((std::vector<int>{platform->windowX(), platform->windowY()}), (std::vector<int>{120, 80}));

    // Unlike the plug-in window's close, this takes effect at once: the list is empty without
    // advancing the queue. EXT is cleared since its window is gone.
    RunOk(engine, "EXT:releaseGuiWindowExternal(); EXT = nil");
    EXPECT_TRUE(listed.windows.empty());
    EXPECT_EQ("nil", Eval(engine, "tostring(Manager:guiWindowName('ext'))"));
}

TEST_F(GuiWindowManagerScript, AScriptSetsAnExternalWindowsOutOfWorldAttributes)
{
    givePlatformLayer();
    OutZamtaPositionAdvice place{40, 30, 300, 200, false};
    // Lives only as long as the test body, which ends before TearDown deletes the window. The nil
    // set further down detaches it in time.
    Notify notify;
    engine->setGlobalUserType("Place", &place, "OutZamtaPositionAdvice");
    // The cast makes the pointer match the type name given with it, the one the package's argument
    // check looks for.
    engine->setGlobalUserType("Notify", static_cast<PixOutZamtaTransitionNotify*>(&notify),
                              "PixOutZamtaTransitionNotify");
    // The attributes are set before run mode 3 shows the window, and USED is read after it, since
    // the position is chosen on showing. With the force flag at 1 the default place is used
    // although a record name is set.
    RunOk(engine, "EXT = Manager:createNewGuiWindowExternal()\n"
                  "OUT = EXT:guiWindowOutZamtaAttributes()\n"
                  "NAME_BEFORE = tostring(OUT:outZamtaPositionRecordName())\n"
                  "OUT:setOutZamtaWindowType(2.9)\n"
                  "OUT:setOutZamtaPositionRecordName('Zamta_People')\n"
                  "OUT:setOutZamtaDefaultPositionAdvice(Place)\n"
                  "OUT:setOutZamtaForceDefaultPositionAdvice(1)\n"
                  "OUT:setOutZamtaTransitionNotify(Notify)\n"
                  "EXT:setGuiWindowExternalRunMode(3)\n"
                  "TYPE = OUT:outZamtaWindowType(); NAME = OUT:outZamtaPositionRecordName()\n"
                  "USED = tostring(OUT:usedDefaultOutZamtaPositionAdvice())");
    EXPECT_EQ("nil", Eval(engine, "NAME_BEFORE"));
    // 2.9 was passed; the fraction is dropped.
    EXPECT_EQ("2", Eval(engine, "TYPE"));
    EXPECT_EQ("Zamta_People", Eval(engine, "NAME"));
    EXPECT_EQ("1", Eval(engine, "USED"));
    ASSERT_EQ(listed.windows.size(), 1u);
    auto* platform = PlatformOf(listed.windows[0]);
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ((std::vector<int>{platform->windowX(), platform->windowY()}), (std::vector<int>{40, 30}));

    // A browser-window type registers for transitions, which reach the script's notify while shown.
    ASSERT_EQ(notifier.notifies.size(), 1u);
    // Drops whatever states arrived while the window was being shown, so the next check sees just
    // the one sent here.
    notify.states.clear();
    notifier.notifies[0]->onOutZamtaTransition(1);
    EXPECT_EQ(notify.states, (std::vector<int>{1}));
    // Nil passes the check and hands the window a null notify.
    RunOk(engine, "OUT:setOutZamtaTransitionNotify(nil)");
    // State 2 reaches nobody, so the list still holds only the 1 from before.
    notifier.notifies[0]->onOutZamtaTransition(2);
    EXPECT_EQ(notify.states, (std::vector<int>{1}));

    const std::string in = " in func toluaI_PiGuiWindowOutZamtaAttributes_PixGuiWindowOutZamtaAttributes_";
    // In order: an object of the wrong type, two calls lacking their argument, and a dot call with
    // nil as self, which has a message of its own. The errors are strings because they are put
    // together from the shared middle part.
    const struct
    {
        const char* call;
        std::string error;
    } refused[] = {
        {"OUT:setOutZamtaDefaultPositionAdvice(Notify)",
         "error in function 'setOutZamtaDefaultPositionAdvice'." + in + "setOutZamtaDefaultPositionAdvice00"},
        {"OUT:setOutZamtaForceDefaultPositionAdvice()",
         "error in function 'setOutZamtaForceDefaultPositionAdvice'." + in + "setOutZamtaForceDefaultPositionAdvice00"},
        {"OUT:setOutZamtaPositionRecordName()",
         "error in function 'setOutZamtaPositionRecordName'." + in + "setOutZamtaPositionRecordName00"},
        {"OUT.setOutZamtaWindowType(nil, 1)",
         "invalid 'self' in function 'setOutZamtaWindowType'" + in + "setOutZamtaWindowType00"},
    };
    // Looks for the text anywhere in the message, so anything the engine adds around it does not
    // matter. The second ErrorOf runs only when the check fails.
    for (const auto& c : refused)
        EXPECT_NE(ErrorOf(engine, c.call).find(c.error), std::string::npos) << c.call << ": " << ErrorOf(engine, c.call);
    // The refused call without an argument did not overwrite the name.
    EXPECT_EQ("Zamta_People", Eval(engine, "OUT:outZamtaPositionRecordName()"));
    EXPECT_EQ("PixGuiWindowOutZamtaAttributes", Eval(engine, "tolua.type(castToPixGuiWindowOutZamtaAttributes(OUT))"));
}

// The form taking a parent window is tried first, and arguments that do not fit it go on to the
// form without any. So the no-argument call puts the window under the frame, and bad arguments are
// reported by the no-argument form.
TEST_F(GuiWindowManagerScript, TheNativeWindowOverloadFallsBackToItsNoArgumentForm)
{
    givePlatformLayer();
    RunOk(engine, "EXT = Manager:createNewGuiWindowExternal()\n"
                  "IN_FRAME = Manager:createNewGuiWindowStandardNative()\n"
                  "IN_EXT = Manager:createNewGuiWindowStandardNative(EXT:uiWindow())\n"
                  "KIND = tolua.type(IN_FRAME) .. ' ' .. tolua.type(IN_EXT)");
    EXPECT_EQ("PiGuiWindowStandard PiGuiWindowStandard", Eval(engine, "KIND"));
    // The last two listed: the frame's child, then the external window's.
    ASSERT_EQ(listed.windows.size(), 3u);
    // Gives null for a window without a platform window, so the comparison fails instead of the
    // test crashing.
    auto parentOf = [](PiGuiWindow* w) {
        Win32UiWindow* p = PlatformOf(w);
        return p != nullptr ? p->parentUiWindow() : nullptr;
    };
    EXPECT_EQ(parentOf(listed.windows[1]), frame);
    EXPECT_EQ(parentOf(listed.windows[2]), PlatformOf(listed.windows[0]));

    const std::string fallback = "error in function 'createNewGuiWindowStandardNative'. in func "
                                 "toluaI_PiGuiWindowManager_PiGuiWindowManager_createNewGuiWindowStandardNative00";
    // A number is no parent window, and two parents are one too many; neither call fits either
    // form.
    for (const char* call : {"Manager:createNewGuiWindowStandardNative(3)",
                             "Manager:createNewGuiWindowStandardNative(EXT:uiWindow(), EXT:uiWindow())"})
        EXPECT_NE(ErrorOf(engine, call).find(fallback), std::string::npos) << call << ": " << ErrorOf(engine, call);
    // Still the three from before: a refused call makes no window.
    EXPECT_EQ(listed.windows.size(), 3u);
}

TEST_F(GuiWindowManagerScript, NumbersCrossWithTheirSignAndArgumentsAreChecked)
{
    // 2^40 exactly.
    EXPECT_EQ("1", Eval(engine, "Manager:avatarDoid() == 1099511627776 and 1 or 0"));
    setup->setAvatarDoid(~u64{0});
    // All 64 bits set crosses as the signed value -1; taken as unsigned it would be about 1.8e19.
    EXPECT_EQ("-1", Eval(engine, "Manager:avatarDoid()"));
    EXPECT_EQ("nil", Eval(engine, "tostring(Manager:guiWindowName('nobody'))"));
    // The cast lets nil through as nil, while the number and the text in the table below are
    // refused.
    EXPECT_EQ("nil", Eval(engine, "tostring(castToPiGuiWindowManager(nil))"));
    EXPECT_EQ("PiGuiWindowManager", Eval(engine, "tolua.type(castToPiGuiWindowManager(Manager))"));

    // A listener's handle takes it off again.
    Listed more;
    engine->setGlobalUserType("More", static_cast<PixGuiWindowExistenceListener*>(&more),
                              "PixGuiWindowExistenceListener");
    // The first window is made while More listens and the second after its handle is removed, so
    // more sees one and the fixture's own listener sees both.
    RunOk(engine, "HANDLE = Manager:addWindowExistenceListener(More)\n"
                  "Manager:createNewGuiWindowPlugin()\n"
                  "Manager:removeWindowExistenceListener(HANDLE)\n"
                  "Manager:createNewGuiWindowPlugin()");
    EXPECT_EQ(more.windows.size(), 1u);
    EXPECT_EQ(listed.windows.size(), 2u);

    // Covers missing arguments, one too many, casts of values that are no objects, and a nil self.
    // For the casts only the function's name is looked for in the message.
    const struct
    {
        const char* call;
        const char* error;
    } refused[] = {
        {"Manager:avatarCard()",
         "error in function 'avatarCard'. in func toluaI_PiGuiWindowManager_PiGuiWindowManager_avatarCard00"},
        {"Manager:addGuiWindowName('x')",
         "error in function 'addGuiWindowName'. in func "
         "toluaI_PiGuiWindowManager_PiGuiWindowManager_addGuiWindowName00"},
        {"Manager:render(1)", "error in function 'render'. in func toluaI_PiGuiWindowManager_PiGuiWindowManager_render00"},
        {"castToPiGuiWindowManager(3)", "castToPiGuiWindowManager"},
        {"castToPiGuiWindowManager('text')", "castToPiGuiWindowManager"},
        {"Manager.render(nil)", "invalid 'self' in function 'render' in func "
                                "toluaI_PiGuiWindowManager_PiGuiWindowManager_render00"},
    };
    for (const auto& c : refused)
        EXPECT_NE(ErrorOf(engine, c.call).find(c.error), std::string::npos) << c.call << ": " << ErrorOf(engine, c.call);
}

}  // namespace
