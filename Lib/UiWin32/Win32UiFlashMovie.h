// The Flash movie host: a movie played by a runtime, drawn on request into a 32-bit raster, fed
// with the client's input, paced by timers of the client's event queue, and answering the movie's
// commands. Only an activated movie (one its runtime could load) draws, takes input, is hit and
// takes variables.
#pragma once

#include "AppApi/PixGuiService.h"
#include "Gra/Graster.h"
#include "Ui/UiDistributor.h"
#include "Ui/UiEvent.h"
#include "UiWin32/PiFlashRuntime.h"
#include "UiWin32/PixGuiManFlashHelper.h"
#include "UiWin32/PixGuiManFlashPropMan.h"
#include "UiWin32/PiUiNativeWindow.h"
#include "UiWin32/Win32UiFlashCommands.h"
#include "EventApi/PiEventQueue.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PixEnvironment;
class PixOutZamtaWindowSpawner;
class PixUrlGenerate;

// The movie's user: usually the GUI element that shows the raster.
class PixUiFlashMovieUser
{
public:
    virtual void activate() = 0;
    virtual void closeWindow(const std::u16string& args) = 0;
    virtual void moveWindowBy(int dx, int dy) = 0;
    // Movie-relative pixels.
    virtual void invalidate(const GraPointRect& rect) = 0;
    virtual void onFlashMessage(const std::u16string& command, const std::u16string& args) = 0;

protected:
    ~PixUiFlashMovieUser() = default;
};

// The movie's keyboard focus: while it has focus (and the movie takes input) it is the keyboard
// holder of its distributor, answering with the movie's event sink. Its focus ends when the
// distributor names another holder.
class Win32UiFlashMovieKeyboardFocusTrampoline
{
public:
    Win32UiFlashMovieKeyboardFocusTrampoline(PoUiDistributor* distributor, PiUiEventSink* face)
        : distributor_(distributor), face_(face)
    {
    }

    bool hasFocus();
    // Focus on, the distributor's holder when hold; false when it had focus already.
    bool takeFocus(bool hold);
    // Focus off, no longer the holder; false when it had no focus.
    bool dropFocus();
    // Leaves the old distributor and holds the new one's keyboard while it has focus and hold.
    void setDistributor(PoUiDistributor* distributor, PiUiEventSink* face, bool hold);

private:
    bool holder() const;
    void leave();

    bool focus_ = false;
    // It made itself the distributor's holder.
    bool holding_ = false;
    PoUiDistributor* distributor_;
    PiUiEventSink* face_;
};

class Win32UiFlashMovie final : public PiFlashRuntimeSink,
                                public PiFlashCommandTarget,
                                public PiEventHandler,
                                public PiUiCaptureHolder,
                                public PixGuiManFlashPropListener,
                                public PixGuiManFlashResponder
{
public:
    // What became of an input event.
    enum class Input
    {
        Dropped,   // not activated
        Consumed,  // the movie had it
        PassOn,    // for the next sink
    };

    // runtime: owned (released with the host); services: the environment's side of the commands
    // (URL generator, browser windows, sounds, properties, facts, messages), may be null.
    Win32UiFlashMovie(PiFlashRuntime* runtime, PiUiNativeDesktop* desktop, PiEventQueue* queue,
                      PiFlashCommandTarget* services);
    ~Win32UiFlashMovie();
    Win32UiFlashMovie(const Win32UiFlashMovie&) = delete;
    Win32UiFlashMovie& operator=(const Win32UiFlashMovie&) = delete;

    void setUiFlashMovieUser(PixUiFlashMovieUser* user);
    // The distributor the movie takes the keyboard and the mouse capture of, answering with face
    // (the movie's event sink).
    void setUiEventDistributor(PoUiDistributor* distributor, PiUiEventSink* face);
    void setServices(PiFlashCommandTarget* services) { services_ = services; }
    // The environment's browser window spawner, URL generator, event queue and Flash property
    // manager serve the movie from now on; the initial variables' values are taken from it.
    void setEnvironment(PixEnvironment* environment);
    // The queue that paces the timers from now on; ignored (null, or while periodic timers run).
    void setEventQueue(PiEventQueue* queue);
    void setInitialSource(const FlashInitialSource& source) { initial_ = source; }
    void loadMovie(const std::u16string& url);
    const std::u16string& movieUrl() const { return url_; }
    bool activated() const { return activated_; }
    int readyState() const { return readyState_; }

    void setFlashVariable(const std::u16string& key, const std::u16string& value);
    void callFunction(const std::u16string& xml);
    void setKeyboardFocus(bool on) override;
    bool keyboardFocus() const { return focus_->hasFocus(); }
    void setPosition(int x, int y);
    void setWidth(int width);
    void setHeight(int height);
    int stageWidth() const { return stageWidth_; }
    int stageHeight() const { return stageHeight_; }
    const UiNativeRect& clipRect() const { return clip_; }
    const UiNativeRect& positionRect() const { return position_; }
    // Parent-window pixels.
    bool hitTest(int x, int y);
    // Draws rect (movie-relative) into the raster (format of four bytes: red, green, blue, alpha);
    // true on failure.
    bool repaint(GrasterDesc& raster, const GraPointRect& rect);
    Input onUiEvent(UiEvent& event);
    // A command message of the parent window, to the movie when activated.
    void forwardCommand(u64 wParam, s64 lParam);
    // PiUiCaptureHolder: another took the capture; the movie's event sink.
    void onCaptureLost() override;
    PiUiEventSink* uiEventSink() override { return face_; }
    bool capture() const { return capture_; }

    // The command vocabulary.
    void onFsCommand(const std::u16string& command, const std::u16string& args);

    // Frame pacing (milliseconds); the cookie names the timer.
    unsigned timerAdvise(int minMs, int periodMs, PiFlashTimerSink* sink);
    void timerUnadvise(unsigned cookie);
    int timerGetTime();
    // The process-wide time base and last timer time start again (for tests).
    static void resetTimeBase();

    // PiFlashRuntimeSink.
    void onRuntimeInvalidate(const UiNativeRect* rect) override;
    void onRuntimeReadyState(int state) override;
    void onRuntimeFsCommand(const std::u16string& command, const std::u16string& args) override;
    void onRuntimeCallResult(const std::u16string& xml) override;

    // PiFlashCommandTarget: the host's own effects, the rest to the services.
    void setStageWidthHeight(int width, int height) override;
    void beginDrag() override;
    void closeWindow(const std::u16string& args) override;
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override;
    bool urlGenEntry(const std::u16string& name, std::u16string* url) override;
    void createOrReuseWindow(const std::u16string& target, const std::u16string& url, bool navigationBar) override;
    void spawnBrowser(const std::u16string& url) override;
    void playSound(const std::u16string& description, bool uiSound) override;
    void registerFlashProp(const std::u16string& name, const std::u16string& value) override;
    void setFlashProp(const std::u16string& name, const std::u16string& value) override;
    void sendFact(int factType, const std::u16string& query) override;
    bool keyReleased(int keyCode) override;
    void setKeyReleased(int keyCode, bool released) override;
    void grabKey(int keyCode) override;
    void showSysMesg(const std::u16string& format,
                     const std::vector<std::pair<std::u16string, std::u16string>>& arguments,
                     const std::u16string& button1, const std::u16string& button2,
                     const std::u16string& flashVar) override;

    // PixGuiManFlashPropListener: a registered property's value goes to the movie's variable.
    void onFlashPropChanged(GuiManFlashPropEntry* entry, const StringId& value) override;

    // PixGuiManFlashResponder: the button pressed goes to the movie's variable the tag names.
    void onFlashSystemMessageAnswer(const StringId& tag, const StringId& button) override;

    // PiEventHandler: timer events.
    void onEvent(unsigned id) override;
    Name name() override;

    // The host's capture and drag operations.
    void setCapture(bool on);
    void dragMove();
    void endDrag();

private:
    struct TimerNode
    {
        unsigned currentEvent;
        unsigned cookie;
        double period;
    };

    // The movie as the developers' GUI service lists it and sends it FsCommands.
    struct ServiceEntry final : PixGuiServiceMovie
    {
        explicit ServiceEntry(Win32UiFlashMovie* h) : host(h) {}
        StringId movieName() override;
        void onFsCommand(const StringId& command, const WChar* args) override;
        Win32UiFlashMovie* host;
    };

    // Registers the movie with the environment's GUI service (once), or withdraws it.
    void listWithGuiService();
    void leaveGuiService();
    void updateRects();
    void clearHeldKeys();
    // The held-key rule: may this key message reach the movie?
    bool heldKeyAllows(u32 message, u32 wParam, u32 lParam);
    Input forward(UiEvent& event, u32 message, bool consumeAlways);
    bool repaintFailed();

    PiFlashRuntime* runtime_;
    PiUiNativeDesktop* desktop_;
    PiEventQueue* queue_;
    PiFlashCommandTarget* services_;
    PixUiFlashMovieUser* user_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixOutZamtaWindowSpawner* spawner_ = nullptr;
    PixUrlGenerate* urlGenerator_ = nullptr;
    PixGuiManFlashPropMan* propMan_ = nullptr;
    PixGuiService* guiService_ = nullptr;
    ServiceEntry serviceEntry_{this};
    Win32UiFlashCommands commands_{this};
    FlashInitialSource initial_;

    std::u16string name_ = u"invalid";
    std::u16string url_;
    bool activated_ = false;
    int readyState_ = 0;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    int stageWidth_ = 0;
    int stageHeight_ = 0;
    UiNativeRect clip_;
    UiNativeRect position_;

    PoUiDistributor* distributor_ = nullptr;
    PiUiEventSink* face_ = nullptr;
    Win32UiFlashMovieKeyboardFocusTrampoline* focus_;
    bool capture_ = false;
    bool dragging_ = false;
    int lastCursorX_ = 0;
    int lastCursorY_ = 0;

    u8 released_[256] = {};
    int lastKeyCode_ = 0;
    u32 held_[3] = {};

    PiFlashTimerSink* timerSink_ = nullptr;
    std::vector<TimerNode> timers_;
    // The two drawings a repaint composes, kept between repaints.
    std::vector<u8> overBlack_;
    std::vector<u8> overWhite_;
};
