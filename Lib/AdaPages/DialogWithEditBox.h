// A dialog asking for one or more short texts: a message, one row per box (an optional label and
// an edit box or a choice box, each with an optional checker), an optional help link, and the
// buttons OK and Cancel. OK is greyed while a checker rejects its row's text. The answer goes to a
// user, after which the dialog frees itself.
#pragma once

#include "GuiMenuApi/PixNoticeDialogWithEditBox.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PiGuiWindow;
class PiGuiWindowManager;
class PixDatatypeStringChecker;
class PixOutZamtaWindowSpawner;

// One row. The dialog copies the row and its texts.
struct AdaPagesEditBoxConfig
{
    u32 numChoices_ = 0;
    // Non-null: the row is a choice box with these entries.
    const StringId* choices_ = nullptr;
    const WChar* label_ = nullptr;
    // The initial text of an edit box, or the entry a choice box selects.
    const WChar* defaultText_ = nullptr;
    // 0: no limit.
    u32 maxTextLength_ = 0;
    PixDatatypeStringChecker* filter_ = nullptr;
    // The row's height in lines of 25 pixels (edit boxes only).
    u32 numLines_ = 1;
};

struct AdaPagesDialogWithEditBoxesCreatorStruct
{
    const WChar* title_ = nullptr;
    const WChar* message_ = nullptr;
    // Null or empty: the common word "Ok".
    const WChar* okButtonText_ = nullptr;
    int userId_ = 0;
    PixNoticeDialogWithEditBoxUser* user_ = nullptr;
    bool external_ = false;
    // 0xRRGGBB of the message and the labels.
    int messageColor_ = 0;
    // -1 centres on the viewport in that direction.
    int x_ = -1;
    int y_ = -1;
    // 0: one default row.
    u32 numEditBoxes_ = 0;
    const AdaPagesEditBoxConfig* editBoxConfig_ = nullptr;
    // Null: no help link.
    const WChar* helpLabel_ = nullptr;
    const WChar* helpUrl_ = nullptr;
    PiGuiWindowManager* guiWindowManager_ = nullptr;
    PixOutZamtaWindowSpawner* outZamtaWindowSpawner_ = nullptr;
};

// One edit box holding defaultText; `reserved` has no effect.
PixNoticeDialogWithEditBox* CreateDialogWithEditBox(PiGuiWindowManager* manager, const WChar* title,
                                                    const WChar* message, const WChar* defaultText,
                                                    const WChar* okButtonText, int userId,
                                                    PixNoticeDialogWithEditBoxUser* user, bool external,
                                                    int messageColor = 0, int reserved = 0, int x = -1, int y = -1);

PixNoticeDialogWithEditBox* NewAdaPagesDialogWithEditBoxes(const AdaPagesDialogWithEditBoxesCreatorStruct& creator);
