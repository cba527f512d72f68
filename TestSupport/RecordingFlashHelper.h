// A Flash helper that records the system messages movies ask for and answers them on demand.
#pragma once

#include "NarrowText.h"
#include "UiWin32/PixGuiManFlashHelper.h"

#include <algorithm>
#include <string>
#include <vector>

class RecordingFlashHelper final : public PixGuiManFlashHelper
{
public:
    struct Shown
    {
        PixGuiManFlashResponder* responder;
        std::string text;
        std::string button1;
        std::string button2;
        StringId tag;
    };
    std::vector<Shown> shown;
    std::vector<PixGuiManFlashResponder*> cancelled;

    void showFlashSystemMessage(PixGuiManFlashResponder* responder, const std::u16string& text,
                                const std::u16string& button1, const std::u16string& button2,
                                const StringId& tag) override
    {
        shown.push_back({responder, NarrowText(text.c_str()), NarrowText(button1.c_str()), NarrowText(button2.c_str()), tag});
    }
    void cancelFlashSystemMessages(PixGuiManFlashResponder* responder) override
    {
        cancelled.push_back(responder);
        shown.erase(std::remove_if(shown.begin(), shown.end(), [responder](const Shown& s) { return s.responder == responder; }),
                    shown.end());
    }
    // The user pressed a button of the i-th message shown.
    void answer(size_t i, const char16_t* button)
    {
        const Shown s = shown.at(i);
        shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(i));
        if (s.responder != nullptr)
            s.responder->onFlashSystemMessageAnswer(s.tag, StringId(button));
    }
};
