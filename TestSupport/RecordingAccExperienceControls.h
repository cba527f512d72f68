// A seated avatar's experience controls that keep the relay they are given and record what the
// experience asks of them.
#pragma once

#include "Acc/PixAccExperienceControls.h"

#include <string>
#include <vector>

// Answers questions about the controls from plain fields the test sets, and turns the emotion,
// gaze and speech calls into text lines that a test can compare as strings. Those lines go through
// add into one list, so their order across different kinds of call is kept. Look-at requests,
// look-at points and sequence notices go to lists of their own, so their order relative to the
// text lines is not recorded. The relay and the mouse idle time are overwritten, so the last value
// given is the one that stays.
class RecordingAccExperienceControls final : public PixAccExperienceControls
{
public:
    void setExperienceController(PixAccExperienceController* r) override { relay = r; }
    void setMouseIdleTime(s64 time) override { mouseIdleTime = time; }
    u64 lookAtTarget() override { return target; }
    void lookAtDoid(u64 doid) override { lookAtRequests.push_back(doid); }
    void setCameraSequenceRunning(bool running) override { sequenceNotices.push_back(running); }
    bool mouseIdle() override { return idle; }
    int mood() override { return moodValue; }
    int interest() override { return interestValue; }
    // A bool is written as 1 or 0, so turning the gaze on with value 3 gives the line "gaze 1 3".
    void setGazeOverride(bool on, int value) override { add("gaze " + std::to_string(on) + " " + std::to_string(value)); }
    void setBaseEmotion(const WChar* emotion, int start, s64 a, s64 b, float c, float d) override
    {
        // std::to_string writes a float with six decimals, so an expected line must hold 0.500000
        // for 0.5.
        add("base " + Narrow(emotion) + " " + std::to_string(start) + " " + std::to_string(a) + " " + std::to_string(b) +
            " " + std::to_string(c) + " " + std::to_string(d));
    }
    void sayText(const WChar* text) override { add("say " + Narrow(text)); }
    void playEmotion(u8 kind, const WChar* emotion, s64 a, int start, s64 b, s64 c, s64 d, float e, float f,
                     bool flag) override
    {
        add("play " + std::to_string(kind) + " " + Narrow(emotion) + " " + std::to_string(a) + " " +
            std::to_string(start) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + " " +
            std::to_string(e) + " " + std::to_string(f) + " " + std::to_string(flag));
    }
    void stopEmotion(u32 emotion) override { add("stop " + std::to_string(emotion)); }
    void finishEmotion(u8 emotion) override { add("finish " + std::to_string(emotion)); }
    void clearAllEmotions(bool a, bool b) override { add("clear " + std::to_string(a) + " " + std::to_string(b)); }
    bool emotionPlaying(u8 emotion) override
    {
        // The question is logged too, so a test that compares the whole list must expect it. The
        // one playing flag answers for emotions and smileys alike.
        add("playing " + std::to_string(emotion));
        return playing;
    }
    bool smileyPlaying(const WChar* smiley) override
    {
        add("smileyPlaying " + Narrow(smiley));
        return playing;
    }
    void stopSmiley(const WChar* name) override { add("stopSmiley " + Narrow(name)); }
    void finishSmiley(const WChar* name) override { add("finishSmiley " + Narrow(name)); }
    void lookAtPoint(const Triple& p) override { lookAtPoints.push_back(p); }

    static std::string Narrow(const WChar* text)
    {
        std::string out;
        // Null text gives an empty string, and a unit of 128 or more becomes one question mark, so
        // the log stays plain ASCII.
        for (; text && *text; ++text)
            out += static_cast<char>(*text < 128 ? *text : '?');
        return out;
    }
    void add(std::string line) { calls.push_back(std::move(line)); }

    PixAccExperienceController* relay = nullptr;
    s64 mouseIdleTime = 0;
    u64 target = 0;
    std::vector<u64> lookAtRequests;
    std::vector<bool> sequenceNotices;
    std::vector<Triple> lookAtPoints;
    std::vector<std::string> calls;
    bool idle = false;
    bool playing = false;
    int moodValue = -1;
    int interestValue = -1;
};
