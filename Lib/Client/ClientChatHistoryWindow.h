// The in-world chat's history window: the conversation window in its chat-history use, made for
// the chat manager (published as "accChatWindowFactory"). The window's lines and members come from
// the chat manager; what the user does in it goes back to the manager.
//
//     ClientChatHistoryWindows windows;
//     env->setVariable(StringId(AccChatWindowFactoryEnvName), windows.factory(), true);
#pragma once

#include "Acc/PixAccManager.h"
#include "CallClient/PixCommUiDisplay.h"

// The conversation windows the program makes (NewCommUiFlashDisplay); tests hand their own.
class ClientChatHistoryWindows final : private PixAccChatWindowFactory
{
public:
    explicit ClientChatHistoryWindows(CommUiDisplayMaker maker) : maker_(maker) {}
    PixAccChatWindowFactory* factory() { return this; }

private:
    PixAccChatWindow* newAccChatWindow() override;

    CommUiDisplayMaker maker_;
};
