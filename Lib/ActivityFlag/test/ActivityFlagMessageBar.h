// A message bar for the activity-flag tests that keeps every message it is given and which of them
// were cancelled.
#pragma once

#include "AppApi/PixGuiManMessageManager.h"

#include <string>
#include <vector>

// Message ids count up from 1 and are never reused, even after a test clears the shown list. The
// short showMessage goes through the long one with no buttons, timeout or user, so both leave the
// same kind of record. Cancelling only marks a record, which lets showing() filter by the mark
// while tests can still look up older ids and texts.
struct Bar final : PixGuiManMessageManager
{
    struct Shown
    {
        u64 id;
        std::u16string text;
        std::vector<std::u16string> buttons;
        double timeout;
        PixGuiManMessageUser* user;
        bool cancelled = false;
    };
    u64 showMessage(u32, const WChar* text) override { return showMessage(0, text, nullptr, 0, 0.0, nullptr); }
    u64 showMessage(u32, const WChar* text, const WChar* const* buttonTexts, int buttonCount, double timeout,
                    PixGuiManMessageUser* user) override
    {
        // The text is copied into a string here, so it must not be null; the button texts may be
        // null only when the count is 0.
        Shown s{next, text, {}, timeout, user};
        for (int i = 0; i < buttonCount; ++i)
            s.buttons.push_back(buttonTexts[i]);
        shown.push_back(s);
        return next++;
    }
    void cancelMessage(u64 id) override
    {
        // An id that matches no record changes nothing.
        for (Shown& s : shown)
            if (s.id == id)
                s.cancelled = true;
    }
    bool respondToMessage(u64, int) override { return false; }
    void addAutoAccepted(u32) override {}
    void setMessageBarVisible(bool) override {}
    bool messageBarVisible() override { return true; }
    GuiManMessageListenerNode* addMessageListener(PixGuiManMessageListener*) override { return nullptr; }
    void removeMessageListener(GuiManMessageListenerNode*) override {}

    // The texts still showing.
    std::vector<std::u16string> showing() const
    {
        std::vector<std::u16string> out;
        for (const Shown& s : shown)
            if (!s.cancelled)
                out.push_back(s.text);
        return out;
    }
    u64 next = 1;
    std::vector<Shown> shown;
};
