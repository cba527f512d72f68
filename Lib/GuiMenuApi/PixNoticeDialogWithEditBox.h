// A dialog asking for short texts in edit boxes, its answer faces, and the maker that objects
// below the dialog pages find in the environment to open one.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiGuiWindow;
class PixDatatypeStringChecker;

// Valid until the dialog frees itself after the answer.
class PixNoticeDialogWithEditBox
{
public:
    virtual PiGuiWindow* guiWindow() = 0;
    // Closes the dialog without telling the user.
    virtual void deleteMe() = 0;

protected:
    ~PixNoticeDialogWithEditBox() = default;
};

class PixNoticeDialogWithEditBoxResult
{
public:
    virtual u32 numEditBoxes() = 0;
    // An edit box's text or a choice box's selected entry; "" when empty or out of range.
    virtual const WChar* editBoxText(u32 index) = 0;

protected:
    ~PixNoticeDialogWithEditBoxResult() = default;
};

class PixNoticeDialogWithEditBoxUser
{
public:
    virtual void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int userId) = 0;
    virtual void onNoticeDialogWithEditBoxCancel(int userId) = 0;

protected:
    ~PixNoticeDialogWithEditBoxUser() = default;
};

// Opens dialogs of one edit box and the buttons OK and Cancel. Each answers null when no dialog
// can be made now; the user then hears nothing.
class PixNoticeDialogWithEditBoxMaker
{
public:
    // The box holds defaultText; null or empty okButtonText: the common word "Ok".
    virtual PixNoticeDialogWithEditBox* openDialogWithEditBox(const WChar* title, const WChar* message,
                                                              const WChar* defaultText, const WChar* okButtonText,
                                                              int userId, PixNoticeDialogWithEditBoxUser* user) = 0;
    // The same with a checker (null: none) that greys OK while it refuses the text, and at most
    // maxTextLength characters (0: no limit).
    virtual PixNoticeDialogWithEditBox* openCheckedDialogWithEditBox(const WChar* title, const WChar* message,
                                                                     const WChar* defaultText,
                                                                     PixDatatypeStringChecker* checker,
                                                                     u32 maxTextLength, int userId,
                                                                     PixNoticeDialogWithEditBoxUser* user) = 0;

protected:
    ~PixNoticeDialogWithEditBoxMaker() = default;
};

// The environment's pointer variable of the maker.
inline constexpr const WChar* NoticeDialogWithEditBoxMakerEnvName = u"noticeDialogWithEditBoxMaker";
