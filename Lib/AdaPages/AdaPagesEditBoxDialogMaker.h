// The dialog pages' maker of edit-box dialogs for objects that cannot reach the pages: published
// in the environment, it opens the dialogs on the environment's GUI window manager.
#pragma once

#include "GuiMenuApi/PixNoticeDialogWithEditBox.h"

class PixEnvironment;

class AdaPagesEditBoxDialogMaker final : public PixNoticeDialogWithEditBoxMaker
{
public:
    explicit AdaPagesEditBoxDialogMaker(PixEnvironment* env) : env_(env) {}

    PixNoticeDialogWithEditBox* openDialogWithEditBox(const WChar* title, const WChar* message,
                                                      const WChar* defaultText, const WChar* okButtonText,
                                                      int userId, PixNoticeDialogWithEditBoxUser* user) override;
    PixNoticeDialogWithEditBox* openCheckedDialogWithEditBox(const WChar* title, const WChar* message,
                                                             const WChar* defaultText,
                                                             PixDatatypeStringChecker* checker, u32 maxTextLength,
                                                             int userId, PixNoticeDialogWithEditBoxUser* user) override;

private:
    PixEnvironment* env_ = nullptr;
};
