/*
 * Times a veil over the view through requests, of which at most one is current. startRequest()
 * makes a request current, replacing the one before, and each ImChatVeil::step() moves it from
 * idle through fading in and showing to fading out. The veil owns its requests and deletes them
 * when their fade ends, when they are replaced or when it is destroyed itself; a cancelled request
 * that is not current deletes itself. A user hears of completion when the fade-out begins, or of
 * an error if the request is destroyed while the user is still attached.
 */
#include "ImLocalWorld/ImChatVeil.h"

#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"ImChat");

constexpr double Tiny = 1e-12;

}  // namespace

// --- ImChatVeil ---------------------------------------------------------------------------------

ImChatVeil::~ImChatVeil()
{
    current_ = nullptr;
    // The loop ends because each request's destructor calls forget(), which takes it out of
    // requests_.
    while (!requests_.empty())
        delete requests_.back();
}

double ImChatVeil::now()
{
    return clock_ != nullptr ? clock_->time() : 0.0;
}

void ImChatVeil::step()
{
    if (current_ == nullptr)
        return;
    ImVeilRequest* request = current_;
    // True means the fade-out is over. The request is detached before deletion, so opacity()
    // answers 0.0 if asked from a callback during it.
    if (request->step(now())) {
        current_ = nullptr;
        delete request;
    }
}

double ImChatVeil::opacity()
{
    return current_ != nullptr ? current_->opacity(now()) : 0.0;
}

PixGuiManVeilRequest* ImChatVeil::newVeilRequest()
{
    FidInnerScope domain(this);
    return ZAMTA_NEW(ImVeilRequest)(this);
}

void ImChatVeil::extendVeil(double seconds)
{
    FidInnerScope domain(this);
    if (current_ != nullptr)
        current_->extend(seconds, now());
}

void ImChatVeil::fadeWhenViewerReady()
{
    FidInnerScope domain(this);
    if (current_ != nullptr)
        current_->setFadeWhenViewerReady();
}

void ImChatVeil::takeOver(ImVeilRequest* request)
{
    if (current_ == request)
        return;
    if (ImVeilRequest* old = current_) {
        // The new request's fade-in is scaled by what the old veil left uncovered: an old opacity
        // of 0.75 passes on 0.25.
        request->scaleFadeIn(1.0 - old->opacity(now()));
        current_ = nullptr;
        // This destructor also hides the veil on the display; the new request shows it again in
        // its first step if it was given an appearance.
        delete old;
    }
    current_ = request;
}

void ImChatVeil::forget(ImVeilRequest* request)
{
    if (current_ == request)
        current_ = nullptr;
    requests_.erase(std::remove(requests_.begin(), requests_.end(), request), requests_.end());
}

// --- ImVeilRequest ------------------------------------------------------------------------------

ImVeilRequest::ImVeilRequest(ImChatVeil* owner) : owner_(owner)
{
    userWatch_.setContext(this);
    owner_->adopt(this);
}

ImVeilRequest::~ImVeilRequest()
{
    owner_->forget(this);
    if (PixRequester* user = user_) {
        // The user is detached before it is called, so it is told only once. After a fade-out has
        // begun there is no user left, and no error is sent.
        dropUser();
        FidEntryScope domain(user);
        user->onRequestError(1, u"veil request dropped");
    }
    if (PixImVeilDisplay* display = owner_->display())
        display->showVeil(false);
    ZLOG(sLog, 4, u"veil request destructor, lifting veil\n");
}

void ImVeilRequest::limits(double minimum, double maximum, bool fadeWhenViewerReady)
{
    min_ = minimum;
    max_ = maximum;
    fadeWhenViewerReady_ = fadeWhenViewerReady;
}

void ImVeilRequest::setMaxTime(double seconds)
{
    // A negative limit is switched off, so setting a maximum this way also removes the minimum.
    limits(-1.0, seconds, fadeWhenViewerReady_);
}

void ImVeilRequest::setRequester(PixRequester* user)
{
    user_ = user;
    userWatch_.watch(user);
}

void ImVeilRequest::setViewPosition(const Triple& appearance)
{
    appearance_ = appearance;
    appearanceGiven_ = true;
}

void ImVeilRequest::dropUser()
{
    user_ = nullptr;
    userWatch_.watch(nullptr);
}

void ImVeilRequest::startRequest()
{
    FidInnerScope domain(owner_);
    stageBegan_ = owner_->now();
    owner_->takeOver(this);
}

void ImVeilRequest::cancelRequest()
{
    FidInnerScope domain(owner_);
    // Dropping the user first keeps beginFadeOut() from reporting completion for a cancelled
    // request.
    dropUser();
    beginFadeOut(owner_->now());
    ZLOG(sLog, 4, u"veil request canceled\n");
    // Only the current request is stepped to the end of its fade; any other goes now.
    if (owner_->current() != this)
        delete this;
}

void ImVeilRequest::onWatchedFidTerminated()
{
    // The watched user is gone, and cancelling lets go of it without calling it.
    cancelRequest();
}

double ImVeilRequest::opacity(double t) const
{
    double o = 0.0;
    switch (stage_) {
    case StageIdle: o = 0.0; break;
    case StageShowing: o = 1.0; break;
    // The Tiny test avoids dividing by a zero fade length.
    case StageFadingIn: o = fadeIn_ < Tiny ? 1.0 : (t - stageBegan_) / fadeIn_; break;
    // With a fade-out of 2 s, 0.5 s after it began the result is 1 - 0.25 = 0.75.
    case StageFadingOut: o = fadeOut_ < Tiny ? 0.0 : 1.0 - (t - stageBegan_) / fadeOut_; break;
    }
    // A step can come later than the end of a fade, which would carry the ratio past its range.
    return std::clamp(o, 0.0, 1.0);
}

bool ImVeilRequest::step(double now)
{
    PixImVeilDisplay* display = owner_->display();
    switch (stage_) {
    case StageIdle:
        stage_ = StageFadingIn;
        // The fade is timed from the first step, not from startRequest(), so a wait in between
        // does not shorten it.
        stageBegan_ = now;
        if (appearanceGiven_ && display != nullptr)
            display->showVeil(true);
        // Without a fade-in the request falls through and is showing within this same step.
        if (fadeIn_ >= Tiny)
            break;
        [[fallthrough]];
    case StageFadingIn:
        if (stageBegan_ + fadeIn_ <= now) {
            stage_ = StageShowing;
            stageBegan_ = now;
            ZLOG(sLog, 4, u"veil request displaying veil (%lf, %lf)\n", min_, max_);
            if (appearanceGiven_ && display != nullptr)
                display->setVeilAppearance(appearance_);
        }
        break;
    case StageShowing:
        // The minimum outranks both reasons to fade. With limits of 3 and 10 s and showing begun
        // at 100, the veil stays at 102 even if the viewer is ready, may go at 104 if it is, and
        // goes at 110.5 regardless.
        if (min_ >= 0.0 && stageBegan_ + min_ > now) {
            ZLOG(sLog, 5, u"ImVeilRequest min time hasn't passed yet. minTime: %lf timeStageBegan: %lf now: %lf\n",
                 min_, stageBegan_, now);
        } else if (fadeWhenViewerReady_ && display != nullptr && display->veilViewerReady()) {
            ZLOG(sLog, 4, u"ImVeilRequest transition to fade out due to viewer\n");
            beginFadeOut(now);
        } else if (max_ >= 0.0 && stageBegan_ + max_ < now) {
            ZLOG(sLog, 4, u"ImVeilRequest past max time: %lf\n", max_);
            beginFadeOut(now);
        }
        break;
    // The only stage that can answer true, on which the owner deletes the request.
    case StageFadingOut: return stageBegan_ + fadeOut_ <= now;
    }
    return false;
}

void ImVeilRequest::beginFadeOut(double t)
{
    // The stage changes before the user is called, so an extend() made from the completion
    // callback is ignored.
    stage_ = StageFadingOut;
    stageBegan_ = t;
    if (PixRequester* user = user_) {
        dropUser();
        FidEntryScope domain(user);
        user->onRequestComplete();
    }
    if (PixImVeilDisplay* display = owner_->display())
        display->showVeil(false);
    ZLOG(sLog, 4, u"veil request removing veil\n");
}

void ImVeilRequest::extend(double seconds, double now)
{
    if (stage_ == StageFadingOut)
        return;
    ZLOG(sLog, 5, u"ImVeilRequest extending veil %lf seconds.\n", seconds);
    // Limits count from the start of showing, so before that stage the expected end of the fade-in
    // is the base. If the fade-in began at 100 and takes 2 s, extending by 5 s at 101 gives 101 +
    // 5 - 102 = 4, and the veil holds until 106.
    const double base = stageBegan_ + (stage_ == StageShowing ? 0.0 : fadeIn_);
    const double wanted = now + seconds - base;
    // An extension can only lengthen the minimum; a shorter one changes nothing.
    if (min_ < 0.0 || min_ < wanted)
        min_ = wanted;
    // The maximum still wins: a wanted minimum of 4 under a maximum of 3 becomes 3.
    if (max_ >= 0.0 && min_ > max_)
        min_ = max_;
    ZLOG(sLog, 5, u"extended veil (%lf, %lf)\n", min_, max_);
}
