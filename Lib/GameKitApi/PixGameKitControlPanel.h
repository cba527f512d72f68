// What a game kit and its logic units use of the client's control panel: the XML heads-up windows
// it makes for them and the guide arrow it owns. The kit finds the panel in its environment under
// GameKitControlPanelEnvName.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PoXmlElement;

// The environment name of the object that offers PixGameKitControlPanel.
inline constexpr const WChar* GameKitControlPanelEnvName = u"gameKitControlPanel";

// One heads-up window laid out as a grid. Element indexes are the window's own; -1 means refused.
class PixGameKitHudWindow
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setGrid(int rows, const int* rowHeights, int columns, const int* columnWidths) = 0;
    virtual void setPositionAndName(int x, int y, const WChar* name) = 0;
    // The font description (a Font element) of the next text cell.
    virtual void setNextTextFont(PoXmlElement* font) = 0;
    virtual int addTextCell(int row, int column, const WChar* text) = 0;
    virtual int addTextRect(int left, int top, int right, int bottom, const WChar* text) = 0;
    virtual int addPictureCell(int row, int column, const WChar* file) = 0;
    virtual int addPictureRect(int left, int top, int right, int bottom, const WChar* file) = 0;
    virtual void setElementText(int element, const WChar* text) = 0;
    virtual void setVisible(bool visible) = 0;
    // 0 opaque to 255 clear.
    virtual void setTranslucency(int translucency) = 0;
    virtual void enableTranslucency(bool on) = 0;
    // Closes the window; the pointer is dead afterwards.
    virtual void release() = 0;

protected:
    ~PixGameKitHudWindow() = default;
};

class PixGameKitControlPanel
{
public:
    // Null when the panel cannot make one now.
    virtual PixGameKitHudWindow* newHudWindow() = 0;
    // The same for a holder (its kit): the window closes when the holder's domain ends; the
    // holder's later calls on it do nothing until it releases it.
    virtual PixGameKitHudWindow* newHudWindowFor(const void* holder)
    {
        (void)holder;
        return newHudWindow();
    }
    // The arrow belongs to one user at a time; a claim by another user takes it over.
    virtual void claimGuideArrow(const void* user) = 0;
    // Only the user holding the arrow releases it.
    virtual void releaseGuideArrow(const void* user) = 0;
    virtual void setGuideArrowTarget(const Triple& position) = 0;
    // The avatar the arrow points from.
    virtual void setGuideArrowSubject(u64 doid) = 0;
    virtual void showGuideArrow(bool visible) = 0;

protected:
    ~PixGameKitControlPanel() = default;
};
