// A streaming music player that plays nothing: it hands out streams that record every call, one
// line a call ("position x y z", "station <url> <mime>", "level n", "playing 0|1", "release").
#pragma once

#include "Music/StreamingMusicPlayer.h"
#include "NarrowText.h"

#include <memory>
#include <string>
#include <vector>

// Makes fake streams on request and keeps them for the test to inspect. addStream counts the
// request, then either refuses with null or stores a new Stream with its user and returns a plain
// pointer to it; the player keeps ownership. Each Stream logs its setters in calls and answers
// level and playing from the last value set.
class RecordingMusicPlayer final : public PixStreamingMusicPlayer
{
public:
    struct Stream final : PixMusicStream
    {
        PixMusicStreamUser* user = nullptr;
        std::vector<std::string> calls;
        bool isPlaying = false;
        int lastLevel = 0;
        void louder() override { calls.push_back("louder"); }
        void softer() override { calls.push_back("softer"); }
        void setLevel(int level) override
        {
            lastLevel = level;
            calls.push_back("level " + std::to_string(level));
        }
        int level() override { return lastLevel; }
        void setPlaying(bool playing) override
        {
            isPlaying = playing;
            calls.push_back(playing ? "playing 1" : "playing 0");
        }
        bool playing() override { return isPlaying; }
        // Release is just logged: the player still owns the stream, so a test can read its calls
        // afterwards.
        void releaseStream() override { calls.push_back("release"); }
        void setStation(const WChar* url, const StringId& mimeType) override
        {
            calls.push_back("station " + NarrowText(url) + " " + (mimeType.isNull() ? "-" : NarrowText(mimeType.chars())));
        }
        void setPosition(const Triple& p, const Triple&) override
        {
            // The casts drop fractions toward zero: 1.9 is logged as 1 and -0.5 as 0.
            calls.push_back("position " + std::to_string(static_cast<int>(p.x())) + " " +
                            std::to_string(static_cast<int>(p.y())) + " " + std::to_string(static_cast<int>(p.z())));
        }
    };

    PixMusicStream* addStream(PixMusicStreamUser* user) override
    {
        // Counted before the refusal check, so refused requests count too.
        ++asked;
        if (refuse)
            return nullptr;
        // Held by unique_ptr so that pointers already handed out stay valid when the vector grows.
        streams.push_back(std::make_unique<Stream>());
        streams.back()->user = user;
        return streams.back().get();
    }
    void setMusicVolume(double volume) override { musicVolumes.push_back(volume); }
    std::vector<double> musicVolumes;

    std::vector<std::unique_ptr<Stream>> streams;
    int asked = 0;
    bool refuse = false;
};
