/*
 * Turns a viewpoint into one batch of mixer requests. update() gathers candidates from the weather
 * and then from the zones at the position, skips repeated names, adjusts the volumes by nest
 * level, silences the shallowest sounds beyond the driver's player count and passes the rest on
 * between beginRequests() and endRequests(). Candidates live for a single call; between calls the
 * player keeps just its property names and three pointers, none of which it deletes. The two name
 * tables let the same code serve soundscapes and musicscapes.
 */
#include "Viewer/ViewerSoundscapePlayer.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Sound/SoundMidiMixer.h"
#include "SoundDriver/PixSoundDriver.h"
#include "Viewer/PoxWeatherRenderer.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneMan.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Graphics");

// The defaults stand for whatever a source leaves out: the weather sets just name and level, a
// zone any subset. With volumeThroughWalls at 0.0, a zone lacking that property silences every
// shallower level.
struct Candidate
{
    StringId name;
    u32 nestLevel = 100;
    double volume = 0.8;
    double volumeThroughWalls = 0.0;
    double minVolume = 0.19;
    double rampInTime = 5.0;
    bool follower = false;
};

double Clamp01(double value) { return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value; }

} // namespace

const ViewerSoundscapeNames& ViewerSoundscapePropertyNames()
{
    // A function-local static is built on the first call, so its StringIds don't depend on the
    // initialisation order of other translation units.
    static const ViewerSoundscapeNames names{
        StringId(u"SoundScapeName"),   StringId(u"SoundScapeNestLevel"), StringId(u"SoundScapeRampInTime"),
        StringId(u"SoundScapeVolume"), StringId(u"SoundScapeMinVolume"), StringId(u"SoundScapeVolumeThroughWalls"),
    };
    return names;
}

const ViewerSoundscapeNames& ViewerMusicscapePropertyNames()
{
    static const ViewerSoundscapeNames names{
        StringId(u"MusicScapeName"),   StringId(u"MusicScapeNestLevel"), StringId(u"MusicScapeRampInTime"),
        StringId(u"MusicScapeVolume"), StringId(u"MusicScapeMinVolume"), StringId(u"MusicScapeVolumeThroughWalls"),
    };
    return names;
}

double ViewerSoundscapeFileScale(const StringId& name)
{
    // With the default zone volume of 0.8, a file listed at 0.45 plays at 0.8 * 0.3375 = 0.27 and
    // an unlisted one at 0.8 * 0.75 = 0.6, both above the default minimum of 0.19.
    static const struct
    {
        const WChar* file;
        double value;
    } table[] = {
        {u"sound/so_lite_vig_birds.xmi", 0.45}, {u"sound/so_rainforest.xmi", 0.45},
        {u"sound/so_tk_guls_solo.xmi", 0.45},   {u"sound/so_leaves_wind.xmi", 0.45},
        {u"sound/so_lite_vig_base.xmi", 0.55},  {u"sound/so_dark_vig_base.xmi", 0.55},
        {u"sound/so_egypt_ext_gusts.xmi", 0.55}, {u"sound/so_egypt_ext_all.xmi", 0.55},
        {u"sound/so_tk_base.xmi", 0.65},
    };
    for (const auto& entry : table)
        if (name == StringId(entry.file))
            return 0.75 * entry.value;
    return 0.75;
}

void ViewerSoundscapePlayer::update(const Triple& position, bool log, PixEnvironment* environment)
{
    if (zoneMan_ == nullptr)
        return;
    Candidate candidates[ViewerSoundscapeCandidates];
    int count = 0;
    if (PoxWeatherRenderer* weather = environment != nullptr ? GetWeatherRenderer(environment) : nullptr) {
        StringId name;
        u32 nestLevel = 100;
        // The name is null before the guarded call, so the weather adds no candidate unless the
        // call has assigned one.
        FidGuardedCall(weather, [&] {
            name = weather->soundscapeName();
            nestLevel = weather->soundscapeNestLevel();
        });
        if (!name.isNull() && name.chars()[0] != 0) {
            Candidate& c = candidates[count++];
            c.name = name;
            c.nestLevel = nestLevel;
        }
    }
    PixZoneIterator* zones = zoneMan_->zonesAt(position);
    for (PixZone* zone = zones != nullptr ? zones->next() : nullptr; zone != nullptr && count < ViewerSoundscapeCandidates;
         zone = zones->next()) {
        StringId name;
        if (!zone->stringIdAttribute(names_.name, &name) || name.isNull() || name.chars()[0] == 0)
            continue;
        // The first source of a name wins: a later zone naming the same file is dropped with all
        // its settings, even if its volume or level differs.
        bool duplicate = false;
        for (int i = 0; i < count; ++i)
            duplicate = duplicate || candidates[i].name == name;
        if (duplicate)
            continue;
        Candidate& c = candidates[count++];
        c = Candidate{};
        c.name = name;
        int value = 0;
        // Zone integers are hundredths, so 80 becomes 0.8. The volumes are clamped to 0..1; the
        // ramp time below is not, and 500 gives 5.0.
        if (zone->integerAttribute(names_.volumeThroughWalls, &value))
            c.volumeThroughWalls = Clamp01(value * 0.01);
        if (zone->integerAttribute(names_.minVolume, &value))
            c.minVolume = Clamp01(value * 0.01);
        if (zone->integerAttribute(names_.volume, &value))
            c.volume = Clamp01(value * 0.01);
        // Scaling follows the volume lookup so that the default volume is scaled too. The
        // weather's candidate doesn't pass here and keeps its 0.8.
        c.volume *= ViewerSoundscapeFileScale(name);
        if (zone->integerAttribute(names_.rampInTime, &value))
            c.rampInTime = value * 0.01;
        if (zone->integerAttribute(names_.nestLevel, &value))
            c.nestLevel = static_cast<u32>(value);
    }
    if (zones != nullptr)
        zones->release();

    // A nest level is one group: its first member carries the group's thinnest walls.
    for (int i = 0; i < count; ++i) {
        bool first = true;
        for (int j = 0; j < i; ++j)
            first = first && candidates[j].nestLevel != candidates[i].nestLevel;
        if (!first)
            continue;
        double walls = candidates[i].volumeThroughWalls;
        for (int j = i + 1; j < count; ++j)
            if (candidates[j].nestLevel == candidates[i].nestLevel)
                walls = std::min(walls, candidates[j].volumeThroughWalls);
        candidates[i].volumeThroughWalls = walls;
        for (int j = i + 1; j < count; ++j) {
            if (candidates[j].nestLevel == candidates[i].nestLevel) {
                candidates[j].follower = true;
                candidates[j].volumeThroughWalls = walls;
            }
        }
    }
    // The walls of every level nested deeper muffle what plays outside them.
    double volumes[ViewerSoundscapeCandidates];
    for (int i = 0; i < count; ++i) {
        volumes[i] = candidates[i].volume;
        // Followers are skipped so that a group's walls count once. A level 1 sound at 0.6 under
        // two level 2 sounds with walls 0.5 and 0.3 gets 0.6 * 0.3 = 0.18 and falls below the
        // default minimum. Deeper walls muffle even when their own sound is inaudible.
        for (int j = 0; j < count; ++j)
            if (!candidates[j].follower && candidates[j].nestLevel > candidates[i].nestLevel)
                volumes[i] *= candidates[j].volumeThroughWalls;
    }
    auto active = [&](int i) { return volumes[i] > candidates[i].minVolume && volumes[i] > 0.0; };
    if (driver_ != nullptr) {
        const u32 capacity = driver_->numPlayers();
        // Each round silences one active candidate, the shallowest and on a tie the earliest, so
        // the loop ends even at a capacity of 0.
        for (;;) {
            u32 playing = 0;
            int lowest = -1;
            for (int i = 0; i < count; ++i) {
                if (!active(i))
                    continue;
                ++playing;
                if (lowest < 0 || candidates[i].nestLevel < candidates[lowest].nestLevel)
                    lowest = i;
            }
            if (playing <= capacity)
                break;
            volumes[lowest] = 0.0;
        }
    }

    if (mixer_ == nullptr)
        return;
    mixer_->step();
    mixer_->beginRequests();
    if (log)
        ZLOG(sLog, 5, u"Playing soundscapes:\n");
    for (int i = 0; i < count; ++i) {
        if (!active(i))
            continue;
        if (log)
            ZLOG(sLog, 5, u"-    %s\n", candidates[i].name.chars());
        SoundMixedMidiDesc request;
        request.assetName = candidates[i].name;
        request.requestId = SoundMixedMidiIdNull();
        request.volume = volumes[i];
        request.rampInTime = candidates[i].rampInTime;
        request.soundMode = SoundModeDirect;
        request.looping = true;
        mixer_->addRequest(request, Sound3dGeometryDesc{});
    }
    if (log)
        ZLOG(sLog, 5, u"\n");
    mixer_->endRequests();
}
