// The streaming music player: music sources in the world (jukeboxes) register streams with it;
// on every step it picks the loudest audible one near the user's avatar and plays that one's
// station through a playlist decoder into a 3-D streaming sound player, reporting start, stop,
// errors and song titles to the source, with a small HUD showing the station and the song.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PiDnsResolver;
class PiInetStack;
class PixClientLoginManager;
class PixDoidDiraMap;
class PixEnvironment;
class PixHttpClientFactory;
class PixSoundAssetManager2;
class PixSysMesgSender;
class PoxStreamingMusicDecoder;

class PixMusicStream;

// Where the player's master volume comes from (the GUI's volume control).
class PixMusicVolumeSource
{
public:
    virtual double musicSourceVolume(int channel) = 0;

protected:
    ~PixMusicVolumeSource() = default;
};

// The source of a stream: told of its stream's events (inside a fault guard of its domain).
class PixMusicStreamUser
{
public:
    virtual void onStreamingMusicError(PixMusicStream* stream, const WChar* text) = 0;
    virtual void onStreamingMusicStarted(PixMusicStream* stream, const WChar* station, const WChar* genre,
                                         const WChar* url, int kbps) = 0;
    virtual void onStreamingMusicStopped(PixMusicStream* stream, int reason) = 0;
    virtual void onStreamingMusicMetadata(PixMusicStream* stream, const WChar* song, const WChar* url) = 0;

protected:
    ~PixMusicStreamUser() = default;
};

// A source's handle on its stream.
class PixMusicStream
{
public:
    virtual void louder() = 0;
    virtual void softer() = 0;
    // Clamped to 1-5.
    virtual void setLevel(int level) = 0;
    virtual int level() = 0;
    // True is refused (logged) while no station or no position is set.
    virtual void setPlaying(bool playing) = 0;
    virtual bool playing() = 0;
    // The player deletes the stream at its next step.
    virtual void releaseStream() = 0;
    virtual void setStation(const WChar* url, const StringId& mimeType) = 0;
    virtual void setPosition(const Triple& position, const Triple& velocity) = 0;

protected:
    ~PixMusicStream() = default;
};

class PixStreamingMusicPlayer
{
public:
    virtual PixMusicStream* addStream(PixMusicStreamUser* user) = 0;
    virtual void setMusicVolume(double volume) = 0;

protected:
    ~PixStreamingMusicPlayer() = default;
};

// The music HUD: a grid of text cells in a borderless window of the GUI.
class PixMusicHud
{
public:
    virtual void setLayout(int rows, const int* rowHeights, int columns, const int* columnWidths) = 0;
    virtual void setPosition(int x, int y, const WChar* title) = 0;
    // Handles from 1.
    virtual int addTextCell(int row, int column, const WChar* text) = 0;
    virtual void setText(int handle, const WChar* text) = 0;
    // alignment and attributes -1: left as they are.
    virtual void setCellFont(int handle, const WChar* font, int color, int alignment, int attributes) = 0;
    virtual void setLook(int translucency, u32 backgroundColor) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixMusicHud() = default;
};

// Steps between hearing checks after the first.
constexpr int MusicHearingCheckSteps = 90;
constexpr double MusicMaxDistance = 1600.0;
constexpr double MusicAudibleLoudness = 0.005;
constexpr double MusicSoundRange = 40.0;
constexpr double MusicStepsPerSecond = 8.0;
constexpr double MusicStillVelocitySquared = 10.0;

// Gain of a loudness level (levels above 5 count as 5, 0 and below give 0).
double MusicLevelGain(int level);

class PoxStreamingMusicPlayer
{
public:
    virtual void setSoundAssetManager(PixSoundAssetManager2* manager) = 0;
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual void setDnsResolver(PiDnsResolver* resolver) = 0;
    virtual void setHttpClientFactory(PixHttpClientFactory* factory) = 0;
    // The player follows the logged-in user through the login manager.
    virtual void registerLoginDoidListener(PixClientLoginManager* manager) = 0;
    virtual void setDoidDiraMapper(PixDoidDiraMap* mapper) = 0;
    virtual void setSysMesgSender(PixSysMesgSender* sender) = 0;
    // Null: full volume.
    virtual void setVolumeSource(PixMusicVolumeSource* source) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixStreamingMusicPlayer* asStreamingMusicPlayer() = 0;
    // Once on each of the client's main steps.
    virtual void step() = 0;
    virtual void deleteMe() = 0;

    // What makes the HUD (null: the player shows none).
    virtual void setHudMaker(PixMusicHud* (*maker)(PixEnvironment* environment)) = 0;
    // Test seam: what decodes a station (null: the playlist decoder).
    virtual void setDecoderMaker(PoxStreamingMusicDecoder* (*maker)()) = 0;

protected:
    ~PoxStreamingMusicPlayer() = default;
};

PoxStreamingMusicPlayer* NewStreamingMusicPlayer();

// The HUD maker of the GUI's windows, registered by the window module when it is loaded (null
// while none is); the client hands it to its player.
using MusicHudMaker = PixMusicHud* (*)(PixEnvironment* environment);
void SetStreamingMusicHudMaker(MusicHudMaker maker);
MusicHudMaker GetStreamingMusicHudMaker();
