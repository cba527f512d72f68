// The avatar choices of the people commands: opens the select-avatar dialog of a menu row and
// turns the user's choice into the GUI command again with the avatar's doid; answers the
// "SelectAvatarDialog" service of web pages; asks the user, in a query of the message bar, before
// ignoring avatars.
//
//     PoxGuiManAvatarChoice* c = NewGuiManAvatarChoice();
//     c->setEnvironment(env); c->setDialogMaker(maker); c->setRunMode(RunModeOperating);
//     commands->setAvatarChoice(c->avatarChoice());
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixGuiManAvatarChoice;
class PixGuiManSelectAvatarDialogMaker;
class PixGuiManSelectAvatarDialogUser;
struct GuiManMenuItemDef;

class PoxGuiManAvatarChoice : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setDialogMaker(PixGuiManSelectAvatarDialogMaker* maker) = 0;
    virtual PixGuiManAvatarChoice* avatarChoice() = 0;
    virtual PixGuiManSelectAvatarDialogUser* dialogUser() = 0;
    // Opens a dialog with the record's settings; an open one is released first.
    virtual void openSelectAvatarDialogWith(const GuiManMenuItemDef& record) = 0;
};

PoxGuiManAvatarChoice* NewGuiManAvatarChoice();
