#include "GuiWindow/PullDownMenuManager1.h"

#include "Fid/Fid.h"
#include "Font/FontFunctions.h"
#include "Gra/Graster.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowEventHelper.h"
#include "Tooltip/NativeWindowTooltipManager.h"
#include "UiWin32/PiGraUiWindowPainter.h"
#include "UiWin32/PiUiWindowUser.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitBorders.h"
#include "Wig/WidgitFont.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int NormalPointSize = 15;
constexpr int BoldPointSize = 16;

struct PullDownOption
{
    WChar text[PullDownMenuOptionTextUnits + 1] = {};
    int value = 0;
    int y = 0;
    int height = 0;
    PiGuiElementText* element = nullptr;
};

class PullDownMenuManager1 final : public PoPullDownMenuManager1,
                                   public PixPullDownMenuManager,
                                   private PiUiEventSink,
                                   private PiUiWindowUser,
                                   private PiWidgitContainer,
                                   private PiUiForegroundListener
{
public:
    PullDownMenuManager1() { makeContainer(); }
    ~PullDownMenuManager1()
    {
        if (managerMode_ == RunModeOperating)
            stopOperating();
        releaseContainer();
    }
    PullDownMenuManager1(const PullDownMenuManager1&) = delete;
    PullDownMenuManager1& operator=(const PullDownMenuManager1&) = delete;

    // --- PoPullDownMenuManager1
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setUiWindowFactory(MyWin32UiManager* factory) override { ui_ = factory; }
    void setPainterMaker(PainterMaker maker) override { newPainter_ = maker; }
    void setTooltipService(PixNativeWindowTooltips* tooltips) override { tooltips_ = tooltips; }
    void setGraAssetManager(PiGraAssetManager* manager) override { assets_ = manager; }
    void setGraAssetBlock(const GraAssetBlockDesc* block) override { block_ = block; }
    void setSessionClient(PoxSessionClient* client) override { session_ = client; }
    void setSoundManager(PixSoundManager3* manager) override { sounds_ = manager; }
    PixPullDownMenuManager* pullDownMenuManager() override { return this; }
    void setRunMode(int mode) override
    {
        if (mode == managerMode_)
            return;
        if (mode == RunModeOperating) {
            managerMode_ = RunModeOperating;
            startOperating();
        } else {
            if (managerMode_ == RunModeOperating)
                stopOperating();
            managerMode_ = mode;
            if (mode == RunModeReboot)
                reset();
        }
    }
    int managerRunMode() override { return managerMode_; }
    void deleteMe() override { delete this; }
    PiUiWindow* menuUiWindow() override { return window_; }

    // --- PixPullDownMenuManager
    void setPullDownMenuPosition(int x, int y, PiUiWindow* window) override
    {
        // Without a window the point is kept as given: -1 means unplaced until the menu opens.
        if (window != nullptr) {
            int sx = 0, sy = 0;
            UiWindowScreenCoordinates(window, &sx, &sy);
            x = std::max(x + sx, 0);
            y = std::max(y + sy, 0);
        }
        x_ = x;
        y_ = y;
    }
    void setPullDownMenuUser(PixPullDownMenuSelectUser* user) override { user_ = user; }
    void addPullDownMenuOption(const WChar* text, int value, bool bold) override;
    void setPullDownMenuFlag(int value) override { flag_ = value; }
    void setNormalBackgroundColor(u32 rgb) override { normalBackground_ = rgb; }
    void setHighlightedBackgroundColor(u32 rgb) override { highlightBackground_ = rgb; }
    void setHighlightedTextColor(u32 rgb) override { highlightText_ = rgb; }
    void setNormalTextColor(u32 rgb) override { normalText_ = rgb; }
    void setPullDownMenuTag(int value) override { tag_ = value; }
    int pullDownMenuTag() override { return tag_; }
    void setPullDownMenuRunMode(int mode) override
    {
        if (mode == RunModeOperating) {
            if (menuState_ != RunModeOperating && !options_.empty() && open())
                menuState_ = RunModeOperating;
            else if (menuState_ != RunModeOperating)
                menuState_ = RunModeReboot;
            return;
        }
        menuState_ = mode;
        close();
    }
    int runMode() override { return menuState_; }

private:
    void makeContainer();
    void releaseContainer();
    void startOperating();
    void stopOperating();
    void reset();
    bool open();
    void close();
    void paint(int x, int y, int width, int height);
    PullDownOption* optionAt(const UiEvent& event, int x, int y);
    void colour(PullDownOption* option, bool highlighted);
    void choose(int value);

    // --- PiUiEventSink
    void onUiEvent(UiEvent& event) override;

    // --- PiUiWindowUser
    void onCloseRequested(PiUiWindow*) override
    {
        if (!closedOnce_)
            choose(-1);
    }
    bool onMaximizeRequested(PiUiWindow*) override { return false; }
    bool onMinimizeRequested(PiUiWindow*, bool) override { return false; }
    void onResized(PiUiWindow*, int, int) override {}
    void onMoved(PiUiWindow*, int, int) override {}
    bool adjustPosition(PiUiWindow*, int, int, int*, int*) override { return false; }
    bool adjustPlacement(PiUiWindow*, int, int, int, int, int*, int*, int*, int*) override { return false; }
    void onKeyboardFocus(PiUiWindow*, bool) override {}
    void onMouseCaptureChanged(PiUiWindow*, bool) override {}
    void onVerticalScroll(int) override {}
    void onHorizontalScroll(int) override {}
    void onChildClicked(PiUiWindow*, bool) override {}
    void onActivate(PiUiWindow*, bool, PiUiWindow*) override {}
    void onActivateApp(PiUiWindow*, bool) override {}

    // --- PiWidgitContainer: the container widgit draws straight into the menu's painter.
    void invalidateRect(PiWidgit*, WidgitRect* rect) override
    {
        if (rect != nullptr)
            paint(rect->x, rect->y, rect->width, rect->height);
    }
    void invalidateWidgit(PiWidgit*) override { paint(0, 0, width_, height_); }
    int widthOf(PiWidgit*) override { return width_; }
    int heightOf(PiWidgit*) override { return height_; }
    void widgitToRoot(PiWidgit*, int x, int y, int* rootX, int* rootY) override
    {
        *rootX = x + x_;
        *rootY = y + y_;
    }
    void rootToWidgit(PiWidgit*, int rootX, int rootY, int* x, int* y) override
    {
        *x = rootX - x_;
        *y = rootY - y_;
    }
    void onWidgitChanged(PiWidgit*) override {}

    // --- PiUiForegroundListener
    void onForegroundWindowChanged(PiUiWindow* window) override
    {
        if (open_ && !closing_ && window != window_)
            choose(-1);
    }

    PiEventQueue* queue_ = nullptr;
    MyWin32UiManager* ui_ = nullptr;
    PainterMaker newPainter_ = nullptr;
    PixNativeWindowTooltips* tooltips_ = nullptr;
    PiGraAssetManager* assets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    PoxSessionClient* session_ = nullptr;
    PixSoundManager3* sounds_ = nullptr;

    PixPullDownMenuSelectUser* user_ = nullptr;
    int x_ = -1, y_ = -1;
    int width_ = 0, height_ = 0;
    u32 normalBackground_ = 0xFFFFFF;
    u32 normalText_ = 0;
    u32 highlightBackground_ = 0;
    u32 highlightText_ = 0xFFFFFF;
    int flag_ = 0;
    int tag_ = 0;
    int managerMode_ = RunModeFrozen;
    int menuState_ = RunModeReboot;
    bool open_ = false;
    bool closing_ = false;
    bool closedOnce_ = false;

    PoGuiElementContainerHelper1* helper_ = nullptr;
    PiGuiElementConstructor* constructor_ = nullptr;
    PoGuiWindowEventHelper* events_ = nullptr;
    PoOutlineWidgitBorder* border_ = nullptr;
    Win32UiWindow* window_ = nullptr;
    PiGraUiWindowPainter* painter_ = nullptr;
    std::vector<PullDownOption*> options_;
    PullDownOption* hovered_ = nullptr;
};

void PullDownMenuManager1::makeContainer()
{
    helper_ = NewGuiElementContainerHelper1();
    border_ = NewOutlineWidgitBorder();
    border_->setWidth(10);
    border_->setHeight(10);
    border_->setColors(0, 0, 0, 0);
    border_->setTopThickness(1);
    border_->setLeftThickness(1);
    border_->setRightThickness(1);
    border_->setBottomThickness(1);
    border_->setRunMode(RunModeOperating);
}

void PullDownMenuManager1::releaseContainer()
{
    if (helper_ != nullptr)
        helper_->deleteMe();
    helper_ = nullptr;
    constructor_ = nullptr;
    if (border_ != nullptr)
        border_->deleteMe();
    border_ = nullptr;
}

void PullDownMenuManager1::startOperating()
{
    if (helper_ == nullptr)
        makeContainer();
    PiGuiElementContainerHelper* faces = helper_->guiElementContainerHelper();
    constructor_ = faces->guiElementConstructor();
    events_ = NewGuiWindowEventHelper();
    events_->setGuiElementContainer(faces->guiElementContainer());
    events_->setRunMode(RunModeOperating);
    helper_->setGraAssetManager(assets_);
    helper_->setGraAssetBlockId(block_);
    helper_->setUiFocusDistributor(events_->uiFocusDistributor());
    helper_->setEventQueue(queue_);
    helper_->setSessionClient(session_);
    helper_->setParentWidgitListener(this);
    helper_->setSoundManager3(sounds_);
    helper_->setGrasterFormat(GraFormat1555);
    helper_->setRunMode(RunModeOperating);
    PoGraContainerWidgit* widgit = faces->guiElementContainer()->graContainerWidgit();
    widgit->setName(u"<PullDownMenu>");
    widgit->setNumStates(1);
    widgit->widgit()->setState(0);
    widgit->widgit()->setBorder(border_->widgitBorder());
    if (ui_ != nullptr)
        ui_->addForegroundListener(this);
}

void PullDownMenuManager1::stopOperating()
{
    if (ui_ != nullptr)
        ui_->removeForegroundListener(this);
    close();
    if (events_ != nullptr)
        events_->deleteMe();
    events_ = nullptr;
    releaseContainer();
}

void PullDownMenuManager1::reset()
{
    user_ = nullptr;
    x_ = y_ = -1;
    width_ = height_ = 0;
    normalBackground_ = 0xFFFFFF;
    normalText_ = 0;
    highlightBackground_ = 0;
    highlightText_ = 0xFFFFFF;
    flag_ = tag_ = 0;
    menuState_ = RunModeReboot;
    open_ = closing_ = closedOnce_ = false;
}

void PullDownMenuManager1::addPullDownMenuOption(const WChar* text, int value, bool bold)
{
    if (constructor_ == nullptr)
        return;
    auto* option = ZAMTA_NEW_TAG("OptionsList", SystemNew, false) PullDownOption();
    int n = 0;
    for (; text != nullptr && text[n] != 0 && n < PullDownMenuOptionTextUnits; ++n)
        option->text[n] = text[n];
    option->text[n] = 0;
    const int attributes = bold ? FontAttributesBold : 0;
    const int points = bold ? BoldPointSize : NormalPointSize;
    int measuredWidth = 0, measuredHeight = 0;
    FontUnantialiasedStringWidthHeight(option->text, "Tahoma", attributes, points, 1, &measuredWidth, &measuredHeight);
    const int height = measuredHeight + 3;
    const int width = measuredWidth + 7;
    PiGuiElementText* element = constructor_->createNewTextElement();
    if (element != nullptr) {
        if (PiGuiElementFontAttributes* font = element->guiElementFontAttributes()) {
            font->setFontUseAntiAliasStrings(false);
            font->setFontAlignment(1);
            font->setFont("Tahoma");
            font->setFontAttributes(attributes);
            font->setFontPointSize(points);
            font->setFontColor(static_cast<int>(normalText_));
            font->setFontBackgroundColor(static_cast<int>(normalBackground_));
        }
        PiGuiElementBasicAttributes* basic = element->guiElementBasicAttributes();
        basic->setWidth(width);
        basic->setHeight(height);
        basic->setPosition(0, height_);
        if (PixGuiElementBorderConstructor* borders = basic->guiElementBorderConstructor()) {
            if (PixGuiElementOutlineBorder* outline = borders->createNewOutlineBorder()) {
                outline->setThickness(0, 0, 1, 0);
                outline->setGuiElementOutlineBorderRunMode(RunModeOperating);
            }
        }
        element->setTextValue(option->text);
        element->setRunMode(RunModeOperating);
    }
    option->element = element;
    option->value = value;
    option->y = height_;
    option->height = height;
    height_ += height;
    width_ = std::max(width_, width);
    options_.push_back(option);
}

bool PullDownMenuManager1::open()
{
    if (ui_ == nullptr || helper_ == nullptr)
        return false;
    // An unplaced menu opens near the screen's corner.
    if (x_ == -1)
        x_ = 2;
    if (y_ == -1)
        y_ = 2;
    window_ = ui_->newUiWindow();
    if (window_ == nullptr)
        return false;
    window_->setUiWindowType(UiWindowTypeTopLevelWindow);
    window_->setTitleBar(false);
    window_->setUiWindowBorder(false);
    window_->setActivationUntracked(true);
    window_->setWindowPosition(x_, y_, false);
    window_->setClientSize(width_, height_);
    window_->setUiWindowUser(this);
    window_->setUiEventSink(this);
    window_->setRunMode(RunModeOperating);
    open_ = true;
    painter_ = newPainter_ != nullptr ? newPainter_() : nullptr;
    if (painter_ != nullptr) {
        painter_->setUiWindow(window_);
        painter_->setWidth(width_);
        painter_->setHeight(height_);
        painter_->setFormat(GraFormat1555);
        painter_->setRunMode(RunModeOperating);
    }
    PoGraContainerWidgit* widgit = helper_->guiElementContainerHelper()->guiElementContainer()->graContainerWidgit();
    widgit->setWidth(width_);
    widgit->setHeight(height_);
    border_->setWidth(width_);
    border_->setHeight(height_);
    for (PullDownOption* option : options_) {
        if (option->element == nullptr)
            continue;
        option->element->guiElementBasicAttributes()->setWidth(width_);
        colour(option, false);
    }
    window_->setVisible(true);
    paint(0, 0, width_, height_);
    if (tooltips_ != nullptr)
        tooltips_->hideTooltips();
    return true;
}

void PullDownMenuManager1::close()
{
    if (closing_)
        return;
    closing_ = true;
    open_ = false;
    x_ = y_ = -1;
    width_ = height_ = 0;
    if (window_ != nullptr) {
        Win32UiWindow* window = window_;
        window_ = nullptr;
        window->setUiEventSink(nullptr);
        window->setUiWindowUser(nullptr);
        if (window->visible())
            window->setVisible(false);
        window->releaseUiWindow();
    }
    if (painter_ != nullptr)
        painter_->deleteMe();
    painter_ = nullptr;
    if (constructor_ != nullptr)
        constructor_->deleteAllElements();
    for (PullDownOption* option : options_)
        delete option;
    options_.clear();
    hovered_ = nullptr;
    tag_ = 0;
    closedOnce_ = true;
    closing_ = false;
}

void PullDownMenuManager1::paint(int x, int y, int width, int height)
{
    if (painter_ == nullptr || !open_ || helper_ == nullptr)
        return;
    GrasterDesc* raster = painter_->lockRaster();
    if (raster == nullptr)
        return;
    WidgitRect clip{x, y, width, height};
    PoGraContainerWidgit* widgit = helper_->guiElementContainerHelper()->guiElementContainer()->graContainerWidgit();
    widgit->widgit()->render(raster, &clip, 0);
    painter_->unlockRaster();
    painter_->invalidateRect(x, y, width, height);
}

PullDownOption* PullDownMenuManager1::optionAt(const UiEvent& event, int x, int y)
{
    if (window_ == nullptr || event.window != window_)
        return nullptr;
    if (x <= 0 || x >= width_)
        return nullptr;
    for (PullDownOption* option : options_)
        if (option->y < y && y <= option->y + option->height)
            return option;
    return nullptr;
}

void PullDownMenuManager1::colour(PullDownOption* option, bool highlighted)
{
    if (option == nullptr || option->element == nullptr)
        return;
    if (PiGuiElementFontAttributes* font = option->element->guiElementFontAttributes()) {
        font->setFontColor(static_cast<int>(highlighted ? highlightText_ : normalText_));
        font->setFontBackgroundColor(static_cast<int>(highlighted ? highlightBackground_ : normalBackground_));
    }
    option->element->guiElementBasicAttributes()->redraw();
}

void PullDownMenuManager1::choose(int value)
{
    if (user_ != nullptr) {
        PixPullDownMenuSelectUser* user = user_;
        user_ = nullptr;
        FidEntryScope entry(user);
        user->onPullDownMenuSelect(this, value);
    }
    setPullDownMenuRunMode(RunModeReboot);
}

void PullDownMenuManager1::onUiEvent(UiEvent& event)
{
    if (event.type == UiEventTypeRepaint) {
        if (painter_ != nullptr && painter_->runMode() == RunModeOperating)
            painter_->uiEventSink()->onUiEvent(event);
        return;
    }
    if (!open_)
        return;
    if (event.type == UiEventTypeLeftMouseButton || event.type == UiEventTypeRightMouseButton) {
        const int x = event.value1, y = event.value2;
        const bool inside = event.window == window_ && x >= 0 && y >= 0 && x < width_ && y < height_;
        if (!inside) {
            if (event.value0 == UiButtonStateDown || event.value0 == UiButtonStateUp)
                choose(-1);
            return;
        }
        if (event.value0 == UiButtonStateUp) {
            PullDownOption* option = optionAt(event, x, y);
            choose(option != nullptr ? option->value : -1);
        }
        return;
    }
    if (event.type == UiEventTypeMousePositionChange) {
        PullDownOption* option = optionAt(event, event.value0, event.value1);
        if (option == hovered_)
            return;
        colour(hovered_, false);
        hovered_ = option;
        colour(hovered_, true);
    }
}

}  // namespace

PoPullDownMenuManager1* NewPullDownMenuManager1()
{
    return ZAMTA_NEW_TAG("PullDownMenuManager1", SystemNew, false) PullDownMenuManager1();
}
