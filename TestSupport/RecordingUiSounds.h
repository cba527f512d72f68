// The interface sounds asked for, one line a call ("<id> loop" or "<id> once") with its volume,
// the generic ones as "<id> <volume> <pan>", and a sound manager that gives them as its UI sound
// player. The queries of playFromQuery are kept as text (ASCII; other units as "?").
#pragma once

#include "NullSoundManager3.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "SoundDriver/PixSoundManager3.h"

#include <string>
#include <vector>

struct RecordingUiSounds final : PixUISoundPlayer
{
    void playGenericTablePan(int, double, s32) override {}
    void playGeneric(int id, double volume, double pan) override
    {
        generic.push_back(std::to_string(id) + " " + std::to_string(volume) + " " + std::to_string(pan));
    }
    void playTyping(int, double) override {}
    void playSpecial(int id, double volume, bool repeat) override
    {
        played.push_back(std::to_string(id) + (repeat ? " loop" : " once"));
        volumes.push_back(volume);
    }
    void playFromQuery(const PoxHttpQuery* query) override
    {
        queries.push_back(query != nullptr && query->queryString() != nullptr ? Utf8(query->queryString()) : "");
    }
    void setEnvironment(PixEnvironment*) override {}
    void loadSounds() override {}
    void playMenuSound(int, int) override {}
    double volumeFactor() override { return 1.0; }
    std::vector<std::string> played;
    std::vector<double> volumes;
    std::vector<std::string> generic;
    // The queries of playFromQuery, as text.
    std::vector<std::string> queries;

private:
    static std::string Utf8(const char16_t* text)
    {
        std::string out;
        for (; *text != 0; ++text)
            out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
        return out;
    }
};

struct UiSoundManager final : NullSoundManager3
{
    PixUISoundPlayer* uiSoundPlayer() override { return &sounds; }
    RecordingUiSounds sounds;
};
