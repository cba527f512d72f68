/*
 * Builds and runs a menu bar and pop-up menus whose entries can own submenus. The manager keeps a
 * stack of open menus; the last is the active one, on which the selection controls act. A menu's
 * window hands mouse events to its menu, which passes them on in frame coordinates; the manager
 * finds the entry under the point and turns presses and releases into selections, submenus or
 * choices told to the menu's users. A change to the entries lays them out, sizes the window and
 * then paints it. The regular step handles held buttons, flashing and redrawing.
 */
#include "GuiMenu/GuiMenuManager2.h"

#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "GuiMenu/GuiColourNames.h"
#include "GuiMenu/GuiMenuWidgetMenuChoice1.h"
#include "GuiMenu/PixGuiMenuPlatform.h"
#include "LogApi/Log.h"
#include "Script/ScriptValue.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

static LogFacilityHandle sLog(u"GuiMenu");

namespace {

constexpr u32 MenuBackground = 0xEEEEEE;
constexpr u32 FrameGrey = 0x808080;
constexpr u32 FrameDark = 0x404040;
constexpr u32 White = 0xFFFFFF;
constexpr u32 Black = 0x000000;
constexpr u32 PopupSelectedBackground = 0x006688;
constexpr u32 GrayedText = 0x777777;
constexpr int ScrollButtonHeight = 20;
// Stands for a menu without a place; openMenu replaces it with a default when setPosition was
// never called.
constexpr int UnplacedPosition = -123456;
// Limits the client height of a pop-up without a size limit of its own, and computeSizes applies
// the same number to its width.
constexpr int DefaultMaxHeight = 512;
constexpr int MinClientWidth = 36;
// Counted in manager steps. A button held on an entry begins to act after more than 12 steps, and
// scroll buttons then act at multiples of 30, so the first repeated scroll comes at step 30.
constexpr int HoldToRepeat = 12;
constexpr int RepeatEvery = 30;

class Manager;
class Menu;

// One entry of a menu: its id (unique in the manager), its widget and the submenu it owns.
struct Entry
{
    u32 id = 0;
    // main is the object that makeEntry creates and w is its menuWidget() face. releaseEntry frees
    // it through w alone and then clears both.
    GuiMenuWidgetMenuChoice1* main = nullptr;
    PixGuiMenuWidget* w = nullptr;
    Menu* sub = nullptr;
    void* appData = nullptr;
};

// One bar or pop-up. A top-level menu is listed by the manager and a submenu belongs to its
// parent's entry; both end with delete this in releaseMenu or destroySilently, so no pointer to
// the menu may be used after those calls. Windows are placed in frame coordinates, while an
// entry's y is its place in the unscrolled content.
class Menu final : public PixGuiMenu, public PiUiEventSink
{
public:
    Menu(Manager* manager, Menu* parent, bool bar) : manager_(manager), parent_(parent), bar_(bar) {}

    // PixGuiMenu
    void addGuiMenuUser(PixGuiMenuUser* user) override
    {
        // Null and repeated users are ignored, so a user hears an event once however often it was
        // added.
        if (user != nullptr && std::find(users_.begin(), users_.end(), user) == users_.end())
            users_.push_back(user);
    }
    int removeGuiMenuUser(PixGuiMenuUser* user) override
    {
        auto it = std::find(users_.begin(), users_.end(), user);
        if (it == users_.end())
            return 1;
        users_.erase(it);
        return 0;
    }
    void setEmptyText(const StringId& text) override { emptyText_ = text; }
    void setMaxClientSize(int width, int height) override;
    u32 addChoice(const WChar* text, int minWidth = 0, int sort = 0) override;
    PixGuiMenu* addSubmenu(const WChar* text, u32& entryId, bool asButton = false, int minWidth = 0,
                           int alignment = 0, int sort = 0) override;
    void setWidgetText(u32 id, const WChar* text) override
    {
        Entry* e = entry(id);
        if (e == nullptr)
            return;
        // Compared before setText, since old points at the widget's present text. An unchanged
        // text skips the layout.
        const WChar* old = e->w->text();
        const bool same = (old == nullptr && text == nullptr) ||
                          (old != nullptr && text != nullptr && std::u16string(old) == text);
        e->w->setText(text);
        if (!same)
            updateLayout();
    }
    void setWidgetAppData(u32 id, void* data) override
    {
        if (Entry* e = entry(id))
            e->appData = data;
    }
    void* widgetAppData(u32 id) override
    {
        Entry* e = entry(id);
        return e != nullptr ? e->appData : nullptr;
    }
    void setTextGrayedOut(u32 id, bool grayed) override
    {
        if (Entry* e = entry(id))
            e->w->setTextGrayedOut(grayed);
    }
    int numWidgets() override { return placeholder_ != 0 ? 0 : static_cast<int>(entries_.size()); }
    u32 nthWidget(int index) override
    {
        if (placeholder_ != 0 || index < 0 || index >= static_cast<int>(entries_.size()))
            return 0;
        return entries_[static_cast<size_t>(index)].id;
    }
    void removeWidget(u32 id) override;
    void reorderWidgetRelative(u32 id, u32 other) override
    {
        const int from = indexOf(id);
        if (from < 0)
            return;
        Entry e = entries_[static_cast<size_t>(from)];
        // Taken out before the other entry is looked up, so the index fits the shortened list.
        // Moving A behind C in A, B, C leaves B, C, finds C at 1 and inserts at 2. An unknown
        // other entry puts the moved one first.
        entries_.erase(entries_.begin() + from);
        const int at = indexOf(other);
        entries_.insert(at < 0 ? entries_.begin() : entries_.begin() + at + 1, e);
        updateLayout();
    }

    void setPosition(int x, int y) override
    {
        positionSet_ = true;
        ZLOG(sLog, 4, u"Setting windowXPosInFrame_ = %d, windowYPosInFrame_ = %d\n", x, y);
        x_ = x;
        y_ = y;
        setWindowPositionInternal();
    }
    void setRightToLeft(bool rightToLeft) override { rightToLeft_ = rightToLeft; }
    void setOpenMenuTransitionEffect(int, int, float, float, int) override {}
    void setTitle(const WChar*) override {}
    void openMenu() override;
    void closeMenu() override;
    void releaseMenu() override;
    bool isOpen() override { return open_; }
    int maxClientHeight() override
    {
        // Without limits this is the height from the last computeSizes, so it is current only
        // after that ran. With a height limit it is the smaller of limit and content: 200 for 350
        // of content under a limit of 200.
        if (!hasMaxWidth_ && !hasMaxHeight_)
            return clientHeight_;
        if (!hasMaxHeight_)
            return suggestedClientHeight();
        return std::min(maxHeight_, suggestedClientHeight());
    }
    int maxClientWidth() override { return hasMaxWidth_ ? maxWidth_ : suggestedClientWidth(); }
    int windowWidth() override { return windowWidth_; }
    int windowHeight() override { return windowHeight_; }
    int windowX() override { return x_; }
    int windowY() override { return y_; }
    int suggestedClientWidth() override;
    int suggestedClientHeight() override;
    u32 addButton(const WChar* text, int minWidth = 0) override;
    bool widgetInMenu(u32 id) override { return id != 0 && entry(id) != nullptr; }
    PixGuiMenu* submenu(u32 id) override
    {
        Entry* e = entry(id);
        return e != nullptr ? e->sub : nullptr;
    }
    PixGuiMenu* newEmbeddedMenu() override { return nullptr; }
    u32 addEmbeddedMenu(PixGuiMenu*) override { return 0; }
    u32 addNonSelectableText(const WChar* text) override;
    void setWidgetXPos(u32 id, int x) override { changeWidget(id, [x](PixGuiMenuWidget* w) { w->setPosition(x, w->y()); }); }
    void setWidgetYPos(u32 id, int y) override { changeWidget(id, [y](PixGuiMenuWidget* w) { w->setPosition(w->x(), y); }); }
    void setWidgetWidth(u32 id, int v) override { changeWidget(id, [v](PixGuiMenuWidget* w) { w->setWidth(v); }); }
    void setWidgetHeight(u32 id, int v) override { changeWidget(id, [v](PixGuiMenuWidget* w) { w->setHeight(v); }); }
    int widgetXPos(u32 id) override { return widgetValue(id, &PixGuiMenuWidget::x); }
    int widgetYPos(u32 id) override { return widgetValue(id, &PixGuiMenuWidget::y); }
    int widgetWidth(u32 id) override { return widgetValue(id, &PixGuiMenuWidget::width); }
    int widgetHeight(u32 id) override { return widgetValue(id, &PixGuiMenuWidget::height); }
    void setXyOffset(int, int) override {}
    void setWidgetIcon(u32 id, const GrasterDesc* icon) override
    {
        if (PixGuiMenuWidgetIconControls* c = iconControls(id))
            c->setIcon(icon);
    }
    const GrasterDesc* widgetIconGrasterDesc(u32 id) override
    {
        PixGuiMenuWidgetIconControls* c = iconControls(id);
        return c != nullptr ? c->iconGrasterDesc() : nullptr;
    }
    void setWidgetIconName(u32 id, const WChar* name) override;
    void setWidgetIconVisible(u32 id, bool visible) override
    {
        if (PixGuiMenuWidgetIconControls* c = iconControls(id))
            c->setIconVisible(visible);
    }
    void setWidgetIconGrayedOut(u32 id, bool grayed) override
    {
        if (PixGuiMenuWidgetIconControls* c = iconControls(id))
            c->setIconGrayedOut(grayed);
    }
    bool widgetIconGrayedOut(u32 id) override
    {
        PixGuiMenuWidgetIconControls* c = iconControls(id);
        return c != nullptr && c->iconGrayedOut();
    }
    const WChar* widgetText(u32 id) override
    {
        Entry* e = entry(id);
        return e != nullptr ? e->w->text() : nullptr;
    }
    void setWidgetStatusText(u32 id, const WChar* text) override
    {
        Entry* e = entry(id);
        if (e == nullptr)
            return;
        // A widget without status controls gives null here. Layout is redone only when
        // setStatusText answers true.
        auto* c = static_cast<PixGuiMenuWidgetStatusControls*>(e->w->controls(GuiMenuWidgetStatusControlsName()));
        if (c != nullptr && c->setStatusText(text))
            updateLayout();
    }
    const WChar* widgetStatusText(u32 id) override
    {
        Entry* e = entry(id);
        if (e == nullptr)
            return nullptr;
        auto* c = static_cast<PixGuiMenuWidgetStatusControls*>(e->w->controls(GuiMenuWidgetStatusControlsName()));
        return c != nullptr ? c->statusText() : nullptr;
    }
    void setWidgetMark(u32 id, const WChar* mark) override
    {
        if (!widgetInMenu(id))
            return;
        // A mark can change the preferred width. The width is measured on both sides of the
        // change, and a shown menu whose width stays the same is spared a new layout.
        const int before = suggestedClientWidth();
        entry(id)->w->setMark(mark);
        if (!windowShown() || suggestedClientWidth() != before)
            updateLayout();
    }
    bool textGrayedOut(u32 id) override
    {
        Entry* e = entry(id);
        return e != nullptr && e->w->textGrayedOut();
    }
    void setWidgetFlashingRate(u32 id, s64 period) override
    {
        if (PixGuiMenuWidgetFlashingControls* c = flashingControls(id)) {
            c->setFlashingPeriod(period);
            // drawWidget leaves the flash state alone when the period is 0, so an entry stopped in
            // its lit phase would stay lit without this.
            if (period == 0)
                c->setFlashOn(false);
        }
    }
    void setWidgetFlashingColor(u32 id, int rgb) override
    {
        if (PixGuiMenuWidgetFlashingControls* c = flashingControls(id))
            c->setFlashColor(rgb);
    }
    void setWidgetBackgroundColor(u32 id, int rgb) override
    {
        if (Entry* e = entry(id))
            e->w->setBackgroundColor(rgb);
    }
    void setWidgetTextColor(u32 id, int rgb) override
    {
        if (Entry* e = entry(id))
            e->w->setTextColor(rgb);
    }
    void requestTransitionTo3dWorld(u32, const Triple&, s64) override {}
    void setWidgetScriptValue(u32 id, const ScriptValue& value) override
    {
        if (Entry* e = entry(id))
            e->w->setScriptValue(value);
    }
    void widgetScriptValue(u32 id, ScriptValue* out) override
    {
        if (Entry* e = entry(id))
            e->w->scriptValue(out);
    }
    void setSelection(u32 id) override;
    void ensureVisible(u32 id) override;
    bool isVisible(u32 id) override
    {
        Entry* e = entry(id);
        if (e == nullptr)
            return false;
        const int top = e->w->y();
        // Only the top edge counts, both ends included: an entry cut off at the lower end is still
        // reported as visible.
        return scrollOffset_ <= top && top <= scrollOffset_ + maxClientHeight();
    }
    bool isNearlyVisible(u32 id) override
    {
        Entry* e = entry(id);
        if (e == nullptr)
            return false;
        const int top = e->w->y();
        // The same test on the top edge, with 50 pixels of slack above and below.
        return scrollOffset_ - 50 <= top && top <= scrollOffset_ + maxClientHeight() + 50;
    }
    void removeAllWidgets() override;
    void reorderWidgetAbsolute(u32 id, int position) override
    {
        const int from = indexOf(id);
        if (from < 0)
            return;
        Entry e = entries_[static_cast<size_t>(from)];
        entries_.erase(entries_.begin() + from);
        // The position refers to the list without the moved entry and is clamped to it, so a large
        // number puts the entry last and a negative one first.
        const int at = std::clamp(position, 0, static_cast<int>(entries_.size()));
        entries_.insert(entries_.begin() + at, e);
        updateLayout();
    }
    PixGuiMenuWidget* widgetFromId(u32 id) override
    {
        Entry* e = entry(id);
        return e != nullptr ? e->w : nullptr;
    }
    void updateLayout() override;
    bool activateMenuChoice(u32 id) override;
    void openSubmenu(u32 id) override;
    bool isReady() override { return positionSet_; }

    // PiUiEventSink: the menu window's events.
    void onUiEvent(UiEvent& event) override;

    // For the manager.
    bool isBar() const { return bar_; }
    Menu* parent() const { return parent_; }
    u32 selection() const { return selected_; }
    PixGuiMenuWindow* window() const { return window_; }
    bool windowShown() const { return window_ != nullptr && window_->isShown(); }
    Entry* entry(u32 id)
    {
        // Scroll buttons that were never made carry id 0, so 0 has to be refused before the
        // comparisons below. The returned pointer leads into entries_ and dies with the next
        // insertion or removal.
        if (id == 0)
            return nullptr;
        for (Entry& e : entries_)
            if (e.id == id)
                return &e;
        if (up_.id == id)
            return &up_;
        if (down_.id == id)
            return &down_;
        return nullptr;
    }
    std::vector<Entry>& entries() { return entries_; }
    bool isScrollButton(u32 id) const { return id != 0 && (id == up_.id || id == down_.id); }
    bool upActive() { return up_.w != nullptr && scrollingNeeded() && scrollOffset_ > 0; }
    bool downActive()
    {
        // True while content remains below the view. With a view of 200, content of 350 and an up
        // button of 20, offset 100 gives 280, which is less than 350; at offset 170 the sum is 350
        // and the end is reached.
        return down_.w != nullptr && scrollingNeeded() &&
               maxClientHeight() + scrollOffset_ - upHeight() < suggestedClientHeight();
    }
    u32 upButton() const { return up_.id; }
    u32 downButton() const { return down_.id; }
    int scrollOffset() const { return scrollOffset_; }
    int clientWidth() const { return clientWidth_; }
    int clientHeight() const { return clientHeight_; }
    // The widget strictly under the client point (scroll buttons first while active), or 0.
    u32 widgetAt(int x, int y);
    // Draws one entry into its place of the menu's raster when it fits; false when skipped.
    bool drawEntry(Entry& e, GrasterDesc& raster);
    void paint();
    void scrollUp();
    void scrollDown();
    void scrollToTop() { setScrollOffset(0); }
    void scrollToBottom() { setScrollOffset(suggestedClientHeight() + upHeight() - maxClientHeight()); }
    void pressScrollButton(u32 id);
    // Frees everything without telling the users.
    void destroySilently();
    // An unlimited menu scrolls once its content exceeds 512. A limited one scrolls when the
    // content doesn't fit beside the two buttons, but content that fits the limit never does: 190
    // under a limit of 200 makes both heights 190, and the first test ends it.
    bool scrollingNeeded()
    {
        const int maxHeight = maxClientHeight();
        const int suggested = suggestedClientHeight();
        if (!hasMaxWidth_ && !hasMaxHeight_)
            return suggested != maxHeight && suggested > DefaultMaxHeight;
        const int buttons = (up_.w != nullptr ? up_.w->height() : 0) + (down_.w != nullptr ? down_.w->height() : 0);
        return suggested != maxHeight && suggested > maxHeight - buttons;
    }
    // Returns a copy, so that a user may add or remove users from inside a callback without
    // disturbing the loop that calls it.
    std::vector<PixGuiMenuUser*> users() const { return users_; }

private:
    int upHeight() { return upActive() ? up_.w->height() : 0; }
    int downHeight() { return downActive() ? down_.w->height() : 0; }
    int indexOf(u32 id) const
    {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].id == id)
                return static_cast<int>(i);
        return -1;
    }
    // Changes one widget and repaints at once. It leaves out updateLayout, which would move the
    // entries back to their computed places; a place set this way lasts until the next layout.
    template <class F>
    void changeWidget(u32 id, F change)
    {
        Entry* e = entry(id);
        if (e == nullptr)
            return;
        change(e->w);
        if (windowShown())
            paint();
    }
    int widgetValue(u32 id, int (PixGuiMenuWidget::*get)())
    {
        Entry* e = entry(id);
        return e != nullptr ? (e->w->*get)() : 0;
    }
    PixGuiMenuWidgetIconControls* iconControls(u32 id)
    {
        Entry* e = entry(id);
        return e != nullptr ? static_cast<PixGuiMenuWidgetIconControls*>(e->w->controls(GuiMenuWidgetIconControlsName()))
                            : nullptr;
    }
    PixGuiMenuWidgetFlashingControls* flashingControls(u32 id)
    {
        Entry* e = entry(id);
        return e != nullptr ? static_cast<PixGuiMenuWidgetFlashingControls*>(
                                  e->w->controls(GuiMenuWidgetFlashingControlsName()))
                            : nullptr;
    }
    Entry makeEntry(const WChar* text, int kind, int minWidth);
    u32 insert(Entry e, int sort);
    void removePlaceholder();
    void addPlaceholderIfNeeded();
    void releaseEntry(Entry& e, bool tellUsers);
    void makeScrollButtons();
    void drawScrollIcon(Entry& button, bool up);
    void computeSizes();
    void resizeWindow();
    void setWindowPositionInternal();
    void positionRelativeToParent();
    void createWindow();
    void releaseWindow();
    void setScrollOffset(int offset)
    {
        // Only the lower bound is kept here; the callers work out how far down the offset may go.
        scrollOffset_ = std::max(0, offset);
    }
    bool entryVisible(Entry& e);

    Manager* manager_;
    Menu* parent_;
    bool bar_;
    std::vector<PixGuiMenuUser*> users_;
    bool open_ = false;
    // Set by setPosition alone. openSubmenu writes x_ and y_ directly, so a submenu placed by its
    // parent doesn't count as placed by its owner.
    bool positionSet_ = false;
    int x_ = UnplacedPosition;
    int y_ = UnplacedPosition;
    bool rightToLeft_ = false;
    bool hasMaxWidth_ = false, hasMaxHeight_ = false;
    int maxWidth_ = 0, maxHeight_ = 0;
    int clientWidth_ = 0, clientHeight_ = 0, windowWidth_ = 0, windowHeight_ = 0;
    std::vector<Entry> entries_;
    u32 selected_ = 0;
    // Id of the grey entry that shows emptyText_, or 0 when there is none. It must be cleared
    // whenever that entry leaves entries_.
    u32 placeholder_ = 0;
    StringId emptyText_;
    int scrollOffset_ = 0;
    Entry up_, down_;
    int barRangeLeft_ = 0, barRangeRight_ = 0;
    int lastMouseX_ = 0, lastMouseY_ = 0;
    PixGuiMenuWindow* window_ = nullptr;
    // True while the users hear onMenuOpening. Layout requests made in that time set
    // layoutPending_ and are met by a single layout afterwards.
    bool opening_ = false;
    bool layoutPending_ = false;
};

// One object behind several faces: menu factory, selection controls, colour palette and event
// sink. Menus call back into it even while they are being destroyed, to leave the stack and the
// hover state, so it has to outlive them.
class Manager final : public RunModeMixIn,
                      public GuiMenuManager2,
                      public PixGuiMenuManager,
                      public PixGuiMenuUiControls,
                      public PixGuiColorPalette,
                      public PiUiEventSink
{
public:
    ~Manager() override
    {
        // The menus go first, since destroySilently still uses the stack and the platform.
        freeMenus();
        if (block_ != nullptr)
            block_->deleteBlock();
    }

    // Run mode.
    void setRunMode(RunMode mode) override { RunModeMixIn::setRunMode(mode); }
    RunMode runMode() override { return RunModeMixIn::runMode(); }
    void deleteMe() override { RunModeMixIn::deleteMe(); }
    void startOperating() override
    {
        // The cast settles which base the stored pointer leads to; with several bases, the faces
        // of one object lie at different addresses.
        if (environment_ != nullptr)
            environment_->setVariable(StringId(u"guiColorPalette"), static_cast<PixGuiColorPalette*>(this), true);
    }
    void stopOperating() override { freeMenus(); }
    void clearConfiguredState() override
    {
        stack_.clear();
        hoveredMenu_ = nullptr;
        hoveredWidget_ = 0;
        mousePressed_ = false;
        pressRepeat_ = 0;
        focusHandle_ = nullptr;
    }

    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        if (environment == nullptr)
            return;
        environment->setVariable(StringId(u"guiMenuManager"), static_cast<GuiMenuManager2*>(this), true);
        // Entries copy these colours when they are made, so a menu built before the environment is
        // set keeps the default ones on its entries.
        const bool beta = environment->integerVariable(StringId(u"clientIsBeta"), 0) != 0;
        barColor_ = beta ? 0xAABBEE : 0xB0F6FC;
        popupColor_ = beta ? 0x8090C4 : 0x77CCDD;
        textureManager_ = environment->variable(StringId(u"interfaceTexAssetManager"));
        scriptEngine_ = environment->variable(StringId(u"scriptEngine"));
    }
    void setGraAssetManager(PoGraAssetManager* manager) override;
    void setPlatform(PixGuiMenuPlatform* platform) override { platform_ = platform; }
    bool takeMouseEvent(UiEvent& event) override
    {
        // An open bar is enough to take a button event. If no entry is under the cursor, a press
        // goes through onUiEvent to closing the pop-ups.
        if (stack_.empty() || event.type != UiEventTypeLeftMouseButton)
            return false;
        onUiEvent(event);
        return true;
    }
    void onFrameResizing() override {}
    void onFrameResized() override { closeAllPopupsAndShowBar(); }
    void onFrameActivating() override {}
    void onFrameActivated() override { closeAllPopupsAndShowBar(); }
    PixGuiMenuManager* menuManager() override { return this; }
    PixGuiMenuUiControls* menuUiControls() override { return this; }
    void step() override;
    PiUiEventSink* menuEventSinkAt(int x, int y) override;
    void closeMenus() override { closeAllPopups(); }
    void onClick(bool inside, PiUiWindow* window) override
    {
        // A click on a menu's own window is left to that menu; closing here would take the menu
        // away before its entry could react.
        if (!inside && !isMenuWindow(window))
            closeAllPopups();
    }
    bool mousePressedInMenu() override { return mousePressed_; }
    bool isMenuWindow(PiUiWindow* window) override
    {
        if (window == nullptr)
            return false;
        for (Menu* m : stack_)
            if (m->window() != nullptr && m->window()->uiWindow() == window)
                return true;
        return false;
    }
    void setKeySink(PiUiEventSink* sink) override { keySink_ = sink; }
    void playMenuSound(int kind, PixGuiMenuWidget* widget) override
    {
        if (platform_ == nullptr || widget == nullptr)
            return;
        const int height = widget->height();
        // The number falls by one for each row: an entry of height 20 at y 42 is in row 2 and
        // gives 13. A zero height counts as row 0, which avoids the division.
        platform_->playMenuSound(kind, 15 - (height != 0 ? widget->y() / height : 0));
    }
    void closeAllPopups() override
    {
        // Closing a menu closes its open submenus too: look for the topmost pop-up afresh each time.
        for (;;) {
            // closeMenu takes the menu off the stack, so the search finds fewer pop-ups each time
            // and the loop ends with bars alone.
            auto it = std::find_if(stack_.rbegin(), stack_.rend(), [](Menu* m) { return !m->isBar(); });
            if (it == stack_.rend())
                break;
            (*it)->closeMenu();
        }
        mousePressed_ = false;
    }
    void closeAllPopupsAndShowBar() override
    {
        closeAllPopups();
        if (platform_ == nullptr || !platform_->frameUsable() || stack_.empty())
            return;
        // A bar opened while the frame was unusable is open but has no window. It has to be closed
        // first, because openMenu returns at once for an open menu.
        if (stack_.front()->window() == nullptr) {
            stack_.front()->closeMenu();
            stack_.front()->openMenu();
        }
    }
    PixGuiColorPalette* colorPalette() override { return this; }
    u32 barColor() override { return barColor_; }
    u32 popupColor() override { return popupColor_; }

    // PixGuiMenuManager
    PixGuiMenu* newGuiMenuBar() override { return newMenu(true); }
    PixGuiMenu* newGuiMenuPopup() override { return newMenu(false); }
    PiUiWindow* menuParentWindow() override { return platform_ != nullptr ? platform_->menuParentWindow() : nullptr; }

    // PixGuiColorPalette
    u32 colour(const StringId& name, u32 defaultColour) override
    {
        // The lookup leaves the value alone for an unknown name, so the caller's default comes
        // back.
        u32 c = defaultColour;
        LookupGuiColour(name, &c);
        return c;
    }
    u32 alphaColour(const StringId& name, u32 defaultColour) override
    {
        u32 c = defaultColour;
        LookupGuiAlphaColour(name, &c);
        return c;
    }

    // PixGuiMenuUiControls
    void setSelection(u32 id) override
    {
        // Here 0 means the present selection, which changes nothing; in Menu::setSelection, 0
        // clears it.
        if (Menu* m = active())
            m->setSelection(id != 0 ? id : m->selection());
    }
    u32 selection() override
    {
        Menu* m = active();
        return m != nullptr ? m->selection() : 0;
    }
    u32 topSelection() override { return nextSelectable(0, true); }
    u32 bottomSelection() override { return previousSelectable(0, true); }
    u32 nextSelection(u32 id) override { return nextSelectable(orSelection(id), false); }
    u32 previousSelection(u32 id) override { return previousSelectable(orSelection(id), false); }
    void selectNext() override
    {
        // There is no wrapping: behind the last selectable entry the search gives 0 and the
        // selection stays. Without a selection it starts from the first selectable entry.
        if (Menu* m = active())
            if (u32 next = nextSelection(0))
                m->setSelection(next);
    }
    void selectPrevious() override
    {
        if (Menu* m = active())
            if (u32 previous = previousSelection(0))
                m->setSelection(previous);
    }
    bool activateMenuChoice(u32 id) override
    {
        Menu* m = active();
        return m != nullptr && m->activateMenuChoice(orSelection(id));
    }
    void openSubmenu(u32 id) override
    {
        if (Menu* m = active())
            m->openSubmenu(orSelection(id));
    }
    int widgetHeight(u32 id) override
    {
        Menu* m = active();
        return m != nullptr ? m->widgetHeight(orSelection(id)) : 0;
    }
    int widgetWidth(u32 id) override
    {
        Menu* m = active();
        return m != nullptr ? m->widgetWidth(orSelection(id)) : 0;
    }
    bool widgetHasSubmenu(u32 id) override
    {
        Menu* m = active();
        return m != nullptr && m->submenu(orSelection(id)) != nullptr;
    }
    int distanceToNext(u32 id) override { return distance(orSelection(id), true); }
    int distanceToPrevious(u32 id) override { return distance(orSelection(id), false); }
    bool activeMenuIsHorizontal() override
    {
        Menu* m = active();
        return m != nullptr && m->isBar();
    }
    bool activeMenuIsSub() override
    {
        Menu* m = active();
        return m != nullptr && m->parent() != nullptr;
    }
    void closeActiveMenu() override
    {
        if (Menu* m = active())
            m->closeMenu();
    }

    // PiUiEventSink: the menus' events, in frame coordinates.
    void onUiEvent(UiEvent& event) override;

    // For the menus.
    PixGuiMenuPlatform* platform() const { return platform_; }
    PiGraAssetManager* graAssets() const { return graAssets_; }
    GraAssetBlockDesc* graAssetBlock() const { return blockDesc_; }
    PiUiEventSink* keySink() const { return keySink_; }
    int viewportWidth() const { return platform_ != nullptr ? platform_->viewportWidth() : 0; }
    int viewportHeight() const { return platform_ != nullptr ? platform_->viewportHeight() : 0; }
    bool frameUsable() const { return platform_ != nullptr && platform_->frameUsable(); }
    int openCount() const { return static_cast<int>(stack_.size()); }
    u32 newWidgetId()
    {
        // Skips 0 when the counter wraps, as 0 means "no widget" throughout.
        if (++lastId_ == 0)
            ++lastId_;
        return lastId_;
    }
    bool push(Menu* m)
    {
        // openMenu asks stackFull before it changes anything, so this refusal is a second barrier
        // for the same limit.
        if (stack_.size() >= static_cast<size_t>(GuiMenuMaxOpenMenus)) {
            ZLOG(sLog, 2, u"GuiMenu2::openMenu - %d menus are open already; menu not opened\n",
                 GuiMenuMaxOpenMenus);
            return false;
        }
        stack_.push_back(m);
        // Focus is requested when no handle is held, normally for the first open menu, and kept
        // until pop empties the stack. The handle starts as null, so a call that yields none lets
        // the next push ask again.
        if (focusHandle_ == nullptr && platform_ != nullptr) {
            PixGuiMenuPlatform* p = platform_;
            void* handle = nullptr;
            FidGuardedCall(p, [p, &handle] { handle = p->requestMenuFocus(); });
            focusHandle_ = handle;
        }
        return true;
    }
    bool stackFull() const { return stack_.size() >= static_cast<size_t>(GuiMenuMaxOpenMenus); }
    void pop(Menu* m)
    {
        auto it = std::find(stack_.begin(), stack_.end(), m);
        if (it == stack_.end())
            return;
        stack_.erase(it);
        if (stack_.empty() && focusHandle_ != nullptr) {
            void* handle = focusHandle_;
            // Cleared before the platform is called, so that a call coming back into the manager
            // doesn't find the handle and withdraw it twice.
            focusHandle_ = nullptr;
            if (PixGuiMenuPlatform* p = platform_)
                FidGuardedCall(p, [p, handle] { p->withdrawMenuFocus(handle); });
        }
    }
    // Must run before a menu is deleted or its entries are freed; otherwise the next mouse event
    // would follow a dangling pointer or a stale id.
    void forgetHover(Menu* m)
    {
        if (hoveredMenu_ == m) {
            hoveredMenu_ = nullptr;
            hoveredWidget_ = 0;
        }
    }
    void unlinkTopLevel(Menu* m) { menus_.erase(std::remove(menus_.begin(), menus_.end(), m), menus_.end()); }
    u32 menuBackgroundFor(bool bar) const { return bar ? barColor_ : popupColor_; }
    void resetPressRepeat() { pressRepeat_ = 0; }
    // The flash rule, then the drawing when the widget needs it.
    bool drawWidget(Entry& e, Menu* menu, GrasterDesc*& raster);

private:
    PixGuiMenu* newMenu(bool bar)
    {
        FidInnerScope domain(this);
        Menu* m = ZAMTA_NEW(Menu)(this, nullptr, bar);
        menus_.push_back(m);
        return m;
    }
    void freeMenus()
    {
        std::vector<Menu*> menus;
        // The list is emptied before the menus go, so the loop runs over its own copy. Submenus
        // aren't listed; they go with their entries.
        menus.swap(menus_);
        for (Menu* m : menus)
            m->destroySilently();
        stack_.clear();
        hoveredMenu_ = nullptr;
        hoveredWidget_ = 0;
    }
    Menu* active() const { return stack_.empty() ? nullptr : stack_.back(); }
    u32 orSelection(u32 id) const
    {
        if (id != 0)
            return id;
        Menu* m = active();
        return m != nullptr ? m->selection() : 0;
    }
    static bool selectable(const Entry& e) { return e.w->isSelectable(); }
    u32 nextSelectable(u32 after, bool fromStart)
    {
        Menu* m = active();
        if (m == nullptr)
            return 0;
        // Without a starting id, the first selectable entry qualifies. Otherwise the starting
        // entry is compared after the test, so it is never its own successor: with selectable ids
        // 6 and 7, 6 gives 7 and 7 gives 0.
        bool passed = fromStart || after == 0;
        for (Entry& e : m->entries()) {
            if (passed && selectable(e))
                return e.id;
            if (e.id == after)
                passed = true;
        }
        return 0;
    }
    u32 previousSelectable(u32 before, bool fromEnd)
    {
        Menu* m = active();
        if (m == nullptr)
            return 0;
        auto& list = m->entries();
        bool passed = fromEnd || before == 0;
        // Counts down inside the condition, so the unsigned index stops after entry 0 and an empty
        // list is never read.
        for (size_t i = list.size(); i-- > 0;) {
            if (passed && selectable(list[i]))
                return list[i].id;
            if (list[i].id == before)
                passed = true;
        }
        return 0;
    }
    int distance(u32 id, bool next)
    {
        Menu* m = active();
        if (m == nullptr || id == 0)
            return 0;
        const u32 other = next ? nextSelectable(id, false) : previousSelectable(id, false);
        PixGuiMenuWidget* a = m->widgetFromId(id);
        PixGuiMenuWidget* b = m->widgetFromId(other);
        // No neighbour on that side, or an unknown id, gives a distance larger than a menu would
        // span.
        if (a == nullptr || b == nullptr)
            return 0xFFFFFF;
        // Measured from centre to centre, across for a bar and down for a pop-up: entries of
        // height 20 at y 2 and 22 have centres 12 and 32, so the distance is 20.
        if (m->isBar())
            return std::abs((b->x() + b->width() / 2) - (a->x() + a->width() / 2));
        return std::abs((b->y() + b->height() / 2) - (a->y() + a->height() / 2));
    }

    PixEnvironment* environment_ = nullptr;
    void* textureManager_ = nullptr;
    void* scriptEngine_ = nullptr;
    PoGraAssetManager* graAssetManager_ = nullptr;
    PiGraAssetManager* graAssets_ = nullptr;
    PiGraAssetBlock* block_ = nullptr;
    GraAssetBlockDesc* blockDesc_ = nullptr;
    PixGuiMenuPlatform* platform_ = nullptr;
    PiUiEventSink* keySink_ = nullptr;
    // Open menus in the order they were opened; the last is the active one. A menu without a
    // window can be here too.
    std::vector<Menu*> stack_;
    // Top-level menus, open or not. A released menu takes itself out through unlinkTopLevel.
    std::vector<Menu*> menus_;
    Menu* hoveredMenu_ = nullptr;
    u32 hoveredWidget_ = 0;
    bool mousePressed_ = false;
    int pressRepeat_ = 0;
    u64 stepCount_ = 0;
    void* focusHandle_ = nullptr;
    u32 barColor_ = 0xB0F6FC;
    u32 popupColor_ = 0x77CCDD;
    u32 lastId_ = 0;
};

// --- Menu -----------------------------------------------------------------------------------

enum EntryKind
{
    KindChoice,
    KindButton,
    KindText,
};

// Creates a widget in this menu's colours and sets its style before it starts to operate. Plain
// text can't be selected, so neither the mouse nor the selection controls stop at it. A submenu
// arrow is left to ordinary pop-up choices: buttons and bar entries switch it off.
Entry Menu::makeEntry(const WChar* text, int kind, int minWidth)
{
    GuiMenuWidgetMenuChoice1* c = NewGuiMenuWidgetMenuChoice1();
    const u32 menuColour = manager_->menuBackgroundFor(bar_);
    if (kind == KindText) {
        c->setTextColor(static_cast<int>(Black));
        c->setBackgroundColor(static_cast<int>(MenuBackground));
        c->setSelectable(false);
    } else {
        c->setTextColor(static_cast<int>(Black));
        c->setBackgroundColor(static_cast<int>(menuColour));
        c->setSelectable(true);
        c->setSelectedTextColor(static_cast<int>(White));
        c->setSelectedBackgroundColor(
            static_cast<int>(bar_ ? manager_->menuBackgroundFor(false) : PopupSelectedBackground));
        c->setGrayedTextColor(static_cast<int>(GrayedText));
        if (kind == KindButton) {
            c->setButtonStyle(true);
            c->setShowSubmenuArrow(false);
        } else if (bar_) {
            c->setShowSubmenuArrow(false);
            c->setBarStyle(true);
        }
    }
    if (text != nullptr)
        c->setText(text);
    if (minWidth > 0)
        c->setMinWidth(minWidth);
    c->setRunMode(RunModeOperating);
    Entry e;
    e.id = manager_->newWidgetId();
    e.main = c;
    e.w = c->menuWidget();
    return e;
}

u32 Menu::insert(Entry e, int sort)
{
    // Goes first, so that a real entry never stands beside the grey one and the sort doesn't
    // compare with its text.
    removePlaceholder();
    auto textOf = [](const Entry& x) { return x.w->text() != nullptr ? x.w->text() : u""; };
    const WChar* text = textOf(e);
    size_t at = entries_.size();
    // Sort 1 keeps a descending order, ignoring case: the entry goes before the first one that
    // isn't greater, so "b" joins "c", "a" at index 1.
    if (sort == 1) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (WcsicmpU(textOf(entries_[i]), text) <= 0) {
                at = i;
                break;
            }
    } else if (sort == 2) {
        // Sort 2 keeps an ascending order: the entry goes behind the last smaller one, so "b"
        // joins "a", "c" at index 1, and an equal text ends up behind the new one. Other sort
        // values append.
        at = 0;
        for (size_t i = 0; i < entries_.size(); ++i)
            if (WcsicmpU(textOf(entries_[i]), text) < 0)
                at = i + 1;
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), e);
    updateLayout();
    return e.id;
}

u32 Menu::addChoice(const WChar* text, int minWidth, int sort)
{
    FidInnerScope domain(manager_);
    return insert(makeEntry(text, KindChoice, minWidth), sort);
}

u32 Menu::addButton(const WChar* text, int minWidth)
{
    FidInnerScope domain(manager_);
    return insert(makeEntry(text, KindButton, minWidth), 0);
}

u32 Menu::addNonSelectableText(const WChar* text)
{
    FidInnerScope domain(manager_);
    return insert(makeEntry(text, KindText, 0), 0);
}

PixGuiMenu* Menu::addSubmenu(const WChar* text, u32& entryId, bool asButton, int minWidth, int alignment, int sort)
{
    FidInnerScope domain(manager_);
    Entry e = makeEntry(text, asButton ? KindButton : KindChoice, minWidth);
    if (!asButton)
        e.w->setAlignment(alignment);
    // The submenu isn't entered in the manager's list. Its entry owns it, and releaseEntry frees
    // it together with the widget.
    e.sub = ZAMTA_NEW(Menu)(manager_, this, false);
    e.w->setSubmenu(e.sub);
    entryId = insert(e, sort);
    return e.sub;
}

void Menu::removePlaceholder()
{
    if (placeholder_ == 0)
        return;
    const int i = indexOf(placeholder_);
    // Cleared before the entry is released, so numWidgets and nthWidget count real entries again
    // from here on.
    placeholder_ = 0;
    if (i >= 0) {
        Entry e = entries_[static_cast<size_t>(i)];
        entries_.erase(entries_.begin() + i);
        releaseEntry(e, false);
    }
}

void Menu::addPlaceholderIfNeeded()
{
    if (emptyText_.isNull() || !entries_.empty())
        return;
    Entry e = makeEntry(emptyText_.chars(), KindChoice, 0);
    // Grey entries are passed over when the mouse button is released, so this one can be hovered
    // but never chosen.
    e.w->setTextGrayedOut(true);
    e.w->setAppData(static_cast<int>(GuiMenuEmptyTextAppData));
    e.appData = reinterpret_cast<void*>(static_cast<uintptr_t>(GuiMenuEmptyTextAppData));
    entries_.push_back(e);
    placeholder_ = e.id;
    updateLayout();
}

// Frees an entry's submenu and widget and drops references to it. tellUsers decides whether the
// submenu's users hear of its end. The removal methods pass a copy already taken out of entries_,
// so callbacks can't find the entry while it is being freed.
void Menu::releaseEntry(Entry& e, bool tellUsers)
{
    if (selected_ == e.id)
        selected_ = 0;
    manager_->forgetHover(this);
    if (e.sub != nullptr) {
        Menu* sub = e.sub;
        // Cleared first, because the submenu deletes itself in the call below.
        e.sub = nullptr;
        if (tellUsers)
            sub->releaseMenu();
        else
            sub->destroySilently();
    }
    if (e.w != nullptr)
        e.w->deleteMe();
    e.w = nullptr;
    e.main = nullptr;
}

void Menu::removeWidget(u32 id)
{
    FidInnerScope domain(manager_);
    const int i = indexOf(id);
    if (i < 0)
        return;
    Entry e = entries_[static_cast<size_t>(i)];
    entries_.erase(entries_.begin() + i);
    if (placeholder_ == id)
        placeholder_ = 0;
    releaseEntry(e, true);
    // Only an open menu shows the empty text at once; a closed one gets it from openMenu.
    if (entries_.empty() && open_)
        addPlaceholderIfNeeded();
    updateLayout();
}

void Menu::removeAllWidgets()
{
    FidInnerScope domain(manager_);
    std::vector<Entry> entries;
    // Swapped out before the release, so a submenu's user who looks at this menu during the
    // callbacks finds it empty.
    entries.swap(entries_);
    placeholder_ = 0;
    for (Entry& e : entries)
        releaseEntry(e, true);
    if (open_)
        addPlaceholderIfNeeded();
    updateLayout();
}

void Menu::setMaxClientSize(int width, int height)
{
    // Zero or a negative size lifts that limit.
    hasMaxWidth_ = width > 0;
    hasMaxHeight_ = height > 0;
    maxWidth_ = hasMaxWidth_ ? width : 0;
    maxHeight_ = hasMaxHeight_ ? height : 0;
    // Made before the question whether scrolling is needed, since that answer takes the buttons'
    // heights into account.
    makeScrollButtons();
    if (!scrollingNeeded())
        scrollOffset_ = 0;
}

void Menu::makeScrollButtons()
{
    // The pair is made once and kept. The buttons live outside entries_, so they are neither
    // counted, sorted nor reached by the selection controls.
    if (up_.w != nullptr)
        return;
    up_ = makeEntry(nullptr, KindButton, 0);
    down_ = makeEntry(nullptr, KindButton, 0);
}

void Menu::drawScrollIcon(Entry& button, bool up)
{
    int f = 0, g = 0;
    button.w->iconArea(&f, &g);
    if (f <= 0 || g <= 0)
        return;
    PoGraster* canvas = NewGraster(f, g, GraFormat1555, StringId(u"GuiMenu2ScrollIcon"));
    GrasterDesc& d = canvas->desc();
    GraFill(d, White);
    // For a height of 20, low is 12 and high is 8: the up arrow has its base at 12 and its tip at
    // 8, and the down arrow swaps them.
    const int low = g / 2 + 2, high = g / 2 - 2;
    const int base = up ? low : high, tip = up ? high : low;
    GraFillPolygon(d, f - 16, base, f - 8, base, f - 12, tip, Black);
    // This second arrow and the bar below form the mark for jumping to the end; pressScrollButton
    // treats a press around it that way, and one elsewhere as a single scroll.
    GraFillPolygon(d, f - 28, base, f - 20, base, f - 24, tip, Black);
    GraFillRect(d, f - 30, up ? g / 2 - 9 : g / 2 + 5, 12, 4, Black);
    PoGraster* icon = NewGraster(f, g, GraFormat5551, StringId(u"GuiMenu2ScrollIcon"));
    // The canvas was filled with white, and white is the key colour, so just the black shapes are
    // meant to show on the button.
    GraApplyColorKey(d, icon->desc(), White);
    auto* controls = static_cast<PixGuiMenuWidgetIconControls*>(button.w->controls(GuiMenuWidgetIconControlsName()));
    controls->setIcon(&icon->desc());
    icon->deleteMe();
    canvas->deleteMe();
    barRangeLeft_ = f - 29;
    barRangeRight_ = f - 17;
}

int Menu::suggestedClientWidth()
{
    int w = 0;
    // A bar spans the viewport whatever it holds; a pop-up is as wide as its widest entry and
    // never narrower than 36.
    if (bar_) {
        w = manager_->viewportWidth();
    } else if (entries_.empty()) {
        w = MinClientWidth;
    } else {
        w = 4;
        for (Entry& e : entries_)
            w = std::max(w, e.w->preferredWidth());
    }
    return std::max(w, MinClientWidth);
}

int Menu::suggestedClientHeight()
{
    int h = 0;
    for (Entry& e : entries_)
        h = bar_ ? std::max(h, e.w->height()) : h + e.w->height();
    return h;
}

// Works out the client and window sizes from the entries and limits, places a pop-up's entries by
// alignment and keeps the scroll buttons in step. The window itself is untouched: the caller
// resizes it and paints afterwards.
void Menu::computeSizes()
{
    const int suggestedWidth = suggestedClientWidth();
    const int suggestedHeight = suggestedClientHeight();
    if (!hasMaxWidth_ && !hasMaxHeight_) {
        clientWidth_ = clientHeight_ = 4;
        if (bar_) {
            int h = 0;
            for (Entry& e : entries_)
                h = std::max(h, e.w->preferredHeight());
            // One line more than the tallest entry, kept between 23 and 256: entries of 20 give
            // 21, which is raised to 23.
            clientHeight_ = std::clamp(h + 1, 23, 256);
            clientWidth_ = manager_->viewportWidth();
        } else {
            int h = 0;
            for (Entry& e : entries_)
                h += e.w->preferredHeight();
            clientHeight_ = std::clamp(h, 4, DefaultMaxHeight);
            clientWidth_ = std::min(suggestedWidth, DefaultMaxHeight);
        }
    } else {
        clientWidth_ = hasMaxWidth_ ? maxWidth_ : suggestedWidth;
        clientHeight_ = hasMaxHeight_ ? std::min(maxHeight_, suggestedHeight) : suggestedHeight;
    }
    if (!bar_) {
        // Right and centred entries align to the window width the menu had before this pass.
        const int oldWindowWidth = windowWidth_;
        int y = 2;
        for (Entry& e : entries_) {
            PixGuiMenuWidget* w = e.w;
            const int preferred = w->preferredWidth();
            // With an old window width of 104 and a preferred width of 40, a right-aligned entry
            // lands at x 62 and a centred one at 32. A justified entry is also stretched to the
            // new client width.
            switch (w->alignment()) {
            case GuiMenuWidgetAlignmentLeft: w->setPosition(2, y); break;
            case GuiMenuWidgetAlignmentRight: w->setPosition(oldWindowWidth - preferred - 2, y); break;
            case GuiMenuWidgetAlignmentCenter: w->setPosition((oldWindowWidth - preferred) / 2, y); break;
            case GuiMenuWidgetAlignmentLJustified:
                w->setPosition(2, y);
                w->setWidth(clientWidth_);
                break;
            default: break;
            }
            y += w->height();
        }
    }
    // maxClientHeight may read clientHeight_, so the window size has to follow the client size. A
    // pop-up adds 2 pixels of frame on each side; a bar adds one line on top.
    if (bar_) {
        windowWidth_ = clientWidth_;
        windowHeight_ = maxClientHeight() + 1;
    } else {
        windowWidth_ = clientWidth_ + 4;
        windowHeight_ = maxClientHeight() + 4;
    }
    // A menu without limits gets its buttons here, the first time its content outgrows the default
    // height.
    if (up_.w == nullptr && scrollingNeeded())
        makeScrollButtons();
    if (up_.w != nullptr) {
        for (Entry* b : {&up_, &down_}) {
            b->w->setWidth(clientWidth_);
            b->w->setHeight(ScrollButtonHeight);
        }
        up_.w->setPosition(2, 2);
        // For a client height of 200 the button runs from 182 to 202 and leaves the 2 pixels of
        // lower frame free in a window of 204.
        down_.w->setPosition(2, clientHeight_ - ScrollButtonHeight + 2);
        drawScrollIcon(up_, true);
        drawScrollIcon(down_, false);
    }
}

void Menu::updateLayout()
{
    // Users often fill a menu while it opens; their changes are gathered, and openMenu lays out
    // once when they are done.
    if (opening_) {
        layoutPending_ = true;
        return;
    }
    // Content starts below the frame: one line in a bar, two in a pop-up. Bar entries advance by
    // their effective width and pop-up entries by their height.
    int x = 0, y = bar_ ? 1 : 2;
    for (size_t i = 0; i < entries_.size(); ++i) {
        PixGuiMenuWidget* w = entries_[i].w;
        if (bar_) {
            w->setPosition(x, 1);
            x += w->effectiveWidth();
        } else {
            w->setPosition(2, y);
            y += w->height();
        }
    }
    // Size, window and picture follow in this order, as paint draws into the window's raster and
    // needs it at the new size. A menu that isn't shown gets its sizes when it opens.
    if (windowShown()) {
        computeSizes();
        resizeWindow();
        paint();
    }
    for (Entry& e : entries_)
        if (e.sub != nullptr && e.sub->isOpen())
            e.sub->positionRelativeToParent();
}

void Menu::resizeWindow()
{
    if (window_ != nullptr)
        window_->setSize(windowWidth_, windowHeight_);
}

void Menu::setWindowPositionInternal()
{
    if (window_ != nullptr) {
        ZLOG(sLog, 4, u"GuiMenu2::setWindowPositionInternal, setting pos to %d, %d\n", x_, y_);
        window_->setPosition(x_, y_);
    }
    // Open submenus follow their parent, and each of them passes the move on through its own
    // layout or position calls.
    for (Entry& e : entries_)
        if (e.sub != nullptr && e.sub->isOpen())
            e.sub->positionRelativeToParent();
}

void Menu::positionRelativeToParent()
{
    if (parent_ == nullptr)
        return;
    // Only one coordinate is taken from the parent: under a bar the height above it, beside a
    // pop-up the x next to it. The other stays as openSubmenu set it.
    if (parent_->isBar())
        y_ = parent_->windowY() - maxClientHeight() + 1;
    else
        x_ = parent_->windowX() + parent_->clientWidth() - 3;
    const int vw = manager_->viewportWidth();
    const int vh = manager_->viewportHeight();
    // Pulls the menu back into the viewport with 5 pixels to spare: at x 700 with a client width
    // of 150 in a viewport of 800, x becomes 645.
    if (x_ + clientWidth_ > vw)
        x_ = vw - clientWidth_ - 5;
    if (y_ + maxClientHeight() > vh)
        y_ = vh - maxClientHeight() - 5;
    if (window_ != nullptr)
        window_->setPosition(x_, y_);
}

void Menu::createWindow()
{
    PixGuiMenuPlatform* platform = manager_->platform();
    if (platform == nullptr || window_ != nullptr)
        return;
    window_ = platform->newMenuWindow(this);
    if (window_ == nullptr)
        return;
    // The menu isn't on the stack yet, so the first one gets rank 10 and the next 11, which puts a
    // submenu above its parent.
    window_->setDepthRank(manager_->openCount() + 10);
    ZLOG(sLog, 4, u"GuiMenu2::createWindow, setting pos to %d, %d\n", x_, y_);
    window_->setPosition(x_, y_);
    window_->setSize(windowWidth_, windowHeight_);
    // Painted before it is shown, so the window never appears without its contents.
    paint();
    window_->show();
}

void Menu::releaseWindow()
{
    if (window_ == nullptr)
        return;
    PixGuiMenuWindow* w = window_;
    // Cleared before the deletion, so an event arriving meanwhile finds no shown window and is
    // dropped by onUiEvent.
    window_ = nullptr;
    w->deleteMe();
}

void Menu::openMenu()
{
    FidInnerScope domain(manager_);
    if (open_)
        return;
    // Tested before any state changes; a refusal further down would leave a menu marked open that
    // isn't on the stack.
    if (manager_->stackFull()) {
        ZLOG(sLog, 2, u"GuiMenu2::openMenu - %d menus are open already; menu not opened\n", GuiMenuMaxOpenMenus);
        return;
    }
    open_ = true;
    addPlaceholderIfNeeded();
    // With an unusable frame, the menu opens without a window; closeAllPopupsAndShowBar can give a
    // bar its window later.
    if (manager_->frameUsable()) {
        computeSizes();
        if (!positionSet_) {
            if (bar_) {
                // The bar sits at the lower edge: a window height of 24 in a viewport of 600 gives
                // y 576.
                x_ = 0;
                y_ = manager_->viewportHeight() - windowHeight_;
            } else {
                x_ = 223;
                y_ = 509;
            }
        }
        positionRelativeToParent();
        // Entries keep their places: each change laid them out, and an owner may have moved one since.
        createWindow();
    }
    // The users are told while the window may already be up. The menu joins the stack after that,
    // so during the callbacks the active menu is still the one before it.
    opening_ = true;
    for (PixGuiMenuUser* user : users())
        FidGuardedCall(user, [user, this] { user->onMenuOpening(this); });
    manager_->push(this);
    opening_ = false;
    if (layoutPending_) {
        layoutPending_ = false;
        updateLayout();
    }
}

// Closes from the inside out: submenus first, then the place on the stack, the selection and the
// window. The users hear of it last and only if the menu was open, so closing twice tells them
// once.
void Menu::closeMenu()
{
    FidInnerScope domain(manager_);
    rightToLeft_ = false;
    manager_->forgetHover(this);
    for (Entry& e : entries_)
        if (e.sub != nullptr && e.sub->isOpen())
            e.sub->closeMenu();
    manager_->pop(this);
    const bool wasOpen = open_;
    open_ = false;
    setSelection(0);
    // The parent's selected entry was drawn pressed while its submenu was open; this lets it go.
    if (parent_ != nullptr)
        if (Entry* e = parent_->entry(parent_->selection()))
            e->w->setPressed(false);
    releaseWindow();
    if (wasOpen)
        for (PixGuiMenuUser* user : users())
            FidGuardedCall(user, [user, this] { user->onMenuClosed(this); });
}

void Menu::releaseMenu()
{
    FidInnerScope domain(manager_);
    // Closed while the entries still exist, so open submenus and the selection are wound down in
    // the usual way.
    closeMenu();
    std::vector<Entry> entries;
    entries.swap(entries_);
    for (Entry& e : entries)
        releaseEntry(e, true);
    for (Entry* b : {&up_, &down_})
        if (b->w != nullptr)
            releaseEntry(*b, true);
    // A submenu has no place in the manager's list; releaseEntry has already cleared the pointer
    // its entry held.
    if (parent_ == nullptr)
        manager_->unlinkTopLevel(this);
    // The last news the users get, with the entries already freed. The object is still valid
    // during the calls and gone after them.
    for (PixGuiMenuUser* user : users())
        FidGuardedCall(user, [user, this] { user->onMenuDestroyed(this); });
    delete this;
}

// Used by freeMenus and for entries removed without notice. It leaves the stack and the hover
// state itself, since closeMenu would call the users.
void Menu::destroySilently()
{
    manager_->pop(this);
    manager_->forgetHover(this);
    open_ = false;
    releaseWindow();
    for (Entry& e : entries_)
        releaseEntry(e, false);
    entries_.clear();
    for (Entry* b : {&up_, &down_})
        if (b->w != nullptr)
            releaseEntry(*b, false);
    delete this;
}

void Menu::setSelection(u32 id)
{
    // The mouse reports many moves inside one entry; stopping here keeps the sound from playing at
    // each of them.
    if (id == selected_)
        return;
    if (Entry* previous = entry(selected_))
        previous->w->setSelected(false);
    selected_ = 0;
    // An unknown id, or 0, ends here with the old selection cleared.
    Entry* e = entry(id);
    if (e == nullptr)
        return;
    selected_ = id;
    e->w->setSelected(true);
    // A grey entry can be selected too, but it sounds different.
    manager_->playMenuSound(e->w->textGrayedOut() ? 4 : 3, e->w);
}

void Menu::ensureVisible(u32 id)
{
    Entry* e = entry(id);
    if (e == nullptr)
        return;
    const int top = e->w->y();
    // An entry that lies wholly in view needs no scrolling, and its selection is left alone.
    if (top >= scrollOffset_ && top + e->w->height() < scrollOffset_ + maxClientHeight())
        return;
    const int i = indexOf(id);
    if (i < 0)
        return;
    selected_ = id;
    e->w->setSelected(true);
    // Scrolls so that the entry before this one is on top. With entries of height 20 from y 2,
    // entry 5 is at 102 and its predecessor at 82, so the offset becomes 80.
    scrollOffset_ = i == 0 ? 0 : entries_[static_cast<size_t>(i - 1)].w->y() - 2;
}

bool Menu::activateMenuChoice(u32 id)
{
    FidInnerScope domain(manager_);
    // Returning false tells the manager to keep the pop-ups open, as scrolling isn't a choice.
    // After a real choice, the manager closes them.
    if (isScrollButton(id)) {
        pressScrollButton(id);
        return false;
    }
    for (PixGuiMenuUser* user : users())
        FidGuardedCall(user, [user, this, id] { user->activateChoice(this, id); });
    return true;
}

void Menu::openSubmenu(u32 id)
{
    FidInnerScope domain(manager_);
    Entry* e = entry(id);
    if (e == nullptr || e->sub == nullptr)
        return;
    e->w->setPressed(true);
    Menu* sub = e->sub;
    if (e->w->textGrayedOut() || sub->isOpen())
        return;
    // Read before the users are called: they may add or remove entries of this menu, which would
    // leave e dangling.
    const int widgetX = e->w->x();
    const int widgetY = e->w->y();
    // Comes before the opening so that the users can fill the submenu, and its size then takes in
    // what they added.
    for (PixGuiMenuUser* user : users())
        FidGuardedCall(user, [user, sub, this, id] { user->onSubMenuOpening(sub, this, id); });
    // The submenu's window size is known only after it has opened, so the exact place is worked
    // out afterwards and the window is moved there.
    sub->openMenu();
    const int vw = manager_->viewportWidth();
    const int vh = manager_->viewportHeight();
    int x = 0, y = 0;
    if (bar_) {
        x = x_ + widgetX;
        if (x + sub->windowWidth() > vw)
            x = vw - sub->windowWidth();
        // Above the bar, overlapping its top line by one pixel; a submenu too wide for the rest of
        // the viewport was shifted left just before.
        y = y_ + 1 - sub->windowHeight();
    } else {
        // Turns the entry's place in the content into a frame coordinate by taking off the
        // scrolled part and adding the up button.
        y = y_ + widgetY - scrollOffset_ + upHeight();
        x = x_ + windowWidth_ - 3;
        // The submenu overlaps its parent by 3 pixels on the right. A parent at x 500 with width
        // 200 and a submenu of 150 in a viewport of 800 would end at 847, so it moves left to 500
        // - 150 + 3 = 353. If that side has no room either, it returns to the right.
        if (rightToLeft_ || x + sub->windowWidth() > vw) {
            x = x_ - sub->windowWidth() + 3;
            if (x < 0)
                x = x_ + windowWidth_ - 3;
        }
        sub->setRightToLeft(rightToLeft_);
        if (y + sub->windowHeight() > vh)
            y = vh - sub->windowHeight();
    }
    // Written directly instead of through setPosition, which would mark the submenu as placed by
    // its owner.
    sub->x_ = x;
    sub->y_ = y;
    sub->setWindowPositionInternal();
}

void Menu::setWidgetIconName(u32 id, const WChar* name)
{
    if (PixGuiMenuWidgetIconControls* c = iconControls(id))
        c->setIconName(name, manager_->graAssets(), manager_->graAssetBlock());
}

bool Menu::entryVisible(Entry& e)
{
    const int top = e.w->y();
    // An entry must fit as a whole. In a pop-up window of 204 with offset 80 and both buttons 20
    // high, the entry at 82 moves to 22 and ends at 42, well within the limit of 182.
    if (top < scrollOffset_ + (bar_ ? 0 : 2))
        return false;
    const int shifted = top - scrollOffset_ + upHeight();
    return shifted + e.w->height() <= windowHeight_ - (bar_ ? 0 : 2) - downHeight();
}

bool Menu::drawEntry(Entry& e, GrasterDesc& raster)
{
    PixGuiMenuWidget* w = e.w;
    const bool button = isScrollButton(e.id);
    int y = w->y();
    if (button) {
        // Scroll buttons keep a fixed place in the window, so they are checked against the raster
        // without the offset.
        if (y + w->height() > raster.height) {
            ZLOG(sLog, 2, u"Menu size out of date, button does not fit vertically; skipping.\n");
            return false;
        }
    } else {
        if (!entryVisible(e)) {
            // Without this, a hidden entry would keep asking for a redraw, and the step would lock
            // the raster for it again and again. paint draws it once it scrolls into view.
            w->markDrawn();
            return false;
        }
        // The raster can still have an earlier size; skipping the entry avoids drawing past its
        // edge.
        if (w->x() + w->width() > raster.width) {
            ZLOG(sLog, 2, u"Menu size out of date, menu choice does not fit horizontally; skipping.\n");
            return false;
        }
        y += -scrollOffset_ + upHeight();
    }
    GrasterDesc view;
    // The widget draws into a view of its own area and so needs to know nothing of the menu's
    // scrolling.
    GraClippedSubDesc(raster, view, w->x(), y, w->width(), w->height());
    w->draw(&view, nullptr);
    return true;
}

// Redraws the whole menu: background, frame, active scroll buttons and the entries that fit. It
// does nothing without a window or a raster, so callers need not check.
void Menu::paint()
{
    if (window_ == nullptr)
        return;
    GrasterDesc* raster = window_->lockRaster();
    if (raster == nullptr)
        return;
    GrasterDesc& r = *raster;
    bool justified = false;
    for (Entry& e : entries_)
        justified = justified || (e.w->isSelectable() && e.w->alignment() == GuiMenuWidgetAlignmentLJustified);
    // One selectable justified entry is enough to give the whole background the menu's own colour
    // instead of the neutral grey.
    GraFill(r, justified ? manager_->menuBackgroundFor(bar_) : MenuBackground);
    const int w = r.width, h = r.height;
    if (bar_) {
        GraFillRect(r, 0, 0, w, 1, White);
    } else {
        // Light lines at the top and left and dark ones at the bottom and right make a raised edge
        // of 2 pixels, the margin that computeSizes adds on each side.
        const u32 edge = manager_->menuBackgroundFor(false);
        GraFillRect(r, 0, 0, w, 1, edge);
        GraFillRect(r, 0, 0, 1, h, edge);
        GraFillRect(r, 1, 1, w - 1, 1, White);
        GraFillRect(r, 1, 1, 1, h - 1, White);
        GraFillRect(r, 1, h - 2, w - 1, 1, FrameGrey);
        GraFillRect(r, w - 2, 1, 1, h - 1, FrameGrey);
        GraFillRect(r, 0, h - 1, w, 1, FrameDark);
        GraFillRect(r, w - 1, 0, 1, h, FrameDark);
    }
    if (upActive())
        drawEntry(up_, r);
    if (downActive())
        drawEntry(down_, r);
    for (Entry& e : entries_)
        drawEntry(e, r);
    window_->presentRaster();
}

u32 Menu::widgetAt(int x, int y)
{
    // The buttons are tested in window coordinates and come first, as scrolled entries may lie
    // beneath them.
    if (upActive() && up_.w->containsPoint(x, y))
        return up_.id;
    if (downActive() && down_.w->containsPoint(x, y))
        return down_.id;
    // Back to content coordinates: y 30 with offset 80 and an up button of 20 is 90, which falls
    // into the entry from 82 to 102.
    const int cy = y + scrollOffset_ - upHeight();
    for (Entry& e : entries_)
        if (e.w->containsPoint(x, cy))
            return e.id;
    return 0;
}

void Menu::scrollUp()
{
    if (!upActive())
        return;
    // Finds the first entry not above the view and moves to the one before it. At offset 80 with
    // entries of height 20 from y 2, that is the entry at 82, and its predecessor at 62 gives
    // offset 60.
    for (size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].w->y() >= scrollOffset_ + 2) {
            setScrollOffset(entries_[i - 1].w->y() - 2);
            return;
        }
}

void Menu::scrollDown()
{
    if (!downActive())
        return;
    const int limit = suggestedClientHeight() + upHeight() - maxClientHeight();
    for (Entry& e : entries_) {
        const int bottom = e.w->y() + e.w->height();
        // The first entry that reaches into the view is scrolled out: at offset 80 it ends at 102,
        // which gives offset 100. The limit stops the last entry at the lower end of the view.
        if (bottom > scrollOffset_ + 2) {
            setScrollOffset(std::min(bottom - 2, limit));
            return;
        }
    }
}

void Menu::pressScrollButton(u32 id)
{
    Entry* button = entry(id);
    if (button == nullptr)
        return;
    const int iconWidth = button->w->width() - 3;
    // The mouse place was kept in frame coordinates, so the window's x_ is added. A button at x 2,
    // 200 wide, in a window at 100 treats 270 to 282 as a jump to the end.
    const int left = button->w->x() + x_ + iconWidth - 29;
    const int right = button->w->x() + x_ + iconWidth - 17;
    const bool toEnd = left <= lastMouseX_ && lastMouseX_ <= right;
    const bool up = id == up_.id;
    if (toEnd)
        up ? scrollToTop() : scrollToBottom();
    else
        up ? scrollUp() : scrollDown();
    manager_->resetPressRepeat();
    button->w->setPressed(true);
    // Sizes and button places may depend on the new offset, so they are brought up to date before
    // painting.
    computeSizes();
    paint();
}

void Menu::onUiEvent(UiEvent& event)
{
    FidInnerScope domain(manager_);
    // Events that arrive after the window has gone are dropped.
    if (!windowShown())
        return;
    switch (event.type) {
    case UiEventTypeKeyDown:
    case UiEventTypeKeyUp:
        if (PiUiEventSink* keys = manager_->keySink())
            keys->onUiEvent(event);
        break;
    case UiEventTypeRepaint: paint(); break;
    case UiEventTypeMousePositionChange: {
        // The event comes in window coordinates. A converted copy goes to the manager, which
        // leaves the sender's event unchanged.
        UiEvent converted = event;
        converted.value0 += x_;
        converted.value1 += y_;
        // Called for its effect on the hover state, which the manager's onUiEvent reads just
        // below; the returned sink isn't needed.
        manager_->menuEventSinkAt(converted.value0, converted.value1);
        lastMouseX_ = converted.value0;
        lastMouseY_ = converted.value1;
        manager_->onUiEvent(converted);
        break;
    }
    case UiEventTypeLeftMouseButton:
        if (selected_ != 0)
            manager_->onUiEvent(event);
        break;
    default: break;
    }
}

// --- Manager --------------------------------------------------------------------------------

PiUiEventSink* Manager::menuEventSinkAt(int x, int y)
{
    // Searches from the newest menu down, so that a submenu wins where it overlaps its parent.
    for (size_t i = stack_.size(); i-- > 0;) {
        Menu* m = stack_[i];
        // The edges don't count: a menu at x 100 with width 200 takes 101 to 299.
        if (!(m->windowX() < x && x < m->windowX() + m->windowWidth() && m->windowY() < y &&
              y < m->windowY() + m->windowHeight()))
            continue;
        hoveredMenu_ = m;
        hoveredWidget_ = m->widgetAt(x - m->windowX(), y - m->windowY());
        ZLOG(sLog, 5, u"scrollingNeeded()=%d, scrollOffsetHeight_=%d\n", m->scrollingNeeded() ? 1 : 0,
             m->scrollOffset());
        return this;
    }
    // Outside all menus, the selection of the last hovered one is cleared, and null leaves the
    // event to others.
    if (hoveredMenu_ != nullptr)
        hoveredMenu_->setSelection(0);
    hoveredMenu_ = nullptr;
    hoveredWidget_ = 0;
    return nullptr;
}

void Manager::onUiEvent(UiEvent& event)
{
    FidInnerScope domain(this);
    Menu* menu = hoveredMenu_;
    if (event.type == UiEventTypeMousePositionChange) {
        if (menu == nullptr)
            return;
        Entry* e = menu->entry(hoveredWidget_);
        // Moving onto plain text or a gap clears the selection instead of keeping the last entry
        // lit.
        menu->setSelection(e != nullptr && e->w->isSelectable() ? hoveredWidget_ : 0);
        return;
    }
    if (event.type != UiEventTypeLeftMouseButton)
        return;
    const bool down = event.value0 == UiButtonStateDown || event.value0 == UiButtonStateDoubleClick;
    if (down) {
        // A press that meets no entry closes the pop-ups, so clicking beside them dismisses them.
        if (menu == nullptr || hoveredWidget_ == 0) {
            closeAllPopups();
            return;
        }
        mousePressed_ = true;
    } else {
        mousePressed_ = false;
    }
    if (menu == nullptr)
        return;
    // Works on the selection rather than the hovered id, so a selection moved by the controls is
    // the one that gets pressed. Grey entries end here.
    Entry* e = menu->entry(menu->selection());
    if (e == nullptr || !e->w->isSelectable() || e->w->textGrayedOut())
        return;
    e->w->setPressed(down);
    // A press just shows the entry as pressed; submenus and choices wait for the release. A long
    // press on a submenu entry is handled by step.
    if (down)
        return;
    // Copied because the calls below run user code, after which e may no longer be valid.
    const u32 id = e->id;
    if (e->sub != nullptr) {
        menu->openSubmenu(id);
    } else if (menu->activateMenuChoice(id)) {
        closeAllPopups();
    }
}

bool Manager::drawWidget(Entry& e, Menu* menu, GrasterDesc*& raster)
{
    auto* flashing = static_cast<PixGuiMenuWidgetFlashingControls*>(e.w->controls(GuiMenuWidgetFlashingControlsName()));
    if (flashing != nullptr) {
        const u64 period = static_cast<u64>(flashing->flashingPeriod());
        // For a period of 8, the flash turns on at steps 0, 16 and 32 and off at 8 and 24. The
        // steps between leave it as it is.
        if (period != 0 && stepCount_ % period == 0)
            flashing->setFlashOn(stepCount_ % (2 * period) == 0);
    }
    if (!e.w->needsRedraw())
        return false;
    // The raster is locked for the first entry that needs it and handed back by reference, so the
    // menu's other entries share it in this step.
    if (raster == nullptr)
        raster = menu->window()->lockRaster();
    if (raster == nullptr)
        return false;
    return menu->drawEntry(e, *raster);
}

void Manager::setGraAssetManager(PoGraAssetManager* manager)
{
    if (manager == graAssetManager_)
        return;
    // A descriptor given out before stays in its own manager's list, which frees it.
    graAssetManager_ = manager;
    graAssets_ = manager != nullptr ? manager->manager() : nullptr;
    blockDesc_ = nullptr;
    if (manager == nullptr)
        return;
    // The block is made once and added to each manager set later; the destructor frees it.
    if (block_ == nullptr) {
        block_ = NewGraAssetBlock1();
        block_->setBlockName(u"MenuGraAssetManager");
    }
    blockDesc_ = manager->addBlockDesc(block_);
}

void Manager::step()
{
    FidInnerScope domain(this);
    Menu* top = active();
    // Counts how long the button has been held on a selection of the active menu. Letting go, or
    // losing the selection, starts the count again.
    if (mousePressed_ && top != nullptr && top->selection() != 0) {
        ++pressRepeat_;
        if (pressRepeat_ > HoldToRepeat) {
            const u32 selected = top->selection();
            Entry* e = top->entry(selected);
            // After the wait, a held entry opens its submenu without a release. openSubmenu
            // returns early for one that is already open, so calling it at each step is harmless.
            if (e != nullptr && e->sub != nullptr)
                top->openSubmenu(selected);
            if (pressRepeat_ % RepeatEvery == 0) {
                if (selected == top->upButton())
                    top->scrollUp();
                else if (selected == top->downButton())
                    top->scrollDown();
            }
        }
    } else {
        pressRepeat_ = 0;
    }
    ++stepCount_;
    // Every entry of a shown menu passes through the flash rule at each step, so that a flashing
    // period alone makes an entry flash.
    for (Menu* m : std::vector<Menu*>(stack_)) {
        // Menus opened while the frame was unusable have no window to draw into.
        if (m->window() == nullptr)
            continue;
        GrasterDesc* raster = nullptr;
        bool drawn = false;
        if (m->upButton() != 0) {
            // drawWidget stands to the left of the "or" so that it runs for its entry even when an
            // earlier one was drawn; the other order would skip it.
            drawn = (m->upActive() && drawWidget(*m->entry(m->upButton()), m, raster)) || drawn;
            drawn = (m->downActive() && drawWidget(*m->entry(m->downButton()), m, raster)) || drawn;
        }
        for (Entry& e : m->entries())
            drawn = drawWidget(e, m, raster) || drawn;
        // Presented once per menu after its entries are done, and not at all when none was drawn.
        if (drawn)
            m->window()->presentRaster();
    }
}

}  // namespace

GuiMenuManager2* NewGuiMenuManager2()
{
    FidSystemScope system;
    return ZAMTA_NEW(Manager)();
}
