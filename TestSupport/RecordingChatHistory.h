// A chat history sink that keeps the lines it is given as "doid: text".
#pragma once

#include "ImTransport/ImChatSourceFaces.h"

#include "NarrowText.h"

#include <string>
#include <vector>

struct RecordingChatHistory final : PiChatHistorySink
{
    void participantEntered(u64) override {}
    void participantLeft(u64) override {}
    void setParticipantColour(u64, u32) override {}
    void messageReceived(u64 d, const WChar* t) override { lines.push_back(std::to_string(d) + ": " + NarrowText(t)); }
    std::vector<std::string> lines;
};
