/*
 * Forwards the music player's HUD calls to an XML HUD window that the constructor creates and ties
 * to an environment. Text cells are known by the handle addTextCell returns, which setText and
 * setCellFont take back. A static initializer hands the factory function to the music module, so a
 * player can make this HUD without naming its class.
 */
#include "GuiWindow/GuiWindowMusicHud.h"

#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowXmlHud.h"
#include "ZamtaCore/Heap.h"

GuiWindowMusicHud::GuiWindowMusicHud(PixEnvironment* environment) : hud_(NewGuiWindowXmlHud())
{
    hud_->setEnvironment(environment);
}

void GuiWindowMusicHud::setLayout(int rows, const int* rowHeights, int columns, const int* columnWidths)
{
    hud_->setLayout(rows, rowHeights, columns, columnWidths);
}

void GuiWindowMusicHud::setPosition(int x, int y, const WChar* title)
{
    hud_->setPosition(x, y, title);
}

int GuiWindowMusicHud::addTextCell(int row, int column, const WChar* text)
{
    return hud_->addTextCell(row, column, text);
}

void GuiWindowMusicHud::setText(int handle, const WChar* text)
{
    hud_->setText(handle, text);
}

void GuiWindowMusicHud::setCellFont(int handle, const WChar* font, int color, int alignment, int attributes)
{
    PiGuiElementText* text = hud_->textElement(handle);
    PiGuiElementFontAttributes* f = text != nullptr ? text->guiElementFontAttributes() : nullptr;
    // A handle with no text element, or an element with no font attributes, is skipped silently.
    if (f == nullptr)
        return;
    if (font != nullptr)
        f->fixmeSetFont(font);
    // Applied on every call: unlike a null font or a negative alignment, no colour value means
    // "leave as it is".
    f->setFontColor(color);
    if (alignment >= 0)
        f->setFontAlignment(alignment);
    if (attributes >= 0)
        f->setFontAttributes(attributes);
}

void GuiWindowMusicHud::setLook(int translucency, u32 backgroundColor)
{
    PiGuiWindowStandard* window = hud_->window();
    // Nothing is stored here, so a look set before the window exists is lost and has to be set
    // again.
    if (window == nullptr)
        return;
    PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
    // The cast keeps the low eight bits: 255 stays 255, but 256 becomes 0.
    basic->setGuiWindowTranslucency(static_cast<u8>(translucency));
    basic->setGuiWindowBackgroundColor(backgroundColor);
}

void GuiWindowMusicHud::setVisible(bool visible)
{
    hud_->setVisible(visible);
}

void GuiWindowMusicHud::deleteMe()
{
    // The destructor does not touch hud_, so it is disposed of here first. The caller's pointer is
    // invalid afterwards.
    hud_->deleteMe();
    delete this;
}

PixMusicHud* NewGuiWindowMusicHud(PixEnvironment* environment)
{
    return ZAMTA_NEW_TAG("GuiWindowMusicHud", SystemNew, false) GuiWindowMusicHud(environment);
}

namespace {
// The constant exists so that its initializer runs the registration during static initialization.
const bool sRegistered = [] {
    SetStreamingMusicHudMaker(&NewGuiWindowMusicHud);
    return true;
}();
}  // namespace
