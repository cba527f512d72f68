/*
 * Links a tool to two managers: its key table is registered with the UI event manager, and a
 * cursor mode is requested from the cursor preference manager. startOperating must fill the table
 * before engage registers it. Events and cursor answers come back through the private listener
 * interfaces and are passed to the user, if one is set.
 */
#include "Swob/SwobToolUiHelper.h"

#include "Env/EnvAccessors.h"
#include "LogApi/Log.h"
#include "Ui/PiUiInputState.h"

namespace {

LogFacilityHandle sLog(u"Ui");

constexpr s32 ToolLevel = 3;
constexpr s32 CursorPreferencePriority = 3;

}  // namespace

SwobToolUiHelper::SwobToolUiHelper() = default;

void SwobToolUiHelper::setEnvironment(PixEnvironment* environment)
{
    cursor_ = environment != nullptr ? GetGuiManCursorPreferenceManager(environment) : nullptr;
}

void SwobToolUiHelper::startOperating()
{
    table_ = WobUiKeyTable{};
    table_.source = this;
    table_.count = 2;
    table_.bindings[0] = {UiEventTypeKeyDown, 32, 32, ToolLevel, SwobToolActionKey, 0};
    table_.bindings[1] = {UiEventTypeLeftMouseButton, 32, 32, ToolLevel, 0, 0};
}

void SwobToolUiHelper::stopOperating()
{
    withdrawPreference();
}

void SwobToolUiHelper::engage(PixWobUiEventManager* manager)
{
    // The old registration goes first, because registration_ has a meaning only for the manager
    // that issued it.
    if (manager_ != nullptr)
        disengage();
    manager_ = manager;
    ZLOG(sLog, 4, u"Tool Helper %lld: Attempting to engage UI source.\n", static_cast<long long>(doid_));
    if (manager_ != nullptr)
        registration_ = manager_->registerUiSource(&table_);
    // The user is told before the cursor mode is read, so a preference set inside onEngaged()
    // still counts for this engagement.
    if (user_ != nullptr)
        user_->onEngaged();
    if (!requested_ && cursor_ != nullptr && cursorMode_ != 0) {
        requested_ = true;
        cursor_->addCursorPreferenceUser(this, cursorMode_, CursorPreferencePriority,
                                         cursorText_.empty() ? nullptr : cursorText_.c_str());
    }
}

void SwobToolUiHelper::disengage()
{
    if (manager_ != nullptr) {
        ZLOG(sLog, 4, u"Tool Helper %lld: Disengaging engage UI source.\n", static_cast<long long>(doid_));
        manager_->unregisterUiSource(registration_);
    }
    registration_ = 0;
    manager_ = nullptr;
    withdrawPreference();
}

void SwobToolUiHelper::withdrawPreference()
{
    // requested_ pairs each request with one removal: stopOperating() followed by disengage()
    // withdraws once. It is cleared before the call, so re-entry finds nothing left to withdraw.
    if (requested_ && cursor_ != nullptr) {
        requested_ = false;
        cursor_->removeCursorPreferenceUser(this);
    }
}

void SwobToolUiHelper::refreshUi()
{
    if (manager_ != nullptr)
        manager_->refreshUiSources();
}

bool SwobToolUiHelper::pointerHeld(s32 which)
{
    return which == 0 && input_ != nullptr && input_->cursorHidden() && input_->mouseButtonDown(MouseButtonLeft);
}

void SwobToolUiHelper::setCursorPreference(s32 mode, const WChar* text, bool flag)
{
    cursorMode_ = mode;
    cursorText_ = text != nullptr ? text : u"";
    cursorFlag_ = flag;
}

void SwobToolUiHelper::onUiEvent(UiEvent& event)
{
    if (user_ == nullptr)
        return;
    if ((event.type == UiEventTypeKeyDown || event.type == UiEventTypeKeyUp) && event.value0 == SwobToolActionKey)
        user_->onActionKey();
    else if (event.type == UiEventTypeLeftMouseButton)
        user_->onPointerEvent(event.value0 != 1, false);
}

void SwobToolUiHelper::onCursorModeAnswered(int mode)
{
    // The answer is compared with the mode wanted now; any other mode counts as a refusal.
    if (mode != cursorMode_ && user_ != nullptr)
        user_->onCursorModeRefused();
}
