// The out-of-world transition manager: the client's out-of-world state and whether the client is
// idle. Published in the environment under OutZamtaTransitionManagerEnvName; the notifier of the
// state's changes under OutZamtaTransitionNotifierEnvName.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The client's out-of-world state.
constexpr u32 OutZamtaClientStateNull = 0;
constexpr u32 OutZamtaClientStateOutZamta = 1;
constexpr u32 OutZamtaClientStateInZamta = 2;

class PiGuiWindow;

class PixOutZamtaTransitionManager
{
public:
    virtual u32 outZamtaClientState() = 0;
    virtual void requestSetOutZamtaClientState(u32 state) = 0;
    // True while a native window covers the centre of the view or the frame window is in the
    // background; the 3-D painter then lets the main loop wait.
    virtual bool clientIdle() = 0;

    // Gives the GUI window the keyboard focus.
    virtual void setOutZamtaFocus(PiGuiWindow*) {}
    // Minimises the frame window.
    virtual void requestOutZamtaIconic() {}
    // Counters of requests that suppress the dimming, the mouse capture and the busy state (never
    // below 0), and one flag that suppresses the Control-key toggle.
    virtual void addVeilSuppressRequest() {}
    virtual void removeVeilSuppressRequest() {}
    virtual bool veilSuppressed() { return false; }
    virtual void addCaptureSuppressRequest() {}
    virtual void removeCaptureSuppressRequest() {}
    virtual bool captureSuppressed() { return false; }
    virtual void addControlKeySuppressRequest() {}
    virtual void removeControlKeySuppressRequest() {}
    virtual bool controlKeySuppressed() { return false; }
    virtual void addBusyRequest() {}
    virtual void removeBusyRequest() {}
    virtual bool busyRequest() { return false; }

protected:
    ~PixOutZamtaTransitionManager() = default;
};

// Told when the client enters (1) or leaves (2) its browser state.
class PixOutZamtaTransitionNotify
{
public:
    virtual void onOutZamtaTransition(int state) = 0;

protected:
    ~PixOutZamtaTransitionNotify() = default;
};

class PixOutZamtaTransitionNotifier
{
public:
    virtual int addTransitionNotify(PixOutZamtaTransitionNotify* notify) = 0;
    virtual void removeTransitionNotify(int id) = 0;
    // 1 in the browser state, else 2.
    virtual int transitionState() = 0;

protected:
    ~PixOutZamtaTransitionNotifier() = default;
};
