// The generic dialog: scripts and code build it at run time from nested groups of texts, buttons,
// edit boxes, pictures, progress bars and combo boxes; it lays itself out, opens as a standard or
// external window and tells its user which button was chosen. It lives in the system domain and
// goes with the domain of the code that made it.
#pragma once

#include "ZamtaCore/RunMode.h"

class PiGuiElementEditBox;
class PiGuiElementPicture;
class PiGuiElementText;
class PixEnvironment;
class PixGuiElementListBox2;
class PixGuiElementProgressBar;
class PixGuiManGenericDialog;
class PixGuiManGenericDialogMaker;
class PixGuiManGenericDialogUser;
class PoGraster;

// Packing of a group: 0 to 3 stack the children left to right, 4 to 7 top to bottom; the resize
// flag stretches each child across the group.
constexpr int GuiManPackHorizontalFlushLeft = 0;
constexpr int GuiManPackHorizontalFlushRight = 1;
constexpr int GuiManPackHorizontalCenter = 2;
constexpr int GuiManPackHorizontalAdjust = 3;
constexpr int GuiManPackVerticalFlushTop = 4;
constexpr int GuiManPackVerticalFlushBottom = 5;
constexpr int GuiManPackVerticalCenter = 6;
constexpr int GuiManPackVerticalAdjust = 7;
constexpr int GuiManPackMask = 7;
constexpr int GuiManPackFlagResizeItems = 8;

// Where the dialog sits in the view.
constexpr int GuiManRelativeHorizontalFlushLeft = 0;
constexpr int GuiManRelativeHorizontalFlushRight = 1;
constexpr int GuiManRelativeHorizontalCenter = 2;
constexpr int GuiManRelativeVerticalFlushTop = 0;
constexpr int GuiManRelativeVerticalFlushBottom = 1;
constexpr int GuiManRelativeVerticalCenter = 2;

// The choice reported when the window's frame asks to close.
constexpr int GuiManGenericDialogChoiceDestroyed = 0;
constexpr int GuiManGenericDialogChoiceUser = 128;

class PoxGuiManGenericDialog : public RunModeMixIn
{
public:
    virtual void setTopMostWindow() = 0;
    // Looks up the GUI window manager.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The user is watched: it is forgotten when its domain ends.
    virtual void setUser(PixGuiManGenericDialogUser* user) = 0;
    // At most 64 characters; "Tahoma" until set.
    virtual void setFontName(const char* name) = 0;
    // Copied; null clears it (no title bar).
    virtual void setTitle(const WChar* title) = 0;
    virtual void setExternal(bool external) = 0;
    // The client state to ask for when shown (0: the current one).
    virtual void setOutZamtaClientState(int state) = 0;
    virtual void setRelativeHorizontalDialogPosition(int position) = 0;
    virtual void setRelativeVerticalDialogPosition(int position) = 0;
    // A group at the insertion point, which moves into it; endGroup moves it out again.
    virtual void beginGroup(int packing) = 0;
    virtual void endGroup() = 0;
    // The adding operations answer the new item's id. A width of 0 is chosen from the text.
    virtual u32 addTextItem(const WChar* text, bool bordered = false, int width = 0) = 0;
    // id is the choice a click on the button reports.
    virtual u32 addButtonItem(const WChar* text, int id, int width = 0) = 0;
    virtual u32 addProgressBarItem(u32 minimum, u32 maximum, u32 width = 0) = 0;
    // A width or height of 0 takes the raster's own.
    virtual u32 addPictureItem(PoGraster* raster, int width = 0, int height = 0, int id = 0) = 0;
    virtual u32 addEditBoxItem(const WChar* text, int lines, bool readOnly, int width = 0) = 0;
    // Entry i is (texts[i], values[i]).
    virtual u32 addComboBoxItem(int count, const WChar* const* texts, const int* values, int selection,
                                int width = 0) = 0;
    // The item's element while the dialog runs, when the item is of that kind; else null.
    virtual PiGuiElementText* getText(u32 item) = 0;
    virtual PixGuiElementProgressBar* getProgressBar(u32 item) = 0;
    virtual PiGuiElementPicture* getPicture(u32 item) = 0;
    virtual PiGuiElementEditBox* getEditBox(u32 item) = 0;
    virtual PixGuiElementListBox2* getComboBox(u32 item) = 0;
    virtual void setComboBoxItems(u32 item, int count, const WChar* const* texts, const int* values,
                                  int selection) = 0;
    // The cursor is put on this item when the dialog shows.
    virtual void setDefaultItem(u32 item) = 0;
    // Opens the window (when not open yet), asks for the client state and brings it to the top.
    virtual void showDialog() = 0;
    // Closes and frees the dialog.
    virtual void closeDialog() = 0;
    // Measures, lays out and applies the sizes and positions again.
    virtual void recomputeLayout() = 0;
    // The same dialog as the face other modules use.
    virtual PixGuiManGenericDialog* genericDialogFace() = 0;

protected:
    ~PoxGuiManGenericDialog() override = default;
};

// A new dialog in the system domain, freed when the calling domain ends.
PoxGuiManGenericDialog* NewGuiManGenericDialog1();

// The dialog behind a face that genericDialogFace answered; null for another object.
PoxGuiManGenericDialog* GuiManGenericDialogOfFace(PixGuiManGenericDialog* face);

// The maker published under GuiManGenericDialogMakerEnvName().
PixGuiManGenericDialogMaker* GuiManGenericDialogMaker();

// The element id of an item key: "~" and five characters (v mod 85) + 33, least significant first.
void GuiManGenericDialogElementId(u32 key, WChar* id);
// The key of such an id; false for ids that name no item.
bool GuiManGenericDialogKeyOfId(const WChar* id, u32* key);
