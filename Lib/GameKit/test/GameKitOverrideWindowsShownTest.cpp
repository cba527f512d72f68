// The override windows as the client shows them: the kit's windows made by the control panel in
// the client's window manager (drawn windows, grid font), their pictures against goldens, and the
// designer's clicks on the drawn buttons reaching the kit.
#include "../../AdaPages/test/DialogScene.h"
#include "ControlPanel/ControlPanelGameKitPanel.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "Gui/UiEventBuilder.h"
#include "LabZoneClient.h"

namespace {

const std::u16string kLabScript = LabZoneClient::Script;
const std::string kLabText = "PIECE_CLASSES.table = {\n"
                             "  id = \"table\",\n"
                             "  model = \"old/table.model\",\n"
                             "  layoutClass = \"table\",\n"
                             "}\n";

// The client's side; a base, so that it outlives the kits.
struct ClientScreen : LabZoneClient
{
    DialogScene scene;
    ControlPanelGameKitPanel panel{scene.env(), nullptr};
};

class GameKitOverrideWindowsShown : public GameKitLabZoneTest<ClientScreen>
{
protected:
    void SetUp() override { setUpLab(panel.gameKitControlPanel(), kLabText, {"wood", "cloth"}); }
    void TearDown() override { tearDownLab(); }
    // The kit's window of that title in the client's window manager.
    PiGuiWindow* shown(const char16_t* title)
    {
        for (PiGuiWindow* w : scene.windows)
            if (scene.open(w) && std::u16string(DialogScene::basic(w)->titleBarText()) == title)
                return w;
        return nullptr;
    }
    // A left click inside the drawn element, as its widgit receives it (root coordinates).
    static void click(PiGuiWindow* w, const WChar* id)
    {
        PiGuiElementUiWidgitAttributes* e = w->guiElementContainer()->getElement(id);
        ASSERT_NE(e, nullptr) << Narrow(id);
        PiWidgit* widgit = e->myWidgit();
        int x = 0, y = 0;
        widgit->container()->widgitToRoot(widgit, 3, 3, &x, &y);
        UiEvent press = UiEventBuilder::press(x, y);
        UiEvent release = UiEventBuilder::release(x, y);
        e->myWidgit()->uiEventSink()->onUiEvent(press);
        e->myWidgit()->uiEventSink()->onUiEvent(release);
    }
    static std::vector<u8> picture(PiGuiWindow* w, int& width, int& height)
    {
        DialogScene::basic(w)->redrawGuiWindow();
        return DialogScene::page(w, width, height);
    }

};

TEST_F(GameKitOverrideWindowsShown, TheModelWindowIsShownAndItsUpdateButtonRewritesTheScript)
{
    clone()->runBuiltinCommand(16, 2);
    PiGuiWindow* w = shown(u"Change the Model");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(DialogScene::basic(w)->guiWindowVisible());
    EXPECT_TRUE(DialogScene::basic(w)->closeButton());
    EXPECT_EQ(DialogScene::position(w), (std::vector<int>{400, 300}));
    EXPECT_EQ(DialogScene::rect(w, u"modelfile"), (std::vector<int>{23, 13, 290, 20}));
    EXPECT_EQ(DialogScene::rect(w, u"update"), (std::vector<int>{158, 43, 45, 15}));
    EXPECT_EQ(std::u16string(DialogScene::text(w, u"status")), u"Please choose a .model file");
    int width = 356, height = 89;
    const std::vector<u8> rgba = picture(w, width, height);
    EXPECT_EQ("", CompareWithGolden(rgba, width, height, "kit_model_window"));

    PiGuiElementEditBox* box = w->guiElementContainer()->getEditBoxElement(u"modelfile");
    ASSERT_NE(box, nullptr);
    box->setTextValue(u"/opt/zamta/Resources/models/chair.model");
    click(w, u"update");
    EXPECT_NE(fs.fileBytes(kLabScript).find("  model = \"../Resources/models/chair.model\",\n"), std::string::npos);
    EXPECT_EQ(piece->calls.back(), "rereadClassEntry");
    // The typed path shows in the box: the picture no longer matches.
    int w2 = 356, h2 = 89;
    const std::vector<u8> typed = picture(w, w2, h2);
    EXPECT_NE("", DialogScene::DiffersFromGolden(typed, w2, h2, "kit_model_window"));
    // Close hides the window; the close box too, and the kit shows it again.
    click(w, u"closewindow");
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
    clone()->showModelWindow(0);
    EXPECT_TRUE(DialogScene::basic(w)->guiWindowVisible());
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    EXPECT_TRUE(scene.open(w));
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
}

TEST_F(GameKitOverrideWindowsShown, TheTexturesWindowsChoicesStepAndReachTheEntry)
{
    clone()->showModelWindow(0);
    click(shown(u"Change the Model"), u"setTextures");
    PiGuiWindow* list = shown(u"Pick materials");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(DialogScene::position(list), (std::vector<int>{400, 400}));
    click(list, u"editmat");
    PiGuiWindow* w = shown(u"Change the textures");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(DialogScene::text(w, u"status")), u"wood");
    // The texture boxes and the first choices, as drawn.
    int width = 356, height = 200;
    const std::vector<u8> rgba = picture(w, width, height);
    EXPECT_EQ("", CompareWithGolden(rgba, width, height, "kit_textures_window"));
    // Two clicks on the Two Sided box: "yes", then "no" again; three on Draw Mode: "Filter".
    click(w, u"twoSided");
    int w1 = 356, h1 = 200;
    EXPECT_NE("", DialogScene::DiffersFromGolden(picture(w, w1, h1), w1, h1, "kit_textures_window"));
    click(w, u"twoSided");
    for (int i = 0; i < 3; ++i)
        click(w, u"drawMode");
    w->guiElementContainer()->getEditBoxElement(u"colorFilebox")->setTextValue(u"/opt/zamta/Resources/t/oak.png");
    click(w, u"texsubmit");
    const ScriptValue settings = clone()->overrideModelSettings();
    ASSERT_TRUE(settings.isTable());
    const ScriptValue entry = engine->getTableIndex(settings, 1);
    EXPECT_EQ(static_cast<double>(engine->getTableValue(entry, ScriptValue("twosided"))), 0.0);
    EXPECT_EQ(static_cast<double>(engine->getTableValue(entry, ScriptValue("drawmode"))), 3.0);
    EXPECT_EQ(static_cast<double>(engine->getTableValue(entry, ScriptValue("lit"))), 1.0);
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
    // Stopping the kit closes its windows.
    clone()->setRunMode(RunModeFrozen);
    EXPECT_FALSE(scene.open(w));
    EXPECT_FALSE(scene.open(list));
    EXPECT_EQ(panel.openFormWindows(), 0u);
}

}  // namespace
