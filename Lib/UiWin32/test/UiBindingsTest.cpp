// The platform UI package on the real engine: its vocabulary against the module's values, the event
// loop, display-mode and clipboard members kept for installed scripts, result buffers of the
// binding's own and the refusal of nil windows.
#include "Ui/PiUiWindow.h"
#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"
#include "UiWin32/PixPlatformClipboard.h"
#include "UiWin32/Win32DisplayModes.h"
#include "UiWin32/Win32EventLoop.h"
#include "UiWin32/Win32UiFunctions.h"
#include "Ui/UiDistributor.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include "FakeDisplayModes.h"
#include "NarrowText.h"

#include <string>

namespace {

TEST(UiBindingPackage, IsFiledAtLevelZeroAndCloseRemovesEveryName)
{
    ExpectPackageFiled("Ui", 0);
    // The list is written out by hand. Its first 215 names are the constants, in the same order as
    // the value table in ConstantsHaveTheModulesValues, and the functions follow on the last line.
    // A constant that is added or renamed has to be changed in both places, or one of the two
    // checks no longer covers it.
    ExpectClosesRemove({"Ui"}, {
         "UiUserIdMax",
         "UiMenuItemPositionEnd",
         "UiDragImageIndexNull",
         "UiListBoxElementIdNull",
         "UiListViewItemIdNull",
         "UiTreeViewItemIdNull",
         "UiTreeViewDropPositionBefore",
         "UiTreeViewDropPositionOn",
         "UiTreeViewDropPositionAfter",
         "UiTabControlTabIdNull",
         "UiWindowMaxTitleLength",
         "UiFontNameLengthMax",
         "UiWindowDepthCategoryNull",
         "UiWindowDepthCategoryNonTopmost",
         "UiWindowDepthCategoryTopmost",
         "UiWindowDepthRankStandard",
         "UiWindowDepthRankDialog",
         "UiWindowDepthRankBackground",
         "UiWindowDepthRankMenu",
         "UiButtonStateNull",
         "UiButtonStateUp",
         "UiButtonStateDown",
         "UiButtonStateDoubleClick",
         "UiWindowTypeNull",
         "UiWindowTypeTopLevelWindow",
         "UiWindowTypeTopLevelMdiWindow",
         "UiWindowTypeSubWindow",
         "UiWindowTypeMdiClientSiblingSubWindow",
         "UiWindowTypeTopLevelWindowInNewThread",
         "NumUiWindowTypes",
         "UiWindowStyleNull",
         "UiWindowStyleDocument",
         "UiWindowStylePopUp",
         "UiKeyboardControllerModeNull",
         "UiKeyboardControllerModeControllerEmulation",
         "UiKeyboardControllerModeTextEntry",
         "UiEventTypeNull",
         "UiEventTypeKeyDown",
         "UiEventTypeKeyUp",
         "UiEventTypeCharacter",
         "UiEventTypeMousePositionChange",
         "UiEventTypeRepaint",
         "UiEventTypeCloseBox",
         "UiEventTypeLeftMouseButton",
         "UiEventTypeRightMouseButton",
         "UiEventTypeMouseDelta",
         "UiEventTypeMouseWheel",
         "UiEventTypeKeypadX",
         "UiEventTypeKeypadY",
         "UiEventTypeArrowUp",
         "UiEventTypeArrowRight",
         "UiEventTypeKeypadButtonA",
         "UiEventTypeKeypadButtonB",
         "UiEventTypeMouseAppearance",
         "UiEventTypeModifierChange",
         "UiEventTypeAllUiProcessed",
         "UiEventTypeDragNDrop",
         "UiEventMenuLoopEnter",
         "UiEventMenuLoopExit",
         "UiCharacterBackspace",
         "UiCharacterEnter",
         "UiCharacterTab",
         "UiKeyCodeSpace",
         "UiKeyCodeHomeOnKeyPad",
         "UiKeyCodeEndOnKeyPad",
         "UiKeyCodePageUpOnKeyPad",
         "UiKeyCodePageDownOnKeyPad",
         "UiKeyCodeLeftArrowOnKeyPad",
         "UiKeyCodeRightArrowOnKeyPad",
         "UiKeyCodeUpArrowOnKeyPad",
         "UiKeyCodeDownArrowOnKeyPad",
         "UiKeyCodeHome",
         "UiKeyCodeEnd",
         "UiKeyCodePageUp",
         "UiKeyCodePageDown",
         "UiKeyCodeLeftArrow",
         "UiKeyCodeRightArrow",
         "UiKeyCodeUpArrow",
         "UiKeyCodeDownArrow",
         "UiKeyCodeLessThan",
         "UiKeyCodeGreaterThan",
         "UiKeyCodeTab",
         "UiKeyCodeEscape",
         "UiKeyCodeBackspace",
         "UiKeyCodeEnter",
         "UiKeyCodeShift",
         "UiKeyCodeControl",
         "UiKeyCodeRControl",
         "UiKeyCodeCapsLock",
         "UiKeyCodeInsert",
         "UiKeyCodeDelete",
         "UiKeyCodeInsertOnKeyPad",
         "UiKeyCodeDeleteOnKeyPad",
         "UiKeyCodeEnterOnKeyPad",
         "UiKeyCodeF1",
         "UiKeyCodeF2",
         "UiKeyCodeF3",
         "UiKeyCodeF4",
         "UiKeyCodeF5",
         "UiKeyCodeF6",
         "UiKeyCodeF7",
         "UiKeyCodeF8",
         "UiKeyCodeF9",
         "UiKeyCodeF10",
         "UiKeyCodeF11",
         "UiKeyCodeF12",
         "UiKeyCodeA",
         "UiKeyCodeB",
         "UiKeyCodeC",
         "UiKeyCodeD",
         "UiKeyCodeE",
         "UiKeyCodeF",
         "UiKeyCodeG",
         "UiKeyCodeH",
         "UiKeyCodeI",
         "UiKeyCodeJ",
         "UiKeyCodeK",
         "UiKeyCodeL",
         "UiKeyCodeM",
         "UiKeyCodeN",
         "UiKeyCodeO",
         "UiKeyCodeP",
         "UiKeyCodeQ",
         "UiKeyCodeR",
         "UiKeyCodeS",
         "UiKeyCodeT",
         "UiKeyCodeU",
         "UiKeyCodeV",
         "UiKeyCodeW",
         "UiKeyCodeX",
         "UiKeyCodeY",
         "UiKeyCodeZ",
         "UiKeyCode0",
         "UiKeyCode1",
         "UiKeyCode2",
         "UiKeyCode3",
         "UiKeyCode4",
         "UiKeyCode5",
         "UiKeyCode6",
         "UiKeyCode7",
         "UiKeyCode8",
         "UiKeyCode9",
         "UiKeyCodeNumPad0",
         "UiKeyCodeNumPad1",
         "UiKeyCodeNumPad2",
         "UiKeyCodeNumPad3",
         "UiKeyCodeNumPad4",
         "UiKeyCodeNumPad5",
         "UiKeyCodeNumPad6",
         "UiKeyCodeNumPad7",
         "UiKeyCodeNumPad8",
         "UiKeyCodeNumPad9",
         "UiKeyCodeNumPadAsterisk",
         "UiKeyCodeNumPadPlus",
         "UiKeyCodeNumPadMinus",
         "UiKeyCodeNumPadDot",
         "UiKeyCodeNumPadEnter",
         "UiKeyCodeNumPadSlash",
         "UiActionTool1",
         "UiActionTool2",
         "UiActionVehicle1",
         "UiActionVehicle2",
         "UiMenuItemTypeNull",
         "UiMenuItemTypeCommand",
         "UiMenuItemTypePopup",
         "UiMenuCommandIdNull",
         "UiMenuItemFlagChecked",
         "UiMenuItemFlagDisabled",
         "UiMenuItemFlagSeparator",
         "UiMenuItemFlagRadio",
         "UiMenuTextLength",
         "UiKeyCodeNull",
         "UiKeyCodeMax",
         "MouseButtonLeft",
         "MouseButtonRight",
         "MouseButtonNumButtons",
         "UiModifierFlagsNone",
         "UiModifierFlagsShift",
         "UiModifierFlagsControl",
         "UiModifierFlagsCapsLock",
         "UiModifierFlagsExtended",
         "UiModifierFlagsAlt",
         "UiModifierFlagsClickedIn",
         "UiModifierFlagsAdvancedAction",
         "UiArrowKeysStateNull",
         "UiArrowKeysStateKeyboard",
         "UiArrowKeysStateController",
         "UiFileNameRequestFilePurposeNull",
         "UiFileNameRequestFilePurposeRead",
         "UiFileNameRequestFilePurposeWrite",
         "NumUiFileNameRequestFilePurposes",
         "UiDesktopSoundIdBeep",
         "UiDesktopSoundIdNavigate",
         "NumUiDesktopSoundIds",
         "UiDropActionNone",
         "UiDropActionMove",
         "UiDropActionCopy",
         "UiDropActionLink",
         "UiListViewDrawItemFlagsNone",
         "UiListViewDrawItemFlagsDrawItemName",
         "UiListViewDrawItemFlagsItemSelected",
         "UiListViewDrawItemFlagsWindowHasFocus",
         "UiListViewDrawItemFlagsAntialiasAllowed",
         "UiListViewDrawItemFlagsDrawMask",
         "UiWindowMouseCapturedReasonUserRequest",
         "UiWindowMouseCapturedReasonButtons",
         "UiMaxUrlLength",
         "UiControllerIndexNull",
         "UiControllerButtonIndexNull",
         "UiEventSinkIdNull",
         "UiWindowMaxTitleChars",
         "UiWindowTitleStatusNull",
         "UiWindowTitleStatusHas",
         "UiWindowTitleStatusHasNot",
         "PlatformNoDisplayFrequencyCap",
         "IsMouseRelatedUiEventType", "NewUiDistributor", "PlatformDefaultUiManager", "PlatformDefaultUiDragImage", "PlatformDefaultUiLaunchBrowser", "PlatformDefaultUiScrollBarWidth", "PlatformEventLoop", "PlatformEventLoopSetInteractive", "PlatformEventLoopSetForeground", "PlatformTestDisplayResolution", "PlatformAttemptToChangeDisplayResolution", "PlatformResetDisplayResolution", "PlatformDefaultDisplayResolution", "PlatformCurrentDisplayResolution", "PlatformIthDisplayResolution", "PlatformCurrentDisplayRect", "PlatformRequestBringToForeground", "PlatformWideCharToMultiByte", "PlatformGetTextFromClipboard", "PlatformGetTextFromClipboardAllocate", "PlatformPutTextIntoClipboard", "UiWindowScreenCoordinates", "UiKeyCodeToString", "NewGraUiWindowPainter", "NewRenUiWindowPainter", "NewGraUiWindow", "MakeUiGraViewer"});
}

// A clipboard of one text.
class TextClipboard final : public PixPlatformClipboard
{
public:
    bool text(std::u16string* out) override
    {
        // The output is left untouched when there is no text, so a caller has to look at the
        // result before using it. The flag is kept apart from the value because an empty text is
        // not the same as no text.
        if (!has)
            return false;
        *out = value;
        return true;
    }
    bool clear() override
    {
        // Both members are reset, so a test that looks at the value directly does not find the
        // text of an earlier step.
        has = false;
        value.clear();
        return true;
    }
    bool setText(const std::u16string& text) override
    {
        // Any text is taken, an empty one included, and the answer is true each time. A refusal
        // that a script sees when it writes therefore comes from the code above this class, not
        // from here.
        has = true;
        value = text;
        return true;
    }
    // Public along with the value, so that a test can look at what was written without going
    // through the script calls, which one of the two script states may not use for reading.
    bool has = false;
    std::u16string value;
};

// A window at a fixed place, for calls that need a real one. The two coordinates differ, so a swap
// of X and Y would show. The base class has bodies for its other virtual members, so these three
// are enough to create it.
class ScreenWindow final : public PiUiWindow
{
public:
    // With no parent there is no further offset, and the window's own position is what the test
    // expects as its screen position.
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 40; }
    int windowY() override { return 25; }
};

// Adds a fake clipboard and fake display modes to the shared script states. The tests use two
// states from the base: system, which has the rights of installed scripts, and borrower, which
// stands for world content and is refused some calls.
class UiBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the fakes are in place only while the
        // script states are set up.
        SharedStatesFixture::SetUp();
        // The call installs the fake and returns what was installed before, which is kept for
        // TearDown. From here on code outside this object holds pointers to its members.
        previousClipboard_ = Win32SetPlatformClipboard(&clipboard);
        previousModes_ = Win32SetDisplayModes(&modes);
    }
    void TearDown() override
    {
        // Put back in reverse order of SetUp. Without this the platform functions would keep
        // pointers to members that die with the fixture object, and the next user of the clipboard
        // or the modes would follow them.
        Win32SetDisplayModes(previousModes_);
        Win32SetPlatformClipboard(previousClipboard_);
        SharedStatesFixture::TearDown();
    }

    // The test framework creates a new fixture object for each test, so the clipboard starts
    // without text and the modes in their default state, whatever an earlier test did to them.
    TextClipboard clipboard;
    FakeDisplayModes modes;

private:
    // Borrowed pointers, held only to be handed back; the fixture does not delete them. They stay
    // null if nothing was installed before.
    PixPlatformClipboard* previousClipboard_ = nullptr;
    PixDisplayModes* previousModes_ = nullptr;
};

// Each constant is checked at both ends against one literal: the C++ name in the first comparison
// and the script's global in the second. A changed header and a wrong binding thus fail on
// different lines.
TEST_F(UiBindings, ConstantsHaveTheModulesValues)
{
    // Both values are doubles because the constants are of mixed kinds. A double holds each 32-bit
    // integer exactly, signed or unsigned, so -1 and 4294967295 can share a column without one
    // turning into the other.
    struct Row
    {
        // Serves as the script expression to evaluate as well as the label of a failure, so it has
        // to be spelled exactly as the script sees it.
        const char* name;
        double module;
        // A plain number and not the C++ name again; otherwise a renumbered enum would agree with
        // itself and scripts that rely on the old numbers would break unnoticed.
        double expected;
    };
    // Equal values in different rows are not slips. UiKeyCodeEnterOnKeyPad and
    // UiKeyCodeNumPadEnter are both 141, and the four UiAction names repeat the codes of space,
    // insert, delete and end: 32, 173, 174 and 163. The names that begin with Num are one past the
    // last value of their group, such as 6 after window types 0 to 5.
    const Row rows[] = {
        {"UiUserIdMax", UiUserIdMax, 4},
        {"UiMenuItemPositionEnd", UiMenuItemPositionEnd, 4294967295},
        {"UiDragImageIndexNull", UiDragImageIndexNull, 4294967295},
        {"UiListBoxElementIdNull", UiListBoxElementIdNull, 0},
        {"UiListViewItemIdNull", UiListViewItemIdNull, 0},
        {"UiTreeViewItemIdNull", UiTreeViewItemIdNull, 0},
        {"UiTreeViewDropPositionBefore", UiTreeViewDropPositionBefore, -1},
        {"UiTreeViewDropPositionOn", UiTreeViewDropPositionOn, 0},
        {"UiTreeViewDropPositionAfter", UiTreeViewDropPositionAfter, 1},
        {"UiTabControlTabIdNull", UiTabControlTabIdNull, 0},
        {"UiWindowMaxTitleLength", UiWindowMaxTitleLength, 256},
        {"UiFontNameLengthMax", UiFontNameLengthMax, 32},
        {"UiWindowDepthCategoryNull", UiWindowDepthCategoryNull, 0},
        {"UiWindowDepthCategoryNonTopmost", UiWindowDepthCategoryNonTopmost, 1},
        {"UiWindowDepthCategoryTopmost", UiWindowDepthCategoryTopmost, 2},
        {"UiWindowDepthRankStandard", UiWindowDepthRankStandard, 0},
        {"UiWindowDepthRankDialog", UiWindowDepthRankDialog, 5},
        {"UiWindowDepthRankBackground", UiWindowDepthRankBackground, -5},
        {"UiWindowDepthRankMenu", UiWindowDepthRankMenu, 10},
        {"UiButtonStateNull", UiButtonStateNull, 0},
        {"UiButtonStateUp", UiButtonStateUp, 1},
        {"UiButtonStateDown", UiButtonStateDown, 2},
        {"UiButtonStateDoubleClick", UiButtonStateDoubleClick, 3},
        {"UiWindowTypeNull", UiWindowTypeNull, 0},
        {"UiWindowTypeTopLevelWindow", UiWindowTypeTopLevelWindow, 1},
        {"UiWindowTypeTopLevelMdiWindow", UiWindowTypeTopLevelMdiWindow, 2},
        {"UiWindowTypeSubWindow", UiWindowTypeSubWindow, 3},
        {"UiWindowTypeMdiClientSiblingSubWindow", UiWindowTypeMdiClientSiblingSubWindow, 4},
        {"UiWindowTypeTopLevelWindowInNewThread", UiWindowTypeTopLevelWindowInNewThread, 5},
        {"NumUiWindowTypes", NumUiWindowTypes, 6},
        {"UiWindowStyleNull", UiWindowStyleNull, 0},
        {"UiWindowStyleDocument", UiWindowStyleDocument, 1},
        {"UiWindowStylePopUp", UiWindowStylePopUp, 2},
        {"UiKeyboardControllerModeNull", UiKeyboardControllerModeNull, 0},
        {"UiKeyboardControllerModeControllerEmulation", UiKeyboardControllerModeControllerEmulation, 1},
        {"UiKeyboardControllerModeTextEntry", UiKeyboardControllerModeTextEntry, 2},
        {"UiEventTypeNull", UiEventTypeNull, 0},
        {"UiEventTypeKeyDown", UiEventTypeKeyDown, 1},
        {"UiEventTypeKeyUp", UiEventTypeKeyUp, 2},
        {"UiEventTypeCharacter", UiEventTypeCharacter, 3},
        {"UiEventTypeMousePositionChange", UiEventTypeMousePositionChange, 4},
        {"UiEventTypeRepaint", UiEventTypeRepaint, 5},
        {"UiEventTypeCloseBox", UiEventTypeCloseBox, 6},
        {"UiEventTypeLeftMouseButton", UiEventTypeLeftMouseButton, 7},
        {"UiEventTypeRightMouseButton", UiEventTypeRightMouseButton, 8},
        {"UiEventTypeMouseDelta", UiEventTypeMouseDelta, 9},
        {"UiEventTypeMouseWheel", UiEventTypeMouseWheel, 10},
        {"UiEventTypeKeypadX", UiEventTypeKeypadX, 11},
        {"UiEventTypeKeypadY", UiEventTypeKeypadY, 12},
        {"UiEventTypeArrowUp", UiEventTypeArrowUp, 13},
        {"UiEventTypeArrowRight", UiEventTypeArrowRight, 14},
        {"UiEventTypeKeypadButtonA", UiEventTypeKeypadButtonA, 15},
        {"UiEventTypeKeypadButtonB", UiEventTypeKeypadButtonB, 16},
        {"UiEventTypeMouseAppearance", UiEventTypeMouseAppearance, 17},
        {"UiEventTypeModifierChange", UiEventTypeModifierChange, 18},
        {"UiEventTypeAllUiProcessed", UiEventTypeAllUiProcessed, 19},
        {"UiEventTypeDragNDrop", UiEventTypeDragNDrop, 20},
        {"UiEventMenuLoopEnter", UiEventMenuLoopEnter, 21},
        {"UiEventMenuLoopExit", UiEventMenuLoopExit, 22},
        {"UiCharacterBackspace", UiCharacterBackspace, 8},
        {"UiCharacterEnter", UiCharacterEnter, 13},
        {"UiCharacterTab", UiCharacterTab, 9},
        {"UiKeyCodeSpace", UiKeyCodeSpace, 32},
        {"UiKeyCodeHomeOnKeyPad", UiKeyCodeHomeOnKeyPad, 36},
        {"UiKeyCodeEndOnKeyPad", UiKeyCodeEndOnKeyPad, 35},
        {"UiKeyCodePageUpOnKeyPad", UiKeyCodePageUpOnKeyPad, 33},
        {"UiKeyCodePageDownOnKeyPad", UiKeyCodePageDownOnKeyPad, 34},
        {"UiKeyCodeLeftArrowOnKeyPad", UiKeyCodeLeftArrowOnKeyPad, 37},
        {"UiKeyCodeRightArrowOnKeyPad", UiKeyCodeRightArrowOnKeyPad, 39},
        {"UiKeyCodeUpArrowOnKeyPad", UiKeyCodeUpArrowOnKeyPad, 38},
        {"UiKeyCodeDownArrowOnKeyPad", UiKeyCodeDownArrowOnKeyPad, 40},
        {"UiKeyCodeHome", UiKeyCodeHome, 164},
        {"UiKeyCodeEnd", UiKeyCodeEnd, 163},
        {"UiKeyCodePageUp", UiKeyCodePageUp, 161},
        {"UiKeyCodePageDown", UiKeyCodePageDown, 162},
        {"UiKeyCodeLeftArrow", UiKeyCodeLeftArrow, 165},
        {"UiKeyCodeRightArrow", UiKeyCodeRightArrow, 167},
        {"UiKeyCodeUpArrow", UiKeyCodeUpArrow, 166},
        {"UiKeyCodeDownArrow", UiKeyCodeDownArrow, 168},
        {"UiKeyCodeLessThan", UiKeyCodeLessThan, 60},
        {"UiKeyCodeGreaterThan", UiKeyCodeGreaterThan, 62},
        {"UiKeyCodeTab", UiKeyCodeTab, 9},
        {"UiKeyCodeEscape", UiKeyCodeEscape, 27},
        {"UiKeyCodeBackspace", UiKeyCodeBackspace, 8},
        {"UiKeyCodeEnter", UiKeyCodeEnter, 13},
        {"UiKeyCodeShift", UiKeyCodeShift, 16},
        {"UiKeyCodeControl", UiKeyCodeControl, 17},
        {"UiKeyCodeRControl", UiKeyCodeRControl, 145},
        {"UiKeyCodeCapsLock", UiKeyCodeCapsLock, 255},
        {"UiKeyCodeInsert", UiKeyCodeInsert, 173},
        {"UiKeyCodeDelete", UiKeyCodeDelete, 174},
        {"UiKeyCodeInsertOnKeyPad", UiKeyCodeInsertOnKeyPad, 45},
        {"UiKeyCodeDeleteOnKeyPad", UiKeyCodeDeleteOnKeyPad, 46},
        {"UiKeyCodeEnterOnKeyPad", UiKeyCodeEnterOnKeyPad, 141},
        {"UiKeyCodeF1", UiKeyCodeF1, 112},
        {"UiKeyCodeF2", UiKeyCodeF2, 113},
        {"UiKeyCodeF3", UiKeyCodeF3, 114},
        {"UiKeyCodeF4", UiKeyCodeF4, 115},
        {"UiKeyCodeF5", UiKeyCodeF5, 116},
        {"UiKeyCodeF6", UiKeyCodeF6, 117},
        {"UiKeyCodeF7", UiKeyCodeF7, 118},
        {"UiKeyCodeF8", UiKeyCodeF8, 119},
        {"UiKeyCodeF9", UiKeyCodeF9, 120},
        {"UiKeyCodeF10", UiKeyCodeF10, 121},
        {"UiKeyCodeF11", UiKeyCodeF11, 122},
        {"UiKeyCodeF12", UiKeyCodeF12, 123},
        {"UiKeyCodeA", UiKeyCodeA, 65},
        {"UiKeyCodeB", UiKeyCodeB, 66},
        {"UiKeyCodeC", UiKeyCodeC, 67},
        {"UiKeyCodeD", UiKeyCodeD, 68},
        {"UiKeyCodeE", UiKeyCodeE, 69},
        {"UiKeyCodeF", UiKeyCodeF, 70},
        {"UiKeyCodeG", UiKeyCodeG, 71},
        {"UiKeyCodeH", UiKeyCodeH, 72},
        {"UiKeyCodeI", UiKeyCodeI, 73},
        {"UiKeyCodeJ", UiKeyCodeJ, 74},
        {"UiKeyCodeK", UiKeyCodeK, 75},
        {"UiKeyCodeL", UiKeyCodeL, 76},
        {"UiKeyCodeM", UiKeyCodeM, 77},
        {"UiKeyCodeN", UiKeyCodeN, 78},
        {"UiKeyCodeO", UiKeyCodeO, 79},
        {"UiKeyCodeP", UiKeyCodeP, 80},
        {"UiKeyCodeQ", UiKeyCodeQ, 81},
        {"UiKeyCodeR", UiKeyCodeR, 82},
        {"UiKeyCodeS", UiKeyCodeS, 83},
        {"UiKeyCodeT", UiKeyCodeT, 84},
        {"UiKeyCodeU", UiKeyCodeU, 85},
        {"UiKeyCodeV", UiKeyCodeV, 86},
        {"UiKeyCodeW", UiKeyCodeW, 87},
        {"UiKeyCodeX", UiKeyCodeX, 88},
        {"UiKeyCodeY", UiKeyCodeY, 89},
        {"UiKeyCodeZ", UiKeyCodeZ, 90},
        {"UiKeyCode0", UiKeyCode0, 48},
        {"UiKeyCode1", UiKeyCode1, 49},
        {"UiKeyCode2", UiKeyCode2, 50},
        {"UiKeyCode3", UiKeyCode3, 51},
        {"UiKeyCode4", UiKeyCode4, 52},
        {"UiKeyCode5", UiKeyCode5, 53},
        {"UiKeyCode6", UiKeyCode6, 54},
        {"UiKeyCode7", UiKeyCode7, 55},
        {"UiKeyCode8", UiKeyCode8, 56},
        {"UiKeyCode9", UiKeyCode9, 57},
        {"UiKeyCodeNumPad0", UiKeyCodeNumPad0, 96},
        {"UiKeyCodeNumPad1", UiKeyCodeNumPad1, 97},
        {"UiKeyCodeNumPad2", UiKeyCodeNumPad2, 98},
        {"UiKeyCodeNumPad3", UiKeyCodeNumPad3, 99},
        {"UiKeyCodeNumPad4", UiKeyCodeNumPad4, 100},
        {"UiKeyCodeNumPad5", UiKeyCodeNumPad5, 101},
        {"UiKeyCodeNumPad6", UiKeyCodeNumPad6, 102},
        {"UiKeyCodeNumPad7", UiKeyCodeNumPad7, 103},
        {"UiKeyCodeNumPad8", UiKeyCodeNumPad8, 104},
        {"UiKeyCodeNumPad9", UiKeyCodeNumPad9, 105},
        {"UiKeyCodeNumPadAsterisk", UiKeyCodeNumPadAsterisk, 106},
        {"UiKeyCodeNumPadPlus", UiKeyCodeNumPadPlus, 107},
        {"UiKeyCodeNumPadMinus", UiKeyCodeNumPadMinus, 109},
        {"UiKeyCodeNumPadDot", UiKeyCodeNumPadDot, 110},
        {"UiKeyCodeNumPadEnter", UiKeyCodeNumPadEnter, 141},
        {"UiKeyCodeNumPadSlash", UiKeyCodeNumPadSlash, 239},
        {"UiActionTool1", UiActionTool1, 32},
        {"UiActionTool2", UiActionTool2, 173},
        {"UiActionVehicle1", UiActionVehicle1, 174},
        {"UiActionVehicle2", UiActionVehicle2, 163},
        {"UiMenuItemTypeNull", UiMenuItemTypeNull, 0},
        {"UiMenuItemTypeCommand", UiMenuItemTypeCommand, 1},
        {"UiMenuItemTypePopup", UiMenuItemTypePopup, 2},
        {"UiMenuCommandIdNull", UiMenuCommandIdNull, 0},
        {"UiMenuItemFlagChecked", UiMenuItemFlagChecked, 1},
        {"UiMenuItemFlagDisabled", UiMenuItemFlagDisabled, 2},
        {"UiMenuItemFlagSeparator", UiMenuItemFlagSeparator, 4},
        {"UiMenuItemFlagRadio", UiMenuItemFlagRadio, 8},
        {"UiMenuTextLength", UiMenuTextLength, 256},
        {"UiKeyCodeNull", UiKeyCodeNull, 0},
        {"UiKeyCodeMax", UiKeyCodeMax, 256},
        {"MouseButtonLeft", MouseButtonLeft, 0},
        {"MouseButtonRight", MouseButtonRight, 1},
        {"MouseButtonNumButtons", MouseButtonNumButtons, 2},
        {"UiModifierFlagsNone", UiModifierFlagsNone, 0},
        {"UiModifierFlagsShift", UiModifierFlagsShift, 1},
        {"UiModifierFlagsControl", UiModifierFlagsControl, 2},
        {"UiModifierFlagsCapsLock", UiModifierFlagsCapsLock, 4},
        {"UiModifierFlagsExtended", UiModifierFlagsExtended, 8},
        {"UiModifierFlagsAlt", UiModifierFlagsAlt, 16},
        {"UiModifierFlagsClickedIn", UiModifierFlagsClickedIn, 32},
        {"UiModifierFlagsAdvancedAction", UiModifierFlagsAdvancedAction, 1},
        {"UiArrowKeysStateNull", UiArrowKeysStateNull, 0},
        {"UiArrowKeysStateKeyboard", UiArrowKeysStateKeyboard, 1},
        {"UiArrowKeysStateController", UiArrowKeysStateController, 2},
        {"UiFileNameRequestFilePurposeNull", UiFileNameRequestFilePurposeNull, 0},
        {"UiFileNameRequestFilePurposeRead", UiFileNameRequestFilePurposeRead, 1},
        {"UiFileNameRequestFilePurposeWrite", UiFileNameRequestFilePurposeWrite, 2},
        {"NumUiFileNameRequestFilePurposes", NumUiFileNameRequestFilePurposes, 3},
        {"UiDesktopSoundIdBeep", UiDesktopSoundIdBeep, 0},
        {"UiDesktopSoundIdNavigate", UiDesktopSoundIdNavigate, 1},
        {"NumUiDesktopSoundIds", NumUiDesktopSoundIds, 2},
        {"UiDropActionNone", UiDropActionNone, 0},
        {"UiDropActionMove", UiDropActionMove, 1},
        {"UiDropActionCopy", UiDropActionCopy, 2},
        {"UiDropActionLink", UiDropActionLink, 4},
        {"UiListViewDrawItemFlagsNone", UiListViewDrawItemFlagsNone, 0},
        {"UiListViewDrawItemFlagsDrawItemName", UiListViewDrawItemFlagsDrawItemName, 1},
        {"UiListViewDrawItemFlagsItemSelected", UiListViewDrawItemFlagsItemSelected, 2},
        {"UiListViewDrawItemFlagsWindowHasFocus", UiListViewDrawItemFlagsWindowHasFocus, 4},
        {"UiListViewDrawItemFlagsAntialiasAllowed", UiListViewDrawItemFlagsAntialiasAllowed, 8},
        {"UiListViewDrawItemFlagsDrawMask", UiListViewDrawItemFlagsDrawMask, 16},
        {"UiWindowMouseCapturedReasonUserRequest", UiWindowMouseCapturedReasonUserRequest, 1},
        {"UiWindowMouseCapturedReasonButtons", UiWindowMouseCapturedReasonButtons, 2},
        {"UiMaxUrlLength", UiMaxUrlLength, 1024},
        {"UiControllerIndexNull", UiControllerIndexNull, -1},
        {"UiControllerButtonIndexNull", UiControllerButtonIndexNull, -1},
        {"UiEventSinkIdNull", UiEventSinkIdNull, 0},
        {"UiWindowMaxTitleChars", UiWindowMaxTitleChars, 1024},
        {"UiWindowTitleStatusNull", UiWindowTitleStatusNull, 0},
        {"UiWindowTitleStatusHas", UiWindowTitleStatusHas, 1},
        {"UiWindowTitleStatusHasNot", UiWindowTitleStatusHasNot, 2},
        {"PlatformNoDisplayFrequencyCap", PlatformNoDisplayFrequencyCap, -1}
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.module, r.expected) << r.name;
        // The expected number goes through the script engine as well, so both sides are turned
        // into text in the same way and the notation for large numbers does not matter. The cast
        // gives 4 where a double would be written as 4.000000, and long long has room for
        // 4294967295, which a 32-bit int has not.
        EXPECT_EQ(Eval(system, r.name), Eval(system, std::to_string(static_cast<long long>(r.expected)))) << r.name;
    }
    // Compared inside the engine, as numbers. The loop above compares text, where two large
    // numbers that differ in the last digits could look alike if the engine prints fewer digits
    // than it holds. A true comparison comes back as 1.
    EXPECT_EQ(Eval(system, "UiMenuItemPositionEnd == 4294967295"), "1");
    // Both names stand for bit 1, so a script cannot tell the advanced action from a held shift
    // key by the flags.
    EXPECT_EQ(Eval(system, "UiModifierFlagsAdvancedAction == UiModifierFlagsShift"), "1");
}

TEST_F(UiBindings, MouseRelatedEventTypes)
{
    // By the table above, the accepted types are position change, the left and the right button,
    // delta and wheel. Among the others, 17 is the one to watch: UiEventTypeMouseAppearance has
    // the mouse in its name and still gives nil. False is nil here, not 0.
    const std::pair<int, const char*> cases[] = {{4, "1"},  {7, "1"},   {8, "1"},   {9, "1"},  {10, "1"},
                                                 {0, "nil"}, {5, "nil"}, {17, "nil"}, {20, "nil"}};
    for (const auto& [type, result] : cases)
        EXPECT_EQ(Eval(system, "IsMouseRelatedUiEventType(" + std::to_string(type) + ")"), result) << type;
    // The argument is checked before the C++ function is reached. The whole message is compared,
    // with the wrapper's name, the indent and the closing line break, so a change in the generated
    // text fails here.
    EXPECT_EQ(ErrorOf(system, "IsMouseRelatedUiEventType('x')"),
              "error in function 'IsMouseRelatedUiEventType'. in func toluaI_Ui_IsMouseRelatedUiEventType00\n"
              "     argument #1 is 'string'; 'number' expected.\n");
    // One argument too many is an error as well. The wrapper expects nothing in the second place
    // and reports it with the same wording as a wrong type.
    EXPECT_EQ(ErrorOf(system, "IsMouseRelatedUiEventType(4, 5)"),
              "error in function 'IsMouseRelatedUiEventType'. in func toluaI_Ui_IsMouseRelatedUiEventType00\n"
              "     argument #2 is 'number'; '[no object]' expected.\n");
}

TEST_F(UiBindings, InstalledScriptsReadTheClipboardAndWorldContentIsRefused)
{
    // The four characters take 1, 2, 3 and 1 bytes in UTF-8, which makes 7 bytes and 8 with the
    // terminator. The cuts below can therefore fall inside a two-byte and inside a three-byte
    // character.
    clipboard.setText(u"a\u00E9\u20ACz");
    RunOk(system, "T = PlatformGetTextFromClipboardAllocate()");
    EXPECT_EQ(Eval(system, "T"), "a\xC3\xA9\xE2\x82\xAC" "z");
    // The buffer is the binding's own: the script's string stays, the text comes back after the
    // flag, cut at a whole character within the size asked for (terminator included).
    const std::pair<int, const char*> sizes[] = {
        {100, "a\xC3\xA9\xE2\x82\xAC" "z"}, {7, "a\xC3\xA9\xE2\x82\xAC"}, {6, "a\xC3\xA9"}, {4, "a\xC3\xA9"},
        {3, "a"}, {1, ""}, {0, ""}, {-5, ""}};
    // Size 7 leaves 6 bytes for text, just enough for the first three characters (1 + 2 + 3), and
    // the z is lost. Size 6 leaves 5, too few for the third character, so 3 bytes come back, the
    // same as for size 4. Size 3 leaves 2, and the two-byte character no longer fits behind the a.
    for (const auto& [size, text] : sizes) {
        // The C++ function's output parameter becomes a second script result behind the flag. B is
        // set again in each round, so a write into it in one round cannot carry over to the next.
        RunOk(system, "B = 'buf'; OK, T = PlatformGetTextFromClipboard(B, " + std::to_string(size) + ")");
        // The flag tells whether there was text, not whether it fitted: it is 1 even for sizes 0
        // and -5, where nothing is returned but an empty string.
        EXPECT_EQ(Eval(system, "OK"), "1") << size;
        EXPECT_EQ(Eval(system, "T"), text) << size;
        // Lua shares one copy of equal strings, so writing into the caller's buffer would change
        // the text for each holder of it.
        EXPECT_EQ(Eval(system, "B"), "buf") << size;
    }
    // From here on there is no text. The allocating form then has a single nil as its result,
    // while the form with a buffer still returns two values.
    clipboard.clear();
    EXPECT_EQ(Eval(system, "PlatformGetTextFromClipboardAllocate()"), "nil");
    RunOk(system, "OK, T = PlatformGetTextFromClipboard('', 10)");
    // Joining nil with the dots is a script error, hence tostring. The space at the end of the
    // expected text shows that T is an empty string and not nil.
    EXPECT_EQ(Eval(system, "tostring(OK) .. ' ' .. T"), "nil ");

    // Writing is open to both; reading only to installed scripts.
    RunOk(borrower, "R = PlatformPutTextIntoClipboard('from\rworld')");
    EXPECT_EQ(Eval(borrower, "R"), "1");
    // A lone carriage return becomes the Windows line ending of two characters on its way to the
    // clipboard. The fake is read directly because the borrower state may not read the clipboard
    // itself.
    EXPECT_EQ(NarrowText(clipboard.value.c_str()), "from\r\nworld");
    // The second argument may be nil or left out, as in the call before; both ways succeed.
    RunOk(borrower, "R = PlatformPutTextIntoClipboard('as\ris', nil)");
    EXPECT_EQ(Eval(borrower, "R"), "1");
    // An empty text is refused even for an installed script. The fake would have taken it, so the
    // nil is decided before the clipboard is reached.
    RunOk(system, "R = PlatformPutTextIntoClipboard('')");
    EXPECT_EQ(Eval(system, "R"), "nil");
    // Each row has the bare name, which the error text contains twice, and the full call to run.
    // The arguments are good ones, so the caller's rights are the only thing left to object to.
    const char* reads[][2] = {{"PlatformGetTextFromClipboardAllocate", "PlatformGetTextFromClipboardAllocate()"},
                              {"PlatformGetTextFromClipboard", "PlatformGetTextFromClipboard('', 10)"}};
    for (const auto& [name, call] : reads) {
        // This error has no closing line break, unlike the argument errors. The name stands once
        // alone and once inside the wrapper's name, where the suffix 00 follows it.
        EXPECT_EQ(ErrorOf(borrower, call),
                  std::string("only installed scripts may call this in function '") + name + "' in func toluaI_Ui_" + name + "00")
            << name;
    }
}

TEST_F(UiBindings, TheEventLoopAndDisplayModeChangesBelongToInstalledScripts)
{
    // The mode has to be in the list before the change further down asks for it with the same four
    // numbers.
    modes.list = {{1024, 768, 32, 60}};
    // The installed state goes through these calls first without an error, which shows that the
    // refusals below depend on the caller and not on the functions.
    RunOk(system, "PlatformEventLoopSetInteractive(true); PlatformEventLoopSetForeground(false)");
    RunOk(system, "C = PlatformAttemptToChangeDisplayResolution(1024, 768, 32, 60)");
    EXPECT_EQ(Eval(system, "C"), "1");
    RunOk(system, "PlatformResetDisplayResolution()");
    // These repeat calls that the installed state has just made, apart from the event loop, which
    // is called only where it is refused. Its two nil arguments bring the message about rights,
    // not one about a missing window.
    const char* refused[][2] = {
        {"PlatformEventLoop", "PlatformEventLoop(nil, nil)"},
        {"PlatformEventLoopSetInteractive", "PlatformEventLoopSetInteractive(true)"},
        {"PlatformEventLoopSetForeground", "PlatformEventLoopSetForeground(true)"},
        {"PlatformAttemptToChangeDisplayResolution", "PlatformAttemptToChangeDisplayResolution(1024, 768, 32, 60)"},
        {"PlatformResetDisplayResolution", "PlatformResetDisplayResolution()"},
    };
    for (const auto& [name, call] : refused)
        EXPECT_EQ(ErrorOf(borrower, call), std::string("only installed scripts may call this in function '") + name +
                                                "' in func toluaI_Ui_" + name + "00")
            << name;
    // Queries are open to both.
    RunOk(borrower, "W, H, B, F = PlatformCurrentDisplayResolution(0, 0, 0, 0)");
    // The zeros passed in are replaced, so these numbers come from the fake display and not from
    // the script.
    EXPECT_EQ(Eval(borrower, "W .. ' ' .. H .. ' ' .. B .. ' ' .. F"), "1024 768 32 60");
}

TEST_F(UiBindings, DisplayModesComeBackInArgumentOrder)
{
    // The last two modes differ only in their rate, so a choice between 60 and 75 has to be made
    // when a script asks for that size.
    modes.list = {{800, 600, 16, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}};
    // The arguments are placeholders for the results. Four different numbers are used so that a
    // value left unwritten or put in the wrong place can be recognised.
    RunOk(system, "W, H, B, F = PlatformDefaultDisplayResolution(1, 2, 3, 4)");
    // The default mode is not one of the three in the list; the fake reports it separately.
    EXPECT_EQ(Eval(system, "W .. ' ' .. H .. ' ' .. B .. ' ' .. F"), "1280 1024 32 75");
    // The index counts from 0, and the flag comes before the four numbers.
    RunOk(system, "OK, W, H, B, F = PlatformIthDisplayResolution(0, 1, 2, 3, 4)");
    EXPECT_EQ(Eval(system, "OK .. ' ' .. W .. ' ' .. H .. ' ' .. B .. ' ' .. F"), "1 800 600 16 60");
    // Past the last mode: nil and the numbers given.
    RunOk(system, "OK, W, H, B, F = PlatformIthDisplayResolution(3, 1, 2, 3, 4)");
    // There are three modes, so index 3 is the first one out of range. A script can loop until the
    // flag is nil, but must not take the numbers as a mode then.
    EXPECT_EQ(Eval(system, "tostring(OK) .. ' ' .. W .. ' ' .. H .. ' ' .. B .. ' ' .. F"), "nil 1 2 3 4");
    // The order is left, top, width, height. The display reported here does not start at the
    // origin, so its left edge of 1280 cannot be mistaken for the top edge of 0.
    RunOk(system, "OK, X, Y, W, H = PlatformCurrentDisplayRect(0, 0, 0, 0)");
    EXPECT_EQ(Eval(system, "OK .. ' ' .. X .. ' ' .. Y .. ' ' .. W .. ' ' .. H"), "1 1280 0 1024 768");
    // Makes the fake fail to give the rectangle. The call then behaves like the index past the
    // end: nil, and the caller's 5, 6, 7 and 8 unchanged.
    modes.rectReadable = false;
    RunOk(system, "OK, X, Y, W, H = PlatformCurrentDisplayRect(5, 6, 7, 8)");
    EXPECT_EQ(Eval(system, "tostring(OK) .. ' ' .. X .. ' ' .. Y .. ' ' .. W .. ' ' .. H"), "nil 5 6 7 8");
    // A nil window is the primary display; the rate chosen comes back after the flag.
    RunOk(system, "OK, F = PlatformTestDisplayResolution(1024, 768, 32, nil, 0)");
    // The size is listed at 60 and at 75, and without a sixth argument the answer is already 60.
    // The fifth argument, 0 here, is the place of the rate that is returned.
    EXPECT_EQ(Eval(system, "OK .. ' ' .. F"), "1 60");
    // The sixth argument is optional, and giving 60 for it leaves the result as it was.
    RunOk(system, "OK, F = PlatformTestDisplayResolution(1024, 768, 32, nil, 0, 60)");
    EXPECT_EQ(Eval(system, "OK .. ' ' .. F"), "1 60");
    // Leaving the window out is not the same as passing nil. Nil is accepted in the fourth place,
    // while a missing argument fails the type check.
    EXPECT_EQ(ErrorOf(system, "PlatformTestDisplayResolution(1024, 768, 32)"),
              "error in function 'PlatformTestDisplayResolution'. in func toluaI_Ui_PlatformTestDisplayResolution00\n"
              "     argument #4 is '[no object]'; 'PiUiWindow' expected.\n");
}

TEST_F(UiBindings, WindowsTheCalleeUsesMustBeGiven)
{
    // A local object, and the script global below refers to it by address, so W is good only until
    // this test returns.
    ScreenWindow window;
    // The pointer is cast to the very type that the tag names. The tag is what the type check goes
    // by, so an address of another type under this name would pass the check and be used wrongly.
    system->setGlobalUserType("W", static_cast<PiUiWindow*>(&window), "PiUiWindow");
    RunOk(system, "X, Y = UiWindowScreenCoordinates(W, 100, 100)");
    // Both results differ from the 100 passed in, so they were written by the call.
    EXPECT_EQ(Eval(system, "X .. ' ' .. Y"), "40 25");
    // Nil passes the type check here, as it does for the display test, but this function needs the
    // window. It is stopped by a second check, whose message names the parameter instead of its
    // position.
    EXPECT_EQ(ErrorOf(system, "UiWindowScreenCoordinates(nil, 100, 100)"),
              "invalid 'window' in function 'UiWindowScreenCoordinates' in func toluaI_Ui_UiWindowScreenCoordinates00");
    // The same check guards this call, so nil ends in a script error and not in a use of a null
    // window.
    EXPECT_EQ(ErrorOf(system, "PlatformRequestBringToForeground(nil)"),
              "invalid 'window' in function 'PlatformRequestBringToForeground' in func "
              "toluaI_Ui_PlatformRequestBringToForeground00");
}

TEST_F(UiBindings, WideToByteTextWritesABufferOfItsOwn)
{
    // One call with the two results expected from it. The script passes UTF-8 and gets one byte
    // for each character back. The count is the number of bytes written, terminator included, and
    // is kept as text because that is what Eval returns.
    struct Case
    {
        const char* call;
        const char* count;
        const char* text;
    };
    // Latin-1 with " " for what it cannot hold; a text too long is cut (see the platform function).
    const Case cases[] = {
        {"PlatformWideCharToMultiByte(S, 'Caf\xC3\xA9', 16)", "5", "Caf\xE9"},
        {"PlatformWideCharToMultiByte(S, 'a\xE2\x82\xAC" "b', 16)", "4", "a b"},
        {"PlatformWideCharToMultiByte(S, '0123456789', 6)", "6", "01234"},
        // A size past the script string's length writes no further than the binding's buffer.
        {"PlatformWideCharToMultiByte(S, '0123456789', 1000)", "11", "0123456789"},
    };
    for (const Case& c : cases) {
        // S is set again for each case and is shorter than each of the results, so a write into
        // the script's own string could not go unnoticed in the last check.
        RunOk(system, std::string("S = 'ab'; N, T = ") + c.call);
        // The count is the function's return value and comes first; the converted text follows as
        // the second result.
        EXPECT_EQ(Eval(system, "N"), c.count) << c.call;
        EXPECT_EQ(Eval(system, "T"), c.text) << c.call;
        EXPECT_EQ(Eval(system, "S"), "ab") << c.call;
    }
}

TEST_F(UiBindings, KeyNamesAndPlatformObjects)
{
    // A sample of keys: a function key, a letter, a navigation key, a number pad key and the space
    // bar.
    const u32 codes[] = {UiKeyCodeF1, UiKeyCodeA, UiKeyCodeHome, UiKeyCodeNumPadEnter, UiKeyCodeSpace};
    for (const u32 code : codes) {
        // The expected name is taken from the C++ function and not written out, so the test checks
        // that the binding passes the name on unchanged, not how a key is called.
        const WChar* name = UiKeyCodeToString(code);
        // Ends the test at a code without a name, before the null pointer is turned into text.
        ASSERT_NE(name, nullptr) << code;
        EXPECT_EQ(Eval(system, "UiKeyCodeToString(" + std::to_string(code) + ")"), NarrowText(name)) << code;
    }
    RunOk(system, "D = NewUiDistributor()");
    // The type name recorded with the script value is that of the concrete class. The cast below
    // relies on it.
    EXPECT_EQ(Eval(system, "tolua.type(D)"), "PoUiDistributor");
    // A cast through void does not adjust the address, so it is right only if the script value
    // holds a pointer to exactly this class, as the name just checked says.
    auto* distributor = static_cast<PoUiDistributor*>(static_cast<void*>(system->getGlobal("D")));
    ASSERT_NE(distributor, nullptr);
    // The test ends the object's life itself. D still holds the old address afterwards and must
    // not be used again in this state.
    distributor->deleteMe();
    // In contrast to the distributor, the manager and the drag image are not deleted here. Only
    // the type names are checked, and the first is that of an interface.
    EXPECT_EQ(Eval(system, "tolua.type(PlatformDefaultUiManager())"), "PiUiManager");
    EXPECT_EQ(Eval(system, "tolua.type(PlatformDefaultUiDragImage())"), "PixUiDragImage");
    // The width can differ from one system to the next, so the script's answer is compared with a
    // direct call instead of a fixed number.
    EXPECT_EQ(Eval(system, "PlatformDefaultUiScrollBarWidth()"), std::to_string(PlatformDefaultUiScrollBarWidth()));
}

}  // namespace
