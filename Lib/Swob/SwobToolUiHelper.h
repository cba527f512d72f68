// The input of an object the user holds and uses as a tool: its action key and a pointer event,
// registered with the UI event manager while the tool is in use, and, while engaged, a cursor mode
// of the tool's choosing asked of the cursor preference manager.
#pragma once

#include "AppApi/PixGuiManCursorPreferences.h"
#include "HostApi/PixWobUiSource.h"
#include "Ui/UiEvent.h"

#include <string>

class PiUiInputState;
class PixEnvironment;

class PixSwobToolUiHelperUser
{
public:
    virtual void onPointerEvent(bool pressed, bool extra) = 0;
    virtual void onCursorModeRefused() = 0;
    virtual void onActionKey() = 0;
    virtual void reserved3() {}
    virtual void reserved4() {}
    virtual void reserved5() {}
    virtual void onEngaged() = 0;

protected:
    ~PixSwobToolUiHelperUser() = default;
};

// The tool's action key.
constexpr s32 SwobToolActionKey = 173;

class SwobToolUiHelper final : private PixWobUiSource,
                               private PiUiEventSink,
                               private PixGuiManCursorPreferenceListener
{
public:
    SwobToolUiHelper();
    SwobToolUiHelper(const SwobToolUiHelper&) = delete;
    SwobToolUiHelper& operator=(const SwobToolUiHelper&) = delete;

    void setUser(PixSwobToolUiHelperUser* user) { user_ = user; }
    // The cursor preference manager comes from the environment; the environment is not kept.
    void setEnvironment(PixEnvironment* environment);
    void setDoid(u64 doid) { doid_ = doid; }
    // The platform's keyboard and mouse state (null: none).
    void setInputState(PiUiInputState* state) { input_ = state; }
    // The key table from its template.
    void startOperating();
    // Withdraws a requested cursor preference; the key table stays registered.
    void stopOperating();

    void engage(PixWobUiEventManager* manager);
    void disengage();
    bool engaged() const { return manager_ != nullptr; }
    void refreshUi();
    // Only button 0 (0), while the cursor is hidden in capture and the left button is down.
    bool pointerHeld(s32 which);
    // Asked for at the next engage (mode 0: none); the text shows in the manager's confirmation.
    void setCursorPreference(s32 mode, const WChar* text, bool flag);

    const WobUiKeyTable& keyTable() const { return table_; }
    PixWobUiSource* uiSource() { return this; }
    PiUiEventSink* eventSink() { return this; }
    PixGuiManCursorPreferenceListener* cursorListener() { return this; }

private:
    // PixWobUiSource
    PiUiEventSink* uiEventSink() override { return this; }
    void uiBindingsChanged() override {}
    void uiCategoryChanged(s32, bool) override {}
    // PiUiEventSink
    void onUiEvent(UiEvent& event) override;
    // PixGuiManCursorPreferenceListener
    void onCursorModeChanged(int) override {}
    void onCursorModeAnswered(int mode) override;

    void withdrawPreference();

    WobUiKeyTable table_;
    u32 registration_ = 0;
    PixSwobToolUiHelperUser* user_ = nullptr;
    PixWobUiEventManager* manager_ = nullptr;
    u64 doid_ = 0;
    PixGuiManCursorPreferenceManager* cursor_ = nullptr;
    s32 cursorMode_ = 0;
    std::u16string cursorText_;
    bool cursorFlag_ = false;
    bool requested_ = false;
    PiUiInputState* input_ = nullptr;
};
