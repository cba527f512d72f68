// The message bar for tests: every message shown, as its type and text ("2 text").
#pragma once

#include "AppApi/PixGuiManMessageManager.h"

#include "NarrowText.h"

#include <string>
#include <vector>

class RecordingMessageBar final : public PixGuiManMessageManager
{
public:
    u64 showMessage(u32 type, const WChar* text) override
    {
        posted.push_back(std::to_string(type) + " " + NarrowText(text));
        return posted.size();
    }
    u64 showMessage(u32 type, const WChar* text, const WChar* const* buttonTexts, int buttonCount, double,
                    PixGuiManMessageUser* user) override
    {
        std::string line;
        for (int i = 0; i < buttonCount && buttonTexts; ++i)
            line += (i ? "|" : "") + NarrowText(buttonTexts[i]);
        buttons.push_back(line);
        lastUser = user;
        return showMessage(type, text);
    }
    void cancelMessage(u64 id) override { cancelled.push_back(id); }
    bool respondToMessage(u64, int) override { return false; }
    void addAutoAccepted(u32) override {}
    void setMessageBarVisible(bool visible) override { visibility.push_back(visible); }
    bool messageBarVisible() override { return true; }
    GuiManMessageListenerNode* addMessageListener(PixGuiManMessageListener*) override { return nullptr; }
    void removeMessageListener(GuiManMessageListenerNode*) override {}

    std::vector<std::string> posted;
    // The buttons of each message shown with answers ("Yes|No"), and who hears the answer.
    std::vector<std::string> buttons;
    PixGuiManMessageUser* lastUser = nullptr;
    // Each visibility asked for the bar.
    std::vector<bool> visibility;
    std::vector<u64> cancelled;  // the ids cancelled, in order
};
