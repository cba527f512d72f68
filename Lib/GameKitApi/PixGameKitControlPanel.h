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

// What a form window tells its user: a left click on one of its buttons, by the button's id.
class PixGameKitFormWindowUser
{
public:
    virtual void onFormButtonLeftClick(const WChar* elementId) = 0;

protected:
    ~PixGameKitFormWindowUser() = default;
};

// An interactive window with a title, laid out as a grid of rows and columns: labels, buttons,
// edit boxes, one list box and choice boxes at pixel places inside it. Elements with an id are
// read and filled by that id; places are (x, y) inside the window, sizes in pixels.
class PixGameKitFormWindow
{
public:
    virtual void setGrid(int rows, const int* rowHeights, int columns, const int* columnWidths) = 0;
    virtual void setPositionAndTitle(int x, int y, const WChar* title) = 0;
    // The font of the elements added after it.
    virtual void setFont(const WChar* face, int color, int pointSize, int attributes) = 0;
    // The line under the elements.
    virtual void setStatusText(const WChar* text) = 0;
    virtual void addLabel(int left, int top, int right, int bottom, const WChar* text) = 0;
    virtual void addButton(const WChar* id, const WChar* text, int x, int y, int width, int height) = 0;
    virtual void addEditBox(const WChar* id, int x, int y, int width, int height) = 0;
    // Rows of rowHeight pixels in a box of the height given.
    virtual void addListBox(const WChar* id, int x, int y, int width, int rowHeight, int height) = 0;
    virtual void addListEntry(const WChar* id, const WChar* text) = 0;
    virtual void selectListEntry(const WChar* id, int index) = 0;
    // The selected entry's index in the order of adding; -1 for none.
    virtual int selectedListEntry(const WChar* id) = 0;
    // Choice i shows texts[i] and stands for values[i]; selected is an index.
    virtual void addChoiceBox(const WChar* id, int x, int y, int width, int count, const WChar* const* texts,
                              const int* values, int selected) = 0;
    // The selected choice's value; 0 for an unknown box.
    virtual int selectedChoiceValue(const WChar* id) = 0;
    // The text of an edit box ("" for an unknown one); setting it redraws the box.
    virtual const WChar* text(const WChar* id) = 0;
    virtual void setText(const WChar* id, const WChar* text) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() = 0;
    // Closes the window; the pointer is dead afterwards.
    virtual void release() = 0;

protected:
    ~PixGameKitFormWindow() = default;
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
    // A form window for a holder (its kit) whose buttons report to the user; it closes when the
    // holder's domain ends, as newHudWindowFor's. Null when the panel cannot make one.
    virtual PixGameKitFormWindow* newFormWindowFor(const void* holder, PixGameKitFormWindowUser* user)
    {
        (void)holder;
        (void)user;
        return nullptr;
    }
    // The client area of the viewport the windows sit in; 0 when not known.
    virtual void viewportSize(int* width, int* height)
    {
        *width = 0;
        *height = 0;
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
