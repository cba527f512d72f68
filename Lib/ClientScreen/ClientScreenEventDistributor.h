// The first receiver of every UI event of the viewport: it passes each event through ten stages
// (spies, the four focus holders, the chat input, the target picked under the mouse, the default
// sink) and picks the target under the mouse among the GUI, the GUI windows and the 2-D hot spots.
#pragma once

#include "Ui/PiUiFocusDistributor.h"
#include "Ui/UiEvent.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixRenTwodPrioritizedElement;

// Something the picker may return: it takes the events routed to it and may carry a priority.
class PixClientScreenPickable
{
public:
    virtual PiUiEventSink* pickedUiEventSink() = 0;
    // Null without a priority face (the priority is then 2.0).
    virtual PixRenTwodPrioritizedElement* prioritizedElement() = 0;

protected:
    ~PixClientScreenPickable() = default;
};

// The GUI manager or the GUI window manager as the picker asks them.
class PixClientScreenPickSource
{
public:
    virtual PixClientScreenPickable* pickableAt(int x, int y) = 0;
    // A left button went down outside the GUI.
    virtual void onLeftClickMissed() {}

protected:
    ~PixClientScreenPickSource() = default;
};

// The 2-D-UI manager as the picker asks it.
class PixClientScreenHotSpotSource
{
public:
    // The hot spot at (x, y) and its distance to the point; null for none.
    virtual PixClientScreenPickable* hotSpotAt(int x, int y, float* distance) = 0;
    // No hot spot is under the mouse.
    virtual void clearHotSpotUnderMouse() = 0;

protected:
    ~PixClientScreenHotSpotSource() = default;
};

class PixClientScreenTooltips
{
public:
    virtual void mouseOver(const UiEvent& event, int x, int y) = 0;

protected:
    ~PixClientScreenTooltips() = default;
};

// The chat manager's text input.
class PixClientScreenChatInput
{
public:
    // Null while there is no input.
    virtual PiUiEventSink* chatInputSink() = 0;
    virtual bool chatInputActive() = 0;
    // Whether the input takes events of this type at all (an input of keys only leaves the
    // pointer's events to the pick).
    virtual bool chatInputTakes(s32 type)
    {
        (void)type;
        return true;
    }

protected:
    ~PixClientScreenChatInput() = default;
};

// The application's operation behind Ctrl+Shift+L.
class PixClientScreenLocalAccess
{
public:
    virtual void enableLocalAccess() = 0;

protected:
    ~PixClientScreenLocalAccess() = default;
};

// The services the distribution asks; any may be null.
struct ClientScreenEventServices
{
    PixClientScreenPickSource* guiManager = nullptr;
    PixClientScreenPickSource* guiWindowManager = nullptr;
    PixClientScreenHotSpotSource* twoduiManager = nullptr;
    PixClientScreenTooltips* tooltipManager = nullptr;
    PixClientScreenChatInput* chatManager = nullptr;
    PixClientScreenLocalAccess* application = nullptr;
};

// The key of Ctrl+Shift+L.
constexpr s32 ClientScreenLocalAccessKey = 76;

class ClientScreenEventDistributor final : public PiUiFocusDistributor, public PiUiEventSink
{
public:
    ClientScreenEventDistributor() = default;
    ClientScreenEventDistributor(const ClientScreenEventDistributor&) = delete;
    ClientScreenEventDistributor& operator=(const ClientScreenEventDistributor&) = delete;

    void setServices(const ClientScreenEventServices& services) { services_ = services; }
    const ClientScreenEventServices& services() const { return services_; }
    // The sink of the last stage (the viewport's UI distributor).
    void setDefaultUiEventSink(PiUiEventSink* sink) { defaultSink_ = sink; }
    PiUiEventSink* defaultUiEventSink() const { return defaultSink_; }
    // Where repaint events go (the window painter's sink).
    void setRepaintSink(PiUiEventSink* sink) { repaintSink_ = sink; }
    // Events arrive only while operating.
    void setOperating(bool operating) { operating_ = operating; }

    // The four focus holders: mouse, exclusive (modal), key (keyboard), default key (priority).
    void setMouseFocus(PiUiFocusHolder* holder) override;
    PiUiFocusHolder* mouseFocus() override { return mouseHolder_; }
    void setModalFocus(PiUiFocusHolder* holder) override;
    PiUiFocusHolder* modalFocus() override { return exclusiveHolder_; }
    void setKeyboardFocus(PiUiFocusHolder* holder) override;
    PiUiFocusHolder* keyboardFocus() override { return keyHolder_; }
    void setPriorityFocus(PiUiFocusHolder* holder) override
    {
        defaultKeyHolder_ = holder;
        noteRoutes();
    }
    PiUiFocusHolder* priorityFocus() override { return defaultKeyHolder_; }
    PiUiEventSink* passOnUiEventSink() override { return this; }

    // Spies see every event first, in the order added.
    void addUiEventSpy(PiUiEventSink* spy);
    // Removes the first entry of that spy.
    void removeUiEventSpy(PiUiEventSink* spy);
    size_t spyCount() const { return spies_.size(); }

    PixClientScreenPickable* pickUiEventTarget(int x, int y);
    bool twoduiNotHit() const { return twoduiNotHit_; }
    bool guiNotHit() const { return guiNotHit_; }
    // The stage of the event being distributed; 0 between events.
    int distributionStage() const { return stage_; }
    // The stage that ended the last distribution.
    int lastStage() const { return lastStage_; }

    void onUiEvent(UiEvent& event) override;

private:
    PixClientScreenPickable* pick(int x, int y);
    int distribute(UiEvent& event, bool clickedIn);
    void pickStage(UiEvent& event, int x, int y);
    void deliverToPicked(UiEvent& event);
    bool deliverThrough(PiUiFocusHolder* holder, UiEvent& event);
    int distributeToSpiesAndHolders(UiEvent& event, bool clickedIn);
    // Whether a spy or a focus holder is set, so that an event without them skips stages 1 to 5
    // with one test.
    void noteRoutes()
    {
        routed_ = !spies_.empty() || mouseHolder_ != nullptr || exclusiveHolder_ != nullptr ||
                  keyHolder_ != nullptr || defaultKeyHolder_ != nullptr;
    }

    ClientScreenEventServices services_;
    PiUiEventSink* defaultSink_ = nullptr;
    PiUiEventSink* repaintSink_ = nullptr;
    bool operating_ = false;
    PiUiFocusHolder* mouseHolder_ = nullptr;
    PiUiFocusHolder* exclusiveHolder_ = nullptr;
    PiUiFocusHolder* keyHolder_ = nullptr;
    PiUiFocusHolder* defaultKeyHolder_ = nullptr;
    std::vector<PiUiEventSink*> spies_;
    bool routed_ = false;
    int stage_ = 0;
    int lastStage_ = 0;
    PixClientScreenPickable* picked_ = nullptr;
    bool twoduiNotHit_ = true;
    bool guiNotHit_ = true;
};

// Delivers the event inside the sink's fault-isolation domain; false when that domain faulted.
bool ClientScreenDeliverUiEvent(PiUiEventSink* sink, UiEvent& event);
