/*
 * Shows a number, a minutes and seconds time or a short status text in a small window over a
 * background image. Setters store their values, and buildWindow() creates the window from them
 * once a manager has been taken from the environment. While the window exists, changes of value or
 * status go through showText(), which picks text and colour, measures the text and centres it.
 * resetState() and the destructor both release the window.
 */
#include "ControlPanel/ControlPanelCounter.h"
#include "ControlPanel/ControlPanelWindow.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t BackgroundChars = 191;
constexpr size_t TitleChars = 255;
constexpr size_t StatusChars = 31;
constexpr int TextPoints = 15;
constexpr int FontBackground = 0xBEEFEE;
constexpr int FirstTextWidth = 200;

}  // namespace

ControlPanelCounter::~ControlPanelCounter()
{
    releaseWindow();
}

void ControlPanelCounter::resetState()
{
    releaseWindow();
    background_.clear();
    backgroundWidth_ = backgroundHeight_ = textLine_ = 0;
    value_ = 0;
    timeFormat_ = false;
    threshold_ = 0;
    manager_ = nullptr;
    windowName_.clear();
    title_.clear();
    x_ = y_ = 0;
    status_.clear();
}

void ControlPanelCounter::setEnvironment(PixEnvironment* environment)
{
    // A null environment drops the manager, which keeps buildWindow() from making a window; one
    // already built stays.
    manager_ = environment != nullptr ? GetGuiWindowManager(environment) : nullptr;
}

void ControlPanelCounter::setBackground(const WChar* imageFile, int width, int height, int textLine)
{
    background_ = ControlPanelCapped(imageFile, BackgroundChars);
    backgroundWidth_ = width;
    backgroundHeight_ = height;
    textLine_ = textLine;
}

void ControlPanelCounter::setPosition(int x, int y)
{
    x_ = x;
    y_ = y;
}

void ControlPanelCounter::setTitleText(const WChar* text)
{
    title_ = ControlPanelCapped(text, TitleChars);
    ControlPanelSetTitle(standard_, title_);
}

void ControlPanelCounter::setValue(u32 value)
{
    status_.clear();
    if (value == value_)
        return;
    value_ = value;
    // Without a window the value is only stored; buildWindow() shows it later.
    if (standard_ != nullptr)
        showText();
}

void ControlPanelCounter::setStatusText(const WChar* text)
{
    const std::u16string status = ControlPanelCapped(text, StatusChars);
    if (status == status_)
        return;
    status_ = status;
    if (standard_ != nullptr)
        showText();
}

std::u16string ControlPanelCounter::shownText() const
{
    if (!status_.empty())
        return status_;
    char text[16];
    if (timeFormat_) {
        // Whole hours are dropped: 3725 leaves 125 seconds and shows "02:05". The plain form keeps
        // the last three digits, so 1007 shows "007".
        const u32 seconds = value_ % 3600;
        std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%03u", value_ % 1000);
    }
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

int ControlPanelCounter::shownColour() const
{
    // Red needs a value strictly below the threshold, so with a threshold of 5 the value 4 is red
    // and 5 is black. A threshold of 0 never gives red, as the value is unsigned, and a status
    // text is black whatever the value.
    return status_.empty() && value_ < threshold_ ? ControlPanelCounterRed : ControlPanelCounterBlack;
}

PiGuiWindow* ControlPanelCounter::window()
{
    return standard_ != nullptr ? standard_->myGuiWindow() : nullptr;
}

void ControlPanelCounter::buildWindow()
{
    // A second call changes nothing. Name, position and background image are read only below, so
    // they must be set before the window is built.
    if (manager_ == nullptr || standard_ != nullptr)
        return;
    standard_ = ControlPanelNewWindow(manager_, windowName_.c_str(), x_, y_, backgroundWidth_, backgroundHeight_);
    FidSystemScope system;
    PiGuiWindow* window = standard_->myGuiWindow();
    PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
    basic->setGuiWindowBackgroundFileName(background_.c_str());
    text_ = window->guiElementConstructor()->createNewTextElement();
    text_->guiElementBasicAttributes()->setElementId(ControlPanelCounterTextId);
    PiGuiElementFontAttributes* font = text_->guiElementFontAttributes();
    font->setFont("Arial Bold");
    font->setFontPointSize(TextPoints);
    font->setFontBackgroundColor(FontBackground);
    font->setFontTransparentColor(FontBackground);
    text_->setInteractable(false);
    showText();
    text_->setRunMode(RunModeOperating);
    standard_->setGuiWindowStandardRunMode(RunModeOperating);
    ControlPanelSetTitle(standard_, title_);
    basic->redrawGuiWindow();
}

void ControlPanelCounter::releaseWindow()
{
    text_ = nullptr;
    ControlPanelReleaseWindow(standard_);
}

void ControlPanelCounter::showText()
{
    if (text_ == nullptr)
        return;
    const std::u16string text = shownText();
    text_->guiElementFontAttributes()->setFontColor(shownColour());
    text_->setTextValue(text.c_str());
    PiGuiElementBasicAttributes* basic = text_->guiElementBasicAttributes();
    // The box is widened before measuring, so the narrow width left by an earlier text does not
    // affect the result.
    basic->setWidth(FirstTextWidth);
    int width = 0, height = 0;
    text_->getRenderedDimensionsOfText(&width, &height);
    basic->setWidth(width + 2);
    basic->setHeight(height);
    // Centres by the measured width: a text 40 wide on a background of 100 starts at 30. A text
    // wider than the background would give a negative start, so it begins at 0.
    basic->setPosition(std::max(0, (backgroundWidth_ - width) / 2), textLine_);
    basic->redraw();
}
