/*
 * Builds a small standard GUI window with two text elements and then forwards texts, redraws and
 * visibility to it. Made without a window manager, its pointers stay null and the later calls do
 * nothing. A new text goes to its element alone; redrawing the window is a separate call.
 */
#include "ClientScreen/ClientRateWindow.h"

#include "Fid/Fid.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"

namespace {

constexpr int WindowWidth = 70;
constexpr int WindowHeight = 41;
constexpr int WindowX = 300;
constexpr int WindowY = 10;
constexpr int TextWidth = 30;
constexpr int TextHeight = 16;
// The texts fit the 70 x 41 window without overlapping: across they span 35 to 65; down, the first
// spans 4 to 20 and the second 20 to 36.
constexpr int TextX = 35;
constexpr int FrameTextY = 4;
constexpr int StepTextY = 20;
constexpr int TextPoints = 15;
constexpr int TextColour = 0xFFFFFF;
// The texts' background is keyed out, so the white digits stand on the window's picture (a text
// element's own background is white by default).
constexpr int KeyedBackground = 0xBEEFEE;

PiGuiElementText* NewRateText(PiGuiElementConstructor* constructor, const WChar* id, int y)
{
    PiGuiElementText* text = constructor->createNewTextElement();
    PiGuiElementBasicAttributes* basic = text->guiElementBasicAttributes();
    basic->setElementId(id);
    basic->setPosition(TextX, y);
    basic->setWidth(TextWidth);
    basic->setHeight(TextHeight);
    PiGuiElementFontAttributes* font = text->guiElementFontAttributes();
    font->setFontPointSize(TextPoints);
    font->setFontColor(TextColour);
    // The background and the transparent colour must be the same value; a background of another
    // colour would not be keyed out and would show as a box behind the digits.
    font->setFontBackgroundColor(KeyedBackground);
    font->setFontTransparentColor(KeyedBackground);
    text->setInteractable(false);
    text->setRunMode(RunModeOperating);
    return text;
}

}  // namespace

ClientRateWindow::ClientRateWindow(PiGuiWindowManager* manager)
{
    if (manager == nullptr)
        return;
    // What is made here is kept until the destructor, so it is made under the system scope and not
    // in the domain of whoever constructs this object.
    FidSystemScope system;
    standard_ = manager->createNewGuiWindowStandard();
    PiGuiWindow* window = standard_->myGuiWindow();
    PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
    basic->setBorder(false);
    basic->setTitleBar(false);
    basic->setWidth(WindowWidth);
    basic->setHeight(WindowHeight);
    basic->setGuiWindowStyle(1);
    basic->setGuiWindowBackgroundFileName(u"Client/fps.png");
    standard_->setOverlayFileName(u"Client/fps_multiply.png");
    standard_->setWindowPositionWrtParent(WindowX, WindowY);
    basic->setGuiWindowVisible(false);
    PiGuiElementConstructor* constructor = window->guiElementConstructor();
    frameText_ = NewRateText(constructor, u"frameRate", FrameTextY);
    stepText_ = NewRateText(constructor, u"stepRate", StepTextY);
    // Started last, once both text elements exist.
    standard_->setGuiWindowStandardRunMode(RunModeOperating);
}

ClientRateWindow::~ClientRateWindow()
{
    // The text elements get no release of their own here; the standard window is what is given
    // back.
    if (standard_ != nullptr)
        standard_->releaseGuiWindowStandard();
}

PiGuiWindow* ClientRateWindow::window()
{
    return standard_ != nullptr ? standard_->myGuiWindow() : nullptr;
}

void ClientRateWindow::setFrameRateText(const WChar* text)
{
    if (frameText_ != nullptr)
        frameText_->setTextValue(text);
}

void ClientRateWindow::setStepRateText(const WChar* text)
{
    if (stepText_ != nullptr)
        stepText_->setTextValue(text);
}

void ClientRateWindow::redraw()
{
    if (standard_ != nullptr)
        standard_->myGuiWindow()->guiWindowBasicAttributes()->redrawGuiWindow();
}

void ClientRateWindow::setVisible(bool visible)
{
    if (standard_ != nullptr)
        standard_->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(visible);
}
