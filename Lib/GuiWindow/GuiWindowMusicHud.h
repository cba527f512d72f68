// The music player's HUD as a HUD window of the GUI: registered with the music module when the
// window module is loaded, so that the client's player shows its station and song in a window.
#pragma once

#include "Music/StreamingMusicPlayer.h"

class PixGuiWindowXmlHud;

class GuiWindowMusicHud final : public PixMusicHud
{
public:
    explicit GuiWindowMusicHud(PixEnvironment* environment);

    void setLayout(int rows, const int* rowHeights, int columns, const int* columnWidths) override;
    void setPosition(int x, int y, const WChar* title) override;
    int addTextCell(int row, int column, const WChar* text) override;
    void setText(int handle, const WChar* text) override;
    // The cell's font and colour; alignment and attributes when not negative.
    void setCellFont(int handle, const WChar* font, int color, int alignment, int attributes) override;
    // The window's translucency and background colour, once the window exists.
    void setLook(int translucency, u32 backgroundColor) override;
    void setVisible(bool visible) override;
    void deleteMe() override;

    PixGuiWindowXmlHud* xmlHud() { return hud_; }

private:
    ~GuiWindowMusicHud() = default;

    PixGuiWindowXmlHud* hud_;
};

// A HUD over a new XML HUD window of the environment's GUI window manager.
PixMusicHud* NewGuiWindowMusicHud(PixEnvironment* environment);
