#include "AdaPages/AdaPagesLook.h"

#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "LogApi/Log.h"
#include "Wig/WidgitFont.h"

namespace {

LogFacilityHandle sLog(u"Ada");

}  // namespace

PiGuiElementText* AdaPagesMessageText(PiGuiElementConstructor* constructor, int width, int x, u32 background,
                                      const WChar* message, int* height)
{
    PiGuiElementText* text = constructor->createNewTextElement();
    PiGuiElementBasicAttributes* basic = text->guiElementBasicAttributes();
    basic->setWidth(width);
    basic->setPosition(x, 6);
    PiGuiElementFontAttributes* font = text->guiElementFontAttributes();
    font->setFontColor(0);
    font->setFontBackgroundColor(static_cast<int>(background));
    font->setFontPointSize(AdaPagesFontSize);
    font->setFontAttributes(0);
    font->setFontAlignment(FontAlignmentTopLeft);
    text->setInteractable(false);
    *height = AdaPagesSetMessage(text, message);
    return text;
}

int AdaPagesSetMessage(PiGuiElementText* text, const WChar* message)
{
    text->setTextValue(message != nullptr ? message : u"");
    int w = 0, h = 0;
    text->getRenderedDimensionsOfText(&w, &h);
    text->guiElementBasicAttributes()->setHeight(h);
    return h;
}

PiGuiElementButton* AdaPagesButton(PiGuiElementConstructor* constructor, const WChar* id, const WChar* caption, int x,
                                   int y, bool coloured)
{
    PiGuiElementButton* button = constructor->createNewButtonElement();
    PiGuiElementBasicAttributes* basic = button->guiElementBasicAttributes();
    basic->setElementId(id);
    basic->setWidth(AdaPagesButtonWidth);
    basic->setHeight(AdaPagesButtonHeight);
    basic->setPosition(x, y);
    PiGuiElementFontAttributes* font = button->guiElementFontAttributes();
    font->setFontAttributes(0);
    font->setFontPointSize(AdaPagesFontSize);
    font->setFontAlignment(FontAlignmentCenterCenter);
    font->setFontColor(0);
    if (coloured)
        font->setFontBackgroundColor(static_cast<int>(AdaPagesButtonColor));
    button->setButtonText(caption);
    return button;
}

PiGuiWindowStandard* AdaPagesNewStandardNativeWindow(PiGuiWindowManager* manager)
{
    // A platform window over the frame; a manager without the platform's windows draws one.
    if (PiGuiWindowStandard* native = manager->createNewGuiWindowStandardNative(nullptr))
        return native;
    return manager->createNewGuiWindowStandard();
}

AdaPagesWindow AdaPagesNewWindow(PiGuiWindowManager* manager, bool external)
{
    AdaPagesWindow made;
    if (external) {
        made.external = manager->createNewGuiWindowExternal();
        if (made.external != nullptr)
            return made;
        ZLOG(sLog, 4, u"no external windows: the dialog opens in a standard window");
    }
    made.standard = AdaPagesNewStandardNativeWindow(manager);
    return made;
}

PiGuiWindow* AdaPagesWindow::window() const
{
    return external != nullptr ? external->myGuiWindow() : standard->myGuiWindow();
}

void AdaPagesWindow::show() const
{
    if (external != nullptr)
        external->setGuiWindowExternalRunMode(RunModeOperating);
    else
        standard->setGuiWindowStandardRunMode(RunModeOperating);
}

void AdaPagesWindow::setPosition(int x, int y) const
{
    if (external != nullptr)
        external->setAbsolutePosition(x, y);
    else
        standard->setWindowPositionWrtParent(x, y);
}

void AdaPagesWindow::release()
{
    if (external != nullptr)
        external->releaseGuiWindowExternal();
    else if (standard != nullptr)
        standard->releaseGuiWindowStandard();
    external = nullptr;
    standard = nullptr;
}

void AdaPagesCopy(WChar* buffer, int capacity, const WChar* text)
{
    int i = 0;
    for (; text != nullptr && i < capacity - 1 && text[i] != 0; ++i)
        buffer[i] = text[i];
    buffer[i] = 0;
}

void AdaPagesNoticeWindow::clear()
{
    title_[0] = 0;
    x_ = y_ = width_ = height_ = 0;
}

void AdaPagesNoticeWindow::open(PiGuiWindowManager* manager, PiGuiWindowUser* user, bool frameButtons,
                                const WChar* message, int narrower)
{
    window_ = AdaPagesNewStandardNativeWindow(manager);
    window_->setZOrderFlag(true);
    window_->setWindowPositionWrtParent(x_, y_);
    window_->guiWindowBasicAttributes()->setTitleBar(true);
    window_->guiWindowBasicAttributes()->setTitleBarText(title_);
    PiGuiWindow* window = window_->myGuiWindow();
    PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
    basic->setWidth(width_);
    basic->setHeight(height_);
    basic->setGuiWindowBackgroundColor(AdaPagesWindowColor);
    window->guiWindowAdvancedAttributes()->setGuiWindowUser(user);
    if (!frameButtons) {
        basic->setCloseButton(false);
        basic->setMinimizeButton(false);
        basic->setMaximizeButton(false);
    }
    window_->setGuiWindowStandardRunMode(RunModeOperating);

    PiGuiElementConstructor* constructor = window->guiElementConstructor();
    const int inset = basic->insetWidth();
    int h = 0;
    text_ = AdaPagesMessageText(constructor, inset - narrower, 6, AdaPagesWindowColor, message, &h);
    AdaPagesButton(constructor, u"OkButtonId", GuiConstantsCommonWordOk.text(), (inset - AdaPagesButtonWidth) / 2,
                   h + 12);
    basic->setHeight(basic->windowHeightForInsetHeight(h + 34));
    basic->redrawGuiWindow();
}

void AdaPagesNoticeWindow::setMessage(const WChar* message)
{
    if (text_ != nullptr)
        AdaPagesSetMessage(text_, message);
    if (window_ != nullptr)
        window_->guiWindowBasicAttributes()->redrawGuiWindow();
}

void AdaPagesNoticeWindow::close()
{
    if (window_ != nullptr) {
        window_->myGuiWindow()->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
        window_->releaseGuiWindowStandard();
    }
    window_ = nullptr;
    text_ = nullptr;
}
