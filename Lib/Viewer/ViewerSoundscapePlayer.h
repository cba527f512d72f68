// The ambient sound players of the world viewer: each frame, the soundscapes (or the musicscapes)
// that the zones around the viewpoint name become the requests of one MIDI mixer, grouped by
// nest level, muffled by the walls of the levels above and limited to what the driver can play.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;
class PixSoundMidiDriver;
class PixZoneMan;
class PoxSoundMidiMixer;

// The zone properties one player reads.
struct ViewerSoundscapeNames
{
    StringId name;
    StringId nestLevel;
    StringId rampInTime;
    StringId volume;
    StringId minVolume;
    StringId volumeThroughWalls;
};

const ViewerSoundscapeNames& ViewerSoundscapePropertyNames();
const ViewerSoundscapeNames& ViewerMusicscapePropertyNames();

// The factor a zone's volume is scaled by for its file (0.75 times the listed value).
double ViewerSoundscapeFileScale(const StringId& name);

// At most this many soundscapes are considered per update.
constexpr int ViewerSoundscapeCandidates = 12;

class ViewerSoundscapePlayer
{
public:
    explicit ViewerSoundscapePlayer(const ViewerSoundscapeNames& names) : names_(names) {}

    void setZoneMan(PixZoneMan* zoneMan) { zoneMan_ = zoneMan; }
    void setMixer(PoxSoundMidiMixer* mixer) { mixer_ = mixer; }
    PoxSoundMidiMixer* mixer() { return mixer_; }
    void setMidiDriver(PixSoundMidiDriver* driver) { driver_ = driver; }

    // One frame's update for the position; nothing reaches the mixer without a zone manager. With
    // an environment, the soundscape of the weather it publishes comes first.
    void update(const Triple& position, bool log, PixEnvironment* environment = nullptr);

private:
    ViewerSoundscapeNames names_;
    PixZoneMan* zoneMan_ = nullptr;
    PoxSoundMidiMixer* mixer_ = nullptr;
    PixSoundMidiDriver* driver_ = nullptr;
};
