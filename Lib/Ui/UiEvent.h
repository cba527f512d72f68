// The UI event record that every window, control and input handler exchanges, its types,
// modifier flags, mouse buttons and button states, the sink interface, and the other constants of
// the Ui vocabulary.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiUiWindow;
class PiUiPaintContext;

enum UiEventType : s32
{
    UiEventTypeNull = 0,
    UiEventTypeKeyDown = 1,
    UiEventTypeKeyUp = 2,
    UiEventTypeCharacter = 3,
    UiEventTypeMousePositionChange = 4,
    UiEventTypeRepaint = 5,
    UiEventTypeCloseBox = 6,
    UiEventTypeLeftMouseButton = 7,
    UiEventTypeRightMouseButton = 8,
    UiEventTypeMouseDelta = 9,
    UiEventTypeMouseWheel = 10,
    UiEventTypeKeypadX = 11,
    UiEventTypeKeypadY = 12,
    UiEventTypeArrowUp = 13,
    UiEventTypeArrowRight = 14,
    UiEventTypeKeypadButtonA = 15,
    UiEventTypeKeypadButtonB = 16,
    UiEventTypeMouseAppearance = 17,
    UiEventTypeModifierChange = 18,
    UiEventTypeAllUiProcessed = 19,
    UiEventTypeDragNDrop = 20,
    UiEventMenuLoopEnter = 21,
    UiEventMenuLoopExit = 22,
};

enum UiModifierFlags : u32
{
    UiModifierFlagsNone = 0,
    UiModifierFlagsShift = 1,
    UiModifierFlagsControl = 2,
    UiModifierFlagsCapsLock = 4,
    UiModifierFlagsExtended = 8,
    UiModifierFlagsAlt = 16,
    UiModifierFlagsClickedIn = 32,
    UiModifierFlagsAdvancedAction = 1,
};

enum MouseButton : s32
{
    MouseButtonLeft = 0,
    MouseButtonRight = 1,
    MouseButtonNumButtons = 2,
};

enum UiButtonState : s32
{
    UiButtonStateNull = 0,
    UiButtonStateUp = 1,
    UiButtonStateDown = 2,
    UiButtonStateDoubleClick = 3,
};

constexpr s32 UiCharacterBackspace = 8;
constexpr s32 UiCharacterTab = 9;
constexpr s32 UiCharacterEnter = 13;

// Window types, styles and depth.
enum UiWindowType : s32
{
    UiWindowTypeNull = 0,
    UiWindowTypeTopLevelWindow = 1,
    UiWindowTypeTopLevelMdiWindow = 2,
    UiWindowTypeSubWindow = 3,
    UiWindowTypeMdiClientSiblingSubWindow = 4,
    UiWindowTypeTopLevelWindowInNewThread = 5,
    NumUiWindowTypes = 6,
};
enum UiWindowStyle : s32
{
    UiWindowStyleNull = 0,
    UiWindowStyleDocument = 1,
    UiWindowStylePopUp = 2,
};
enum UiWindowDepthCategory : s32
{
    UiWindowDepthCategoryNull = 0,
    UiWindowDepthCategoryNonTopmost = 1,
    UiWindowDepthCategoryTopmost = 2,
};
constexpr s32 UiWindowDepthRankStandard = 0;
constexpr s32 UiWindowDepthRankDialog = 5;
constexpr s32 UiWindowDepthRankBackground = -5;
constexpr s32 UiWindowDepthRankMenu = 10;

constexpr s32 UiWindowMaxTitleLength = 256;
constexpr s32 UiWindowMaxTitleChars = 1024;
enum UiWindowTitleStatus : s32
{
    UiWindowTitleStatusNull = 0,
    UiWindowTitleStatusHas = 1,
    UiWindowTitleStatusHasNot = 2,
};
constexpr s32 UiWindowMouseCapturedReasonUserRequest = 1;
constexpr s32 UiWindowMouseCapturedReasonButtons = 2;

enum UiKeyboardControllerMode : s32
{
    UiKeyboardControllerModeNull = 0,
    UiKeyboardControllerModeControllerEmulation = 1,
    UiKeyboardControllerModeTextEntry = 2,
};
enum UiArrowKeysState : s32
{
    UiArrowKeysStateNull = 0,
    UiArrowKeysStateKeyboard = 1,
    UiArrowKeysStateController = 2,
};
constexpr s32 UiControllerIndexNull = -1;
constexpr s32 UiControllerButtonIndexNull = -1;

// Menus.
enum UiMenuItemType : s32
{
    UiMenuItemTypeNull = 0,
    UiMenuItemTypeCommand = 1,
    UiMenuItemTypePopup = 2,
};
constexpr u32 UiMenuCommandIdNull = 0;
constexpr u32 UiMenuItemFlagChecked = 1;
constexpr u32 UiMenuItemFlagDisabled = 2;
constexpr u32 UiMenuItemFlagSeparator = 4;
constexpr u32 UiMenuItemFlagRadio = 8;
constexpr s32 UiMenuTextLength = 256;
constexpr u32 UiMenuItemPositionEnd = 4294967295u;

// File dialogs.
enum UiFileNameRequestFilePurpose : s32
{
    UiFileNameRequestFilePurposeNull = 0,
    UiFileNameRequestFilePurposeRead = 1,
    UiFileNameRequestFilePurposeWrite = 2,
    NumUiFileNameRequestFilePurposes = 3,
};

// Desktop sounds.
enum UiDesktopSoundId : s32
{
    UiDesktopSoundIdBeep = 0,
    UiDesktopSoundIdNavigate = 1,
    NumUiDesktopSoundIds = 2,
};

// Drag and drop.
constexpr u32 UiDropActionNone = 0;
constexpr u32 UiDropActionMove = 1;
constexpr u32 UiDropActionCopy = 2;
constexpr u32 UiDropActionLink = 4;
constexpr u32 UiDragImageIndexNull = 4294967295u;

// List views and other controls.
constexpr u32 UiListViewDrawItemFlagsNone = 0;
constexpr u32 UiListViewDrawItemFlagsDrawItemName = 1;
constexpr u32 UiListViewDrawItemFlagsItemSelected = 2;
constexpr u32 UiListViewDrawItemFlagsWindowHasFocus = 4;
constexpr u32 UiListViewDrawItemFlagsAntialiasAllowed = 8;
constexpr u32 UiListViewDrawItemFlagsDrawMask = 16;
constexpr u32 UiListViewItemIdNull = 0;
constexpr u32 UiListBoxElementIdNull = 0;
constexpr u32 UiTreeViewItemIdNull = 0;
constexpr s32 UiTreeViewDropPositionBefore = -1;
constexpr s32 UiTreeViewDropPositionOn = 0;
constexpr s32 UiTreeViewDropPositionAfter = 1;
constexpr u32 UiTabControlTabIdNull = 0;

// Miscellaneous.
constexpr s32 UiUserIdMax = 4;
constexpr s32 UiFontNameLengthMax = 32;
constexpr s32 UiMaxUrlLength = 1024;
constexpr u32 UiEventSinkIdNull = 0;
constexpr s32 PlatformNoDisplayFrequencyCap = -1;

// The element the GUI toolkit routed an event to; it answers interface queries.
class PiUiEventTarget;

// One UI event. The producer owns it for the duration of one onUiEvent call; sinks write only
// result.
struct UiEvent
{
    s32 type = UiEventTypeNull;
    u32 modifierFlags = UiModifierFlagsNone;
    PiUiWindow* window = nullptr;
    u32 reserved = 0;
    PiUiEventTarget* target = nullptr;
    s32 value0 = 0;
    s32 value1 = 0;  // for key and character events, the character in the low 16 bits
    s32 value2 = 0;
    s32 value3 = 0;
    // The paint context of a Repaint event; otherwise null.
    PiUiPaintContext* drawingContext = nullptr;
    // The native message the event stands for (0 when synthesised without one), with its wParam
    // and lParam in the layout the message defines.
    u32 nativeMessage = 0;
    u32 nativeWParam = 0;
    u32 nativeLParam = 0;
    u32 result = 0;
    // The dropped file's path of a DragNDrop event (valid during the call); otherwise null.
    const WChar* text = nullptr;

    WChar character() const { return static_cast<WChar>(value1 & 0xFFFF); }
};

class PiUiEventSink
{
public:
    virtual void onUiEvent(UiEvent& event) = 0;

protected:
    ~PiUiEventSink() = default;
};

// True for the mouse events: position change, both buttons, delta and wheel.
bool IsMouseRelatedUiEventType(s32 type);

// The window's position summed with those of all its parents: the position relative to the
// outermost window's origin.
void UiWindowScreenCoordinates(PiUiWindow* window, int* x, int* y);
