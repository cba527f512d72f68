// A container that a world object's script builds off-screen: the script declares the size,
// colours, bit depth and painter in globals, the container builds a container helper of that size
// for it and renders the helper's surface into a texture on each update.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;
class PixScriptEngine;
class PixTexAsset;
class GrasterDesc;

// Implemented in script: told when the container was built and when an element changed.
class PixGuiElementContainerPainter
{
public:
    virtual void notifyContainerNeedsUpdate() = 0;
    virtual void notifyElementNeedsUpdate(PiGuiElementUiWidgitAttributes* element) = 0;

protected:
    ~PixGuiElementContainerPainter() = default;
};

// Implemented by the container's owner.
class PixGuiElementScriptDrivenContainerUser
{
public:
    virtual const WChar* nthConfigurationString(int n) = 0;

protected:
    ~PixGuiElementScriptDrivenContainerUser() = default;
};

class PoGuiElementScriptDrivenContainer : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setGuiElementScriptDrivenContainerUser(PixGuiElementScriptDrivenContainerUser* user) = 0;
    virtual void setScriptEngine(PixScriptEngine* engine) = 0;
    // Gets and runs the script; its completion reads the configuration.
    virtual void loadContainerScript(StringId name) = 0;
    // Reads the script's globals; an incomplete or out-of-range configuration tears down.
    virtual void reloadContainerConfiguration() = 0;
    // Passes the element to the painter; returns value.
    virtual int notifyElementNeedsUpdate(PiGuiElementUiWidgitAttributes* element, int value) = 0;
    virtual void playIndexedSound(int index) = 0;
    // 0 without a built container.
    virtual int containerWidth() = 0;
    virtual int containerHeight() = 0;
    // 0xRRGGBB.
    virtual int containerBackgroundColor() = 0;
    // Null without a texture.
    virtual GrasterDesc* containerGraster() = 0;
    virtual PixTexAsset* containerTexAsset() = 0;
    // Once a frame: builds after a new configuration, renders when something changed.
    virtual void updateContainer() = 0;
};

PoGuiElementScriptDrivenContainer* NewGuiElementScriptDrivenContainer();

// Sides a script may ask for, and the bits per pixel it may ask for.
constexpr int GuiScriptContainerMaxSide = 2048;
bool GuiScriptContainerBitsAllowed(unsigned bits);
