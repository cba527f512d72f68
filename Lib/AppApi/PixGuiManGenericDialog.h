// The GUI manager's generic dialog (a title, groups of texts and buttons), the user told of the
// choice, and the maker published under GuiManGenericDialogMakerEnvName().
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixGuiManGenericDialog;

class PixGuiManGenericDialogUser
{
public:
    virtual void choiceSelected(PixGuiManGenericDialog* dialog, int choice) = 0;

protected:
    ~PixGuiManGenericDialogUser() = default;
};

class PixGuiManGenericDialog
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setUser(PixGuiManGenericDialogUser* user) = 0;
    virtual void setTitle(const WChar* title) = 0;
    virtual void setRelativeHorizontalDialogPosition(int position) = 0;
    virtual void setRelativeVerticalDialogPosition(int position) = 0;
    virtual void beginGroup(int layout) = 0;
    virtual void endGroup() = 0;
    virtual int addTextItem(const WChar* text, int a, int b) = 0;
    virtual int addButtonItem(const WChar* text, int choice, int b) = 0;
    virtual void setDefaultItem(int item) = 0;
    virtual void showDialog() = 0;
    // Closes and frees the dialog.
    virtual void closeDialog() = 0;

protected:
    ~PixGuiManGenericDialog() = default;
};

class PixGuiManGenericDialogMaker
{
public:
    virtual PixGuiManGenericDialog* newGenericDialog() = 0;

protected:
    ~PixGuiManGenericDialogMaker() = default;
};

inline StringId GuiManGenericDialogMakerEnvName()
{
    return StringId(u"guiManGenericDialogMaker");
}
