// The GUI manager's help for Flash movies (found with GetGuiManFlashHelper): system messages with
// one or two buttons whose answer goes back to the movie that asked.
#pragma once

#include "ZamtaCore/StringId.h"

#include <string>

// The side of a movie that takes the answer to its system message.
class PixGuiManFlashResponder
{
public:
    // The button pressed ("0" the first, "1" the second) for the tag the movie gave.
    virtual void onFlashSystemMessageAnswer(const StringId& tag, const StringId& button) = 0;

protected:
    ~PixGuiManFlashResponder() = default;
};

class PixGuiManFlashHelper
{
public:
    // Shows the text with its buttons (an empty second text: one button); the answer goes to the
    // responder (may be null: nobody hears it) with the tag (may be null).
    virtual void showFlashSystemMessage(PixGuiManFlashResponder* responder, const std::u16string& text,
                                        const std::u16string& button1, const std::u16string& button2,
                                        const StringId& tag) = 0;
    // The responder's pending messages are forgotten.
    virtual void cancelFlashSystemMessages(PixGuiManFlashResponder* responder) = 0;

protected:
    ~PixGuiManFlashHelper() = default;
};
