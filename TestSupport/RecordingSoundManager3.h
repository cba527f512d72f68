// A sound manager whose sources record how they are set up and what they play.
#pragma once

#include "NullSoundManager3.h"

#include <memory>
#include <string>
#include <vector>

// Setters change only the source's own fields, and play copies those fields into the manager's
// shared list, so the plays of all its sources stand in one order. Each source holds a raw pointer
// to that list, so the manager has to outlive the use of its sources and stay at its address.
class RecordingSoundManager3 : public NullSoundManager3
{
public:
    // One play of a source, as it was set up then.
    struct Played
    {
        std::u16string name;
        double volume;
        Triple at;
        Triple velocity;
        double range;
    };

    class Source final : public PixSoundSampleSource
    {
    public:
        explicit Source(std::vector<Played>* log) : log_(log) {}
        // A StringId without characters becomes an empty name, because a string cannot be assigned
        // from a null pointer.
        void setSampleName(const StringId& n) override { name = n.chars() != nullptr ? n.chars() : u""; }
        StringId sampleName() override { return StringId(name.c_str()); }
        void setSoundMode(SoundMode m) override { mode = m; }
        SoundMode soundMode() override { return mode; }
        void set3dPosition(const Triple& p) override { at = p; }
        void set3dPositionAndRange(const Triple& p, const Triple& v, double r) override
        {
            at = p;
            velocity = v;
            range = r;
        }
        // Geometry is not kept: at, velocity and range stay as the other setters left them, and
        // those are what a play records.
        void set3dGeometry(const Sound3dGeometryDesc&) override {}
        Sound3dGeometryDesc get3dGeometry() override { return {}; }
        void setPosition(const Triple& p) override { at = p; }
        void setVelocity(const Triple& v) override { velocity = v; }
        void setPositionAndVelocity(const Triple& p, const Triple& v) override
        {
            at = p;
            velocity = v;
        }
        void setAudibleRange(double r) override { range = r; }
        void setVolume(double v) override { vol = v; }
        double volume() override { return vol; }
        void setPitchBend(double b) override { bend = b; }
        double pitchBend() override { return bend; }
        void setPan(double) override {}
        double pan() override { return 0; }
        void setLooping(bool on) override { loops = on; }
        bool looping() override { return loops; }
        void play() override
        {
            ++plays;
            // Has to run before stopped is cleared below. Once false it stays false: play, stop,
            // play leaves it true, while play, play turns it false for good.
            playedWhileStopped = playedWhileStopped && stopped;
            // A copy, so later setter calls do not alter the entry. A source played before any
            // setVolume is recorded with volume -1.
            log_->push_back({name, vol, at, velocity, range});
            stopped = false;
        }
        void stop() override { stopped = true; }
        // A sound does not end by itself; it counts as playing from play until stop.
        SoundPlayState playState() override { return stopped ? SoundPlayStateStopped : SoundPlayStatePlaying; }
        // Ignored, so only play and stop change the state, and nothing is added to the list from
        // here.
        void setPlayState(SoundPlayState) override {}
        void setAttributes(const SoundSampleSourceAttrDesc&) override {}
        SoundSampleSourceAttrDesc attributes() override { return {}; }
        // Only marks the source. It stays in sources, where a test can still examine it.
        void releaseSource() override { released = true; }
        void setMasterVolumeGroup(SoundMasterVolumeGroup) override {}
        SoundMasterVolumeGroup masterVolumeGroup() override { return {}; }

        std::u16string name;
        SoundMode mode{};
        double vol = -1;
        double bend = 0;
        int plays = 0;
        bool released = false;
        Triple at{0, 0, 0};
        Triple velocity{0, 0, 0};
        double range = 0;
        bool stopped = true;
        bool loops = false;
        // False once the source was started without a stop since its last start.
        bool playedWhileStopped = true;

    private:
        std::vector<Played>* log_;
    };

    PixSoundSampleSource* makeSoundSampleSource() override
    {
        sources.push_back(std::make_unique<Source>(&played));
        return sources.back().get();
    }

    std::vector<std::unique_ptr<Source>> sources;
    std::vector<Played> played;
};
