// The menus in the script-hook tree: walking from the root by entry texts, the state values of an
// entry, activation as a click would do it, and activation after the menu is gone.
#include "GuiMenu/GuiMenuScriptHooks.h"

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "RecordingMenuPlatform.h"
#include "ScriptHook/ScriptHookTree.h"
#include "ScriptHook/test/ScriptHookTestSupport.h"
#include "TestLogCapture.h"

#include <string>
#include <vector>

namespace {

// Writes down the callbacks it hears as short strings in the order they come. The same object is
// registered on the bar and on its submenu, so one list shows the order of events across both. It
// also fills the submenu when that is about to open.
class HookUser final : public PixGuiMenuUser
{
public:
    void onMenuOpening(PixGuiMenu*) override { heard.push_back("opening"); }
    void activateChoice(PixGuiMenu* menu, u32 id) override { heard.push_back("activate " + Narrow(menu->widgetText(id))); }
    void onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu*, u32) override
    {
        heard.push_back("fill");
        // Looking the submenu up opens it, and that can happen more than once in a test. Without
        // this check each further opening would add the four entries again.
        if (submenu->numWidgets() == 0) {
            submenu->addChoice(u"Open");
            const u32 save = submenu->addChoice(u"Save");
            submenu->setTextGrayedOut(save, true);
            submenu->setWidgetMark(save, u"*");
            // An entry without text cannot be addressed by name, and the child lists expected in
            // the tests leave it out.
            submenu->addChoice(u"");
            const u32 busy = submenu->addChoice(u"Busy");
            // An empty status text is not the same as none: this entry reads back as one blank,
            // while an entry that was never given a status text reads back as an empty string.
            submenu->setWidgetStatusText(busy, u"");
        }
    }
    void onMenuDestroyed(PixGuiMenu*) override {}
    void onMenuClosed(PixGuiMenu*) override { heard.push_back("closed"); }
    std::vector<std::string> heard;
};

// Builds an open menu bar with a "File" submenu, still empty, and a "Help" entry, and points the
// script-hook root at it. The tests then reach the menu through hook nodes and compare what the
// user heard.
class MenuHookTest : public ScriptHookTest
{
protected:
    void SetUp() override
    {
        ScriptHookTest::SetUp();
        FidEnableFidsInThread();
        PinTestFonts();
        manager = NewGuiMenuManager2();
        manager->setPlatform(&platform);
        manager->setRunMode(RunModeOperating);
        bar = manager->menuManager()->newGuiMenuBar();
        bar->addGuiMenuUser(&user);
        u32 fileId = 0;
        file = bar->addSubmenu(u"File", fileId);
        file->addGuiMenuUser(&user);
        bar->addChoice(u"Help");
        bar->openMenu();
        root = NewGuiManMainMenuScriptHookNode();
        root->setMenu(bar);
        // Opening the bar above may already have been heard. The list is emptied so that a test
        // sees just the events it causes itself.
        user.heard.clear();
    }
    void TearDown() override
    {
        // The root's reference goes before the manager that owns the menus. The bar is not touched
        // here, because a test may have released it already.
        root->node()->releaseScriptHookNodeRef();
        manager->deleteMe();
        ScriptHookTest::TearDown();
    }

    // Returns the names sorted, so that the tests do not depend on the order in which the iterator
    // delivers them. Capitals sort before small letters, which puts entries such as "Save" ahead
    // of "activate".
    std::vector<std::u16string> childNames(PixScriptHookNode* node)
    {
        std::vector<std::u16string> names;
        PixScriptHookContainerIterator* it = node->myScriptHookContainer()->children();
        const ScriptHookChildInfo* info = nullptr;
        ScriptHookNodeType type;
        it->reset(ScriptHookNodeTypeNull);
        // The iterator answers 0 as long as it delivers a child. The name is copied into the
        // vector at once, so nothing here depends on info after the next call.
        while (it->next(&info, &type) == 0)
            names.push_back(info->name);
        it->deleteMe();
        std::sort(names.begin(), names.end());
        return names;
    }
    // Gives nullptr for a name that is not there. A node that is found comes with a reference,
    // which the caller gives back with releaseScriptHookNodeRef.
    PixScriptHookContainedNode* child(PixScriptHookNode* node, const WChar* name)
    {
        return node->myScriptHookContainer()->child(name);
    }
    // Invokes a method node and runs the queue; the result.
    ScriptHookMethodResult invoke(PixScriptHookNode* method)
    {
        ScriptHookMethodResult result;
        RecordingRequester requester;
        // The request is handed the address of the local result and reports to the local
        // requester. Both therefore have to live until runEvents has worked off the queue, and
        // exactly one report is expected by then.
        PixTaskRequest* request = method->myScriptHookMethod()->invoke(&result, nullptr);
        request->setRequester(&requester);
        request->startRequest();
        runEvents();
        EXPECT_EQ(requester.reports(), 1);
        return result;
    }
    // Invoking the method is what a click on "Open" does; the method node is released.
    void expectActivatesOpen(PixScriptHookNode* activate)
    {
        // Events of the lookup that led to this node, such as "fill" and "opening", are dropped
        // here, so the list compared below holds the activation alone.
        user.heard.clear();
        ScriptHookMethodResult result = invoke(activate);
        EXPECT_EQ(result.errorCode(), 0u);
        EXPECT_EQ(Text(result.value()), u"1");
        EXPECT_EQ(user.heard, std::vector<std::string>{"activate Open"});
        activate->releaseScriptHookNodeRef();
    }
    std::u16string valueOf(PixScriptHookNode* entry, const WChar* name)
    {
        PixScriptHookContainedNode* v = child(entry, name);
        // A missing child gives "(none)", which no expected value uses, so it cannot be mistaken
        // for a child whose value is an empty string.
        if (v == nullptr)
            return u"(none)";
        std::u16string text = Text(v->myScriptHookValue()->value());
        v->releaseScriptHookNodeRef();
        return text;
    }

    RecordingMenuPlatform platform;
    GuiMenuManager2* manager = nullptr;
    PixGuiMenu* bar = nullptr;
    PixGuiMenu* file = nullptr;
    HookUser user;
    GuiManMainMenuScriptHookNode* root = nullptr;
};

TEST_F(MenuHookTest, WalksByEntryTextAndActivatesLikeAClick)
{
    // The root lists the bar's entries; an unknown name gives nothing.
    EXPECT_EQ(childNames(root->node()), (std::vector<std::u16string>{u"File", u"Help"}));
    EXPECT_EQ(child(root->node(), u"file"), nullptr);

    // Looking "File" up opens its submenu for a moment, so that its users fill it.
    PixScriptHookContainedNode* fileNode = child(root->node(), u"File");
    ASSERT_NE(fileNode, nullptr);
    EXPECT_EQ(fileNode->type(), ScriptHookNodeTypeContainer);
    // The submenu is filled before it reports its opening, and it is closed again before the
    // lookup returns.
    EXPECT_EQ(user.heard, (std::vector<std::string>{"fill", "opening", "closed"}));
    EXPECT_FALSE(file->isOpen());
    // A submenu node lists its entries and its own state values side by side. The seven names are
    // three entries with text plus activate, grayedOut, marked and statusText.
    EXPECT_EQ(childNames(fileNode), (std::vector<std::u16string>{u"Busy", u"Open", u"Save", u"activate", u"grayedOut",
                                                                 u"marked", u"statusText"}));

    PixScriptHookContainedNode* open = child(fileNode, u"Open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(childNames(open), (std::vector<std::u16string>{u"activate", u"grayedOut", u"marked", u"statusText"}));
    PixScriptHookContainedNode* activate = child(open, u"activate");
    ASSERT_NE(activate, nullptr);
    EXPECT_EQ(activate->type(), ScriptHookNodeTypeMethod);
    EXPECT_EQ(Text(activate->myScriptHookMethod()->description()), u"Activates this menu item");
    expectActivatesOpen(activate);

    // Entry state: grey, marked, status text (" " for an empty one, "" for none).
    PixScriptHookContainedNode* save = child(fileNode, u"Save");
    PixScriptHookContainedNode* busy = child(fileNode, u"Busy");
    EXPECT_EQ(valueOf(save, u"grayedOut"), u"1");
    EXPECT_EQ(valueOf(save, u"marked"), u"1");
    EXPECT_EQ(valueOf(open, u"grayedOut"), u"0");
    EXPECT_EQ(valueOf(open, u"marked"), u"0");
    EXPECT_EQ(valueOf(busy, u"statusText"), u" ");
    EXPECT_EQ(valueOf(open, u"statusText"), u"");
    save->releaseScriptHookNodeRef();
    busy->releaseScriptHookNodeRef();
    open->releaseScriptHookNodeRef();
    fileNode->releaseScriptHookNodeRef();
}

TEST_F(MenuHookTest, ActivationAfterTheMenuIsReleasedFails)
{
    TestLogCapture log(u"GuiMenu");
    PixScriptHookContainedNode* help = child(root->node(), u"Help");
    ASSERT_NE(help, nullptr);
    PixScriptHookContainedNode* activate = child(help, u"activate");
    ASSERT_NE(activate, nullptr);
    // Both nodes are still held while the menu goes away, so they outlive the entry they stand
    // for. Invoking one must then end in an error result instead of reaching into the released
    // menu.
    bar->releaseMenu();
    bar = nullptr;
    ScriptHookMethodResult result = invoke(activate);
    EXPECT_EQ(result.errorCode(), 1u);
    EXPECT_EQ(Text(result.errorMessage()), u"Menu item is no longer valid");
    bool logged = false;
    // Other lines may be logged as well, so the whole capture is searched for one that matches in
    // both priority and text.
    for (const auto& line : log.lines)
        logged = logged || (line.priority == 3 && line.message ==
                                                      u"ActivateGuiMenuWidgetMethodNode::invokeSynchronous - parent no "
                                                      u"longer has valid menu_ pointer!\n");
    EXPECT_TRUE(logged);
    activate->releaseScriptHookNodeRef();
    help->releaseScriptHookNodeRef();
}

TEST_F(MenuHookTest, TheCreatorPublishesTheRootUnderMainMenu)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    ScriptHookContainerMixInBase* tree = NewScriptHookContainerNode();
    SetScriptHookRootNode(env, tree);

    // The creator's steps; the third operation and the second view change nothing.
    root->setEnvironment(env);
    root->setMenu(bar);
    root->reserved();
    // This is a cast across to another base of the same object, which is found at run time. It
    // yields nullptr if the node does not implement the second view.
    auto* second = dynamic_cast<GuiManMainMenuScriptHookNodeSecondView*>(root);
    ASSERT_NE(second, nullptr);
    second->secondViewOperation1();
    second->secondViewOperation2();
    EXPECT_TRUE(bar->isOpen());
    EXPECT_EQ(childNames(root->node()), (std::vector<std::u16string>{u"File", u"Help"}));
    // The tree takes over one reference; the fixture releases its own.
    root->node()->acquireScriptHookNodeRef();
    ASSERT_EQ(AddScriptHookNodeToRoot(env, root->node(), u"/mainMenu"), Ok);

    // "/mainMenu" -> entry -> "activate" is the entry's click.
    PixScriptHookNode* activate = ScriptHookNodeAtPath(GetScriptHookRootNode(env), u"/mainMenu/File/Open/activate");
    ASSERT_NE(activate, nullptr);
    expectActivatesOpen(activate);
    PixScriptHookNode* grey = ScriptHookNodeAtPath(GetScriptHookRootNode(env), u"/mainMenu/File/Save/grayedOut");
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(Text(grey->myScriptHookValue()->value()), u"1");
    grey->releaseScriptHookNodeRef();
    EXPECT_EQ(ScriptHookNodeAtPath(GetScriptHookRootNode(env), u"/mainMenu/File/Close"), nullptr);

    // Taken down from the inside out: first the node leaves the tree, then the environment forgets
    // the tree, and then the tree's reference is released. This way the environment does not keep
    // pointing at a released tree.
    EXPECT_EQ(RemoveScriptHookNodeFromRoot(env, u"/mainMenu"), Ok);
    SetScriptHookRootNode(env, nullptr);
    tree->releaseScriptHookNodeRef();
    henv->deleteMe();
}

}  // namespace
