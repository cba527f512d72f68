// The chat sender of a client: its listeners, which hear each line the test has the pilot finish,
// and the texts sent. The other operations do nothing.
#pragma once

#include "Acc/PixAccManager.h"

#include <algorithm>
#include <string>
#include <vector>

class RecordingAccMessageSender final : public PixAccMessageSender
{
public:
    void addMessageListener(PixAccMessageListener* listener) override { listeners.push_back(listener); }
    void removeMessageListener(PixAccMessageListener* listener) override
    {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }
    void sendText(const WChar* text, AccMessageTrigger) override { texts.emplace_back(text != nullptr ? text : u""); }
    void sendBackspace() override {}
    void sendNewline(const WChar*, u8, bool) override {}
    void sendGesture(u8, bool, u64) override {}
    void sendEmotionTarget(u64) override {}
    void sendBalloonReference(u64, u8) override {}
    void sendChatDisplay(AccChatDisplayAttribute) override {}

    // The pilot finishes a line: every listener hears it.
    void say(u64 pilot, const WChar* line)
    {
        const std::vector<PixAccMessageListener*> now = listeners;
        for (PixAccMessageListener* listener : now)
            listener->onAccMessageLine(pilot, line);
    }

    std::vector<PixAccMessageListener*> listeners;
    std::vector<std::u16string> texts;
};
