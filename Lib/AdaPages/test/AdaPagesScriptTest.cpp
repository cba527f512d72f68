// Scripts and the dialog pages: the packages are filed, the constants read as numbers, a script
// opens a two-choice dialog with its own user and hears the choice, and opens an OK notice.
#include "AdaPages/GuiWindowTwoChoiceDialog.h"
#include "DialogScene.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>

namespace {

TEST(AdaPagesPackages, AreFiledAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("AdaPages", 0);
    ExpectPackageFiled("PiGuiWindowTwoChoiceDialogUser", 1);
    ExpectPackageFiled("PoGuiWindowTwoChoiceDialog", 1);
    ExpectPackageFiled("LuaTrampForPiGuiWindowTwoChoiceDialogUser", 2);
    ExpectClosesRemove({"AdaPages"}, {"AdaPagesWindowColor", "AdaPagesButtonColor", "AdaPagesOkWindowTypeExternal",
                                      "CreateTextOkWindow", "CreateTwoChoiceDialog", "NewAdaPagesTimeoutDialog",
                                      "NewAdaPagesOkDialog"});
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
        engine->setGlobalUserType("Env", scene->env(), "PixEnvironment");
        engine->setGlobalUserType("Manager", scene->manager(), "PiGuiWindowManager");
    }
    void TearDown() override
    {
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
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    EXPECT_EQ("0;1;1;", Eval(engine, "CHOICES"));
    RunOk(engine, "DIALOG:deleteMe()\nDeleteTrampPiGuiWindowTwoChoiceDialogUser(USER.OrigLuaTrampForPiGuiWindowTwoChoiceDialogUser)\n");
    EXPECT_FALSE(scene->open(w));
}

TEST_F(AdaPagesScript, AScriptOpensAnOkNoticeWithTheDefaultTypeAndNoUser)
{
    RunOk(engine, "CreateTextOkWindow(Manager, 'Notice', 'Saved.')\n");
    PiGuiWindow* w = scene->last();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(std::u16string(u"Notice"), DialogScene::basic(w)->titleBarText());
    EXPECT_EQ(172, DialogScene::basic(w)->width());
    DialogScene::user(w)->onLeftClick(u"OkButton", w);
    EXPECT_FALSE(scene->open(w));
}

}  // namespace
