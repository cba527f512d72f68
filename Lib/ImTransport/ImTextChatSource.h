// A text-only chat source for a conversation window: the keys typed into the window become chat
// records (word by word, a line end per Enter) on the conversation's chat record transport, and
// the records that arrive become the lines of the window's history.
//
// Typing: every character but the control characters goes into the word being edited (the chat
// record's writer later turns what lies outside 32 to 126 into its own form); a word terminator
// (space ! , . ?) sends the word with it; Enter (13) sends the rest and a line end and shows the
// whole line in the history as the pilot's (the server does not send one's own lines back);
// Backspace (8) edits the word (a surrogate pair as one character), or sends a backspace record
// when the word is empty; 3 seconds without a key send the word. Incoming: text pieces collect
// per sender until the sender's line end, a backspace record drops the sender's last piece, font
// colours set the sender's colour. A line, typed or received, holds at most
// ImChatLineLengthMax units; what comes beyond is dropped.
//
//     ImTextChatSource source(pilotDoid, queue);
//     source.setTransport(accAdapter->addAccTransport(cpid, pilotDoid));
//     window->setChatSource(&source);        // setHistorySink, inputEventSink, nameDirectory
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ImTransport/ImChatSourceFaces.h"
#include "ImTransport/ImTransportFaces.h"
#include "Ui/UiEvent.h"

#include <map>
#include <string>
#include <vector>

class PixAvatarDirectory;

// Seconds without a key after which the word being edited is sent.
constexpr double ImTextChatWordTimeout = 3.0;
// The longest line, in UTF-16 units (one byte each in the conversation's record): 4 KiB.
constexpr size_t ImChatLineLengthMax = 4096;

class ImTextChatSource final : public PiImChatSource,
                               public PixAccMessageSink,
                               public PiUiEventSink,
                               public PiChatNameDirectory,
                               public PiEventHandler
{
public:
    ImTextChatSource(u64 pilotDoid, PiEventQueue* queue);
    ~ImTextChatSource();
    ImTextChatSource(const ImTextChatSource&) = delete;
    ImTextChatSource& operator=(const ImTextChatSource&) = delete;

    // Becomes the transport's receiver (null detaches).
    void setTransport(PixAccMessageTransport* transport);
    // Names: the chat's own table first, then the avatar directory's cache.
    void setNameTable(PiChatNameDirectory* names) { names_ = names; }
    void setAvatarDirectory(PixAvatarDirectory* directory) { directory_ = directory; }
    void participantJoined(u64 doid);
    void participantLeft(u64 doid);
    // The line being typed: what was sent since the last line end and the word being edited.
    std::u16string typedLine() const override { return line_ + word_; }

    // PiImChatSource
    void setHistorySink(PiChatHistorySink* sink) override { history_ = sink; }
    PiUiEventSink* inputEventSink() override { return this; }
    PiChatNameDirectory* nameDirectory() override { return this; }

    // PixAccMessageSink: records from the conversation (taken)
    bool doAccMessage(AccMessage* record) override;
    void setAccMessageSinkReadyNotify(PixAccMessageSinkReadyNotify*) override {}

    // PiUiEventSink: the keys typed into the window
    void onUiEvent(UiEvent& event) override;

    // PiChatNameDirectory
    ChatNameRecord lookupChatName(u64 doid) override;

    // PiEventHandler: the word time-out
    void onEvent(unsigned id) override;
    Name name() override;

private:
    // A sender's line being received; pieces beyond the longest line are only counted, so that
    // their backspaces drop nothing that was kept.
    struct Pending
    {
        std::vector<std::u16string> pieces;
        size_t length = 0;
        size_t dropped = 0;
    };

    void received(u64 sender, const WChar* text);
    void typed(WChar c);
    void sendText(const std::u16string& text);
    void send(AccMessage* record);
    void armTimeout();

    u64 pilot_;
    PiEventQueue* queue_;
    PixAccMessageTransport* transport_ = nullptr;
    PiChatHistorySink* history_ = nullptr;
    PiChatNameDirectory* names_ = nullptr;
    PixAvatarDirectory* directory_ = nullptr;
    unsigned timeout_ = EventIdNull;
    std::u16string word_;
    // The pieces sent since the last line end, for the pilot's own history line.
    std::u16string line_;
    std::vector<size_t> pieceLengths_;
    u8 balloonId_ = 0;
    // Incoming: per sender, the pieces of the line being received.
    u64 currentSender_ = 0;
    std::map<u64, Pending> pending_;
    std::u16string nameBuffer_;
};
