/*
 * Builds and shows the delete confirmation and adjusts tool buttons that the window host looks up
 * by code. A missing host, button, environment, maker or selection is tolerated: the call then
 * does nothing or gives an empty result. The dialog reports to the user passed in, so the
 * confirmation returns while it is still open, and a caller that keeps the pointer can later give
 * its address to the close helper.
 */
#include "OrganizerUi/OrganizerTabSupport.h"

#include "AppApi/PixGuiManGenericDialog.h"
#include "Env/PixEnvironment.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "LogApi/Log.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerFolder.h"
#include "OrganizerUi/PixOrganizerFolderView.h"
#include "OrganizerUi/PixOrganizerWindowHost.h"
#include "UiWin32/Win32UiButton.h"

namespace {

LogFacilityHandle sLog(u"Organizer");
GuiConstantsCommonWord kWordYes(u"CommonWord: Yes");
GuiConstantsCommonWord kWordCancel(u"CommonWord: Cancel");

}  // namespace

PixGuiManGenericDialog* OrganizerConfirmDelete(PixEnvironment* env, PixGuiManGenericDialogUser* user,
                                               const char16_t* who)
{
    auto* maker = env != nullptr ? static_cast<PixGuiManGenericDialogMaker*>(
                                       env->variable(GuiManGenericDialogMakerEnvName()))
                                 : nullptr;
    PixGuiManGenericDialog* dialog = maker != nullptr ? maker->newGenericDialog() : nullptr;
    if (dialog == nullptr) {
        ZLOG(sLog, 3, u"%s: no dialog to confirm the delete\n", who);
        return nullptr;
    }
    dialog->setEnvironment(env);
    dialog->setUser(user);
    dialog->setTitle(OrganizerConfirmDeleteTitle());
    dialog->setRelativeHorizontalDialogPosition(2);
    dialog->setRelativeVerticalDialogPosition(2);
    dialog->beginGroup(4);
    dialog->addTextItem(OrganizerConfirmDeleteText(), 1, 0);
    dialog->beginGroup(3);
    // The returned item number is kept because setDefaultItem below takes it. OrganizerChoiceYes
    // is a separate value, given to the button as its choice.
    const int yes = dialog->addButtonItem(kWordYes.text(), OrganizerChoiceYes, 0);
    dialog->addButtonItem(kWordCancel.text(), OrganizerChoiceCancel, 0);
    dialog->setDefaultItem(yes);
    dialog->endGroup();
    dialog->endGroup();
    dialog->showDialog();
    return dialog;
}

void OrganizerSetToolButton(PixOrganizerWindowHost* host, u32 code, const WChar* text, int width)
{
    if (PixUiButton* button = host != nullptr ? host->tabButton(code) : nullptr) {
        button->setButtonText(text);
        button->setShown(true);
        button->setWidth(width);
    }
}

void OrganizerGreyToolButton(PixOrganizerWindowHost* host, u32 code, bool grey)
{
    if (PixUiButton* button = host != nullptr ? host->tabButton(code) : nullptr)
        button->setEnabled(!grey);
}

OrganizerSelectionShape OrganizerShapeOf(PixOrganizerEntryEnumeration* selection)
{
    OrganizerSelectionShape shape;
    shape.count = selection != nullptr ? selection->count() : 0;
    // Three entries with one folder among them give count 3 and folder true, and a null selection
    // gives 0 and false. An entry that nth cannot supply still counts but is not looked at.
    for (u32 i = 0; i < shape.count; ++i)
        if (PixOrganizerFolderIterator* at = selection->nth(i); at != nullptr && at->type() == OrganizerNodeFolder)
            shape.folder = true;
    return shape;
}

void OrganizerCloseDialog(PixGuiManGenericDialog** dialog)
{
    if (*dialog == nullptr)
        return;
    // The caller's pointer is cleared before the close, so a callback that comes back here during
    // closeDialog finds null and returns.
    PixGuiManGenericDialog* open = *dialog;
    *dialog = nullptr;
    open->closeDialog();
}
