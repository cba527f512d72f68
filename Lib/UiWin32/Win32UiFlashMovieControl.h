// The Flash movie host as a native control of a window: the public face the element constructor
// hands out, over the host's logic (Win32UiFlashMovie), which is made with the movie's runtime
// when the control starts operating. The control never has a window of its own: its user draws it
// into a raster and routes input to it.
#pragma once

#include "UiWin32/PixUiWin32Control.h"
#include "UiWin32/Win32UiFlashMovie.h"

#include <string>

class PixEnvironment;
class PoUiDistributor;

class PixUiFlashMovie
{
public:
    // The distributor whose keyboard sink the movie becomes while activated with keyboard focus,
    // whose capture holder it is while it holds the mouse, and whose observer gets the input the
    // movie passes on.
    virtual void setUiEventDistributor(PoUiDistributor* distributor) = 0;
    // The environment the movie lives in: its event queue paces the movie's timers, its browser
    // window spawner, URL generator and Flash property manager serve the movie's commands, and
    // the initial variables take their values from it. Set before loadMovie.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setUiFlashMovieUser(PixUiFlashMovieUser* user) = 0;
    // The environment's side of the movie: the commands' services (may be null) and the values
    // behind the initial variables. Set before loadMovie.
    virtual void setFlashEnvironment(PiFlashCommandTarget* services, const FlashInitialSource& source) = 0;
    virtual void loadMovie(const std::u16string& url) = 0;
    virtual std::u16string movieUrl() = 0;
    virtual void onFsCommand(const std::u16string& command, const std::u16string& args) = 0;
    virtual void setFlashVariable(const std::u16string& key, const std::u16string& value) = 0;
    // A call of a function the movie registered (XML invoke form); the answer reaches the user as
    // the message "callResult".
    virtual void callFunction(const std::u16string& xml) = 0;
    // Kept for the owner; the host never reads it.
    virtual void setOwnerFlag(bool flag) = 0;
    virtual bool ownerFlag() = 0;
    virtual void setKeyboardFocus(bool on) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    // Parent-window pixels; false when not activated.
    virtual bool hitTest(int x, int y) = 0;
    // Input for the movie: dropped when not activated.
    virtual Win32UiFlashMovie::Input onUiEvent(UiEvent& event) = 0;
    // The movie's input sink for routing events to it; null when not activated.
    virtual PiUiEventSink* uiEventSink() = 0;
    // Draws rect (movie-relative) into the raster; true on failure.
    virtual bool repaint(GrasterDesc& raster, const GraPointRect& rect) = 0;
    virtual void releaseFlashMovie() = 0;

protected:
    ~PixUiFlashMovie() = default;
};

class Win32UiFlashMovieControl final : public Win32UiControl, public PixUiFlashMovie
{
public:
    static Win32UiControl* make();

    void* publicFace() override { return static_cast<PixUiFlashMovie*>(this); }
    // The host's logic (null unless operating).
    Win32UiFlashMovie* flashMovie() { return movie_; }

    void setEnvironment(PixEnvironment* environment) override;
    void setUiEventDistributor(PoUiDistributor* distributor) override;
    void setUiFlashMovieUser(PixUiFlashMovieUser* user) override;
    void setFlashEnvironment(PiFlashCommandTarget* services, const FlashInitialSource& source) override;
    void loadMovie(const std::u16string& url) override;
    std::u16string movieUrl() override;
    void onFsCommand(const std::u16string& command, const std::u16string& args) override;
    void setFlashVariable(const std::u16string& key, const std::u16string& value) override;
    void callFunction(const std::u16string& xml) override;
    void setOwnerFlag(bool flag) override { ownerFlag_ = flag; }
    bool ownerFlag() override { return ownerFlag_; }
    void setKeyboardFocus(bool on) override;
    void setPosition(int x, int y) override;
    void setWidth(int width) override;
    void setHeight(int height) override;
    bool hitTest(int x, int y) override;
    Win32UiFlashMovie::Input onUiEvent(UiEvent& event) override;
    PiUiEventSink* uiEventSink() override;
    bool repaint(GrasterDesc& raster, const GraPointRect& rect) override;
    void releaseFlashMovie() override;

    // PixUiWin32Control: a command message goes to the movie.
    void onCommand(u64 wParam, s64 lParam) override;
    using Win32UiControl::repaint;

protected:
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    Win32UiFlashMovieControl() = default;
    ~Win32UiFlashMovieControl() override = default;

    // The sink face: input to the movie, what it passes on to the distributor's observer.
    class Sink final : public PiUiEventSink
    {
    public:
        explicit Sink(Win32UiFlashMovieControl* owner) : owner_(owner) {}
        void onUiEvent(UiEvent& event) override;

    private:
        Win32UiFlashMovieControl* owner_;
    };

    Win32UiFlashMovie* movie_ = nullptr;
    bool ownerFlag_ = false;
    PixEnvironment* environment_ = nullptr;
    PoUiDistributor* distributor_ = nullptr;
    Sink sink_{this};
};
