// A game kit's form window: a titled standard window of the client's window manager with the
// kit's labels, buttons, edit boxes, list box and choice boxes at their pixel places, a status
// line under them, and the close box, which hides it. A choice box is a button showing its
// choice; each click on it takes the next. Clicks on the other buttons go to the kit's user face.
// The kit calls from its own domain; the window and its elements are kept in the system's, and
// the window closes when the holder's domain ends (later calls do nothing until it is released).
#pragma once

#include "Fid/Fid.h"
#include "GameKitApi/PixGameKitControlPanel.h"
#include "GuiWindow/GuiWindowFaces.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class PiGuiElementButton;
class PiGuiElementEditBox;
class PiGuiElementFontAttributes;
class PiGuiElementListBox;
class PiGuiElementText;
class PiGuiWindowManager;
class PiGuiWindowStandard;
class PoGuiElementListBoxTextEntry;

class ControlPanelGameKitForm final : public PixGameKitFormWindow,
                                      private PiGuiWindowUser,
                                      private FidTerminationWatch::Context
{
public:
    // released is called by release() to let the wrapper go.
    ControlPanelGameKitForm(PiGuiWindowManager* manager, const void* holder, PixGameKitFormWindowUser* user,
                            std::function<void(ControlPanelGameKitForm*)> released);
    ~ControlPanelGameKitForm();
    ControlPanelGameKitForm(const ControlPanelGameKitForm&) = delete;
    ControlPanelGameKitForm& operator=(const ControlPanelGameKitForm&) = delete;

    // The window (null once closed).
    PiGuiWindowStandard* window() const { return window_; }

    // PixGameKitFormWindow
    void setGrid(int rows, const int* rowHeights, int columns, const int* columnWidths) override;
    void setPositionAndTitle(int x, int y, const WChar* title) override;
    void setFont(const WChar* face, int color, int pointSize, int attributes) override;
    void setStatusText(const WChar* text) override;
    void addLabel(int left, int top, int right, int bottom, const WChar* text) override;
    void addButton(const WChar* id, const WChar* text, int x, int y, int width, int height) override;
    void addEditBox(const WChar* id, int x, int y, int width, int height) override;
    void addListBox(const WChar* id, int x, int y, int width, int rowHeight, int height) override;
    void addListEntry(const WChar* id, const WChar* text) override;
    void selectListEntry(const WChar* id, int index) override;
    int selectedListEntry(const WChar* id) override;
    void addChoiceBox(const WChar* id, int x, int y, int width, int count, const WChar* const* texts,
                      const int* values, int selected) override;
    int selectedChoiceValue(const WChar* id) override;
    const WChar* text(const WChar* id) override;
    void setText(const WChar* id, const WChar* text) override;
    void setVisible(bool visible) override;
    bool visible() override;
    void release() override;

private:
    struct Choice
    {
        PiGuiElementButton* button = nullptr;
        std::vector<std::u16string> texts;
        std::vector<int> values;
        size_t selected = 0;
    };
    struct List
    {
        PiGuiElementListBox* box = nullptr;
        std::vector<PoGuiElementListBoxTextEntry*> entries;
        std::vector<intptr_t> ids;
        int rowHeight = 20;
    };

    // PiGuiWindowUser
    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    void onLeftClick(const WChar* elementName, PiGuiWindow* window) override;
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    void onGuiWindowRequestDestroy(PiGuiWindow*) override;
    void onGuiWindowDestroyed(PiGuiWindow*) override;
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}
    // FidTerminationWatch::Context
    void onWatchedFidTerminated() override;

    void fontOf(PiGuiElementFontAttributes* font) const;
    PiGuiElementButton* newButton(const WChar* id, const WChar* text, int x, int y, int width, int height);
    void closeWindow();
    PiGuiElementConstructor* constructor() const;

    PiGuiWindowStandard* window_ = nullptr;
    PixGameKitFormWindowUser* user_;
    std::function<void(ControlPanelGameKitForm*)> released_;
    FidTerminationWatch watch_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::string fontFace_ = "Tahoma";
    int fontColor_ = 0, fontSize_ = 12, fontAttributes_ = 0;
    PiGuiElementText* status_ = nullptr;
    std::vector<std::u16string> buttons_;
    std::map<std::u16string, PiGuiElementEditBox*> boxes_;
    std::map<std::u16string, List> lists_;
    std::map<std::u16string, Choice> choices_;
};
