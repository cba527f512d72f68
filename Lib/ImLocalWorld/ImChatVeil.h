// The chat's loading veil: requests that fade a veil in over the chat's 3-D view, keep it while the
// scene is not ready and fade it out. At most one request is current; a newer one takes over,
// continuing the old one's opacity. The chat steps the current request each step.
#pragma once

#include "Fid/Fid.h"
#include "GuiMan/GuiManVeil.h"
#include "Math/Triple.h"
#include "ZamtaRequestApi/Request.h"

#include <vector>

class ImVeilRequest;
class PiTimeClock;

// The veil of the chat's local world.
class PixImVeilDisplay
{
public:
    virtual void showVeil(bool shown) = 0;
    // The appearance record, handed on as the request got it.
    virtual void setVeilAppearance(const Triple& appearance) = 0;
    virtual bool veilViewerReady() = 0;

protected:
    ~PixImVeilDisplay() = default;
};

class ImChatVeil final : public PixGuiManVeilManager
{
public:
    ImChatVeil(PiTimeClock* clock, PixImVeilDisplay* display) : clock_(clock), display_(display) {}
    // Destroys every request it made that is still alive.
    ~ImChatVeil();
    ImChatVeil(const ImChatVeil&) = delete;
    ImChatVeil& operator=(const ImChatVeil&) = delete;

    // Moves the current request through its stages.
    void step();
    // The current request's opacity now (0 without one).
    double opacity();
    ImVeilRequest* current() const { return current_; }

    // PixGuiManVeilManager
    PixGuiManVeilRequest* newVeilRequest() override;
    bool veilActive() override { return current_ != nullptr; }
    void extendVeil(double seconds) override;
    void fadeWhenViewerReady() override;

    // For the requests.
    double now();
    PixImVeilDisplay* display() const { return display_; }
    // Makes the request current, continuing the current one's opacity.
    void takeOver(ImVeilRequest* request);
    // The request ended: it is no longer current or owned.
    void forget(ImVeilRequest* request);
    void adopt(ImVeilRequest* request) { requests_.push_back(request); }

private:
    PiTimeClock* clock_;
    PixImVeilDisplay* display_;
    ImVeilRequest* current_ = nullptr;
    std::vector<ImVeilRequest*> requests_;
};

class ImVeilRequest final : public PixGuiManVeilRequest, public PixRequest, public FidTerminationWatch::Context
{
public:
    enum Stage
    {
        StageIdle = 0,
        StageFadingIn = 1,
        StageShowing = 2,
        StageFadingOut = 3,
    };

    explicit ImVeilRequest(ImChatVeil* owner);
    // Tells a user still set that the request was dropped and hides the veil.
    ~ImVeilRequest();
    ImVeilRequest(const ImVeilRequest&) = delete;
    ImVeilRequest& operator=(const ImVeilRequest&) = delete;

    // PixGuiManVeilRequest
    void setFadeInTime(double seconds) override { fadeIn_ = seconds; }
    void setFadeOutTime(double seconds) override { fadeOut_ = seconds; }
    void setMaxTime(double seconds) override;
    void setUntilViewerReady() override { limits(-1.0, -1.0, true); }
    void setMinMaxTimeUntilViewerReady(double minimum, double maximum) override { limits(minimum, maximum, true); }
    void setMinTimeUntilViewerReady(double minimum) override { limits(minimum, -1.0, true); }
    void setMaxTimeUntilViewerReady(double maximum) override { limits(-1.0, maximum, true); }
    void setIndefinite() override { limits(-1.0, -1.0, false); }
    void setRequester(PixRequester* user) override;
    void setUrl(const StringId&) override {}
    void setSecondUrl(const StringId&) override {}
    void setQuery(const PoxHttpQuery*) override {}
    // The appearance record.
    void setViewPosition(const Triple& appearance) override;
    PixRequest* request() override { return this; }
    void setUntilViewerReadyAgain() override { setUntilViewerReady(); }

    // PixRequest
    void startRequest() override;
    void cancelRequest() override;

    // FidTerminationWatch::Context: the user's domain ended.
    void onWatchedFidTerminated() override;

    double opacity(double t) const;
    // True when the fade-out has ended and the request should go.
    bool step(double now);
    void extend(double seconds, double now);
    void setFadeWhenViewerReady() { fadeWhenViewerReady_ = true; }
    void scaleFadeIn(double factor) { fadeIn_ *= factor; }

    double fadeInTime() const { return fadeIn_; }
    double fadeOutTime() const { return fadeOut_; }
    double minTime() const { return min_; }
    double maxTime() const { return max_; }
    bool fadesWhenViewerReady() const { return fadeWhenViewerReady_; }
    Stage stage() const { return stage_; }
    double stageBegan() const { return stageBegan_; }

private:
    void limits(double minimum, double maximum, bool fadeWhenViewerReady);
    void beginFadeOut(double t);
    void dropUser();

    ImChatVeil* owner_;
    double fadeIn_ = 3.0;
    double fadeOut_ = 3.0;
    double min_ = -1.0;
    double max_ = -1.0;
    bool fadeWhenViewerReady_ = false;
    PixRequester* user_ = nullptr;
    FidTerminationWatch userWatch_;
    Triple appearance_;
    bool appearanceGiven_ = false;
    Stage stage_ = StageIdle;
    double stageBegan_ = 0.0;
};
