// A heads-up display: a borderless, non-interactive standard window laid out as a grid of rows and
// columns whose cells hold texts or pictures. It makes its window on first need, keeps it in a
// corner of the viewport and hides it while the client shows its browser windows.
#pragma once

#include "GuiWindow/GuiWindowFaces.h"
#include "ZamtaCore/RunMode.h"

class PiGuiElementPicture;
class PiGuiElementText;
class PiGuiWindowStandard;
class PixEnvironment;
class PoXmlElement;

constexpr int GuiWindowXmlHudMaxCells = 32;

class PixGuiWindowXmlHud : public RunModeMixIn, public PixOutZamtaTransitionNotify
{
public:
    // When the owner's domain ends, the HUD deletes itself.
    virtual void setOwner(const void* owner) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // Counts are cut to 32.
    virtual void setLayout(int rows, const int* rowHeights, int columns, const int* columnWidths) = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    // Handles from 1; 0 when refused.
    virtual int addTextCell(int row, int column, const WChar* text) = 0;
    virtual int addText(int x0, int y0, int x1, int y1, const WChar* text) = 0;
    virtual int addPictureCell(int row, int column, const WChar* file) = 0;
    virtual int addPicture(int x0, int y0, int x1, int y1, const WChar* file) = 0;
    // Negative x and y count from the right and bottom edges.
    virtual void setPosition(int x, int y, const WChar* name) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setText(int handle, const WChar* text) = 0;
    virtual void setTextXmlElement(PoXmlElement* element) = 0;
    virtual void setCellXmlElement(int handle, PoXmlElement* element) = 0;
    virtual PiGuiElementText* textElement(int handle) = 0;
    virtual PiGuiElementPicture* pictureElement(int handle) = 0;
    virtual PiGuiWindowStandard* window() = 0;
    virtual void setNative(bool native) = 0;
    virtual bool hasWindow() = 0;
    virtual void releaseAll() = 0;
};

PixGuiWindowXmlHud* NewGuiWindowXmlHud();
