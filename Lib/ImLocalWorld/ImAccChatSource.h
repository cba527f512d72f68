// The in-world chat system as a conversation window's chat source: the chat group's joins,
// departures, finished lines, the text no balloon showed (the conversation's system lines, a
// speaker without an avatar in the world) and name colours feed the window's history, the keys
// typed into the window go to the chat system's key sink, and names come from its avatar tracker.
#pragma once

#include "Acc/PixAccManager.h"
#include "ImTransport/ImChatSourceFaces.h"

class PoxAccManager;

class ImAccChatSource final : public PiImChatSource, public PiChatNameDirectory, private PixAccChatGroupListener
{
public:
    // The manager must outlive the source, or be cleared first with setHistorySink(null).
    explicit ImAccChatSource(PoxAccManager* manager) : manager_(manager) {}
    ~ImAccChatSource();
    ImAccChatSource(const ImAccChatSource&) = delete;
    ImAccChatSource& operator=(const ImAccChatSource&) = delete;

    // PiImChatSource: a history sink makes the source the manager's chat-group listener.
    void setHistorySink(PiChatHistorySink* sink) override;
    PiUiEventSink* inputEventSink() override;
    PiChatNameDirectory* nameDirectory() override { return this; }

    // PiChatNameDirectory
    ChatNameRecord lookupChatName(u64 doid) override;

private:
    // PixAccChatGroupListener
    void onAccChatText(u64 doid, const WChar* text) override;
    void onAccChatLine(u64 doid, const WChar* line) override;
    void onAccNameColourChanged(u64 doid, u32 rgb) override;
    void onAccJoined(u64 doid) override;
    void onAccLeft(u64 doid) override;

    PoxAccManager* manager_;
    PiChatHistorySink* sink_ = nullptr;
};
