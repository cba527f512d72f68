// The dog animator's sounds for tests: random numbers come from a queue the test fills (0.99 once it
// is empty, which triggers nothing); sounds played and stopped are recorded with their frames.
#pragma once

#include "Dog/PixDogVoice.h"

#include <deque>
#include <set>
#include <vector>

class RecordingDogVoice final : public PixDogVoice
{
public:
    struct Played
    {
        DogSound sound;
        double factor, pitch;
    };

    double randomUnit() override
    {
        if (randoms.empty())
            return 0.99;
        const double r = randoms.front();
        randoms.pop_front();
        return r;
    }
    void play(DogSound sound, double factor, double pitch) override
    {
        played.push_back({sound, factor, pitch});
        playing.insert(sound);
    }
    void stop(DogSound sound) override
    {
        stopped.push_back(sound);
        playing.erase(sound);
    }
    bool isPlaying(DogSound sound) override { return playing.count(sound) != 0; }
    bool exists(DogSound) override { return true; }
    void setPitch(DogSound sound, double pitch) override { pitches.push_back({sound, 1.0, pitch}); }

    int count(DogSound sound) const
    {
        int n = 0;
        for (const Played& p : played)
            n += p.sound == sound ? 1 : 0;
        return n;
    }

    std::deque<double> randoms;
    std::vector<Played> played;
    std::vector<Played> pitches;
    std::vector<DogSound> stopped;
    std::set<DogSound> playing;
};
