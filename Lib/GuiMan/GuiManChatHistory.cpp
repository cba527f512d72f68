/*
 * Reads and switches the chat window through whatever manager() finds. Without an environment or a
 * chat manager, showing and hiding do nothing and the window id is -1, the same answer as for a
 * hidden window.
 */
#include "GuiMan/GuiManChatHistory.h"

#include "Acc/PixAccManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"

PixAccManager* GuiManChatHistory::manager()
{
    return environment_ != nullptr ? static_cast<PixAccManager*>(environment_->variable(AccManagerEnvName)) : nullptr;
}

// The window's minimum group size stands for it: -1 while it does not show.
int GuiManChatHistory::chatHistoryWindowId()
{
    PixAccManager* chat = manager();
    return chat != nullptr ? chat->chatWindowMinPeople() : -1;
}

void GuiManChatHistory::showChatHistory()
{
    if (PixAccManager* chat = manager())
        chat->setChatWindowEnabled(true, 0);
}

void GuiManChatHistory::hideChatHistory()
{
    if (PixAccManager* chat = manager())
        chat->setChatWindowEnabled(false, 0);
}
