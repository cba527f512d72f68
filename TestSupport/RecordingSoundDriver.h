// A sample driver whose voices only remember what they were told: the state, the data, the last
// volume, pan, pitch bend and geometry, and how often they were started. A test ends a sound by
// setting a player's state to stopped itself (finish).
#pragma once

#include "SoundDriver/PixSoundDriver.h"

#include <memory>
#include <string>
#include <vector>

class RecordingSoundPlayer final : public PixSoundSamplePlayer
{
public:
    void play() override { setPlayState(SoundPlayStateStarting); }
    void stop() override { setPlayState(SoundPlayStateStopped); }
    SoundPlayState playState() override { return state; }
    void setPlayState(SoundPlayState s) override
    {
        if (s == SoundPlayStateStarting)
            ++starts;
        // Starting at once becomes playing, as a driver's update makes it.
        state = s == SoundPlayStateStarting ? SoundPlayStatePlaying : s;
    }
    void set3dPositionAndRange(const Triple& pos, const Triple& vel, double range) override
    {
        geometry.pos = pos;
        geometry.vel = vel;
        geometry.outerAudibleRadius = range;
        geometry.audibleHeight = range;
    }
    void set3dGeometry(const Sound3dGeometryDesc& g) override { geometry = g; }
    Sound3dGeometryDesc get3dGeometry() override { return geometry; }
    void setVolume(double v) override { attributes_.volume = v; }
    void setPitchBend(double b) override { attributes_.pitchBend = b; }
    void setPan(double p) override { attributes_.pan = p; }
    void setAttributes(const SoundSampleAttrDesc& a) override { attributes_ = a; }
    SoundSampleAttrDesc attributes() override { return attributes_; }
    void setLooping(bool l) override { attributes_.looping = l; }
    void setSoundMode(SoundMode m) override { attributes_.soundMode = m; }
    SoundMode soundMode() override { return attributes_.soundMode; }
    void setSampleDataInfo(const SoundSampleDataInfo& info) override { attributes_.soundSampleDataInfo = info; }

    // The sound came to its end.
    void finish() { state = SoundPlayStateStopped; }
    double volume() const { return attributes_.volume; }
    const SoundSampleAttrDesc& attrs() const { return attributes_; }

    SoundPlayState state = SoundPlayStateStopped;
    Sound3dGeometryDesc geometry;
    int starts = 0;

private:
    SoundSampleAttrDesc attributes_;
};

class RecordingSoundDriver final : public PixSoundSampleDriver
{
public:
    explicit RecordingSoundDriver(u32 voices = 20)
    {
        for (u32 i = 0; i < voices; ++i)
            players.push_back(std::make_unique<RecordingSoundPlayer>());
    }
    u32 numPlayers() override { return static_cast<u32>(players.size()); }
    PixSoundSamplePlayer* player(u32 index) override { return index < players.size() ? players[index].get() : nullptr; }
    void setListenerPosition(const Triple& p) override { listener = p; }
    void setListenerVelocity(const Triple&) override {}
    void setListenerOrientation(const FastOri&) override {}
    void setListenerVector(const Triple&) override {}
    void setMasterVolume(double v) override { masterVolume = v; }
    void setVolumeScale(double s) override { volumeScale = s; }
    void step() override {}
    double cpuLoad() override { return 0; }

    // The last master volume and volume scale it was given (-1 until then).
    double masterVolume = -1;
    double volumeScale = -1;

    // The player a source was given, found by the geometry's position (null when none plays there).
    RecordingSoundPlayer* at(const Triple& pos)
    {
        for (auto& p : players)
            if (p->state != SoundPlayStateStopped && p->geometry.pos.x() == pos.x() && p->geometry.pos.y() == pos.y() &&
                p->geometry.pos.z() == pos.z())
                return p.get();
        return nullptr;
    }
    int playing() const
    {
        int n = 0;
        for (auto& p : players)
            n += p->state != SoundPlayStateStopped ? 1 : 0;
        return n;
    }

    std::vector<std::unique_ptr<RecordingSoundPlayer>> players;
    Triple listener{0, 0, 0};
};

// A MIDI player that remembers what it was told; a test ends a sequence with finish().
class RecordingMidiPlayer final : public PixSoundMidiPlayer
{
public:
    void play() override { setPlayState(SoundPlayStateStarting); }
    void stop() override { setPlayState(SoundPlayStateStopped); }
    SoundPlayState playState() override { return state; }
    void setPlayState(SoundPlayState s) override
    {
        if (s == SoundPlayStateStarting)
            ++starts;
        if (s == SoundPlayStateStopped && state != SoundPlayStateStopped)
            ++stops;
        state = s == SoundPlayStateStarting ? SoundPlayStatePlaying : s;
    }
    void set3dGeometry(const Sound3dGeometryDesc& g) override { geometry = g; }
    void setVolume(double v) override { attributes.volume = v; }
    void setAttributes(const SoundMidiAttrDesc& a) override { attributes = a; }
    void setSoundMode(SoundMode m) override { attributes.soundMode = m; }
    SoundMode soundMode() override { return attributes.soundMode; }
    void setMidiSequenceId(SoundMidiSequenceId id) override { attributes.midiSequenceId = id; }
    void setLooping(bool l) override { attributes.looping = l; }

    void finish() { state = SoundPlayStateStopped; }
    bool playing() const { return state != SoundPlayStateStopped; }

    SoundPlayState state = SoundPlayStateStopped;
    SoundMidiAttrDesc attributes;
    Sound3dGeometryDesc geometry;
    int starts = 0;
    int stops = 0;
};

// A MIDI driver with the players asked for (none by default) that records the master volume and
// volume scale it is given and the images it converts (sequence ids 1, 2, ... in that order).
class RecordingMidiDriver final : public PixSoundMidiDriver
{
public:
    explicit RecordingMidiDriver(SoundMidiDriverType type, u32 players = 0) : type_(type)
    {
        for (u32 i = 0; i < players; ++i)
            players_.push_back(std::make_unique<RecordingMidiPlayer>());
    }
    u32 numPlayers() override { return static_cast<u32>(players_.size()); }
    PixSoundMidiPlayer* player(u32 index) override { return index < players_.size() ? players_[index].get() : nullptr; }
    SoundMidiDriverType driverType() override { return type_; }
    void loadDls(const void*, u32) override {}
    u32 errorStatus() override { return 0; }
    void setListenerPosition(const Triple&) override {}
    void setListenerVelocity(const Triple&) override {}
    void setListenerOrientation(const FastOri&) override {}
    void setListenerVector(const Triple&) override {}
    void setVolumeScale(double s) override { volumeScale = s; }
    void setMasterVolume(double v) override { masterVolume = v; }
    void step() override {}
    SoundMidiSequenceId convertMidi(const void* image, u32 length) override
    {
        converted.emplace_back(static_cast<const char*>(image), length);
        return static_cast<SoundMidiSequenceId>(converted.size());
    }
    void freeMidi(SoundMidiSequenceId) override {}

    RecordingMidiPlayer& at(u32 index) { return *players_[index]; }

    double masterVolume = -1;
    double volumeScale = -1;
    std::vector<std::string> converted;

private:
    SoundMidiDriverType type_;
    std::vector<std::unique_ptr<RecordingMidiPlayer>> players_;
};
