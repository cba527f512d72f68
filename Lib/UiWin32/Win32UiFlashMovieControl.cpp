/*
 * Puts a movie host behind a control: startOperating creates the host, stopOperating destroys it,
 * and the calls between are forwarded to it. Without a host, setters do nothing and queries give a
 * neutral answer. Input that comes through the sink goes to the movie first, and what the movie
 * passes on continues to the distributor's observer.
 */
#include "UiWin32/Win32UiFlashMovieControl.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Ui/UiDistributor.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"UiWin32");

Win32UiControl* Win32UiFlashMovieControl::make()
{
    auto* control = ZAMTA_NEW_TAG("CComObject< Win32UiFlashMovie >", SystemNew, false) Win32UiFlashMovieControl;
    control->clearConfiguredState();
    return control;
}

// Leaves movie_ alone, since its lifetime belongs to startOperating and stopOperating.
void Win32UiFlashMovieControl::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    ownerFlag_ = false;
    environment_ = nullptr;
    distributor_ = nullptr;
}

void Win32UiFlashMovieControl::startOperating()
{
    // The command services start as null and arrive later through setFlashEnvironment. The host
    // takes ownership of the runtime made here.
    movie_ = ZAMTA_NEW_TAG("Win32UiFlashMovieHost", SystemNew, false)
        Win32UiFlashMovie(NewFlashRuntime(Win32FlashPlayerFolder()), nativeDesktop(), DefaultEventQueue(), nullptr);
    // A distributor set before the start was only stored, so it reaches the movie here.
    movie_->setUiEventDistributor(distributor_, &sink_);
}

void Win32UiFlashMovieControl::stopOperating()
{
    // Capture and focus are given up while the movie still exists, so that the distributor is not
    // left with a holder that has been deleted. The null test covers a stop without a movie.
    if (movie_ != nullptr) {
        movie_->setCapture(false);
        movie_->setKeyboardFocus(false);
    }
    leaveControlList();
    delete movie_;
    movie_ = nullptr;
}

void Win32UiFlashMovieControl::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    if (movie_ != nullptr)
        movie_->setEnvironment(environment);
}

void Win32UiFlashMovieControl::setUiEventDistributor(PoUiDistributor* distributor)
{
    // Stored as well as forwarded: startOperating hands it to a new movie, and the sink reads it
    // to find the observer.
    distributor_ = distributor;
    if (movie_ != nullptr)
        movie_->setUiEventDistributor(distributor, &sink_);
}

void Win32UiFlashMovieControl::setUiFlashMovieUser(PixUiFlashMovieUser* user)
{
    // The user is not remembered here, so a call before startOperating has no effect.
    if (movie_ != nullptr)
        movie_->setUiFlashMovieUser(user);
}

void Win32UiFlashMovieControl::setFlashEnvironment(PiFlashCommandTarget* services, const FlashInitialSource& source)
{
    if (movie_ == nullptr)
        return;
    movie_->setServices(services);
    movie_->setInitialSource(source);
}

void Win32UiFlashMovieControl::loadMovie(const std::u16string& url)
{
    if (movie_ != nullptr)
        movie_->loadMovie(url);
}

std::u16string Win32UiFlashMovieControl::movieUrl()
{
    return movie_ != nullptr ? movie_->movieUrl() : std::u16string();
}

void Win32UiFlashMovieControl::onFsCommand(const std::u16string& command, const std::u16string& args)
{
    if (movie_ != nullptr)
        movie_->onFsCommand(command, args);
}

void Win32UiFlashMovieControl::setFlashVariable(const std::u16string& key, const std::u16string& value)
{
    if (movie_ != nullptr)
        movie_->setFlashVariable(key, value);
}

void Win32UiFlashMovieControl::callFunction(const std::u16string& xml)
{
    if (movie_ != nullptr)
        movie_->callFunction(xml);
}

void Win32UiFlashMovieControl::setKeyboardFocus(bool on)
{
    if (movie_ != nullptr)
        movie_->setKeyboardFocus(on);
}

void Win32UiFlashMovieControl::setPosition(int x, int y)
{
    Win32UiControl::setPosition(x, y);
    if (movie_ != nullptr)
        movie_->setPosition(x, y);
}

void Win32UiFlashMovieControl::setWidth(int width)
{
    Win32UiControl::setWidth(width);
    if (movie_ != nullptr)
        movie_->setWidth(width);
}

void Win32UiFlashMovieControl::setHeight(int height)
{
    Win32UiControl::setHeight(height);
    if (movie_ != nullptr)
        movie_->setHeight(height);
}

bool Win32UiFlashMovieControl::hitTest(int x, int y)
{
    return movie_ != nullptr && movie_->hitTest(x, y);
}

Win32UiFlashMovie::Input Win32UiFlashMovieControl::onUiEvent(UiEvent& event)
{
    return movie_ != nullptr ? movie_->onUiEvent(event) : Win32UiFlashMovie::Input::Dropped;
}

PiUiEventSink* Win32UiFlashMovieControl::uiEventSink()
{
    // Depends on activation, so the answer can change from null once a movie has loaded; ask again
    // instead of keeping an early result.
    return movie_ != nullptr && movie_->activated() ? &sink_ : nullptr;
}

void Win32UiFlashMovieControl::Sink::onUiEvent(UiEvent& event)
{
    // Dropped and Consumed both end the event here; only PassOn goes further.
    if (owner_->onUiEvent(event) != Win32UiFlashMovie::Input::PassOn || owner_->distributor_ == nullptr)
        return;
    PiUiEventSink* next = owner_->distributor_->observer();
    // The observer may be this very sink, and calling it again would recurse without end.
    if (next != nullptr && next != this)
        next->onUiEvent(event);
}

bool Win32UiFlashMovieControl::repaint(GrasterDesc& raster, const GraPointRect& rect)
{
    // Having no movie counts as a failed drawing, hence true.
    return movie_ == nullptr || movie_->repaint(raster, rect);
}

void Win32UiFlashMovieControl::onCommand(u64 wParam, s64 lParam)
{
    if (movie_ != nullptr)
        movie_->forwardCommand(wParam, lParam);
}

void Win32UiFlashMovieControl::releaseFlashMovie()
{
    // Copied first because the log line needs it; deleteMe comes last, as no member may be touched
    // after it.
    const std::u16string url = movieUrl();
    ZLOG(sLog, 4, u"releaseFlashMovie(): %s\n", url.c_str());
    leaveControlList();
    deleteMe();
}
