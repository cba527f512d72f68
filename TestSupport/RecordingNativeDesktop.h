// A plain recording implementation of the native window shim: native windows without a display.
// Every native call is recorded as one line ("setCapture 1", "startTimer 1 3472 10", ...); tests
// inject messages with send() and drive the desktop's state (held keys, capture taken away).
#pragma once

#include "RecordingNativeControls.h"
#include "UiWin32/PiUiNativeWindow.h"
#include "UiWin32/Win32Messages.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Keeps a whole desktop in memory and hands out raw pointers to windows, menus, controls and drag
// images it owns in vectors that no method here shrinks. Calls made on those objects update plain
// state and append lines to `calls`; windows, menus and controls hold a pointer back to the
// desktop or to that log, so a desktop has to stay at one address. Messages travel the other way:
// send() runs a window's handler at once, and whatever the handler calls is recorded before send()
// returns. Windows share the capture, focus and stacking order, which live in the desktop's
// private members. Destroying a window or menu only marks it, so a test can still inspect it
// afterwards.
class RecordingDesktop final : public PiUiNativeDesktop
{
public:
    // A menu keeping its items as lines "<id> <text> [checked] [grayed] [separator] [radio] [sub <n>]".
    class Menu final : public PiUiNativeMenu
    {
    public:
        Menu(RecordingDesktop* desktop, int id) : desktop_(desktop), id_(id) {}
        // A plain aggregate that insertItem fills by position: reordering these fields means
        // reordering the initializer there too.
        struct Entry
        {
            std::u16string text;
            u32 commandId = 0;
            bool checked = false, grayed = false, separator = false, radio = false;
            Menu* sub = nullptr;
        };
        std::vector<Entry> entries;
        // Set by deleteMe() while the object stays in menus_, so menu(id) keeps returning it and
        // its entries remain readable.
        bool destroyed = false;
        int id() const { return id_; }
        void deleteMe() override
        {
            destroyed = true;
            desktop_->calls.push_back("destroyMenu " + std::to_string(id_));
        }
        // A position outside the current entries appends. With two entries, 1 inserts between
        // them, while 2 and -1 both add at the end.
        void insertItem(int position, const UiNativeMenuItem& item) override
        {
            // The cast relies on each submenu having come from newNativeMenu(), as does the one in
            // modifyItem.
            Entry e{item.text, item.commandId, item.checked, item.grayed, item.separator, item.radio,
                    static_cast<Menu*>(item.subMenu)};
            if (position < 0 || position >= static_cast<int>(entries.size()))
                entries.push_back(e);
            else
                entries.insert(entries.begin() + position, e);
        }
        // Replaces text, command and submenu but leaves the checked, grayed, separator and radio
        // flags as they were. The text must not be null, because it is assigned straight to a
        // string.
        void modifyItem(int position, const WChar* text, u32 commandId, PiUiNativeMenu* subMenu) override
        {
            // at() throws for a position out of range, so a wrong index fails the test at this
            // point instead of touching other memory.
            Entry& e = entries.at(static_cast<size_t>(position));
            e.text = text;
            e.commandId = commandId;
            e.sub = static_cast<Menu*>(subMenu);
        }
        void setItemState(int position, bool checked, bool grayed) override
        {
            Entry& e = entries.at(static_cast<size_t>(position));
            e.checked = checked;
            e.grayed = grayed;
        }
        // Later entries move down by one, so positions held by the caller shift. The position must
        // name an existing entry.
        void removeItem(int position) override { entries.erase(entries.begin() + position); }
        int itemCount() override { return static_cast<int>(entries.size()); }
        // The flags are appended in a fixed order whatever order they were set in: a checked and
        // grayed entry with command 5 and text Open gives "5 Open checked grayed".
        std::vector<std::string> lines() const
        {
            std::vector<std::string> out;
            for (const Entry& e : entries) {
                // Each UTF-16 unit is cut down to one char, so only ASCII texts come out readable
                // and comparable.
                std::string line = std::to_string(e.commandId) + " " + std::string(e.text.begin(), e.text.end());
                if (e.checked)
                    line += " checked";
                if (e.grayed)
                    line += " grayed";
                if (e.separator)
                    line += " separator";
                if (e.radio)
                    line += " radio";
                if (e.sub != nullptr)
                    line += " sub " + std::to_string(e.sub->id());
                out.push_back(line);
            }
            return out;
        }

    private:
        RecordingDesktop* desktop_;
        int id_;
    };

    class Window final : public PiUiNativeWindow
    {
    public:
        // The class name is kept as a pointer, not copied, so it must outlive the window; a string
        // literal does.
        Window(RecordingDesktop* desktop, int id, const char* className, UiWindowType kind, Window* parent,
               PiUiNativeWindowHandler* handler)
            : desktop_(desktop), id_(id), className_(className), kind_(kind), parent_(parent), handler_(handler)
        {
        }
        int id() const { return id_; }
        // The handler pointer doubles as the life flag: deleteMe() clears it, and send() then
        // delivers nothing.
        bool alive() const { return handler_ != nullptr; }
        bool visible = false;
        std::u16string title;
        // The client area in the parent's client coordinates (screen at top level).
        UiNativeRect rect{0, 0, 100, 100};
        // The ids now running. No clock drives them: a test that wants a tick sends the timer
        // message itself.
        std::set<u32> timers;

        void updateNow() override { desktop_->record("updateNow", this); }
        // The object stays in windows_ and zOrder_, so old pointers remain valid and window(id)
        // still finds it. The handler gets no message about the destruction, nor a CaptureChanged
        // if this window held the capture.
        void deleteMe() override
        {
            desktop_->record("destroy", this);
            handler_ = nullptr;
            if (desktop_->capture_ == this)
                desktop_->capture_ = nullptr;
            if (desktop_->focus_ == this)
                desktop_->focus_ = nullptr;
        }
        const char* className() override { return className_; }
        UiWindowType kind() override { return kind_; }
        PiUiNativeWindow* parent() override { return parent_; }
        PiUiNativeWindowHandler* handler() override { return handler_; }
        // Stores edges but records the size: a placement the handler leaves at 10 20 300 200 gives
        // rect {10, 20, 310, 220} and the line "setGeometry 1 10 20 300 200" for window 1. Since
        // the handler is asked first, the log shows the adjusted values and not the requested
        // ones.
        void setGeometry(int x, int y, int width, int height) override
        {
            // Like SetWindowPos: the handler may adjust the placement first.
            const UiNativeWindowPos pos = Win32AskWindowPosChanging(this, rect, x, y, width, height);
            x = pos.x;
            y = pos.y;
            width = pos.width;
            height = pos.height;
            rect = {x, y, x + width, y + height};
            desktop_->record("setGeometry", this, std::to_string(x) + " " + std::to_string(y) + " " +
                                                      std::to_string(width) + " " + std::to_string(height));
        }
        UiNativeRect nativeRect() override { return rect; }
        // Windows have no borders here, so the client area is as large as rect, moved to the
        // origin.
        UiNativeRect clientRect() override { return {0, 0, rect.right - rect.left, rect.bottom - rect.top}; }
        // Adds this window's offset and then those of its ancestors up to the top level. For a
        // child at 10,20 in a parent at 100,50, the point 0,0 becomes 10,20 and then 110,70.
        bool clientToScreen(int* x, int* y) override
        {
            *x += rect.left;
            *y += rect.top;
            return parent_ == nullptr || parent_->clientToScreen(x, y);
        }
        // The inverse walk: the ancestors take off their offsets first, then this window its own,
        // so 110,70 in the example above comes back as 0,0.
        bool screenToClient(int* x, int* y) override
        {
            if (parent_ != nullptr && !parent_->screenToClient(x, y))
                return false;
            *x -= rect.left;
            *y -= rect.top;
            return true;
        }
        void setVisible(bool v) override
        {
            visible = v;
            desktop_->record(v ? "show" : "hide", this);
        }
        void raise() override
        {
            desktop_->record("raise", this);
            desktop_->restack(this, nullptr, true);
        }
        // Passing no sibling and top = false sends the window to the bottom of the whole order,
        // not just below its own siblings.
        void lower() override
        {
            desktop_->record("lower", this);
            desktop_->restack(this, nullptr, false);
        }
        void placeBelow(PiUiNativeWindow* sibling) override
        {
            desktop_->record("below", this, std::to_string(static_cast<Window*>(sibling)->id()));
            desktop_->restack(this, static_cast<Window*>(sibling), false);
        }
        // The list includes this window itself. Top-level windows count as siblings of one another
        // because they share the null parent.
        void siblingsTopDown(std::vector<PiUiNativeWindow*>* out) override
        {
            out->clear();
            // zOrder_ runs from bottom to top, so the reverse walk gives the topmost first.
            // Destroyed windows stay in zOrder_ and have to be skipped.
            for (auto it = desktop_->zOrder_.rbegin(); it != desktop_->zOrder_.rend(); ++it) {
                if ((*it)->parent_ == parent_ && (*it)->alive())
                    out->push_back(*it);
            }
        }
        // A frame a window manager reports (none unless a test sets one).
        bool hasWmFrame = false;
        UiNativeRect wmFrame;
        // Leaves insets untouched when there is no frame to report, so the caller must check the
        // result before using them.
        bool frameExtents(UiNativeRect* insets) override
        {
            if (hasWmFrame)
                *insets = wmFrame;
            return hasWmFrame;
        }
        bool minimized = false;
        // The position is recorded only when minimizing: "minimize 1 0 700" against a bare
        // "restore 1". The window's rect does not change either way.
        void setMinimized(bool m, int x, int y) override
        {
            minimized = m;
            desktop_->record(m ? "minimize" : "restore", this,
                             m ? std::to_string(x) + " " + std::to_string(y) : std::string());
        }
        bool isMinimized() override { return minimized; }
        void setSizeLimits(int minW, int minH, int maxW, int maxH) override
        {
            desktop_->record("limits", this,
                             std::to_string(minW) + " " + std::to_string(minH) + " " + std::to_string(maxW) + " " +
                                 std::to_string(maxH));
        }
        // MDI frames have an MDI client filling their client area unless placed.
        bool mdiClientPlaced = false;
        UiNativeRect mdiClient;
        // Null returns the MDI client to filling the frame; mdiClient then keeps its old values,
        // but mdiClientSize() no longer reads them.
        void setMdiClientRect(const UiNativeRect* r) override
        {
            mdiClientPlaced = r != nullptr;
            if (r != nullptr)
                mdiClient = *r;
            desktop_->record("mdiClient", this,
                             r != nullptr ? std::to_string(r->left) + " " + std::to_string(r->top) + " " +
                                                std::to_string(r->right) + " " + std::to_string(r->bottom)
                                          : std::string("fill"));
        }
        bool mdiClientSize(int* w, int* h) override
        {
            // The std::string makes this compare the characters; comparing the two pointers would
            // depend on where the literals are stored. For other classes the outputs stay
            // unwritten.
            if (std::string(className_) != "ZamtaTopLevelMdiWindowClass")
                return false;
            const UiNativeRect r = mdiClientPlaced ? mdiClient : clientRect();
            *w = r.right - r.left;
            *h = r.bottom - r.top;
            return true;
        }
        u32 style = 0;
        u32 exStyle = 0;
        bool topmost = false;
        // The style is padded to eight hex digits and the extended style is not, so 0x80 and 0x8
        // with topmost set are recorded for window 1 as "style 1 00000080 8 topmost".
        void setStyle(u32 st, u32 ex, bool top) override
        {
            style = st;
            exStyle = ex;
            topmost = top;
            char text[48];
            std::snprintf(text, sizeof text, "%08x %x%s", static_cast<unsigned>(st), static_cast<unsigned>(ex),
                          top ? " topmost" : "");
            desktop_->record("style", this, text);
        }
        void setRegion(const UiNativeRect& r, int ew, int eh, bool add) override
        {
            desktop_->record(add ? "addRegion" : "region", this,
                             std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
                                 " " + std::to_string(r.bottom) + " " + std::to_string(ew) + " " +
                                 std::to_string(eh));
        }
        void bringToForeground() override { desktop_->record("foreground", this); }
        // The monitor named in `monitor`; empty: it cannot be read.
        std::string monitor = "screen-0";
        // The name is written even on failure, so an empty `monitor` also empties the caller's
        // string.
        bool monitorName(std::string* name) override
        {
            *name = monitor;
            return !monitor.empty();
        }
        // A null title is stored as an empty one. The log line leaves the text out, so a test
        // reads it from `title`.
        void setTitle(const WChar* t) override
        {
            title = t != nullptr ? t : u"";
            desktop_->record("setTitle", this);
        }
        void* bigIcon = nullptr;
        void* smallIcon = nullptr;
        // Only the pointers are kept; this class neither uses nor frees what they refer to.
        void setIcons(void* big, void* small) override
        {
            bigIcon = big;
            smallIcon = small;
            desktop_->record("icons", this);
        }
        PiUiNativeMenu* menu = nullptr;
        // Null takes the menu off and is recorded as "none". The previous menu is not destroyed by
        // this call.
        void setMenu(PiUiNativeMenu* m) override
        {
            menu = m;
            desktop_->record("setMenu", this, m != nullptr ? std::to_string(static_cast<Menu*>(m)->id()) : "none");
        }
        // The capture moves before the former holder is told, so a handler that asks hasCapture()
        // while handling CaptureChanged already gets false. Taking the capture again while holding
        // it is recorded but sends no message.
        void setCapture() override
        {
            desktop_->record("setCapture", this);
            Window* previous = desktop_->capture_;
            desktop_->capture_ = this;
            if (previous != nullptr && previous != this)
                desktop_->send(previous, Win32Msg::CaptureChanged, 0, 0);
        }
        // The call is recorded even when this window does not hold the capture, but then nothing
        // else happens and another window's capture is left alone.
        void releaseCapture() override
        {
            desktop_->record("releaseCapture", this);
            if (desktop_->capture_ != this)
                return;
            // Cleared before the message goes out, so the handler sees no holder, and a second
            // releaseCapture() from inside it stops at the check above instead of recursing.
            desktop_->capture_ = nullptr;
            desktop_->send(this, Win32Msg::CaptureChanged, 0, 0);
        }
        bool hasCapture() override { return desktop_->capture_ == this; }
        // Moves the focus pointer only; neither the window losing focus nor the one gaining it
        // receives a message. Tests send those themselves.
        void setFocus() override
        {
            desktop_->record("setFocus", this);
            desktop_->focus_ = this;
        }
        bool hasFocus() override { return desktop_->focus_ == this; }
        void setScrollBar(bool vertical, int maximum, int page, int position) override
        {
            desktop_->record(vertical ? "vscroll" : "hscroll", this,
                             std::to_string(maximum) + " " + std::to_string(page) + " " + std::to_string(position));
        }
        void scrollContents(int dx, int dy) override
        {
            desktop_->record("scroll", this, std::to_string(dx) + " " + std::to_string(dy));
        }
        // Starting an id that is already running leaves one entry in `timers` but records another
        // line, so restarts show up in the log.
        void startTimer(u32 timerId, u32 ms) override
        {
            timers.insert(timerId);
            desktop_->record("startTimer", this, std::to_string(timerId) + " " + std::to_string(ms));
        }
        void killTimer(u32 timerId) override
        {
            timers.erase(timerId);
            desktop_->record("killTimer", this, std::to_string(timerId));
        }
        // Stands in for the system's default handling, reached when a handler passes a message on.
        // Close itself is only recorded here and does not destroy the window, so a test sees
        // exactly what the handler decided.
        s64 defaultProc(u32 message, u64 wParam, s64 lParam) override
        {
            // The placement messages belong to setGeometry and are recorded through it.
            if (message == Win32Msg::WindowPosChanging) {
                // For this message lParam carries a pointer to the proposed placement, which the
                // helper works on in place.
                Win32DefaultWindowPosChanging(this, reinterpret_cast<UiNativeWindowPos*>(lParam));
                return 0;
            }
            if (message == Win32Msg::GetMinMaxInfo)
                return 0;
            char text[16];
            std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(message));
            desktop_->record("default", this, text);
            // Windows keeps the low four bits of a system command for its own use, so they are
            // masked off before comparing: 0xF063 still counts as the close command 0xF060. The
            // handler then gets Close from inside this call, after the "default" line was
            // recorded.
            if (message == Win32Msg::SysCommand && (wParam & 0xFFF0) == Win32ScClose)
                return desktop_->send(this, Win32Msg::Close, 0, 0);
            return 0;
        }

    private:
        RecordingDesktop* desktop_;
        int id_;
        const char* className_;
        UiWindowType kind_;
        Window* parent_;
        PiUiNativeWindowHandler* handler_;
    };

    // The one log for the desktop, its windows, menus and controls, so lines from different
    // objects stand in the order the calls happened.
    std::vector<std::string> calls;
    // Filled by the test with virtual key codes; keyHeld() and keyToggled() just look them up, and
    // sending key messages does not change either set.
    std::set<u32> heldKeys;
    std::set<u32> toggledKeys;
    int cursorX = 0;
    int cursorY = 0;
    bool cursorShown = true;
    bool clipped = false;
    UiNativeRect clip;

    // Ids start at 1 and follow the order of making; as windows_ never shrinks, an id is never
    // used again. The new window starts on top of the stacking order. The parent must be null or a
    // window of this desktop, since it is cast without a check.
    PiUiNativeWindow* newNativeWindow(const char* className, UiWindowType kind, PiUiNativeWindow* parent,
                                      PiUiNativeWindowHandler* handler) override
    {
        windows_.push_back(std::make_unique<Window>(this, static_cast<int>(windows_.size()) + 1, className, kind,
                                                    static_cast<Window*>(parent), handler));
        record("create", windows_.back().get(), className);
        zOrder_.push_back(windows_.back().get());
        return windows_.back().get();
    }
    // Menus have their own numbering from 1, so menu 1 and window 1 can both exist. Making one
    // records nothing.
    PiUiNativeMenu* newNativeMenu() override
    {
        menus_.push_back(std::make_unique<Menu>(this, static_cast<int>(menus_.size()) + 1));
        return menus_.back().get();
    }
    // The native controls made, each kind in order of making (destroyed ones stay, not alive).
    std::vector<std::unique_ptr<FakeNativeButton>> buttons;
    std::vector<std::unique_ptr<FakeNativeEdit>> edits;
    std::vector<std::unique_ptr<FakeNativeSlider>> sliders;
    std::vector<std::unique_ptr<FakeNativeProgress>> progressBars;
    std::vector<std::unique_ptr<FakeNativeStatus>> statusBars;
    std::vector<std::unique_ptr<FakeNativeList>> lists;
    std::vector<std::unique_ptr<FakeNativeTabs>> tabStrips;
    std::vector<std::unique_ptr<FakeNativeTree>> trees;
    std::vector<std::unique_ptr<FakeNativeListView>> listViews;
    std::vector<std::unique_ptr<FakeNativeDragImage>> dragImages;
    UiNativeDragCursor dragCursor = UiNativeDragCursor::Restore;
    // False makes every control creation fail.
    bool makesControls = true;
    // Written out rather than passed to makeControl() because the control id has to be stored as
    // well.
    PiUiNativeButton* newNativeButton(PiUiNativeWindow* parent, u32 style, int id) override
    {
        if (!makesControls)
            return nullptr;
        buttons.push_back(std::make_unique<FakeNativeButton>("button", parent, style, &calls));
        buttons.back()->id = id;
        return buttons.back().get();
    }
    PiUiNativeEdit* newNativeEdit(PiUiNativeWindow* parent, u32 style) override
    {
        return makeControl(edits, "edit", parent, style);
    }
    PiUiNativeSlider* newNativeSlider(PiUiNativeWindow* parent, u32 style) override
    {
        return makeControl(sliders, "slider", parent, style);
    }
    PiUiNativeProgress* newNativeProgress(PiUiNativeWindow* parent, u32 style) override
    {
        return makeControl(progressBars, "progress", parent, style);
    }
    PiUiNativeStatus* newNativeStatus(PiUiNativeWindow* parent, u32 style) override
    {
        return makeControl(statusBars, "status", parent, style);
    }
    PiUiNativeList* newNativeList(PiUiNativeWindow* parent, u32 style, bool combo) override
    {
        if (!makesControls)
            return nullptr;
        // The kind chosen here separates combo boxes from list boxes, although both are kept in
        // `lists`.
        lists.push_back(std::make_unique<FakeNativeList>(combo ? "combo" : "list", parent, style, &calls, combo));
        return lists.back().get();
    }
    PiUiNativeTabs* newNativeTabs(PiUiNativeWindow* parent, u32 style) override
    {
        return makeControl(tabStrips, "tabs", parent, style);
    }
    PiUiNativeTree* newNativeTree(PiUiNativeWindow* parent, u32 style) override
    {
        return makeControl(trees, "tree", parent, style);
    }
    PiUiNativeListView* newNativeListView(PiUiNativeWindow* parent, u32 style) override
    {
        return makeControl(listViews, "listview", parent, style);
    }
    // Not governed by makesControls: a drag image is made even while control creation is set to
    // fail.
    PiUiNativeDragImage* newNativeDragImage(const UiNativeDragPicture& picture, int hotX, int hotY) override
    {
        dragImages.push_back(std::make_unique<FakeNativeDragImage>());
        dragImages.back()->picture = picture;
        dragImages.back()->hotX = hotX;
        dragImages.back()->hotY = hotY;
        return dragImages.back().get();
    }
    void setDragCursor(UiNativeDragCursor cursor) override { dragCursor = cursor; }
    // File dialogs: the open ones in order of opening; the test closes them as the user.
    struct OpenDialog
    {
        UiNativeFileDialog dialog;
        // Not owned. It must stay valid until closeDialog() has called it.
        PiUiFileDialogAnswer* answer;
    };
    std::vector<OpenDialog> dialogs;
    bool showsDialogs = true;
    // When showsDialogs is false, nothing is stored and the answer is never called; the false
    // result is all the caller learns.
    bool openFileDialog(const UiNativeFileDialog& dialog, PiUiFileDialogAnswer* answer) override
    {
        if (!showsDialogs)
            return false;
        dialogs.push_back({dialog, answer});
        return true;
    }
    // Closes the oldest open dialog with a path (null: cancelled).
    void closeDialog(const WChar* path)
    {
        PiUiFileDialogAnswer* answer = dialogs.front().answer;
        // The entry goes before the callback runs, so the answer may open another dialog at once
        // and find the list already up to date. That is why the pointer is copied out first.
        dialogs.erase(dialogs.begin());
        answer->onFileDialogClosed(path != nullptr, path);
    }
    // The sink of the live control made last whose screen rectangle holds the point.
    void* dragSinkAt(int x, int y) override
    {
        for (auto t = listViews.rbegin(); t != listViews.rend(); ++t) {
            if (void* sink = sinkIfAt(t->get(), x, y))
                return sink;
        }
        for (auto t = trees.rbegin(); t != trees.rend(); ++t) {
            if (void* sink = sinkIfAt(t->get(), x, y))
                return sink;
        }
        return nullptr;
    }
    // A template so that one body serves both list views and trees.
    template <class Fake>
    static void* sinkIfAt(Fake* control, int x, int y)
    {
        int left = 0, top = 0;
        if (!control->alive || !control->mapToScreen(&left, &top))
            return nullptr;
        // Left and top edges are inside, right and bottom are not: a control 50 wide at x = 100
        // covers 100 to 149, so two controls side by side never both claim a point.
        const bool inside = x >= left && y >= top && x < left + (control->rect.right - control->rect.left) &&
                            y < top + (control->rect.bottom - control->rect.top);
        return inside ? control->dragSink : nullptr;
    }
    // Ids count from 1 and the vector from 0. Any other id gives null; a destroyed menu is still
    // returned.
    Menu* menu(int id) { return id >= 1 && id <= static_cast<int>(menus_.size()) ? menus_[id - 1].get() : nullptr; }
    int screenWidth = 1024;
    int screenHeight = 768;
    // Set by the test alone: setFocus() and bringToForeground() leave it as it is.
    PiUiNativeWindow* active = nullptr;
    // A width of 0 simulates a screen that cannot be read; both outputs are written all the same.
    bool screenSize(int* w, int* h) override
    {
        *w = screenWidth;
        *h = screenHeight;
        return screenWidth > 0;
    }
    PiUiNativeWindow* activeWindow() override { return active; }
    // The topmost live window made last whose screen rectangle holds the point.
    PiUiNativeWindow* windowAt(int x, int y) override
    {
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
            Window* w = it->get();
            if (!w->alive())
                continue;
            int left = 0, top = 0;
            w->clientToScreen(&left, &top);
            if (x >= left && y >= top && x < left + (w->rect.right - w->rect.left) &&
                y < top + (w->rect.bottom - w->rect.top))
                return w;
        }
        return nullptr;
    }
    PiUiNativeWindow* captureWindow() override { return capture_; }
    PiUiNativeWindow* focusWindow() override { return focus_; }
    // Moves the stored position without sending a mouse message. A test that wants to place the
    // cursor without a log line sets cursorX and cursorY directly.
    void setCursorPos(int x, int y) override
    {
        cursorX = x;
        cursorY = y;
        calls.push_back("setCursorPos " + std::to_string(x) + " " + std::to_string(y));
    }
    bool getCursorPos(int* x, int* y) override
    {
        *x = cursorX;
        *y = cursorY;
        return true;
    }
    void showCursor(bool show) override
    {
        cursorShown = show;
        calls.push_back(show ? "showCursor" : "hideCursor");
    }
    // Null lifts the clipping; `clip` then keeps the last rectangle, so it means something only
    // while `clipped` is true.
    void clipCursor(const UiNativeRect* rect) override
    {
        clipped = rect != nullptr;
        if (rect != nullptr)
            clip = *rect;
        calls.push_back(rect != nullptr ? "clipCursor " + std::to_string(rect->left) + " " +
                                              std::to_string(rect->top) + " " + std::to_string(rect->right) +
                                              " " + std::to_string(rect->bottom)
                                        : std::string("clipCursor none"));
    }
    bool keyHeld(u32 vk) override { return heldKeys.count(vk) != 0; }
    bool keyToggled(u32 vk) override { return toggledKeys.count(vk) != 0; }

    // Delivers a message to a live window's handler (0 for a destroyed one).
    s64 send(PiUiNativeWindow* window, u32 message, u64 wParam, s64 lParam)
    {
        auto* w = static_cast<Window*>(window);
        if (w == nullptr || w->handler() == nullptr)
            return 0;
        return w->handler()->onNativeMessage(w, message, wParam, lParam);
    }
    // Another program takes the capture: the holder is told.
    void takeCaptureAway()
    {
        Window* holder = capture_;
        // Emptied before the holder is told, as in releaseCapture(), but with no line recorded,
        // since the program under test made no call.
        capture_ = nullptr;
        if (holder != nullptr)
            send(holder, Win32Msg::CaptureChanged, 0, 0);
    }
    // Also returns destroyed windows, so a test can check alive() on them; ids never handed out
    // give null.
    Window* window(int id) { return id >= 1 && id <= static_cast<int>(windows_.size()) ? windows_[id - 1].get() : nullptr; }
    // The recorded calls since the last take, cleared.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // Swapping the contents leaves `calls` itself in place, which the controls need because
        // they hold its address.
        out.swap(calls);
        return out;
    }

private:
    template <class Fake>
    Fake* makeControl(std::vector<std::unique_ptr<Fake>>& list, const char* kind, PiUiNativeWindow* parent, u32 style)
    {
        if (!makesControls)
            return nullptr;
        list.push_back(std::make_unique<Fake>(kind, parent, style, &calls));
        return list.back().get();
    }
    // Builds "<what> <id>" and adds the extra part after a space only if there is one, so lines
    // without it carry no trailing space that would upset an exact comparison.
    void record(const char* what, Window* w, const std::string& extra = std::string())
    {
        std::string line = std::string(what) + " " + std::to_string(w->id());
        if (!extra.empty())
            line += " " + extra;
        calls.push_back(line);
    }

    // Moves w to the top (or bottom), or directly below sibling.
    void restack(Window* w, Window* sibling, bool top)
    {
        // Taken out first so that no window is listed twice. The window must be in the list, which
        // newNativeWindow() sees to.
        zOrder_.erase(std::find(zOrder_.begin(), zOrder_.end(), w));
        // Inserting before the sibling in a bottom-first list puts the window directly beneath it.
        if (sibling != nullptr)
            zOrder_.insert(std::find(zOrder_.begin(), zOrder_.end(), sibling), w);
        else if (top)
            zOrder_.push_back(w);
        else
            zOrder_.insert(zOrder_.begin(), w);
    }

    // Owns the windows for the desktop's whole life; zOrder_, capture_ and focus_ only point into
    // it, so erasing an element would leave them dangling.
    std::vector<std::unique_ptr<Window>> windows_;
    std::vector<Window*> zOrder_;  // bottom first
    std::vector<std::unique_ptr<Menu>> menus_;
    Window* capture_ = nullptr;
    Window* focus_ = nullptr;
};
