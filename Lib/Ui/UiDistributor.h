// Routes UI events to registered sinks: key bindings first, then the keyboard sink, the focus sink,
// and last an observer for what nobody took. Sinks are dropped when their fault-isolation domain
// ends; a binding's every entry for that sink is freed.
#pragma once

#include "Fid/Fid.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/RunMode.h"

// Holds the mouse capture of a distributor: while it does, the mouse's events go to its sink.
class PiUiCaptureHolder
{
public:
    // Another holder took the capture.
    virtual void onCaptureLost() = 0;
    virtual PiUiEventSink* uiEventSink() = 0;

protected:
    ~PiUiCaptureHolder() = default;
};

class PoUiDistributor final : public RunModeMixIn, private PiUiEventSink
{
public:
    static constexpr int MaxKeyBindings = 32;

    PoUiDistributor();

    void setUser(void* user) { user_ = user; }
    void* user() const { return user_; }
    // Replaces any previous focus sink.
    bool setFocusSink(PiUiEventSink* sink);
    void clearFocusSink() { setFocusSink(nullptr); }
    PiUiEventSink* focusSink() const { return static_cast<PiUiEventSink*>(const_cast<void*>(focus_.watched())); }
    void setObserver(PiUiEventSink* sink) { observer_ = sink; }
    PiUiEventSink* observer() const { return observer_; }
    void setKeyboardSink(PiUiEventSink* sink);
    PiUiEventSink* keyboardSink() const
    {
        return static_cast<PiUiEventSink*>(const_cast<void*>(keyboard_.watched()));
    }
    PiUiEventSink* uiEventSink() { return this; }
    // The holder replaced by another is told onCaptureLost; null releases the capture.
    void setCaptureHolder(PiUiCaptureHolder* holder);
    PiUiCaptureHolder* captureHolder() const { return capture_; }
    // Takes the first free entry; with all in use the binding is not added.
    void addKeyBinding(s32 keyCode, u32 modifierMask, u32 modifierValue, PiUiEventSink* sink);

    // Leaving Operating clears the user, both sinks, the capture holder and the observer; bindings
    // stay.
    void stopOperating() override;

private:
    struct Binding : FidTerminationWatch::Context
    {
        PoUiDistributor* owner = nullptr;
        s32 keyCode = 0;
        u32 mask = 0;
        u32 value = 0;
        FidTerminationWatch watch;
        PiUiEventSink* sink() const { return static_cast<PiUiEventSink*>(const_cast<void*>(watch.watched())); }
        void onWatchedFidTerminated() override;
    };
    struct Cleared : FidTerminationWatch::Context
    {
        FidTerminationWatch* watch = nullptr;
        void onWatchedFidTerminated() override { watch->watch(nullptr); }
    };

    ~PoUiDistributor() override;
    void onUiEvent(UiEvent& event) override;
    void route(UiEvent& event);
    static void Deliver(PiUiEventSink* sink, UiEvent& event);
    void freeBindingsOf(const void* sink);

    void* user_ = nullptr;
    FidTerminationWatch focus_;
    FidTerminationWatch keyboard_;
    Cleared focusCleared_;
    Cleared keyboardCleared_;
    PiUiEventSink* observer_ = nullptr;
    PiUiCaptureHolder* capture_ = nullptr;
    Binding bindings_[MaxKeyBindings];
};

PoUiDistributor* NewUiDistributor();
