// The loading veil's requests, as the GUI manager offers them (published with
// SetGuiManVeilManager): a request darkens the 3-D view, shows up to two pages over it and lifts
// when the viewer is ready or a time limit runs out.
#pragma once

class PixRequest;
class PixRequester;
class PoxHttpQuery;
class StringId;
class Triple;

// Times are seconds; a limit of -1 means none.
class PixGuiManVeilRequest
{
public:
    virtual void setFadeInTime(double seconds) = 0;
    virtual void setFadeOutTime(double seconds) = 0;
    // Maximum; no minimum.
    virtual void setMaxTime(double seconds) = 0;
    // No limits; fades as soon as the viewer is ready.
    virtual void setUntilViewerReady() = 0;
    virtual void setMinMaxTimeUntilViewerReady(double minimum, double maximum) = 0;
    virtual void setMinTimeUntilViewerReady(double minimum) = 0;
    virtual void setMaxTimeUntilViewerReady(double maximum) = 0;
    // Stays until cancelled or replaced.
    virtual void setIndefinite() = 0;
    // Told once: completed when the veil fades out, failed when it is deleted first.
    virtual void setRequester(PixRequester* requester) = 0;
    virtual void setUrl(const StringId& url) = 0;
    virtual void setSecondUrl(const StringId& url) = 0;
    virtual void setQuery(const PoxHttpQuery* query) = 0;
    virtual void setViewPosition(const Triple& position) = 0;
    // startRequest makes it current; cancelRequest fades it out without telling the requester (a
    // request never started is freed at once).
    virtual PixRequest* request() = 0;
    virtual void setUntilViewerReadyAgain() = 0;

protected:
    ~PixGuiManVeilRequest() = default;
};

class PixGuiManVeilManager
{
public:
    // Owned by the caller until started.
    virtual PixGuiManVeilRequest* newVeilRequest() = 0;
    virtual bool veilActive() = 0;
    virtual void extendVeil(double seconds) = 0;
    virtual void fadeWhenViewerReady() = 0;

protected:
    ~PixGuiManVeilManager() = default;
};
