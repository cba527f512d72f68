// Chat balloons that record what the chat manager hands them, as text lines, and answer the
// visibility of avatars from a table.
#pragma once

#include "Acc/PixAccChatBalloons.h"
#include "NarrowText.h"
#include "Ui/UiEvent.h"

#include <map>
#include <string>
#include <vector>

// Counts the key events handed to the balloons.
struct CountingKeySink final : PiUiEventSink
{
    void onUiEvent(UiEvent&) override { ++events; }
    int events = 0;
};

struct RecordingChatBalloons final : PixAccChatBalloonsDriver, PixAccChatBalloons, PixAccChatBalloonVisibility
{
    // PixAccChatBalloonsDriver
    void setBalloonUser(PixAccBalloonUser* u) override { user = u; }
    void setAvatarTracker(PixAccAvatarTracker* t) override { tracker = t; }
    void setChatMates(PixAccChatMates* m) override { chatMates = m; }
    void setMaxAvatars(int n) override { maxAvatars = n; }
    void setEnvironment(PixEnvironment* e) override { environment = e; }
    void setFileSystem(void* fs) override { fileSystem = fs; }
    void setClientScreen(void* s) override { clientScreen = s; }
    void setTextureManager(void* t) override { textureManager = t; }
    void setFocusDistributor(void* d) override { focusDistributor = d; }
    void setEventTimeClock(PiTimeClock* c) override { eventTimeClock = c; }
    void setEventQueue(PiEventQueue* q) override { eventQueue = q; }
    void setSoundManager(PixSoundManager3* s) override { soundManager = s; }
    void setRenderSettings(const RenderSettingsBlock&) override { calls.push_back("renderSettings"); }
    void setSubviewable(ViewerSubviewableDescNode* r) override { subviewable = r; }
    void positionForView() override { calls.push_back("positionForView"); }
    void draw() override { calls.push_back("draw"); }
    void setChatSource(void* pilot) override { chatSource = pilot; }
    void setProfanityFilter(void* f) override { filter = f; }
    void setRunMode(int mode) override { runMode = mode; }
    void step() override { ++steps; }
    void notifyMessageSentFromPilot() override { calls.push_back("sentFromPilot"); }
    bool receiveText(u64 doid, const WChar* text, AccMessageTrigger trigger) override
    {
        calls.push_back("text " + std::to_string(doid) + " " + NarrowText(text) + " " + std::to_string(trigger));
        return showText;
    }
    void addNewline(u64 doid, int balloonId, bool next) override
    {
        calls.push_back("newline " + std::to_string(doid) + " " + std::to_string(balloonId) + (next ? " next" : ""));
    }
    void addBackSpace(u64 doid) override { calls.push_back("backspace " + std::to_string(doid)); }
    void setBalloonReference(u64 doid, u64 referenced, int balloonId) override
    {
        calls.push_back("reference " + std::to_string(doid) + " " + std::to_string(referenced) + " " +
                        std::to_string(balloonId));
    }
    void applyDisplayAttribute(u64 doid, const AccChatDisplayAttribute& a) override
    {
        calls.push_back("display " + std::to_string(doid) + " flags " + std::to_string(a.flags));
    }
    void enqueueText(const WChar* text) override { calls.push_back("enqueue " + NarrowText(text)); }
    PixAccChatBalloons* publicFace() override { return this; }
    PiUiEventSink* keySink() override { return &keys; }
    void deleteMe() override { ++deleted; }

    CountingKeySink keys;

    // PixAccChatBalloons
    bool selectedBalloon(u64* doid, float* y) override
    {
        *doid = 0;
        *y = 0;
        return false;
    }
    void selectNextBalloon(int) override {}
    void selectBalloonAt(u64, float, float) override {}
    void clearSelection() override {}
    void referenceSelectedBalloon() override {}
    void setFrozen(bool) override {}
    void setPilotTextColor(u32 rgb) override { pilotColor = rgb; }
    u32 pilotTextColor() override { return pilotColor; }
    void setVisibilitySource(PixAccChatBalloonVisibility*) override {}
    void refreshVisibility() override {}
    PixAccChatBalloonVisibility* visibility() override { return this; }
    void takeFocus() override {}
    bool canType() override { return typing; }
    const AccBalloonAvatarInfo* avatarInfo(u64) override { return nullptr; }
    void setTypingSuppressed(bool suppressed) override { typingSuppressed.push_back(suppressed); }

    // PixAccChatBalloonVisibility
    int balloonVisibility(u64 doid) override
    {
        auto it = visibilities.find(doid);
        return it != visibilities.end() ? it->second : AccChatBalloonVisibilityDefault;
    }

    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    PixAccBalloonUser* user = nullptr;
    PixAccAvatarTracker* tracker = nullptr;
    PixAccChatMates* chatMates = nullptr;
    PixEnvironment* environment = nullptr;
    void* fileSystem = nullptr;
    void* clientScreen = nullptr;
    void* textureManager = nullptr;
    void* focusDistributor = nullptr;
    PiTimeClock* eventTimeClock = nullptr;
    PiEventQueue* eventQueue = nullptr;
    PixSoundManager3* soundManager = nullptr;
    ViewerSubviewableDescNode* subviewable = nullptr;
    void* chatSource = nullptr;
    void* filter = nullptr;
    int maxAvatars = 0;
    int runMode = 0;
    int steps = 0;
    int deleted = 0;
    bool showText = true;
    // What canType answers.
    bool typing = true;
    u32 pilotColor = 0;
    std::map<u64, int> visibilities;
    std::vector<std::string> calls;
    // Each setTypingSuppressed flag in order.
    std::vector<bool> typingSuppressed;
};
