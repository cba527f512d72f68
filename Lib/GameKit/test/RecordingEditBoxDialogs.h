// A maker of edit-box dialogs that records each dialog asked for and lets the test answer it as
// the user would: OK with a typed text (refused while the dialog's checker refuses it) or Cancel.
#pragma once

#include "Datatype/DatatypeGenericStringChecker.h"
#include "GuiMenuApi/PixNoticeDialogWithEditBox.h"

#include <memory>
#include <string>
#include <vector>

// The maker owns its dialogs and keeps them after they close, so a pointer from last() or from an
// open call stays valid as long as the maker lives.
class RecordingEditBoxDialogs final : public PixNoticeDialogWithEditBoxMaker
{
public:
    // One object is both the open dialog and the result handed to the user on OK.
    struct Dialog final : PixNoticeDialogWithEditBox, PixNoticeDialogWithEditBoxResult
    {
        std::u16string title, message, defaultText, okButton;
        // Null when the dialog was opened without a checker; ok() then takes any text.
        PixDatatypeStringChecker* checker = nullptr;
        // Recorded for the test to look at; ok() does not apply it.
        u32 limit = 0;
        int userId = 0;
        PixNoticeDialogWithEditBoxUser* user = nullptr;
        bool open = true;
        // Set by deleteMe() alone, which tells a dialog closed by its owner from one the user
        // answered.
        bool closedByOwner = false;
        std::u16string typed;

        PiGuiWindow* guiWindow() override { return nullptr; }
        // Nothing is freed here, since the maker holds the object and the test may still read it.
        void deleteMe() override
        {
            open = false;
            closedByOwner = true;
        }
        u32 numEditBoxes() override { return 1; }
        const WChar* editBoxText(u32 index) override { return index == 0 ? typed.c_str() : u""; }

        // False when the dialog is closed or OK is greyed for this text.
        bool ok(const std::u16string& text)
        {
            if (!open || (checker && !checker->checkString(text.c_str())))
                return false;
            // The text is stored and the dialog marked closed before the callback, because the
            // user reads the text through editBoxText() during it and may open another dialog.
            typed = text;
            open = false;
            user->onNoticeDialogWithEditBoxOk(this, userId);
            return true;
        }
        void cancel()
        {
            open = false;
            user->onNoticeDialogWithEditBoxCancel(userId);
        }
    };

    PixNoticeDialogWithEditBox* openDialogWithEditBox(const WChar* title, const WChar* message,
                                                      const WChar* defaultText, const WChar* okButtonText,
                                                      int userId, PixNoticeDialogWithEditBoxUser* user) override
    {
        return make(title, message, defaultText, okButtonText, nullptr, 0, userId, user);
    }
    PixNoticeDialogWithEditBox* openCheckedDialogWithEditBox(const WChar* title, const WChar* message,
                                                             const WChar* defaultText,
                                                             PixDatatypeStringChecker* checker, u32 maxTextLength,
                                                             int userId, PixNoticeDialogWithEditBoxUser* user) override
    {
        return make(title, message, defaultText, nullptr, checker, maxTextLength, userId, user);
    }

    // The dialog opened last, whether or not it is still open; null before the first.
    Dialog* last() { return dialogs.empty() ? nullptr : dialogs.back().get(); }
    size_t openCount() const
    {
        size_t n = 0;
        for (const auto& d : dialogs)
            n += d->open ? 1 : 0;
        return n;
    }

    // Each dialog has its own allocation, so its address holds when the vector grows.
    std::vector<std::unique_ptr<Dialog>> dialogs;

private:
    Dialog* make(const WChar* title, const WChar* message, const WChar* defaultText, const WChar* okButtonText,
                 PixDatatypeStringChecker* checker, u32 limit, int userId, PixNoticeDialogWithEditBoxUser* user)
    {
        auto d = std::make_unique<Dialog>();
        // A string cannot be built from a null pointer, so a null text is recorded as empty.
        d->title = title ? title : u"";
        d->message = message ? message : u"";
        d->defaultText = defaultText ? defaultText : u"";
        d->okButton = okButtonText ? okButtonText : u"";
        d->checker = checker;
        d->limit = limit;
        d->userId = userId;
        d->user = user;
        dialogs.push_back(std::move(d));
        // d is empty after the move, so the pointer is taken from the vector.
        return dialogs.back().get();
    }
};
