// A GUI window for window-manager tests: a container widgit placed at (x, y) on the root with
// its width and height, a depth rank, visibility and minimised state; it appends one line per call
// that matters to a manager ("render A", "event A:7", "visible A 0", ...) to a shared log.
#pragma once

#include "Gui/RecordingWidgitContainer.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "Wig/GraContainerWidgit.h"

#include <algorithm>
#include <string>
#include <vector>

// Plays a whole window in one object: the accessors for attributes, render controller and event
// sink all return this, so a manager that walks from one face to another stays on the same state.
// Position, size, depth rank and flags are plain values that setters store and getters return.
// Rendering, events, visibility and minimising also append a line with the window's name to a log
// held by reference, so several windows sharing one log show the order in which they were called.
// The remaining calls do nothing or give fixed answers.
class RecordingGuiWindow : public PiGuiWindow,
                           public PiGuiWindowBasicAttributes,
                           public PiGuiWindowAdvancedAttributes,
                           public PiGuiWindowUiRenderController,
                           public PiUiEventSink
{
public:
    // The log is kept by reference and must outlive the window. Position and size go both into the
    // members that answer queries and into the root and widgit; later setters change the members
    // alone, so the widgit keeps the geometry given here.
    RecordingGuiWindow(std::string name, std::vector<std::string>& log, int x = 0, int y = 0, int w = 100,
                       int h = 100)
        : name_(std::move(name)), log_(log), x_(x), y_(y), w_(w), h_(h)
    {
        root_.originX = x;
        root_.originY = y;
        widgit_ = NewGraContainerWidgit();
        widgit_->setContainer(&root_);
        widgit_->setWidth(w);
        widgit_->setHeight(h);
        // Reads the member name_, because the parameter has already been moved from. Each char is
        // widened by itself, which gives the right text for ASCII names.
        title_ = std::u16string(name_.begin(), name_.end());
    }
    // The body runs before the members are destroyed, so root_, the widgit's container, still
    // exists while the widgit is deleted.
    virtual ~RecordingGuiWindow() { widgit_->deleteMe(); }
    // A copy would hold the same widgit pointer, and both destructors would then delete it.
    RecordingGuiWindow(const RecordingGuiWindow&) = delete;
    RecordingGuiWindow& operator=(const RecordingGuiWindow&) = delete;

    // --- PiGuiWindow
    PiGuiWindowBasicAttributes* guiWindowBasicAttributes() override { return this; }
    PiGuiWindowAdvancedAttributes* guiWindowAdvancedAttributes() override { return this; }
    PiGuiWindowUiRenderController* guiWindowUiRenderController() override { return this; }
    PiGuiElementConstructor* guiElementConstructor() override { return nullptr; }
    PiGuiElementContainer* guiElementContainer() override { return nullptr; }
    PiGuiWindowStandard* createNewGuiWindowStandardNative() override { return nullptr; }
    void setKeyboardFocus(bool) override {}
    void setMouseCapture(bool) override {}
    int setCursorPosition(int, int) override { return 1; }
    PiUiFocusDistributor* nativeUiFocusDistributor() override { return nullptr; }
    // Returns what setUiFocusDistributor stored, null until then; the native distributor above
    // stays null, so a caller can tell the two apart.
    PiUiFocusDistributor* actualUiFocusDistributor() override { return distributor; }
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { distributor = d; }
    void useVerticalScrollBarIfNecessary(bool) override {}
    void useHorizontalScrollBarIfNecessary(bool) override {}
    void updateVerticalExtent(int) override {}
    void updateHorizontalExtent(int) override {}
    int verticalScrollPos() override { return 0; }
    int horizontalScrollPos() override { return 0; }
    void setVerticalScrollPos(int) override {}
    void setHorizontalScrollPos(int) override {}
    void* getInterface(StringId, int) override { return nullptr; }

    // --- basic attributes
    void setTooltipText(const WChar*) override {}
    void setMinimized(bool m) override
    {
        minimized_ = m;
        // std::to_string turns the bool into 1 or 0, so minimising window A logs "minimized A 1".
        // A call that repeats the current state is logged as well.
        log_.push_back("minimized " + name_ + " " + std::to_string(m));
    }
    bool minimized() override { return minimized_; }
    const WChar* windowText() override { return title_.c_str(); }
    void setWidth(int w) override { w_ = w; }
    int width() override { return w_; }
    void setHeight(int h) override { h_ = h; }
    int height() override { return h_; }
    // Minimising sets a flag and leaves w_ and h_ alone, so the unminimised size is simply the
    // current one.
    int unminimizedWidth() override { return w_; }
    int unminimizedHeight() override { return h_; }
    int insetWidth() override { return w_; }
    int insetHeight() override { return h_; }
    // The window has no frame: inset and outer sizes are equal, and the conversion returns its
    // argument unchanged, 100 for 100.
    int windowWidthForInsetWidth(int w) override { return w; }
    int windowHeightForInsetHeight(int h) override { return h; }
    void windowPositionWrtParent(int& x, int& y) override
    {
        x = x_;
        y = y_;
    }
    void setWindowPositionWrtParent(int x, int y) override
    {
        x_ = x;
        y_ = y;
    }
    void recalculateLayout() override {}
    void setGuiWindowVisible(bool v) override
    {
        visible_ = v;
        // Logged on each call, changed or not, so a test can also count redundant calls.
        log_.push_back("visible " + name_ + " " + std::to_string(v));
    }
    bool guiWindowVisible() override { return visible_; }
    void setGuiWindowStyle(int) override {}
    void setGuiWindowTranslucency(u8) override {}
    void setGuiWindowBackgroundColor(u32) override {}
    void setGuiWindowTransparentBackground(bool) override {}
    void setGuiWindowBackgroundFileName(const WChar*) override {}
    void setGuiWindowBackgroundGraster(const GrasterDesc*) override {}
    void setAllowUserResize(bool) override {}
    void setUserResizableLimits(int, int, int, int) override {}
    void setRotateAngle(double) override {}
    void redrawGuiWindow() override {}
    void setRedrawSuppressed(bool) override {}
    bool redrawSuppressed() override { return false; }
    void makeTopMost() override {}
    void setRenderedWindowDepthRank(int r) override { rank_ = r; }
    int renderedWindowDepthRank() override { return rank_; }
    void setTitleBar(bool) override {}
    bool titleBar() override { return false; }
    void setTitleBarText(const WChar*) override {}
    const WChar* titleBarText() override { return title_.c_str(); }
    void setMinimizeButton(bool) override {}
    bool minimizeButton() override { return false; }
    void setMaximizeButton(bool) override {}
    bool maximizeButton() override { return false; }
    void setCloseButton(bool) override {}
    bool closeButton() override { return false; }
    // Stored without a log line; tests read the public border and borderColor fields instead.
    void setBorder(bool on) override { border = on; }
    void setBorderColor(u32 c) override { borderColor = c; }

    // --- advanced attributes
    void setUrl(u64, const WChar*) override {}
    void setUrl(const WChar*) override {}
    const WChar* url() override { return nullptr; }
    void retryLoadingGuiWindow(double) override {}
    void setUniqueName(const WChar*) override {}
    void setGuiWindowUser(PiGuiWindowUser*) override {}
    PiGuiWindowUser* guiWindowUser() override { return nullptr; }
    void setGuiWindowLoadUser(PiGuiWindowLoadUser*) override {}
    void addGuiWindowDeleteUser(PixGuiWindowDeleteUser* u) override { deleteUsers.push_back(u); }
    void removeGuiWindowDeleteUser(PixGuiWindowDeleteUser* u) override
    {
        // Removes the first match only, so a user added twice needs two removals. An unknown user
        // is ignored.
        auto it = std::find(deleteUsers.begin(), deleteUsers.end(), u);
        if (it != deleteUsers.end())
            deleteUsers.erase(it);
    }
    void setEditable(bool) override {}
    // Client and window rectangles coincide here, so the input is handed back as it came.
    void getWindowRectFromClientRect(int x, int y, int w, int h, int& ox, int& oy, int& ow, int& oh) override
    {
        ox = x;
        oy = y;
        ow = w;
        oh = h;
    }

    // --- render controller
    PiUiPresence* nearestUiPresence(int x, int y) override
    {
        // The right and bottom edges are exclusive: with x_ 10 and w_ 100, x from 10 to 109 hits
        // and 110 misses. Visibility and minimised state are not consulted, and a hit still gives
        // null while no presence is set.
        return x >= x_ && y >= y_ && x < x_ + w_ && y < y_ + h_ ? presence : nullptr;
    }
    PiUiPresence* uiPresence() override { return presence; }
    // Events sent to this sink arrive in onUiEvent below and end up in the log.
    PiUiEventSink* myUiEventSink() override { return this; }
    int windowX() override { return x_; }
    int windowY() override { return y_; }
    PoGraContainerWidgit* graContainerWidgit() override { return widgit_; }
    void repaint() override {}
    void repaintRect(const WidgitRect&) override {}
    // Logs whatever the visibility, so the line shows that the manager chose to render this
    // window.
    void render() override { log_.push_back("render " + name_); }

    // --- event sink
    void onUiEvent(UiEvent& e) override { log_.push_back("event " + name_ + ":" + std::to_string(e.type)); }

    // Tells every delete user, as a window does when it is released.
    void tellDeleted()
    {
        // Walks a copy, because a user may remove itself from deleteUsers while being told, which
        // would invalidate iterators into the live list. A user taken out part-way is still told,
        // so it has to stay alive until the loop ends.
        for (PixGuiWindowDeleteUser* u : std::vector<PixGuiWindowDeleteUser*>(deleteUsers))
            u->onGuiWindowDeleted(this);
    }

    // Set by the test or the manager and not owned; the destructor leaves these pointers alone.
    PiUiFocusDistributor* distributor = nullptr;
    PiUiPresence* presence = nullptr;
    std::vector<PixGuiWindowDeleteUser*> deleteUsers;
    bool border = false;
    u32 borderColor = 0;

private:
    std::string name_;
    // Belongs to the test, which can pass the same vector to several windows.
    std::vector<std::string>& log_;
    RecordingWidgitContainer root_;
    PoGraContainerWidgit* widgit_ = nullptr;
    std::u16string title_;
    int x_, y_, w_, h_;
    int rank_ = 1;
    bool visible_ = true;
    bool minimized_ = false;
};
