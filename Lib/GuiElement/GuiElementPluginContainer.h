// The element that shows a Flash movie inside an in-world GUI window: the movie comes from the
// host platform window's element factory and draws its changed regions into a texture of the
// element's size once a frame; UI events go to the movie, and its messages become commands for
// the element's user (the plug-in window), which draws the texture.
#pragma once

#include "GuiElement/GuiElementFaces.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class GrasterDesc;
class PiUiFocusDistributor;
class PiUiWindow;
class PixEnvironment;
class PixGuiWindowTitleBarUser;
class PixTexAsset;
class PoxHttpQuery;

// What the container needs of the window that shows it.
class PixGuiElementPluginUser
{
public:
    // Moves, sizes and closes the window.
    virtual PixGuiWindowTitleBarUser* pluginTitleBarUser() = 0;
    // A movie command the container does not handle itself, with its arguments.
    virtual void onPluginCommand(const StringId& command, PoxHttpQuery* query) = 0;
    // A region of the texture (element pixels) took a new frame.
    virtual void onPluginRegionChanged(int x, int y, int width, int height) = 0;
    // The movie was activated (pressed).
    virtual void bringPluginToFront() = 0;

protected:
    ~PixGuiElementPluginUser() = default;
};

class PixGuiElementPluginMovie
{
public:
    virtual void setFlashVariable(const StringId& name, const StringId& value) = 0;
    // Every key with its value, in key order.
    virtual void setFlashVariables(PoxHttpQuery* query) = 0;
    // The texture raster's sides (0 without a texture).
    virtual int textureWidth() = 0;
    virtual int textureHeight() = 0;
    // The part of the texture the movie fills: from (x, y) = (0, 0) to (u, v) in fractions of the
    // raster; all 0 without a texture.
    virtual void textureCoordinates(int* x, int* y, float* u, float* v) = 0;
    // Once a frame: makes the texture when needed and uploads the movie's changed region.
    virtual void updateTexture() = 0;
    // The texture to draw; null until a frame was uploaded into it.
    virtual PixTexAsset* frameTexture() = 0;
    // The pixels the texture was uploaded from (its raster); null without a texture.
    virtual const GrasterDesc* textureRaster() = 0;

protected:
    ~PixGuiElementPluginMovie() = default;
};

class PoxGuiElementPluginContainer : public RunModeMixIn
{
public:
    // Each setter stores its value, then makes the movie once the focus distributor and the movie
    // name are known, and hands the movie the current size again.
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setHostUiWindow(PiUiWindow* window) = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* focus) = 0;
    virtual void setPluginUser(PixGuiElementPluginUser* user) = 0;
    virtual void setPluginName(const StringId& name) = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElement() = 0;
    virtual PixGuiElementPluginMovie* pluginMovie() = 0;
};

// The size a movie's "setWidthHeight" asks for: true when "width" and "height" are both integers
// of 1 to GuiElementPluginMaxSide (the size becomes a raster); otherwise the refusal is logged with
// the movie's name, the command and its arguments.
constexpr int GuiElementPluginMaxSide = 8192;
bool GuiElementPluginSizeArgs(const PoxHttpQuery& query, const WChar* movie, const WChar* command, const WChar* args,
                              int* width, int* height);

// Frozen; the owner configures it and sets it operating (the texture is made only then).
PoxGuiElementPluginContainer* NewGuiElementPluginContainer();
