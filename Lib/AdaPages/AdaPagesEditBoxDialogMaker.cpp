#include "AdaPages/AdaPagesEditBoxDialogMaker.h"

#include "AdaPages/DialogWithEditBox.h"
#include "Env/EnvAccessors.h"

PixNoticeDialogWithEditBox* AdaPagesEditBoxDialogMaker::openDialogWithEditBox(const WChar* title,
                                                                              const WChar* message,
                                                                              const WChar* defaultText,
                                                                              const WChar* okButtonText, int userId,
                                                                              PixNoticeDialogWithEditBoxUser* user)
{
    PiGuiWindowManager* manager = env_ ? GetGuiWindowManager(env_) : nullptr;
    if (!manager)
        return nullptr;
    return CreateDialogWithEditBox(manager, title, message, defaultText, okButtonText, userId, user, false);
}

PixNoticeDialogWithEditBox* AdaPagesEditBoxDialogMaker::openCheckedDialogWithEditBox(
    const WChar* title, const WChar* message, const WChar* defaultText, PixDatatypeStringChecker* checker,
    u32 maxTextLength, int userId, PixNoticeDialogWithEditBoxUser* user)
{
    PiGuiWindowManager* manager = env_ ? GetGuiWindowManager(env_) : nullptr;
    if (!manager)
        return nullptr;
    AdaPagesEditBoxConfig box;
    box.defaultText_ = defaultText;
    box.maxTextLength_ = maxTextLength;
    box.filter_ = checker;
    AdaPagesDialogWithEditBoxesCreatorStruct creator;
    creator.title_ = title;
    creator.message_ = message;
    creator.userId_ = userId;
    creator.user_ = user;
    creator.numEditBoxes_ = 1;
    creator.editBoxConfig_ = &box;
    creator.guiWindowManager_ = manager;
    return NewAdaPagesDialogWithEditBoxes(creator);
}
