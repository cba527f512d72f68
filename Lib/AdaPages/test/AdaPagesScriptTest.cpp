// Scripts and the dialog pages: the packages are filed, the constants read as numbers, a script
// opens a two-choice dialog with its own user and hears the choice, and opens an OK notice.
#include "AdaPages/AdaPageAvatarList.h"
#include "AdaPages/AdaPageNearbyAvatarList.h"
#include "AdaPages/GuiWindowTwoChoiceDialog.h"
#include "DialogScene.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>

namespace {

// Checks the dialog pages from the script side: which globals each package owns, and what scripts
// can build with them. The fixture starts a script engine and a DialogScene and hands the scene's
// environment and manager to scripts as the globals Env and Manager. A test then runs a chunk that
// leaves its results in globals, reads them back as text with Eval, and works the resulting window
// from C++ through the scene. Objects made by a script are deleted explicitly or go with their
// window.
TEST(AdaPagesPackages, AreFiledAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("AdaPages", 0);
    ExpectPackageFiled("PiGuiWindowTwoChoiceDialogUser", 1);
    ExpectPackageFiled("PoGuiWindowTwoChoiceDialog", 1);
    ExpectPackageFiled("LuaTrampForPiGuiWindowTwoChoiceDialogUser", 2);
    // Each call pairs a package with the names that must be gone from the globals after its close.
    // A name bound by the package but left out here goes unchecked.
    ExpectClosesRemove({"AdaPages"}, {"AdaPagesWindowColor", "AdaPagesButtonColor", "AdaPagesOkWindowTypeExternal",
                                      "CreateTextOkWindow", "CreateTwoChoiceDialog", "NewAdaPagesTimeoutDialog",
                                      "NewAdaPagesOkDialog", "NewAdaPageNearbyAvatarList", "NewAdaPageAvatarList", "CreateDialogWithEditBox", "AdaPagesEditBoxConfig",
                                      "castToAdaPagesEditBoxConfig", "AdaPagesDialogWithEditBoxesCreatorStruct",
                                      "castToAdaPagesDialogWithEditBoxesCreatorStruct",
                                      "NewAdaPagesDialogWithEditBoxes"});
    ExpectClosesRemove({"PiGuiWindowTwoChoiceDialogUser"},
                       {"PiGuiWindowTwoChoiceDialogUser", "castToPiGuiWindowTwoChoiceDialogUser"});
    ExpectClosesRemove({"LuaTrampForPiGuiWindowTwoChoiceDialogUser"},
                       {"DeriveFromPiGuiWindowTwoChoiceDialogUser", "DeleteTrampPiGuiWindowTwoChoiceDialogUser"});
    ExpectClosesRemove({"PoGuiWindowTwoChoiceDialog"}, {"PoGuiWindowTwoChoiceDialog", "castToPoGuiWindowTwoChoiceDialog"});
}

class AdaPagesScript : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        scene = std::make_unique<DialogScene>();
        // The type names matter: tolua checks arguments by the name of their type, so these must
        // be the ones the bound functions declare for their parameters.
        engine->setGlobalUserType("Env", scene->env(), "PixEnvironment");
        engine->setGlobalUserType("Manager", scene->manager(), "PiGuiWindowManager");
    }
    void TearDown() override
    {
        // The scene goes first, while the engine still exists, because its windows may hold users
        // made by a script. From here on Env and Manager point to deleted objects, so no chunk may
        // run after this.
        scene.reset();
        ScriptEngineFixture::TearDown();
    }
    std::unique_ptr<DialogScene> scene;
    PixScriptEngine* engine = nullptr;
};

TEST_F(AdaPagesScript, ConstantsReadAsTheirNumbers)
{
    const struct
    {
        const char* name;
        // Eval gives text, so the expected value is the exact decimal form, without a fraction or
        // an exponent.
        const char* value;
    } cases[] = {{"AdaPagesWindowColor", "14545654"},
                 {"AdaPagesButtonColor", "7851229"},
                 {"AdaPagesOkWindowTypeChildTextured", "0"},
                 {"AdaPagesOkWindowTypeChildStandard", "1"},
                 {"AdaPagesOkWindowTypeExternal", "2"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.value, Eval(engine, c.name)) << c.name;
}

TEST_F(AdaPagesScript, AScriptUserHearsTheChoicesOfItsTwoChoiceDialog)
{
    // The derived table is not itself the C++ user: the dialog takes the object in its
    // PiGuiWindowTwoChoiceDialogUser field. USER and DIALOG are globals so that they stay
    // reachable for Lua and for the later chunk. The callback appends each choice and a semicolon,
    // which records the order as well as the values.
    RunOk(engine, "CHOICES = ''\n"
                  "USER = DeriveFromPiGuiWindowTwoChoiceDialogUser({\n"
                  "  onGuiWindowTwoChoiceDialogChoice = function(self, choice) CHOICES = CHOICES .. choice .. ';' end })\n"
                  "DIALOG = CreateTwoChoiceDialog(Env, USER.PiGuiWindowTwoChoiceDialogUser, 'Title', 'Sure?')\n"
                  "KIND = tolua.type(DIALOG)\n");
    EXPECT_EQ("PoGuiWindowTwoChoiceDialog", Eval(engine, "KIND"));
    PiGuiWindow* w = scene->last();
    ASSERT_NE(nullptr, w);
    // Four arguments: the defaults centre it on the 800 x 600 viewport.
    EXPECT_EQ((std::vector<int>{314, 254}), DialogScene::position(w));
    DialogScene::user(w)->onLeftClick(u"Button1", w);
    DialogScene::user(w)->onLeftClick(u"Button2", w);
    // The close request counts as the second choice, so the three inputs give 0, 1 and 1. The
    // window has to survive all of them, since the dialog is deleted only by the script below.
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    EXPECT_EQ("0;1;1;", Eval(engine, "CHOICES"));
    // The dialog is deleted before its user, so it never holds a user that is gone. The deletion
    // takes the object in the OrigLuaTramp field, not the one that was passed to the dialog.
    RunOk(engine, "DIALOG:deleteMe()\nDeleteTrampPiGuiWindowTwoChoiceDialogUser(USER.OrigLuaTrampForPiGuiWindowTwoChoiceDialogUser)\n");
    EXPECT_FALSE(scene->open(w));
}

TEST_F(AdaPagesScript, AScriptMakesAvatarListPageHandles)
{
    RunOk(engine, "NEAR = NewAdaPageNearbyAvatarList()\nNEARKIND = tolua.type(NEAR)\n"
                  "PAGE = NewAdaPageAvatarList()\nKIND = tolua.type(PAGE)\n");
    EXPECT_EQ("PoAdaPageNearbyAvatarList", Eval(engine, "NEARKIND"));
    ScriptValue nearby = engine->getGlobal("NEAR");
    // The cast through void* checks nothing, so the type name compared just above is the only
    // evidence that the pointer has this type.
    auto* near = static_cast<PoAdaPageNearbyAvatarList*>(static_cast<void*>(nearby));
    ASSERT_NE(nullptr, near);
    // A page that has only been made, with nothing configured, reports run mode 1.
    EXPECT_EQ(1, near->runMode());
    // The script's global does not delete the page, so the test does. NEAR still holds the old
    // address afterwards and must not be used by a script.
    near->deleteMe();
    EXPECT_EQ("PoAdaPageAvatarList", Eval(engine, "KIND"));
    ScriptValue page = engine->getGlobal("PAGE");
    auto* list = static_cast<PoAdaPageAvatarList*>(static_cast<void*>(page));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(1, list->runMode());
    list->deleteMe();
}

TEST_F(AdaPagesScript, AScriptOpensAnOkNoticeWithTheDefaultTypeAndNoUser)
{
    RunOk(engine, "CreateTextOkWindow(Manager, 'Notice', 'Saved.')\n");
    PiGuiWindow* w = scene->last();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(std::u16string(u"Notice"), DialogScene::basic(w)->titleBarText());
    EXPECT_EQ(172, DialogScene::basic(w)->width());
    // With no user to tell, OK must still close the window.
    DialogScene::user(w)->onLeftClick(u"OkButton", w);
    EXPECT_FALSE(scene->open(w));
}

TEST_F(AdaPagesScript, FreshRecordsReadTheirDefaultsAndOpenADialogWithEditBoxes)
{
    // The defaults are copied into globals before any field is assigned, otherwise X and Y would
    // read 10 and 20. Nothing is set about rows, so the dialog has to manage with the defaults
    // alone.
    RunOk(engine, "C = AdaPagesDialogWithEditBoxesCreatorStruct:new()\n"
                  "X = C.x_; Y = C.y_; EXT = C.external_; TITLE = C.title_; ROWS = C.numEditBoxes_\n"
                  "K = AdaPagesEditBoxConfig:new(); LINES = K.numLines_; LABEL = K.label_; LIMIT = K.maxTextLength_\n"
                  "C.guiWindowManager_ = Manager; C.x_ = 10; C.y_ = 20; C.userId_ = 4\n"
                  "D = NewAdaPagesDialogWithEditBoxes(C)\n"
                  "KIND = tolua.type(D)\n");
    EXPECT_EQ("-1", Eval(engine, "X"));
    EXPECT_EQ("-1", Eval(engine, "Y"));
    // Unset members come back as nil, not as an empty string or false.
    EXPECT_EQ("nil", Eval(engine, "EXT"));
    EXPECT_EQ("nil", Eval(engine, "TITLE"));
    // No rows are asked for, yet the dialog made from this record has an Editbox0: a count of 0
    // gives one default row.
    EXPECT_EQ("0", Eval(engine, "ROWS"));
    EXPECT_EQ("1", Eval(engine, "LINES"));
    EXPECT_EQ("nil", Eval(engine, "LABEL"));
    EXPECT_EQ("0", Eval(engine, "LIMIT"));
    EXPECT_EQ("PixNoticeDialogWithEditBox", Eval(engine, "KIND"));
    PiGuiWindow* w = scene->last();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ((std::vector<int>{10, 20}), DialogScene::position(w));
    // The default row below the empty message's one line.
    EXPECT_EQ((std::vector<int>{7, 23, 242, 25}), DialogScene::rect(w, u"Editbox0"));
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    EXPECT_FALSE(scene->open(w));

    // Eight arguments: message colour 0, centred.
    RunOk(engine, "E = CreateDialogWithEditBox(Manager, 'Price', 'Your price?', '100', 'Sell', 3, nil, false)\n");
    // Closed windows stay in the scene's list, so this is the newest window made and not the one
    // closed above.
    w = scene->last();
    EXPECT_EQ(std::u16string(u"Price"), DialogScene::basic(w)->titleBarText());
    const std::vector<int> size = DialogScene::size(w);
    // Worked out from the real size, which is not fixed here, with halves rounded down: a width of
    // 261 would give (800 - 261) / 2 = 269.
    EXPECT_EQ((std::vector<int>{(800 - size[0]) / 2, (600 - size[1]) / 2}), DialogScene::position(w));
    // The user was passed as nil, so Cancel has nobody to tell and only closes the window.
    DialogScene::user(w)->onLeftClick(u"Cancel", w);
    EXPECT_FALSE(scene->open(w));
}

}  // namespace
