/*
 * Builds a window's title strip from three container widgits, the bar and its two button children,
 * and turns UI events into calls on the window. The caller configures the element and then
 * switches it to running, which loads the icons and starts the widgits. Events arrive through one
 * sink and may be passed to the focus distributor's next sink, used on a button, or made part of a
 * drag. A drag begins with a left press, and its flags and grab point carry it from event to event
 * until the release, the loss of mouse focus or a stop.
 */
#include "GuiElement/GuiElementTitleBar1.h"

#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitBorders.h"
#include "ZamtaCore/StringId.h"

#include <cstdint>
#include <string>

namespace {

LogFacilityHandle sLog(u"Gui");

constexpr int TitleLimit = 31;
constexpr int ButtonSize = 15;

// The button is created in the bar's widgit container so that it can become a child of the bar. It
// has no picture yet: setRunMode supplies the icon as its background. The caller owns the result
// and must call deleteMe on it.
PoGraContainerWidgit* MakeButton(const WChar* name, PiWidgitContainer* container)
{
    PoGraContainerWidgit* w = NewGraContainerWidgit();
    w->setNumStates(1);
    w->widgit()->setState(0);
    w->setName(name);
    w->setContainer(container);
    w->setWidth(ButtonSize);
    w->setHeight(ButtonSize);
    w->setNumChildren(0);
    w->setKeyColor(-1, 0);
    return w;
}

class GuiElementTitleBar1 final : public PoGuiElementTitleBar1,
                                  public PixGuiElementTitleBar,
                                  public PiUiEventSink,
                                  public PiUiFocusHolder
{
public:
    // The window is not owned and may be null; onUiEvent checks it before each use.
    explicit GuiElementTitleBar1(PixGuiWindowTitleBarUser* window) : window_(window)
    {
        title_ = NewGraContainerWidgit();
        title_->setNumStates(1);
        title_->widgit()->setState(0);
        title_->setName(u"<Gui TitleBar El>");
        title_->setUiEventSink(this);
        title_->setFontName("MS Sans Serif", 0);
        title_->setFontAttributes(1, 0);
        title_->setFontPointSize(GuiTitleBarHeight, 0);
        title_->setTextAlignment(3, 0);
        title_->setAntiAliasText(false);
        title_->setTextColor(0xFFFFFF, 0);
        title_->setKeyColor(-1, 0);
        title_->setBackgroundColor(0x80, 0);
        title_->setBackgroundStyle(1, 0);
        // Slot 0 is the close button and slot 1 the minimise button. layoutButtons addresses them
        // by the same numbers, so the order must change in both places or not at all.
        title_->setNumChildren(2);
        title_->setHeight(GuiTitleBarHeight);
        border_ = NewOutlineWidgitBorder();
        border_->setTopThickness(0);
        border_->setLeftThickness(0);
        border_->setRightThickness(0);
        border_->setBottomThickness(1);
        border_->setColors(0, 0, 0, 0);
        border_->setHeight(GuiTitleBarHeight);
        title_->widgit()->setBorder(border_->widgitBorder());
        close_ = MakeButton(u"<CloseWidgit>", title_->widgitContainer());
        minimize_ = MakeButton(u"<MinimizeWidgit>", title_->widgitContainer());
        title_->setChild(close_->widgit(), 0);
        title_->setChild(minimize_->widgit(), 1);
        resetFields();
    }

    ~GuiElementTitleBar1()
    {
        close_->deleteMe();
        minimize_->deleteMe();
        // The bar lets go of the border before the border is deleted, so it is not left pointing
        // at freed memory.
        title_->widgit()->setBorder(nullptr);
        border_->deleteMe();
        title_->deleteMe();
    }

    // --- configuration --------------------------------------------------------------------------
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { focus_ = d; }
    void setParentWidgit(PoGraContainerWidgit* parent) override
    {
        title_->setContainer(parent != nullptr ? parent->widgitContainer() : nullptr);
    }
    void setGraAssetManager(PiGraAssetManager* m) override { assets_ = m; }
    void setGraAssetBlock(const GraAssetBlockDesc* b) override { block_ = b; }
    void setLoadValue(int value) override { loadValue_ = value; }
    // Bar and border must have the same width, and the buttons are placed from the right edge, so
    // all of them follow a change here.
    void setWidth(int w) override
    {
        width_ = w;
        title_->setWidth(w);
        border_->setWidth(w);
        layoutButtons();
    }
    void setButtonMargin(int m) override
    {
        margin_ = m;
        layoutButtons();
    }
    PixGuiElementTitleBar* titleBar() override { return this; }
    void setElementId(int id) override { elementId_ = id; }
    int elementId() override { return elementId_; }
    void setVisible(bool v) override
    {
        visible_ = v;
        title_->widgit()->setVisible(v);
    }
    bool visible() override { return visible_; }
    void setClickUser(PiGuiElementUser* user) override { clickUser_ = user; }
    PiWidgit* titleWidgit() override { return title_->widgit(); }
    PiWidgit* closeWidgit() override { return close_->widgit(); }
    PiWidgit* minimizeWidgit() override { return minimize_->widgit(); }
    PiUiEventSink* uiEventSink() override { return this; }
    int runMode() override { return runMode_; }

    // Moves between two states, 1 (stopped) and 3 (running). From 1 a request for any other mode
    // starts the element, and from 3 a request for any other mode stops it; asking for the current
    // mode does nothing.
    void setRunMode(int mode) override
    {
        FidInnerScope domain(this);
        if (mode == runMode_)
            return;
        if (runMode_ == 1) {
            if (assets_ != nullptr) {
                // The element keeps a reference to each icon until it is stopped. Without an asset
                // manager the bar still starts, with buttons that have no picture.
                closeIcon_ =
                    assets_->getAsset(GetStringId(u"GuiElement/CloseIcon.png"), GraFormatRgba, loadValue_, StringIdNull);
                minimizeIcon_ = assets_->getAsset(GetStringId(u"GuiElement/MinimizeIcon.png"), GraFormatRgba,
                                                  loadValue_, StringIdNull);
                close_->setBackgroundGraAsset(closeIcon_, 0);
                minimize_->setBackgroundGraAsset(minimizeIcon_, 0);
            }
            title_->setRunMode(RunModeOperating);
            close_->setRunMode(RunModeOperating);
            minimize_->setRunMode(RunModeOperating);
            border_->setRunMode(RunModeOperating);
            layoutButtons();
            runMode_ = 3;
            return;
        }
        // Mouse focus is given up only if this element holds it, so that stopping does not take it
        // from another holder.
        if (focus_ != nullptr && focus_->mouseFocus() == this)
            focus_->setMouseFocus(nullptr);
        // The buttons drop the icons first; the references are released after that, when nothing
        // here uses them any more.
        close_->setBackgroundGraAsset(nullptr, 0);
        minimize_->setBackgroundGraAsset(nullptr, 0);
        // The bar's own references; other title bars of this domain keep theirs.
        for (PiGraAsset** icon : {&closeIcon_, &minimizeIcon_}) {
            if (*icon != nullptr)
                (*icon)->releaseRef();
            *icon = nullptr;
        }
        resetFields();
        runMode_ = 1;
    }

    // Stopping first gives back mouse focus and the icon references, which the destructor does not
    // do itself.
    void deleteMe() override
    {
        setRunMode(1);
        delete this;
    }

    // --- title bar face -----------------------------------------------------------------------
    void setTitleText(const WChar* text) override
    {
        // A null text leaves the title empty. Copying ends at the terminator or after 31 units, so
        // a text of 40 units keeps its first 31.
        text_.clear();
        for (const WChar* p = text; p != nullptr && *p != 0 && text_.size() < TitleLimit; ++p)
            text_.push_back(*p);
        title_->setText(text_.c_str(), 0);
    }
    const WChar* titleText() override { return text_.c_str(); }
    void setMinimizeButtonVisible(bool v) override
    {
        if (v == minimizeVisible_)
            return;
        minimizeVisible_ = v;
        minimize_->widgit()->setVisible(v);
        // The minimise button's place depends on whether the close button is shown, so both
        // visibility setters lay the buttons out again.
        layoutButtons();
    }
    bool minimizeButtonVisible() override { return minimizeVisible_; }
    void setCloseButtonVisible(bool v) override
    {
        if (v == closeVisible_)
            return;
        closeVisible_ = v;
        close_->widgit()->setVisible(v);
        layoutButtons();
    }
    bool closeButtonVisible() override { return closeVisible_; }
    int titleBarHeight() override { return GuiTitleBarHeight; }

    // --- mouse focus holder -------------------------------------------------------------------
    void onUiFocusLost() override
    {
        // Ends a drag without telling the window anything; it stays where the last move put it.
        dragging_ = false;
        captured_ = false;
    }

    // --- events -------------------------------------------------------------------------------
    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope domain(this);
        const int type = event.type;
        const bool left = type == UiEventTypeLeftMouseButton;
        const bool button = left || type == UiEventTypeRightMouseButton;
        if (type != UiEventTypeCharacter && type != UiEventTypeMousePositionChange && !button &&
            type != UiEventTypeMouseDelta) {
            passOn(event);
            return;
        }
        // Outside a drag, a button event off the bar belongs to someone else. During a drag the
        // hit test is skipped, so that a release beyond the bar's edge still ends the drag.
        if (!dragging_ && button && !WidgitHitByUiEvent(title_->widgit(), event)) {
            passOn(event);
            return;
        }
        // A hidden button counts as not hit, whatever lies under the pointer.
        const bool onClose = closeVisible_ && WidgitHitByUiEvent(close_->widgit(), event);
        const bool onMinimize = minimizeVisible_ && WidgitHitByUiEvent(minimize_->widgit(), event);
        // The buttons act when the mouse button goes up; a press on one of them starts no drag
        // further down.
        if (!dragging_ && left && event.value0 == UiButtonStateUp && (onClose || onMinimize)) {
            if (window_ != nullptr) {
                if (onMinimize)
                    window_->setMinimized(!window_->minimized());
                else
                    window_->requestClose();
            }
            return;
        }
        if (dragging_ && type == UiEventTypeMousePositionChange) {
            int x = 0;
            int y = 0;
            // Moves carry the position in value0 and value1, whereas button events carry the state
            // in value0 and the position in value1 and value2.
            toTitle(event.value0, event.value1, x, y);
            // The grab point is relative to the bar and stays fixed during the drag. Grabbed at
            // (40, 5) with the pointer now at (47, 9), the window is moved by (7, 4); once the bar
            // has moved with it, the pointer is back at (40, 5) and the next difference starts
            // from zero.
            if (window_ != nullptr)
                window_->moveBy(x - grabX_, y - grabY_);
            return;
        }
        // Characters, motion and right clicks on the bar end here and are not passed on.
        if (!dragging_ && !left)
            return;
        if (!dragging_ && event.value0 == UiButtonStateDown && !onClose && !onMinimize) {
            if (!captured_ && focus_ != nullptr) {
                ZLOG(sLog, 4, u"GuiElementTitleBar1::onUiEvent - setting mouse focus with (%u).\n",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(focus_)));
                focus_->setMouseFocus(this);
            }
            captured_ = true;
            toTitle(event.value1, event.value2, grabX_, grabY_);
            dragging_ = true;
            return;
        }
        if (dragging_ && left && event.value0 == UiButtonStateUp) {
            // The flags are cleared before focus is given up. onUiFocusLost clears the same two,
            // so a call to it from the distributor at this point changes nothing.
            dragging_ = false;
            captured_ = false;
            if (focus_ != nullptr)
                focus_->setMouseFocus(nullptr);
            return;
        }
        if (left && event.value0 == UiButtonStateDown && clickUser_ != nullptr)
            clickUser_->onElementLeftClick(nullptr, nullptr);
    }

private:
    void resetFields()
    {
        margin_ = 3;
        elementId_ = -1;
        visible_ = true;
        dragging_ = false;
        captured_ = false;
    }

    // Places the buttons from the right edge, 2 down from the top. With width 200 and margin 3 the
    // close button starts at 200 - 7 - 15 = 178 and the minimise button at 200 - 7 - 31 = 162,
    // where 31 is two buttons and a gap of 1. With the close button hidden the minimise button
    // takes its place at 178.
    void layoutButtons()
    {
        const int closeX = width_ - (2 * margin_ + 1) - ButtonSize;
        title_->setChildPosition(closeX, 2, 0);
        title_->setChildPosition(closeVisible_ ? width_ - (2 * margin_ + 1) - 31 : closeX, 2, 1);
    }

    // Converts a root position to one relative to the bar. A bar without a container has nothing
    // to convert through, so the root position is used unchanged.
    void toTitle(int rootX, int rootY, int& x, int& y)
    {
        PiWidgit* w = title_->widgit();
        if (PiWidgitContainer* container = w->container()) {
            container->rootToWidgit(w, rootX, rootY, &x, &y);
        } else {
            x = rootX;
            y = rootY;
        }
    }

    // The event is dropped when there is no distributor or it names no further sink.
    void passOn(UiEvent& event)
    {
        if (PiUiEventSink* sink = focus_ != nullptr ? focus_->passOnUiEventSink() : nullptr)
            sink->onUiEvent(event);
    }

    PixGuiWindowTitleBarUser* window_;
    PoGraContainerWidgit* title_ = nullptr;
    PoOutlineWidgitBorder* border_ = nullptr;
    PoGraContainerWidgit* close_ = nullptr;
    PoGraContainerWidgit* minimize_ = nullptr;
    PiGraAsset* closeIcon_ = nullptr;
    PiGraAsset* minimizeIcon_ = nullptr;
    PiUiFocusDistributor* focus_ = nullptr;
    PiGraAssetManager* assets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    PiGuiElementUser* clickUser_ = nullptr;
    int loadValue_ = 0;
    // Holds 1 or 3, whatever other mode number was asked for.
    int runMode_ = 1;
    int width_ = 0;
    int margin_ = 3;
    int elementId_ = -1;
    bool visible_ = true;
    bool closeVisible_ = true;
    bool minimizeVisible_ = true;
    bool dragging_ = false;
    bool captured_ = false;
    // Where on the bar the drag began, relative to the bar; meaningful only while dragging_ is
    // set.
    int grabX_ = 0;
    int grabY_ = 0;
    std::u16string text_;
};

}  // namespace

PoGuiElementTitleBar1* NewGuiElementTitleBar1(PixGuiWindowTitleBarUser* window)
{
    return new GuiElementTitleBar1(window);
}
