// Push buttons over the 3-D view: textured rectangles laid out in rows along the edges of a
// virtual screen 640 units wide, each clickable through a rectangle hot spot of the 2-D UI
// manager, drawn by the view's 2-D overlay whenever the host asks.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class GrasterDesc;
class PixRenTexture;
class PixTexTextureFactory;
class PixTwodHotSpotUser;
class PixTwoduiManager;
class TwodButtonDesc;
class TwodHotSpot;
class TwodRenderer;

// Where new buttons go: rows from the bottom left, the top left or the top right, or the centre.
constexpr int TwodButtonPlacementBottomLeft = 1;
constexpr int TwodButtonPlacementTopLeft = 3;
constexpr int TwodButtonPlacementTopRight = 4;
constexpr int TwodButtonPlacementCentre = 7;

constexpr int TwodButtonStateEnabled = 0;
constexpr int TwodButtonStateHighlighted = 1;
constexpr int TwodButtonStateHidden = 2;

constexpr int TwodButtonLookNormal = 1;
constexpr int TwodButtonLookPressed = 2;
constexpr int TwodButtonLookHighlighted = 3;
constexpr int TwodButtonLookHidden = 4;

// The depth of buttons in the overlay and the priority of their hot spots: under every window.
constexpr float TwodButtonPriority = 0.51f;

class PixTwodButtonUser
{
public:
    virtual void onTwodButtonClicked(TwodButtonDesc* button) = 0;

protected:
    ~PixTwodButtonUser() = default;
};

// A button, the handle its maker keeps.
class TwodButtonDesc
{
public:
    PixTwodButtonUser* user = nullptr;
    bool armed = false;
    int width = 0;
    int height = 0;
    // Edges as fractions of the virtual screen width.
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    PixRenTexture* normalTexture = nullptr;
    PixRenTexture* pressedTexture = nullptr;
    PixRenTexture* highlightedTexture = nullptr;
    int tag = 0;
    int placement = 0;
    int look = TwodButtonLookNormal;
    TwodHotSpot* hotSpot = nullptr;
    int state = TwodButtonStateEnabled;
    TwodButtonDesc* next = nullptr;
};

// What the buttons draw through: the view's 2-D overlay.
class PixTwodButtonOverlay
{
public:
    // Height / width of the view.
    virtual float aspect() = 0;
    virtual void setColorRgb(u8 red, u8 green, u8 blue) = 0;
    // Coordinates in view widths.
    virtual void drawTexturedRect(PixRenTexture* texture, float left, float top, float right, float bottom,
                                  float depth) = 0;

protected:
    ~PixTwodButtonOverlay() = default;
};

// The overlay face of a 2-D renderer.
class TwodRendererButtonOverlay final : public PixTwodButtonOverlay
{
public:
    explicit TwodRendererButtonOverlay(TwodRenderer* renderer) : renderer_(renderer) {}
    float aspect() override;
    void setColorRgb(u8 red, u8 green, u8 blue) override;
    void drawTexturedRect(PixRenTexture* texture, float left, float top, float right, float bottom,
                          float depth) override;

private:
    TwodRenderer* renderer_;
};

class PixTwoduiButtonManager
{
public:
    virtual void setTwodRenderer(PixTwodButtonOverlay* overlay) = 0;
    virtual void setTwoduiManager(PixTwoduiManager* manager) = 0;
    virtual void setButtonHostValue(void* value) = 0;
    // The texture asset manager's texture factory.
    virtual void setTextureFactory(PixTexTextureFactory* factory) = 0;
    virtual PixTexTextureFactory* textureFactory() = 0;
    virtual void setButtonHostValue2(void* value) = 0;
    // A button drawn from its label in the colour (0xRRGGBB).
    virtual TwodButtonDesc* addTwodTextButton(const WChar* text, u32 colour, int placement,
                                              PixTwodButtonUser* user) = 0;
    // A button of width x height virtual units with three pictures, each made a texture with the
    // texture argument.
    virtual TwodButtonDesc* addTwodImageButton(int width, int height, const GrasterDesc* normal,
                                               const GrasterDesc* pressed, const GrasterDesc* highlighted,
                                               int textureArgument, int tag, int placement,
                                               PixTwodButtonUser* user) = 0;
    virtual void removeTwodButton(TwodButtonDesc* button) = 0;
    virtual void setTwodButtonState(TwodButtonDesc* button, int state) = 0;
    virtual PixTwodHotSpotUser* twodHotSpotUser() = 0;
    virtual void renderTwodButtons() = 0;
    virtual void deleteMe() = 0;
    // 1 stopped, 3 operating.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;

protected:
    ~PixTwoduiButtonManager() = default;
};

PixTwoduiButtonManager* NewTwoduiButtonManager();

// The label font of text buttons, so spelt.
inline constexpr const char* TwodButtonFontName = "Lucinda Console";
inline constexpr int TwodButtonFontSize = 18;
