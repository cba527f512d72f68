// System messages that Flash movies show with one or two buttons: the answer comes back as the
// GUI command "flashresponse" with the message's id and the button, which the GUI commands hand to
// the movie's responder. Published with SetGuiManFlashHelper.
#pragma once

#include "UiWin32/PixGuiManFlashHelper.h"

class PixEnvironment;
class PoxGuiManGuiCommands;

// Seconds a Flash system message stays up.
constexpr u32 GuiManFlashMessageTimeout = 60;

class GuiManFlashHelper final : public PixGuiManFlashHelper
{
public:
    // commands: where the pending answers wait (may be null: no answer reaches a responder).
    GuiManFlashHelper(PixEnvironment* env, PoxGuiManGuiCommands* commands) : env_(env), commands_(commands) {}

    // Nothing without a pilot. The message goes to the pilot through the system-message sender.
    void showFlashSystemMessage(PixGuiManFlashResponder* responder, const std::u16string& text,
                                const std::u16string& button1, const std::u16string& button2,
                                const StringId& tag) override;
    void cancelFlashSystemMessages(PixGuiManFlashResponder* responder) override;

private:
    PixEnvironment* env_;
    PoxGuiManGuiCommands* commands_;
    int next_ = 0;
};
