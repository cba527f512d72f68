// The lab zone's override windows on a clone of a furniture kit: the three windows as laid out,
// their buttons, the file browser on a recording desktop, and the rewrite of the lab zone's class
// script in a memory file system with the running class table changed beside it.
#include "EventApi/PiEventQueue.h"
#include "LabZoneClient.h"
#include "RecordingGameKitControlPanel.h"
#include "RecordingNativeDesktop.h"
#include "UiWin32/Win32UiFileNameRequest.h"

#include <algorithm>
#include <set>

namespace {

// Tests type absolute paths below kRoot, while the script and the class table hold them with "../"
// in the root's place: kRoot + "/Resources/models/chair.model" is stored as
// "../Resources/models/chair.model".
const std::u16string kLabScript = LabZoneClient::Script;
const std::u16string kRoot = LabZoneClient::Root;

// The lab zone's class script as the designer's tools write it.
const std::string kLabText = "PIECE_CLASSES = {}\n"
                             "PIECE_CLASSES.table = {\n"
                             "  id = \"table\",\n"
                             "  model = \"old/table.model\",\n"
                             "  layoutClass = \"table\",\n"
                             "}\n"
                             "PIECE_CLASSES.rug = {\n"
                             "  id = \"rug\",\n"
                             "  model = \"old/rug.model\",\n"
                             "  layoutClass = \"rug\",\n"
                             "}\n";

// What the clone finds in its environment; a base, so that it outlives the kits.
struct OverrideDoubles : LabZoneClient
{
    RecordingGameKitControlPanel panel;
    RecordingDesktop desktop;
};

// Each test drives the clone through its windows' boxes and buttons, then compares two results
// that must agree: the bytes of the class script in the memory file system and the entry in the
// running PIECE_CLASSES table.
class GameKitOverrideWindows : public GameKitLabZoneTest<OverrideDoubles>
{
protected:
    void SetUp() override
    {
        // The event queue and the dialog desktop are set for the whole program, so the earlier
        // ones are kept here and put back in TearDown; otherwise later tests would run on members
        // of a fixture that is gone.
        previousQueue_ = DefaultEventQueue();
        SetDefaultEventQueue(vq.queue());
        previousDesktop_ = SetWin32UiFileNameRequestDesktop(&desktop);
        // The three names are the piece's materials, and their places in the list are the indexes
        // used below: 0 is wood, 1 is cloth, 2 is metal.
        setUpLab(&panel, kLabText, {"wood", "cloth", "metal"});
    }
    void TearDown() override
    {
        // The lab goes first, so that whatever the kit does while it ends still meets the test's
        // queue and the recording desktop.
        tearDownLab();
        SetWin32UiFileNameRequestDesktop(previousDesktop_);
        SetDefaultEventQueue(previousQueue_);
    }

    // Windows are looked up by title at each call. The material window is made anew for another
    // material, so a pointer kept from before may mean a released form, while a fresh call gives
    // the present one.
    RecordingGameKitControlPanel::Form* modelWindow() { return panel.form("Change the Model"); }
    RecordingGameKitControlPanel::Form* listWindow() { return panel.form("Pick materials"); }
    RecordingGameKitControlPanel::Form* materialWindow() { return panel.form("Change the textures"); }
    // The calls on one form, without its name.
    std::vector<std::string> callsOf(const std::string& form)
    {
        // The name is matched together with the blank after it, so "form1" doesn't pick up calls
        // of a "form10". The recorded call "form1 setVisible 1" comes back as "setVisible 1".
        std::vector<std::string> out;
        for (const std::string& c : panel.calls)
            if (c.rfind(form + " ", 0) == 0)
                out.push_back(c.substr(form.size() + 1));
        return out;
    }
    // The running class entry's field as text ("" for none).
    std::u16string classField(const char* key)
    {
        // This reads the table entry in the script engine and not the file, so a test can tell a
        // changed table from a rewritten script. It covers the class "table" alone.
        const ScriptValue entry = engine->getTableValue(engine->getGlobal("PIECE_CLASSES"), ScriptValue("table"));
        return GameKitText(engine->getTableValue(entry, ScriptValue(key)));
    }
    // The material window of material m, opened through the list window.
    RecordingGameKitControlPanel::Form* openMaterial(int m)
    {
        // The material window is reached the way a user gets there: model window, Textures button,
        // a row of the list, Edit Material. All three windows have therefore been opened when this
        // returns. The row m is also the material's index, so openMaterial(1) edits cloth.
        clone()->showModelWindow(0);
        modelWindow()->click("setTextures");
        listWindow()->selected["materialList"] = m;
        listWindow()->click("editmat");
        return materialWindow();
    }
    std::set<std::string> keysOf(const ScriptValue& table)
    {
        std::set<std::string> keys;
        // A nil key starts the walk and a nil key ends it. The set drops the engine's order, so
        // expected keys can be listed in any order.
        for (ScriptValue k = engine->nextKey(table, ScriptValue()); !k.isNil(); k = engine->nextKey(table, k))
            keys.insert(Narrow(GameKitText(k).c_str()));
        return keys;
    }
    // Counts the file reads so far. Tests take the difference across a click: one more read means
    // that the update got as far as the script, none means that it was turned down before.
    int reads() const { return static_cast<int>(fs.reads().size()); }

private:
    PiEventQueue* previousQueue_ = nullptr;
    PiUiNativeDesktop* previousDesktop_ = nullptr;
};

TEST_F(GameKitOverrideWindows, ChangeAssetsOpensTheModelWindowAsLaidOut)
{
    // Built-in command 16 leads to the same window that showModelWindow opens, which the second
    // half of the test relies on.
    clone()->runBuiltinCommand(16, 2);
    ASSERT_NE(modelWindow(), nullptr);
    // The whole list is compared, so an added, missing or reordered call on the form fails here.
    EXPECT_EQ(callsOf("form1"), (std::vector<std::string>{
                                    "setGrid 4 [3,20,45,3] 3 [3,350,3]",
                                    "setPositionAndTitle 400 300 Change the Model",
                                    "setFont Myriad Roman 19845 15 1",
                                    "setStatusText Please choose a .model file",
                                    "addEditBox modelfile 20,10,290,20",
                                    "addButton browse browse 310,10,35,15",
                                    "addButton setTextures Textures 105,40,50,15",
                                    "addButton update Update 155,40,45,15",
                                    "addButton closewindow Close 200,40,30,15",
                                    "setVisible 1",
                                }));
    // Shown again, the same window; Close hides it.
    clone()->showModelWindow(0);
    // Showing the window a second time must not make a second form; Close then hides the form,
    // which is a different state from released.
    EXPECT_EQ(panel.forms.size(), 1u);
    modelWindow()->click("closewindow");
    EXPECT_FALSE(modelWindow()->shown);
}

TEST_F(GameKitOverrideWindows, TheMaterialWindowsAreLaidOutFromThePiecesModel)
{
    // Forms are numbered in the order they are made. The route through openMaterial makes the
    // model window form1, the list form2 and the material window form3.
    RecordingGameKitControlPanel::Form* material = openMaterial(1);
    ASSERT_NE(listWindow(), nullptr);
    EXPECT_EQ(callsOf("form2"), (std::vector<std::string>{
                                    "setGrid 3 [3,75,3] 3 [3,250,3]",
                                    "setPositionAndTitle 400 400 Pick materials",
                                    "setFont Myriad Roman 19845 15 1",
                                    "setStatusText Choose a material to edit",
                                    "addListBox materialList 20,10,200,80 row 20",
                                    "addListEntry materialList wood",
                                    "addListEntry materialList cloth",
                                    "addListEntry materialList metal",
                                    "selectListEntry materialList 0",
                                    "addButton editmat Edit Material 80,50,60,15",
                                    "addButton closematlist Close 140,50,30,15",
                                    "setVisible 1",
                                }));
    ASSERT_NE(material, nullptr);
    const std::vector<std::string> calls = callsOf("form3");
    // Stops the test before the fixed indexes below reach past the end of a short list.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "setGrid 3 [3,405,3] 3 [3,350,3]");
    EXPECT_EQ(calls[1], "setPositionAndTitle 30 20 Change the textures");
    EXPECT_EQ(calls[3], "setStatusText cloth");
    // These calls are looked for anywhere in the list, so their order is left open, unlike for the
    // first two windows. The selected values are the starting state for a material without
    // settings: not two-sided, lit, default draw mode, no animation.
    for (const char* expected : {
             "addLabel 20,0,260,20 colormap", "addEditBox colorFilebox 20,20,290,20",
             "addButton colorBrowse browse 310,20,35,15", "addButton colorClear clear 310,35,35,15",
             "addEditBox opacityFilebox 20,60,290,20", "addButton cutoutClear clear 310,115,35,15",
             "addChoiceBox twoSided 90,140,50 no=0 yes=1 selected 0",
             "addChoiceBox lit 280,140,50 no=0 yes=1 selected 1",
             "addChoiceBox drawMode 170,160,100 Default=0 Opaque=1 Blended=2 Filter=3 ChromaKey=4 Additive=5 selected 0",
             "addLabel 110,200,280,220 Animation Properties",
             "addChoiceBox animType 160,220,100 None=0 Scrolling=1 One Strip=2 All Strips=3 Random Strips=4 "
             "Brownian Motion=5 Random Frame=6 Swaying=7 Frame Loop=8 selected 0",
             "addChoiceBox animLoop 160,240,100 Forward=0 Reverse=1 Alternating=2 selected 0",
             "addLabel 35,285,180,300 Number of Frames:", "addEditBox animFramesBox 160,285,100,15",
             "addEditBox animInset 160,365,100,15", "addButton texsubmit Update 145,390,35,15",
             "addButton texclosewindow Close 180,390,35,15"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;
    // Another material drops the window and makes a new one with its name.
    listWindow()->selected["materialList"] = 2;
    listWindow()->click("editmat");
    // The old form can still be asked after its release because the recording panel keeps every
    // form it made.
    EXPECT_TRUE(material->released);
    ASSERT_NE(materialWindow(), nullptr);
    EXPECT_EQ(materialWindow()->status, "metal");
}

TEST_F(GameKitOverrideWindows, TenMaterialsOpenTheListElevenAreRefused)
{
    // Ten is the largest count the list takes, so ten and eleven test both sides of the limit.
    piece->materials.assign(10, "m");
    clone()->showMaterialListWindow(0);
    ASSERT_NE(listWindow(), nullptr);
    EXPECT_EQ(listWindow()->lists["materialList"].size(), 10u);
    // The window is closed before the second try, so that finding it hidden at the end shows that
    // eleven materials did not bring it up again.
    listWindow()->click("closematlist");
    piece->materials.assign(11, "m");
    clone()->showMaterialListWindow(0);
    ASSERT_FALSE(bar.posted.empty());
    EXPECT_EQ(bar.posted.back(), "2 Error: Cannot update material settings. Your model has 11 textures. (Max is 10)");
    EXPECT_FALSE(listWindow()->shown);
}

TEST_F(GameKitOverrideWindows, AModelUpdateRewritesTheModelLineAndShowsTheModel)
{
    // Opens all three windows first; without that, the checks that the list and material windows
    // are hidden after the update would prove nothing.
    openMaterial(0);
    modelWindow()->type("modelfile", kRoot + u"/Resources/models/chair.model");
    modelWindow()->click("update");
    std::string expected = kLabText;
    const std::string old = "  model = \"old/table.model\",\n";
    // Exactly one line of the expected text changes. The rug has a model line of its own, and it
    // must come through byte for byte, as must all other lines.
    expected.replace(expected.find(old), old.size(), "  model = \"../Resources/models/chair.model\",\n");
    EXPECT_EQ(fs.fileBytes(kLabScript), expected);
    EXPECT_EQ(classField("model"), u"../Resources/models/chair.model");
    // The piece is told to read its class entry again, and this is the last call it gets from the
    // update.
    EXPECT_EQ(piece->calls.back(), "rereadClassEntry");
    // The model window stays; the other two are hidden.
    EXPECT_TRUE(modelWindow()->shown);
    EXPECT_FALSE(listWindow()->shown);
    EXPECT_FALSE(materialWindow()->shown);
    // The update reads and writes the script, and must have closed it by the time the click
    // returns.
    EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(GameKitOverrideWindows, ModelPathsOf125AreTakenLongerOrOutsideTheRootRefused)
{
    const std::u16string prefix = kRoot + u"/Resources/";
    // The length counts the path as typed, root included. The filler is what remains after the
    // prefix and the six characters of ".model": with a prefix of 21 characters, 125 - 21 - 6 = 98
    // letters. The path with "/../" does begin with the root but climbs out of it, so comparing
    // the beginning is not enough. An empty box is passed over without a message.
    const struct
    {
        std::u16string typed;
        bool read;
        const char* message;
    } cases[] = {
        {prefix + std::u16string(125 - prefix.size() - 6, u'a') + u".model", true, nullptr},
        {prefix + std::u16string(126 - prefix.size() - 6, u'a') + u".model", false,
         "2 Path to the model file is too long. Please shorten the path to 125 characters or below and try again."},
        {u"/etc/passwd", false, "2 Error: Please choose a file inside the program's folder."},
        {kRoot + u"/../etc/x.model", false, "2 Error: Please choose a file inside the program's folder."},
        {u"", false, nullptr},
    };
    clone()->showModelWindow(0);
    for (const auto& c : cases) {
        const int before = reads();
        // Emptied for each case, so that the count of one message below belongs to this click
        // alone.
        bar.posted.clear();
        modelWindow()->type("modelfile", c.typed);
        modelWindow()->click("update");
        EXPECT_EQ(reads() - before, c.read ? 1 : 0) << c.typed.size();
        if (c.message) {
            ASSERT_EQ(bar.posted.size(), 1u);
            EXPECT_EQ(bar.posted[0], c.message);
        } else {
            EXPECT_TRUE(bar.posted.empty()) << (bar.posted.empty() ? "" : bar.posted[0]);
        }
    }
}

TEST_F(GameKitOverrideWindows, AHostileModelPathStaysALiteralOfTheRewrittenScript)
{
    clone()->showModelWindow(0);
    // The typed text holds a quote, a closing bracket and a comment sign of the script language.
    // Written without escaping, the quote would end the string and the rest would be read as code.
    modelWindow()->type("modelfile", kRoot + u"/x\" ) os.exit() --");
    modelWindow()->click("update");
    const std::string written = fs.fileBytes(kLabScript);
    ASSERT_NE(written, kLabText);
    // Running the written text builds PIECE_CLASSES anew, so the fields read below come from the
    // file and not from the change the update made to the running table.
    RunOk(written.c_str());
    EXPECT_EQ(classField("model"), u"../x\" ) os.exit() --");
    // layoutClass stands after the model line in the script. That it still has its value shows
    // that the entry was read on past the typed text.
    EXPECT_EQ(classField("layoutClass"), u"table");
}

TEST_F(GameKitOverrideWindows, AMaterialUpdateBuildsTheEntryAndWritesItsSettings)
{
    RecordingGameKitControlPanel::Form* w = openMaterial(1);
    w->type("colorFilebox", kRoot + u"/Resources/tex/oak.png");
    w->click("texsubmit");
    // A material update turns the clone's override from the model to the settings table, the
    // reverse of what a model update does.
    EXPECT_FALSE(clone()->overridingModel());
    const ScriptValue settings = clone()->overrideModelSettings();
    ASSERT_TRUE(settings.isTable());
    ASSERT_EQ(engine->tableLength(settings), 1);
    // The settings table counts from 1, while matnum counts from 0 like the list: cloth is entry 1
    // here because it was edited first, and has matnum 1 because it is the second material.
    const ScriptValue entry = engine->getTableIndex(settings, 1);
    // Boxes left empty give no key, so there is no opacity, cutout or animation key. The choice
    // boxes give a value even when untouched, which is where twosided, lit and drawmode come from.
    EXPECT_EQ(keysOf(entry), (std::set<std::string>{"name", "colormap", "matnum", "twosided", "lit", "drawmode"}));
    EXPECT_EQ(GameKitText(engine->getTableValue(entry, ScriptValue("colormap"))), u"../Resources/tex/oak.png");
    EXPECT_EQ(static_cast<double>(engine->getTableValue(entry, ScriptValue("lit"))), 1.0);
    // The class had no settings: the table goes after the model line, eight lines for the entry.
    std::string expected = kLabText;
    const std::string modelLine = "  model = \"old/table.model\",\n";
    // In the script the entry's name becomes the bracketed key, so no name line is written among
    // the fields.
    expected.insert(expected.find(modelLine) + modelLine.size(),
                    "  modelSettings = {\n"
                    "      [\"cloth\"] = {\n"
                    "        colormap = \"../Resources/tex/oak.png\",\n"
                    "        matnum = 1,\n"
                    "        twosided = 0,\n"
                    "        lit = 1,\n"
                    "        drawmode = 0,\n"
                    "      },\n"
                    "  },\n");
    EXPECT_EQ(fs.fileBytes(kLabScript), expected);
    EXPECT_TRUE(engine->getTableValue(engine->getTableValue(engine->getGlobal("PIECE_CLASSES"), ScriptValue("table")),
                                      ScriptValue("modelSettings"))
                    .isTable());
    EXPECT_FALSE(w->shown);

    // The same material again replaces its entry; another is added at the end.
    openMaterial(1)->type("colorFilebox", kRoot + u"/Resources/tex/ash.png");
    materialWindow()->click("texsubmit");
    // Entries are matched by material: editing cloth again leaves the length at 1, with ash.png in
    // place of oak.png.
    EXPECT_EQ(engine->tableLength(clone()->overrideModelSettings()), 1);
    RecordingGameKitControlPanel::Form* other = openMaterial(2);
    other->type("cutoutFilebox", kRoot + u"/Resources/tex/holes.png");
    other->pick("animType", "Scrolling");
    other->pick("animLoop", "Reverse");
    // Numbers are read from the front of the text: leading blanks are skipped and reading stops at
    // the first character that doesn't fit, so "  2.5e1xyz" gives 25. The strip count below keeps
    // its minus sign and is not raised to zero.
    other->type("animSpeed", u"  2.5e1xyz");
    other->type("animStripsBox", u"-3");
    other->click("texsubmit");
    const ScriptValue after = clone()->overrideModelSettings();
    ASSERT_EQ(engine->tableLength(after), 2);
    EXPECT_EQ(GameKitText(engine->getTableValue(engine->getTableIndex(after, 1), ScriptValue("colormap"))),
              u"../Resources/tex/ash.png");
    const ScriptValue second = engine->getTableIndex(after, 2);
    // The frame count box was left empty, so the entry has no numframes key. The script text still
    // gets the line "numframes = 0", as the search further down shows.
    EXPECT_EQ(keysOf(second), (std::set<std::string>{"name", "cutoutmap", "matnum", "twosided", "lit", "drawmode",
                                                    "animtype", "animloop", "numstrips", "animspeed"}));
    EXPECT_EQ(static_cast<double>(engine->getTableValue(second, ScriptValue("animtype"))), 1.0);
    EXPECT_EQ(static_cast<double>(engine->getTableValue(second, ScriptValue("animloop"))), 1.0);
    EXPECT_EQ(static_cast<double>(engine->getTableValue(second, ScriptValue("animspeed"))), 25.0);
    EXPECT_EQ(static_cast<double>(engine->getTableValue(second, ScriptValue("numstrips"))), -3.0);
    // The settings table now exists: it is replaced in place, with the animation lines.
    const std::string text = fs.fileBytes(kLabScript);
    EXPECT_NE(text.find("      [\"metal\"] = {\n        cutoutmap = \"../Resources/tex/holes.png\",\n"), std::string::npos);
    EXPECT_NE(text.find("        animtype = 1,\n        animloop = 1,\n        numframes = 0,\n        numstrips = -3,\n"
                        "        animspeed = 25.000000,\n"),
              std::string::npos);
    // The first and the last place found are the same when the name occurs no more than once, so
    // replacing the settings table left no second copy of cloth's entry.
    EXPECT_EQ(text.find("ash.png"), text.rfind("ash.png"));
    RunOk(text.c_str());
}

TEST_F(GameKitOverrideWindows, TextureBoxesThatGiveNothingOrBothMapsChangeNothing)
{
    // A model update is made first so that overridingModel is true. An empty texture submit that
    // went through would turn it to false, as any stored material setting does.
    clone()->showModelWindow(0);
    modelWindow()->type("modelfile", kRoot + u"/Resources/models/chair.model");
    modelWindow()->click("update");
    ASSERT_TRUE(clone()->overridingModel());
    RecordingGameKitControlPanel::Form* w = openMaterial(0);
    const int before = reads();
    w->click("texsubmit");
    EXPECT_TRUE(clone()->overridingModel()) << "all boxes empty: nothing at all";
    EXPECT_EQ(reads(), before);
    // With both maps given, neither can be preferred: the update is refused before the script is
    // read, and both boxes are emptied so that the user chooses again.
    w->type("opacityFilebox", kRoot + u"/Resources/a.png");
    w->type("cutoutFilebox", kRoot + u"/Resources/b.png");
    w->click("texsubmit");
    EXPECT_EQ(bar.posted.back(), "2 Error: You can only set cutout or opacity but not both.");
    EXPECT_EQ(w->boxes["opacityFilebox"], u"");
    EXPECT_EQ(w->boxes["cutoutFilebox"], u"");
    EXPECT_EQ(reads(), before);
    // A texture path over 125 characters is refused with its own message, nothing stored.
    w->type("opacityFilebox", kRoot + u"/" + std::u16string(120, u'p'));
    w->click("texsubmit");
    EXPECT_EQ(bar.posted.back(), "2 Path to opacity texture is too long. Please shorten the path to 125 characters or "
                                 "below and try again.");
    EXPECT_EQ(reads(), before);
    // A refused path leaves the window open, so that it can be shortened and sent again.
    EXPECT_TRUE(w->shown);
    w->click("opacityClear");
    EXPECT_EQ(w->boxes["opacityFilebox"], u"");
}

TEST_F(GameKitOverrideWindows, AReadOnlyScriptIsNotWrittenButThePieceShowsTheModel)
{
    fs.setReadOnly(kLabScript);
    clone()->showModelWindow(0);
    modelWindow()->type("modelfile", kRoot + u"/Resources/models/chair.model");
    modelWindow()->click("update");
    // A file that can't be written doesn't stop the override: the script keeps its bytes and the
    // user gets a message, but the running table takes the new model.
    EXPECT_EQ(fs.fileBytes(kLabScript), kLabText);
    ASSERT_FALSE(bar.posted.empty());
    EXPECT_EQ(bar.posted.back(), "2 Error: file Resources/gamekit/LabZoneGameKit.zs is not writable. Reload All Assets "
                                 "will not work. You can try again after using Reset All Overrides in the This Place "
                                 "Menu, or manually setting the file writable.");
    EXPECT_EQ(classField("model"), u"../Resources/models/chair.model");
    EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(GameKitOverrideWindows, ScriptsTooLongOrWithoutTheClassAreNotWrittenTheTableStillChanges)
{
    // The first text still has the class but is too long for the rewrite with 9000 characters
    // added. The second is short but has no entry for "table", so there is no model line to
    // replace. Each must leave the file as it was.
    const struct
    {
        std::string text;
        const char* message;
    } cases[] = {
        {kLabText + std::string(9000, '-'),
         "2 Warning: you've passed the override buffer limit. Please Reset All Overrides from the This Place menu and "
         "try again."},
        {"PIECE_CLASSES.rug = {\n  model = \"r\",\n  layoutClass = \"rug\",\n}\n",
         "2 Warning: file Resources/gamekit/LabZoneGameKit.zs is malformed. Reload All Assets will not work. You can "
         "try again after using Reset All Overrides in the This Place Menu."},
    };
    clone()->showModelWindow(0);
    for (const auto& c : cases) {
        fs.putFile(kLabScript, c.text);
        // Sets the running model to a known other value. Without it, the second case would find
        // the path left by the first and pass even if its own update changed nothing.
        engine->setTableValue(engine->getTableValue(engine->getGlobal("PIECE_CLASSES"), ScriptValue("table")),
                              ScriptValue("model"), ScriptValue("before"));
        modelWindow()->type("modelfile", kRoot + u"/Resources/models/chair.model");
        modelWindow()->click("update");
        EXPECT_EQ(fs.fileBytes(kLabScript), c.text);
        ASSERT_FALSE(bar.posted.empty());
        EXPECT_EQ(bar.posted.back(), c.message);
        EXPECT_EQ(classField("model"), u"../Resources/models/chair.model");
    }
}

TEST_F(GameKitOverrideWindows, TheBrowserFillsTheBoxOfItsTarget)
{
    RecordingGameKitControlPanel::Form* w = openMaterial(0);
    w->click("opacityBrowse");
    // The second click comes while the opacity dialog is open and must neither open another dialog
    // nor change the target: the chosen file goes to the opacity box and the color box stays
    // empty.
    w->click("colorBrowse");  // one browser at a time
    ASSERT_EQ(desktop.dialogs.size(), 1u);
    EXPECT_EQ(desktop.dialogs[0].dialog.title, u"Select a texture file");
    ASSERT_FALSE(desktop.dialogs[0].dialog.filters.empty());
    EXPECT_EQ(desktop.dialogs[0].dialog.filters[0].second, u"*.jpg;*.png;*.dds");
    desktop.closeDialog(u"/opt/zamta/Resources/tex/glass.png");
    // Gives the request time on the test's queue to hand over the result before the boxes are
    // read.
    vq.advance(0.2);
    EXPECT_EQ(w->boxes["opacityFilebox"], u"/opt/zamta/Resources/tex/glass.png");
    EXPECT_EQ(w->boxes["colorFilebox"], u"");
    EXPECT_EQ(w->boxes["cutoutFilebox"], u"");
    // The model's browser; a cancel changes nothing.
    modelWindow()->type("modelfile", u"typed");
    modelWindow()->click("browse");
    ASSERT_EQ(desktop.dialogs.size(), 1u);
    EXPECT_EQ(desktop.dialogs[0].dialog.title, u"Select .model file");
    EXPECT_EQ(desktop.dialogs[0].dialog.defaultSuffix, u".model");
    desktop.closeDialog(nullptr);
    vq.advance(0.2);
    EXPECT_EQ(modelWindow()->boxes["modelfile"], u"typed");
    modelWindow()->click("browse");
    ASSERT_EQ(desktop.dialogs.size(), 1u);
    desktop.closeDialog(u"/opt/zamta/Resources/models/desk.model");
    vq.advance(0.2);
    EXPECT_EQ(modelWindow()->boxes["modelfile"], u"/opt/zamta/Resources/models/desk.model");
}

TEST_F(GameKitOverrideWindows, StoppingTheKitClosesItsWindows)
{
    openMaterial(0);
    // Leaving the operating mode must release the forms, not just hide them. All three have been
    // made by now, so the loop looks at the model, list and material windows.
    clone()->setRunMode(RunModeFrozen);
    for (const auto& f : panel.forms)
        EXPECT_TRUE(f->released) << f->title;
}

}  // namespace
