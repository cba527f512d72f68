// The chat manager's chat-history window as the GUI commands and the menu marks see it: the chat
// manager published in the environment, looked up at each call. Shown, it shows whoever is
// around; hidden, it stays hidden until shown again.
#pragma once

#include "GuiMan/GuiManCommandTargets.h"

class PixAccManager;
class PixEnvironment;

class GuiManChatHistory final : public PixGuiManChatHistory
{
public:
    explicit GuiManChatHistory(PixEnvironment* environment) : environment_(environment) {}

    int chatHistoryWindowId() override;
    void showChatHistory() override;
    void hideChatHistory() override;

private:
    PixAccManager* manager();

    PixEnvironment* environment_;
};
