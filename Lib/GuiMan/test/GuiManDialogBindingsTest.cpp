// The script packages of the generic and the select-avatar dialogs on the real script engine:
// filed at their levels, the constants, the arguments each binding hands on, and a script laying
// out a real generic dialog.
#include "GuiMan/GuiManGenericDialog.h"
#include "GuiMan/GuiManSelectAvatarDialog.h"

#include "../../AdaPages/test/DialogScene.h"
#include "AppApi/PixGuiManGenericDialog.h"
#include "AppApi/PixGuiManMessageManager.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "NarrowText.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Quotes a string but leaves null bare, so a log line tells an empty text, '', from a missing one,
// null. The expected lines for setShowTypeInButton rest on that difference.
std::string Text(const WChar* t)
{
    return t != nullptr ? "'" + NarrowText(t) + "'" : std::string("null");
}

// Every call of the generic dialog as a line.
class RecordingDialog final : public PoxGuiManGenericDialog
{
public:
    // Enums and bools go through std::to_string as integers, so a flag is logged as 0 or 1 and a
    // run mode as its number. Expected lines in the tests have to be written the same way.
    void setRunMode(RunMode mode) override { add("setRunMode " + std::to_string(mode)); }
    void setTopMostWindow() override { add("setTopMostWindow"); }
    // Object arguments are logged by presence alone, since an address changes from run to run and
    // could not be compared with fixed text.
    void setEnvironment(PixEnvironment* e) override { add(e != nullptr ? "setEnvironment env" : "setEnvironment nil"); }
    void setUser(PixGuiManGenericDialogUser* u) override { add(u != nullptr ? "setUser user" : "setUser nil"); }
    void setFontName(const char* name) override { add("setFontName " + std::string(name != nullptr ? name : "null")); }
    void setTitle(const WChar* t) override { add("setTitle " + Text(t)); }
    void setExternal(bool e) override { add("setExternal " + std::to_string(e)); }
    void setOutZamtaClientState(int s) override { add("setOutZamtaClientState " + std::to_string(s)); }
    void setRelativeHorizontalDialogPosition(int p) override { add("horizontal " + std::to_string(p)); }
    void setRelativeVerticalDialogPosition(int p) override { add("vertical " + std::to_string(p)); }
    void beginGroup(int p) override { add("beginGroup " + std::to_string(p)); }
    void endGroup() override { add("endGroup"); }
    // Hands out nextId without raising it, so items added one after another share an id until a
    // test sets another value. A test that must tell two items apart needs the real dialog
    // instead.
    u32 addTextItem(const WChar* t, bool b, int w) override
    {
        add("addTextItem " + Text(t) + " " + std::to_string(b) + " " + std::to_string(w));
        return nextId;
    }
    u32 addButtonItem(const WChar* t, int id, int w) override
    {
        add("addButtonItem " + Text(t) + " " + std::to_string(id) + " " + std::to_string(w));
        return nextId;
    }
    u32 addProgressBarItem(u32 lo, u32 hi, u32 w) override
    {
        add("addProgressBarItem " + std::to_string(lo) + " " + std::to_string(hi) + " " + std::to_string(w));
        return nextId;
    }
    u32 addPictureItem(PoGraster* r, int w, int h, int id) override
    {
        // The first literal is made a std::string because the conditional after it yields a plain
        // char pointer, and two pointers cannot be joined with a plus sign.
        add(std::string("addPictureItem ") + (r != nullptr ? "raster " : "nil ") + std::to_string(w) + " " +
            std::to_string(h) + " " + std::to_string(id));
        return nextId;
    }
    u32 addEditBoxItem(const WChar* t, int lines, bool ro, int w) override
    {
        add("addEditBoxItem " + Text(t) + " " + std::to_string(lines) + " " + std::to_string(ro) + " " +
            std::to_string(w));
        return nextId;
    }
    // The combo box methods leave no line in the log, so a script that called them would not show
    // up in a comparison of the log.
    u32 addComboBoxItem(int, const WChar* const*, const int*, int, int) override { return 0; }
    PiGuiElementText* getText(u32 item) override
    {
        add("getText " + std::to_string(item));
        // Needs both textId and text set to yield an element. With the defaults the answer is null
        // for item 0 as well, because text itself is null.
        return item == textId ? text : nullptr;
    }
    PixGuiElementProgressBar* getProgressBar(u32 item) override
    {
        add("getProgressBar " + std::to_string(item));
        return nullptr;
    }
    PiGuiElementPicture* getPicture(u32 item) override
    {
        add("getPicture " + std::to_string(item));
        return nullptr;
    }
    PiGuiElementEditBox* getEditBox(u32 item) override
    {
        add("getEditBox " + std::to_string(item));
        return nullptr;
    }
    PixGuiElementListBox2* getComboBox(u32) override { return nullptr; }
    void setComboBoxItems(u32, int, const WChar* const*, const int*, int) override {}
    void setDefaultItem(u32 item) override { add("setDefaultItem " + std::to_string(item)); }
    void showDialog() override { add("showDialog"); }
    void closeDialog() override { add("closeDialog"); }
    void recomputeLayout() override { add("recomputeLayout"); }
    PixGuiManGenericDialog* genericDialogFace() override { return nullptr; }

    // One line per recorded call, in call order. Tests compare the whole list, or pick lines by
    // index or from the end, so an extra logged call shifts what they see.
    std::vector<std::string> log;
    // The id shows up again when a script stores it and passes it on: A = D:addTextItem('hi')
    // followed by D:setDefaultItem(A) logs "setDefaultItem 3".
    u32 nextId = 3;
    u32 textId = 0;
    PiGuiElementText* text = nullptr;

private:
    void add(const std::string& line) { log.push_back(line); }
};

// The same recorder for the select-avatar dialog: each setter turns its arguments into one text
// line, so a whole script can be checked with a single comparison. It has no face to offer, so it
// stands in for the dialog just where the setters are under test.
class RecordingPicker final : public PoxGuiManSelectAvatarDialog
{
public:
    void setRunMode(RunMode mode) override { add("setRunMode " + std::to_string(mode)); }
    void setEnvironment(PixEnvironment* e) override { add(e != nullptr ? "setEnvironment env" : "setEnvironment nil"); }
    void setUser(PixGuiManSelectAvatarDialogUser* u) override { add(u != nullptr ? "setUser user" : "setUser nil"); }
    void setPromptText(const WChar* t) override { add("setPromptText " + Text(t)); }
    void setFirstButtonText(const WChar* t) override { add("setFirstButtonText " + Text(t)); }
    void setTitleBarText(const WChar* t) override { add("setTitleBarText " + Text(t)); }
    void setPosition(int x, int y) override { add("setPosition " + std::to_string(x) + " " + std::to_string(y)); }
    void setShowMorePeopleButton(bool s) override { add("setShowMorePeopleButton " + std::to_string(s)); }
    void setShowTypeInButton(bool s, const WChar* p) override
    {
        add("setShowTypeInButton " + std::to_string(s) + " " + Text(p));
    }
    void setShowCategoryNames(bool s) override { add("setShowCategoryNames " + std::to_string(s)); }
    void setSelectionMode(int m) override { add("setSelectionMode " + std::to_string(m)); }
    void setHidePilot(bool h) override { add("setHidePilot " + std::to_string(h)); }
    void setCustomCategoryName(const WChar* t) override { add("setCustomCategoryName " + Text(t)); }
    void addCustomCategoryAvatar(u64 doid) override { add("addCustomCategoryAvatar " + std::to_string(doid)); }
    void startCustomCategoryAvatars(bool s) override { add("startCustomCategoryAvatars " + std::to_string(s)); }
    void setListLocals(bool l) override { add("setListLocals " + std::to_string(l)); }
    void setListNearbies(double r) override
    {
        char buffer[32];
        // The %g format drops trailing zeros, so 12.5 is logged as "12.5", where std::to_string
        // would give "12.500000". Its output for a double, sign and exponent included, fits well
        // within the 32 bytes.
        std::snprintf(buffer, sizeof buffer, "%g", r);
        add(std::string("setListNearbies ") + buffer);
    }
    void setListOnlineBuddies(bool l) override { add("setListOnlineBuddies " + std::to_string(l)); }
    void setListOfflineBuddies(bool l) override { add("setListOfflineBuddies " + std::to_string(l)); }
    void setListIgnores(bool l) override { add("setListIgnores " + std::to_string(l)); }
    void setExcludeBuddies(bool e) override { add("setExcludeBuddies " + std::to_string(e)); }
    void setExcludeIgnores(bool e) override { add("setExcludeIgnores " + std::to_string(e)); }
    PixGuiManSelectAvatarDialog* selectAvatarDialogFace() override { return nullptr; }

    std::vector<std::string> log;

private:
    void add(const std::string& line) { log.push_back(line); }
};

TEST(GuiManDialogPackages, AreFiledAtTheirLevelsAndTheirClosesRemoveTheirNames)
{
    ExpectPackageFiled("PoGuiManGenericDialog", 1);
    ExpectPackageFiled("PoGuiManSelectAvatarDialog", 1);
    // The first list holds the packages to close, the second the script names that must be gone
    // afterwards: constants, the class and its cast function. A name added to a package belongs in
    // its list too, or its removal goes unchecked.
    ExpectClosesRemove({"PoGuiManGenericDialog"},
                       {"GuiManPackHorizontalFlushLeft", "GuiManPackHorizontalFlushRight", "GuiManPackHorizontalCenter",
                        "GuiManPackHorizontalAdjust", "GuiManPackVerticalFlushTop", "GuiManPackVerticalFlushBottom",
                        "GuiManPackVerticalCenter", "GuiManPackVerticalAdjust", "GuiManPackMask",
                        "GuiManPackFlagResizeItems", "GuiManRelativeHorizontalFlushLeft",
                        "GuiManRelativeHorizontalFlushRight", "GuiManRelativeHorizontalCenter",
                        "GuiManRelativeVerticalFlushTop", "GuiManRelativeVerticalFlushBottom",
                        "GuiManRelativeVerticalCenter", "PoxGuiManGenericDialog", "castToPoxGuiManGenericDialog"});
    ExpectClosesRemove({"PoGuiManSelectAvatarDialog"},
                       {"GuiManSelectAvatarDialogSelectionModeNone", "GuiManSelectAvatarDialogSelectionModeSingle",
                        "GuiManSelectAvatarDialogSelectionModeMultiple", "PoxGuiManSelectAvatarDialog",
                        "castToPoxGuiManSelectAvatarDialog"});
}

// GoogleTest builds a new fixture object for each test, so the logs start empty and nextId is back
// at 3 whatever an earlier test did. Scripts reach the two recorders through the globals D and P.
class GuiManDialogScripts : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come before start, which the next line uses to get the engine
        // that the globals are set on.
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        // The pointer is cast to the very class named in the string, so that the address and the
        // script type agree. Passing the recorder's own type would leave that to the layout of its
        // base classes.
        engine->setGlobalUserType("D", static_cast<PoxGuiManGenericDialog*>(&dialog), "PoxGuiManGenericDialog");
        engine->setGlobalUserType("P", static_cast<PoxGuiManSelectAvatarDialog*>(&picker),
                                  "PoxGuiManSelectAvatarDialog");
    }
    RecordingDialog dialog;
    RecordingPicker picker;
    // Null until SetUp has run. The fixture borrows the engine and does not delete it.
    PixScriptEngine* engine = nullptr;
};

TEST_F(GuiManDialogScripts, ConstantsReadAsTheirNumbers)
{
    // Horizontal packing takes 0 to 3 and vertical 4 to 7, so a packing mode fits in the three
    // bits of the mask, 7. The resize flag is the next bit, 8, and can be added to a mode without
    // changing it: 3 + 8 = 11, and 11 masked with 7 gives 3 again.
    EXPECT_EQ("0,1,2,3,4,5,6,7,7,8", Eval(engine, "GuiManPackHorizontalFlushLeft .. ',' .. GuiManPackHorizontalFlushRight"
                                                  ".. ',' .. GuiManPackHorizontalCenter .. ',' .. GuiManPackHorizontalAdjust"
                                                  ".. ',' .. GuiManPackVerticalFlushTop .. ',' .. GuiManPackVerticalFlushBottom"
                                                  ".. ',' .. GuiManPackVerticalCenter .. ',' .. GuiManPackVerticalAdjust"
                                                  ".. ',' .. GuiManPackMask .. ',' .. GuiManPackFlagResizeItems"));
    // Horizontal and vertical positions share the numbers 0 to 2, so the value alone does not tell
    // the axis; the setter it is passed to does.
    EXPECT_EQ("0,1,2,0,1,2", Eval(engine, "GuiManRelativeHorizontalFlushLeft .. ',' .. GuiManRelativeHorizontalFlushRight"
                                          ".. ',' .. GuiManRelativeHorizontalCenter .. ',' .. GuiManRelativeVerticalFlushTop"
                                          ".. ',' .. GuiManRelativeVerticalFlushBottom .. ',' .. GuiManRelativeVerticalCenter"));
    EXPECT_EQ("0,1,2", Eval(engine, "GuiManSelectAvatarDialogSelectionModeNone .. ',' .. "
                                    "GuiManSelectAvatarDialogSelectionModeSingle .. ',' .. "
                                    "GuiManSelectAvatarDialogSelectionModeMultiple"));
}

TEST_F(GuiManDialogScripts, GenericDialogBindingsPassTheirArgumentsAndDefaults)
{
    // Mixes full and shortened calls to pin the defaults. Omitted trailing arguments arrive as 0:
    // addTextItem('hi') logs "0 0" for its flag and width, and addProgressBarItem(0, 50) gets a
    // width of 0. A flag is given as 1 for true or nil for false.
    RunOk(engine, "D:setTopMostWindow(); D:setFontName('Arial'); D:setTitle('T'); D:setExternal(1);"
                  "D:setOutZamtaClientState(2); D:setRelativeHorizontalDialogPosition(1);"
                  "D:setRelativeVerticalDialogPosition(0); D:beginGroup(GuiManPackHorizontalAdjust + GuiManPackFlagResizeItems);"
                  "D:endGroup(); A = D:addTextItem('hi'); D:addTextItem('b', 1, 40); D:addButtonItem('ok', 7);"
                  "D:addProgressBarItem(0, 50); D:addEditBoxItem('e', 3, nil); D:addEditBoxItem('f', 1, 1, 9);"
                  "D:setDefaultItem(A); D:showDialog(); D:recomputeLayout(); D:closeDialog()");
    // "beginGroup 11" is the horizontal adjust mode, 3, plus the resize flag, 8, added up in the
    // script and passed through whole. "setDefaultItem 3" is the id that the first addTextItem
    // returned.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{
                              "setTopMostWindow", "setFontName Arial", "setTitle 'T'", "setExternal 1",
                              "setOutZamtaClientState 2", "horizontal 1", "vertical 0", "beginGroup 11", "endGroup",
                              "addTextItem 'hi' 0 0", "addTextItem 'b' 1 40", "addButtonItem 'ok' 7 0",
                              "addProgressBarItem 0 50 0", "addEditBoxItem 'e' 3 0 0", "addEditBoxItem 'f' 1 1 9",
                              "setDefaultItem 3", "showDialog", "recomputeLayout", "closeDialog"}));
    // A button needs its id, an edit box its line count and flag.
    const std::string button = ErrorOf(engine, "D:addButtonItem('ok')");
    // The engine shows the "#ferror ..." text without its "#f" marker.
    EXPECT_NE(button.find("error in function 'addButtonItem'. in func "
                          "toluaI_PoGuiManGenericDialog_PoxGuiManGenericDialog_addButtonItem00"),
              std::string::npos)
        << button;
    // Leaving the flag out is an error, while the explicit nil in addEditBoxItem('e', 3, nil)
    // above is accepted as false. Only the width, the last argument, may be omitted.
    const std::string edit = ErrorOf(engine, "D:addEditBoxItem('e', 2)");
    EXPECT_NE(edit.find("in func toluaI_PoGuiManGenericDialog_PoxGuiManGenericDialog_addEditBoxItem00"),
              std::string::npos)
        << edit;
}

TEST_F(GuiManDialogScripts, ItemIdsStayUnsignedAndElementsComeBackOrNil)
{
    // The value is 2147483649, one more than 2 to the 31st. Read as a signed 32-bit number it
    // would come out as -2147483647, so a binding that went through int would show at once. It
    // must be set before the script adds its item.
    dialog.nextId = 0x80000001u;
    RunOk(engine, "I = D:addTextItem('x'); D:setDefaultItem(I); T = D:getText(I); B = D:getProgressBar(I);"
                  "E = D:getEditBox(I); C = D:getPicture(I)");
    EXPECT_EQ("2147483649", Eval(engine, "tostring(I)"));
    // The and/or idiom turns each result into text first, because Lua raises an error when nil is
    // joined to a string. The recorder returns null for all four lookups, and each must reach the
    // script as nil.
    EXPECT_EQ("nil nil nil nil", Eval(engine, "(T and 'obj' or 'nil') .. ' ' .. (B and 'obj' or 'nil') .. ' ' .. "
                                              "(E and 'obj' or 'nil') .. ' ' .. (C and 'obj' or 'nil')"));
    // Index 0 holds the addTextItem line, so the two calls that received the id back from the
    // script are at 1 and 2.
    EXPECT_EQ(dialog.log[1], "setDefaultItem 2147483649");
    EXPECT_EQ(dialog.log[2], "getText 2147483649");
    // The base class's bindings take the dialogs.
    RunOk(engine, "RunModeMixIn.setRunMode(D, 3); RunModeMixIn.setRunMode(P, 1)");
    // Looks at the last line because the log still holds the calls of the first script.
    EXPECT_EQ(dialog.log.back(), "setRunMode 3");
    EXPECT_EQ(picker.log.back(), "setRunMode 1");
}

TEST_F(GuiManDialogScripts, SelectAvatarBindingsPassTheirArguments)
{
    // Covers the edges of the argument types: a negative coordinate, a prompt left out against one
    // given as '', nil as false, and avatar numbers too large for 32 bits or with a fraction.
    RunOk(engine, "P:setPromptText('Who?'); P:setFirstButtonText('Pick'); P:setTitleBarText('People');"
                  "P:setPosition(-1, 500); P:setShowMorePeopleButton(1); P:setShowTypeInButton(1);"
                  "P:setShowTypeInButton(1, ''); P:setShowTypeInButton(nil, 'Name:'); P:setShowCategoryNames(nil);"
                  "P:setSelectionMode(GuiManSelectAvatarDialogSelectionModeMultiple); P:setHidePilot(1);"
                  "P:setCustomCategoryName('Team'); P:addCustomCategoryAvatar(8589934597);"
                  "P:addCustomCategoryAvatar(12.75); P:startCustomCategoryAvatars(1); P:setListLocals(1);"
                  "P:setListNearbies(12.5); P:setListOnlineBuddies(1); P:setListOfflineBuddies(nil);"
                  "P:setListIgnores(1); P:setExcludeBuddies(nil); P:setExcludeIgnores(1)");
    // 8589934597 is 2 to the 33rd plus 5, so a cut to 32 bits would log 5 instead. 12.75 loses its
    // fraction and arrives as 12, while setListNearbies takes a double and keeps 12.5. The
    // left-out prompt is logged as null and the empty one as ''.
    EXPECT_EQ(picker.log,
              (std::vector<std::string>{
                  "setPromptText 'Who?'", "setFirstButtonText 'Pick'", "setTitleBarText 'People'", "setPosition -1 500",
                  "setShowMorePeopleButton 1", "setShowTypeInButton 1 null", "setShowTypeInButton 1 ''",
                  "setShowTypeInButton 0 'Name:'", "setShowCategoryNames 0", "setSelectionMode 2", "setHidePilot 1",
                  "setCustomCategoryName 'Team'", "addCustomCategoryAvatar 8589934597", "addCustomCategoryAvatar 12",
                  "startCustomCategoryAvatars 1", "setListLocals 1", "setListNearbies 12.5", "setListOnlineBuddies 1",
                  "setListOfflineBuddies 0", "setListIgnores 1", "setExcludeBuddies 0", "setExcludeIgnores 1"}));
}

// A script lays out a real dialog and hears nothing until it closes it.
TEST_F(GuiManDialogScripts, AScriptBuildsARealDialog)
{
    DialogScene scene;
    // The real dialog takes the place of the recorder here, so the script's calls have to produce
    // a window in the scene and not just log lines.
    PoxGuiManGenericDialog* real = NewGuiManGenericDialog1();
    engine->setGlobalUserType("R", real, "PoxGuiManGenericDialog");
    engine->setGlobalUserType("Env", scene.env(), "PixEnvironment");
    // T and B are script globals and outlive this run, which lets the later Eval look up the same
    // items.
    RunOk(engine, "R:setEnvironment(Env); R:setTitle('Script'); T = R:addTextItem('Made by a script');"
                  "R:beginGroup(GuiManPackHorizontalCenter); B = R:addButtonItem('OK', 1); R:endGroup(); R:showDialog()");
    PiGuiWindow* w = scene.last();
    // An ASSERT ends the test here if no window was made; the next line would otherwise follow a
    // null pointer.
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(std::u16string(u"Script"), std::u16string(DialogScene::basic(w)->titleBarText()));
    // Both ids are valid items, but B is a button, so getText gives nil for it. The lookup goes by
    // kind of element as well as by id.
    EXPECT_EQ("obj nil", Eval(engine, "(R:getText(T) and 'obj' or 'nil') .. ' ' .. (R:getText(B) and 'obj' or 'nil')"));
    RunOk(engine, "R:closeDialog()");
    EXPECT_FALSE(scene.open(w));
}

// Users of both dialogs, recording what the bindings hand them.
class RecordingGenericUser final : public PixGuiManGenericDialogUser
{
public:
    void choiceSelected(PixGuiManGenericDialog* dialog, int choice) override
    {
        // Both vectors grow together, so the same index in each belongs to the same call.
        from.push_back(dialog);
        choices.push_back(choice);
    }
    std::vector<PixGuiManGenericDialog*> from;
    std::vector<int> choices;
};

class RecordingPickerUser final : public PixGuiManSelectAvatarDialogUser
{
public:
    bool avatarAllowed(u64 doid) override
    {
        log.push_back("avatarAllowed " + std::to_string(doid));
        // Accepts a single number, so that one script can see both answers: 7 is allowed and
        // 8589934597 is not.
        return doid == 7;
    }
    void notifyDialogTerminated() override { log.push_back("notifyDialogTerminated"); }
    // Logs both texts through Text, so a name or details string that got lost on the way would
    // read null instead of passing for empty.
    void avatarSelected(u64 doid, const WChar* name, bool last, const WChar* details) override
    {
        log.push_back("avatarSelected " + std::to_string(doid) + " " + Text(name) + " " + std::to_string(last) + " " +
                      Text(details));
    }
    void morePeopleSelected() override { log.push_back("morePeopleSelected"); }
    std::vector<std::string> log;
};

TEST(GuiManDialogUserPackages, AreFiledAtTheirLevelsAndTheirClosesRemoveTheirNames)
{
    ExpectPackageFiled("PiGuiManGenericDialogUser", 1);
    // The LuaTramp packages are expected at level 2, one above the level 1 of the packages that
    // bind the user classes themselves.
    ExpectPackageFiled("LuaTrampForPixGuiManGenericDialogUser", 2);
    ExpectPackageFiled("PiGuiManSelectAvatarDialogUser", 1);
    ExpectPackageFiled("LuaTrampForPixGuiManSelectAvatarDialogUser", 2);
    ExpectClosesRemove({"PiGuiManGenericDialogUser"},
                       {"GuiManGenericDialogChoiceDestroyed", "GuiManGenericDialogChoiceUser",
                        "PixGuiManGenericDialogUser", "castToPixGuiManGenericDialogUser"});
    ExpectClosesRemove({"LuaTrampForPixGuiManGenericDialogUser"},
                       {"DeriveFromPixGuiManGenericDialogUser", "DeleteTrampPixGuiManGenericDialogUser"});
    ExpectClosesRemove({"PiGuiManSelectAvatarDialogUser"},
                       {"PixGuiManSelectAvatarDialogUser", "castToPixGuiManSelectAvatarDialogUser"});
    ExpectClosesRemove({"LuaTrampForPixGuiManSelectAvatarDialogUser"},
                       {"DeriveFromPixGuiManSelectAvatarDialogUser", "DeleteTrampPixGuiManSelectAvatarDialogUser"});
}

TEST_F(GuiManDialogScripts, ChoiceConstantsReadAsTheirNumbers)
{
    EXPECT_EQ("0,128", Eval(engine, "GuiManGenericDialogChoiceDestroyed .. ',' .. GuiManGenericDialogChoiceUser"));
}

// A script table as the user of a real dialog hears each choice with the dialog itself, typed so
// that the dialog's own bindings work on it.
TEST_F(GuiManDialogScripts, AScriptUserHearsTheChoicesOfARealDialog)
{
    DialogScene scene;
    PoxGuiManGenericDialog* real = NewGuiManGenericDialog1();
    engine->setGlobalUserType("R", real, "PoxGuiManGenericDialog");
    engine->setGlobalUserType("Env", scene.env(), "PixEnvironment");
    // The callback reads the global T when it is called, not when the table is made, so T may be
    // assigned further down as long as that happens before the first click. The dialog is given
    // the face held in USER.PixGuiManGenericDialogUser, not the table itself.
    RunOk(engine, "SEEN = ''\n"
                  "USER = DeriveFromPixGuiManGenericDialogUser({ choiceSelected = function(self, d, choice)\n"
                  "  SEEN = SEEN .. tolua.type(d) .. ' ' .. choice .. ' ' .. (d:getText(T) and 'text' or 'nil') .. ';'\n"
                  "  if choice == 0 then d:closeDialog() end end })\n"
                  "R:setEnvironment(Env); R:setUser(USER.PixGuiManGenericDialogUser); T = R:addTextItem('Sure?');"
                  "YES = R:addButtonItem('Yes', 7); NO = R:addButtonItem('No', 130); R:showDialog()");
    PiGuiWindow* w = scene.last();
    ASSERT_NE(nullptr, w);
    WChar id[7];
    // NO holds the item id that addButtonItem returned, not the choice 130 given to it. The click
    // needs the element id made from the item id, and the dialog then reports the choice: a click
    // on NO is heard as 130, one on YES as 7.
    GuiManGenericDialogElementId(static_cast<u32>(std::stoul(Eval(engine, "tostring(NO)"))), id);
    DialogScene::user(w)->onLeftClick(id, w);
    GuiManGenericDialogElementId(static_cast<u32>(std::stoul(Eval(engine, "tostring(YES)"))), id);
    DialogScene::user(w)->onLeftClick(id, w);
    // Neither click closes the dialog, since the script calls closeDialog for choice 0 alone.
    EXPECT_TRUE(scene.open(w));
    // The frame's close reports 0; the script closes the dialog from its choice.
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    // The entries follow the order of the events, 130, 7 and then 0. The word text in the last one
    // shows that the item could still be looked up during the close request, before the script
    // called closeDialog.
    EXPECT_EQ("PoxGuiManGenericDialog 130 text;PoxGuiManGenericDialog 7 text;PoxGuiManGenericDialog 0 text;",
              Eval(engine, "SEEN"));
    EXPECT_FALSE(scene.open(w));
    // Done last, when the dialog is closed and has reported its final choice, because the dialog
    // was given this object as its user and calls it for each choice.
    RunOk(engine, "DeleteTrampPixGuiManGenericDialogUser(USER.OrigLuaTrampForPixGuiManGenericDialogUser)");
}

// A script hands a choice on to a user written in code: the dialog reaches it as its face.
TEST_F(GuiManDialogScripts, AScriptTellsACodeUserOfAChoice)
{
    RecordingGenericUser user;
    PoxGuiManGenericDialog* real = NewGuiManGenericDialog1();
    engine->setGlobalUserType("U", static_cast<PixGuiManGenericDialogUser*>(&user), "PixGuiManGenericDialogUser");
    engine->setGlobalUserType("R", real, "PoxGuiManGenericDialog");
    // Passes one choice by its constant and one as a plain number; the user must receive 128 and
    // 3.
    RunOk(engine, "U:choiceSelected(R, GuiManGenericDialogChoiceUser); U:choiceSelected(R, 3)");
    EXPECT_EQ((std::vector<int>{128, 3}), user.choices);
    // Checks the size with an ASSERT before from[0] is read, since indexing an empty vector is
    // undefined.
    ASSERT_EQ(2u, user.from.size());
    // The script holds the dialog as PoxGuiManGenericDialog, while the user takes a
    // PixGuiManGenericDialog pointer. The binding has to convert between the two, and the result
    // must equal what the dialog gives as its own face.
    EXPECT_EQ(real->genericDialogFace(), user.from[0]);
    EXPECT_NE(ErrorOf(engine, "U:choiceSelected(R)").find("in func toluaI_PiGuiManGenericDialogUser_"),
              std::string::npos);
    // The test made this dialog without showing it or giving it a user, and ends it here itself.
    real->closeDialog();
}

TEST_F(GuiManDialogScripts, SelectAvatarUserBindingsCallTheUser)
{
    RecordingPickerUser user;
    engine->setGlobalUserType("U", static_cast<PixGuiManSelectAvatarDialogUser*>(&user),
                              "PixGuiManSelectAvatarDialogUser");
    // avatarSelected returns its details string to the script, which is why the result is kept in
    // S. This user leaves the text as it was, so S equals the argument.
    RunOk(engine, "A = U:avatarAllowed(7); B = U:avatarAllowed(8589934597); U:morePeopleSelected();"
                  "S = U:avatarSelected(5, 'Ann', 1, 'SelectionMethod=List'); U:notifyDialogTerminated()");
    // In Lua the number 0 counts as true, so a refusal has to come back as nil or false for B to
    // read 'false' here.
    EXPECT_EQ("true false SelectionMethod=List",
              Eval(engine, "(A and 'true' or 'false') .. ' ' .. (B and 'true' or 'false') .. ' ' .. S"));
    EXPECT_EQ(user.log, (std::vector<std::string>{"avatarAllowed 7", "avatarAllowed 8589934597", "morePeopleSelected",
                                                  "avatarSelected 5 'Ann' 1 'SelectionMethod=List'",
                                                  "notifyDialogTerminated"}));
    // The StringId seeds the value the operation may change: it is required.
    const std::string three = ErrorOf(engine, "U:avatarSelected(5, 'Ann', 1)");
    EXPECT_NE(three.find("in function 'avatarSelected'"), std::string::npos) << three;
    // Still the five calls from before: the binding rejected the short call before it reached the
    // user.
    EXPECT_EQ(5u, user.log.size());
}

// A script table as the user of a select-avatar dialog: answers by the truth of its results, and
// hears the selection, the more-people button and the end.
TEST_F(GuiManDialogScripts, AScriptSelectAvatarUserAnswersThroughItsTable)
{
    // ANSWERS is set after the functions that use it, which works because a global is looked up at
    // the time of the call. Its entry for 1 is nil, the same as having no entry.
    RunOk(engine, "LOG = ''\n"
                  "USER = DeriveFromPixGuiManSelectAvatarDialogUser({\n"
                  "  avatarAllowed = function(self, doid) LOG = LOG .. 'allowed ' .. doid .. ';' return ANSWERS[doid] end,\n"
                  "  notifyDialogTerminated = function(self) LOG = LOG .. 'end;' end,\n"
                  "  avatarSelected = function(self, doid, name, last, details)\n"
                  "    LOG = LOG .. 'selected ' .. doid .. ' ' .. name .. ' ' .. tostring(last) .. ' ' .. details .. ';' end,\n"
                  "  morePeopleSelected = function(self) LOG = LOG .. 'more;' end })\n"
                  "ANSWERS = { [1] = nil, [2] = 0, [3] = 1, [4] = 'yes' }\n"
                  "FACE = USER.PixGuiManSelectAvatarDialogUser\n");
    const ScriptValue face = engine->getGlobal("FACE");
    // The script value gives up its object as an untyped pointer, and the cast back is not
    // checked. It is right because FACE was taken from the field of the same class name.
    auto* user = static_cast<PixGuiManSelectAvatarDialogUser*>(static_cast<void*>(face));
    ASSERT_NE(nullptr, user);
    // Numbers follow the C++ idea of truth and not Lua's: a script result of 0 means refused,
    // though Lua itself would count it as true. nil is refused as well, while 1 and the string
    // 'yes' allow the avatar.
    const struct
    {
        u64 doid;
        bool allowed;
    } cases[] = {{1, false}, {2, false}, {3, true}, {4, true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.allowed, user->avatarAllowed(c.doid)) << c.doid;
    // The last flag reaches the script as 1, so tostring gives "1" and not "true". The avatar
    // number needs more than 32 bits and must be printed in full.
    user->avatarSelected(8589934597ull, u"Bea", true, u"SelectionMethod=TypeIn");
    user->morePeopleSelected();
    user->notifyDialogTerminated();
    // Each call adds an entry ending in a semicolon, so this one string checks the arguments, the
    // order and that no callback ran twice.
    EXPECT_EQ("allowed 1;allowed 2;allowed 3;allowed 4;selected 8589934597 Bea 1 SelectionMethod=TypeIn;more;end;",
              Eval(engine, "LOG"));
    RunOk(engine, "DeleteTrampPixGuiManSelectAvatarDialogUser(USER.OrigLuaTrampForPixGuiManSelectAvatarDialogUser)");
}

// The message bar's part of a message manager, recording what the bindings ask of it.
class RecordingMessageManager final : public PixGuiManMessageManager
{
public:
    u64 showMessage(u32, const WChar*) override { return 0; }
    u64 showMessage(u32, const WChar*, const WChar* const*, int, double, PixGuiManMessageUser*) override { return 0; }
    void cancelMessage(u64) override {}
    bool respondToMessage(u64, int) override { return false; }
    void addAutoAccepted(u32) override {}
    void setMessageBarVisible(bool v) override { visible = v; }
    bool messageBarVisible() override { return visible; }
    // The node is the address of the byte in nodes at the listener's index: the first registration
    // gets nodes[0], the second nodes[1]. The same listener added twice would get two different
    // nodes.
    GuiManMessageListenerNode* addMessageListener(PixGuiManMessageListener* listener) override
    {
        listeners.push_back(listener);
        // Any distinct pointer serves as the node.
        return reinterpret_cast<GuiManMessageListenerNode*>(&nodes[listeners.size() - 1]);
    }
    void removeMessageListener(GuiManMessageListenerNode* node) override
    {
        // Turns the node back into its index by subtracting the start of the array, so removing
        // the second registration records 1. The node is not dereferenced anywhere here.
        removed.push_back(static_cast<int>(reinterpret_cast<char*>(node) - nodes));
    }
    bool visible = false;
    // Removal does not shrink this list. Its size counts the registrations made so far, which
    // keeps a later node from reusing the address of an earlier one.
    std::vector<PixGuiManMessageListener*> listeners;
    std::vector<int> removed;
    // Eight bytes give eight different addresses, so a test may register at most eight listeners
    // with one manager.
    char nodes[8] = {};
};

// Does nothing when called; the tests need just its address, to see which listener was registered.
class QuietListener final : public PixGuiManMessageListener
{
public:
    void onMessage(u64, u32, const WChar*, const WChar* const*, int, double) override {}
    void onMessageResponse(u64, int) override {}
    void onMessageCancelled(u64) override {}
    void onMessageTimedOut(u64) override {}
};

TEST(GuiManMessageManagerPackage, IsFiledAtItsLevelAndItsCloseRemovesItsNames)
{
    ExpectPackageFiled("PiGuiManMessageManager", 1);
    ExpectClosesRemove({"PiGuiManMessageManager"},
                       {"PixGuiManMessageManager", "castToPixGuiManMessageManager", "TypeFromMessageType"});
}

TEST_F(GuiManDialogScripts, TypeFromMessageTypeNamesTheMessageBarTypes)
{
    const struct
    {
        const char* type;
        const char* name;
    } cases[] = {{"0", "Info"},      {"1", "Info"},    {"2", "PermDeny"}, {"3", "PermAllow"}, {"4", "Im"},
                 {"5", "Receive"},   {"6", "Summon"},  {"7", "???"},      {"8", "???"},       {"9", "Error"},
                 {"10", "MktgInfo"}, {"11", "MktgInfo"}, {"12", "Upsell"}, {"13", "Upsell"},  {"14", "Info"},
                 {"15", "Summon"},   {"16", "Info"},   {"17", "Info"},    {"18", "Info"},     {"19", "???"},
                 {"-1", "???"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.name, Eval(engine, std::string("TypeFromMessageType(") + c.type + ")")) << c.type;
}

TEST_F(GuiManDialogScripts, MessageBarBindingsShowTheBarAndRegisterListenersByNumber)
{
    RecordingMessageManager manager;
    QuietListener first;
    QuietListener second;
    // The objects are local to this test, so the globals M, L1 and L2 may be used by scripts only
    // while it runs.
    engine->setGlobalUserType("M", static_cast<PixGuiManMessageManager*>(&manager), "PixGuiManMessageManager");
    engine->setGlobalUserType("L1", static_cast<PixGuiManMessageListener*>(&first), "PixGuiManMessageListener");
    engine->setGlobalUserType("L2", static_cast<PixGuiManMessageListener*>(&second), "PixGuiManMessageListener");
    RunOk(engine, "M:setMessageBarVisible(1); V = M:messageBarVisible(); N1 = M:addMessageListener(L1);"
                  "N2 = M:addMessageListener(L2)");
    EXPECT_TRUE(manager.visible);
    // A true bool comes back to the script as 1, the same form in which flags are passed in.
    EXPECT_EQ("1", Eval(engine, "V"));
    EXPECT_EQ((std::vector<PixGuiManMessageListener*>{&first, &second}), manager.listeners);
    // The script gets positive, rising numbers in place of the manager's nodes. That lets it hold
    // on to a registration without having a pointer in its hands.
    EXPECT_EQ("1", Eval(engine, "N1 > 0 and N2 > N1"));
    // Each number removes its own registration once; other numbers do nothing.
    RunOk(engine, "M:removeMessageListener(N2); M:removeMessageListener(N2); M:removeMessageListener(N2 + 1000);"
                  "M:removeMessageListener(0); M:removeMessageListener(N1); M:setMessageBarVisible(nil)");
    // Of the five removals two reach the manager: N2 as node 1, then N1 as node 0. The repeated
    // N2, N2 + 1000 and 0 are stopped in the binding; if the repeat went through, the list would
    // read 1, 1, 0.
    EXPECT_EQ((std::vector<int>{1, 0}), manager.removed);
    EXPECT_FALSE(manager.visible);
    // A listener is required.
    EXPECT_NE(ErrorOf(engine, "M:addMessageListener(nil)").find("in function 'addMessageListener'"), std::string::npos);
    // The call with nil failed before the manager saw it, so the count stays at the two earlier
    // registrations.
    EXPECT_EQ(2u, manager.listeners.size());
}

}  // namespace
