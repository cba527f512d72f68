// Doubles of the trick scorer's, the brain's and the viewable's links. Shared: an environment, a
// configuration table, the tuning record with a driver
// seat, the carrying state, the driver, this step's control and state records, the front and rear
// balls' records and positions, and one global up.
#pragma once

#include "Hovercraft/HovercraftBrain.h"
#include "Hovercraft/HovercraftViewable.h"
#include "Script/ScriptValue.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Holds the answers common to several hovercraft links, with the link interface as the template's
// base, so one set of fields can serve the brain's and the viewable's doubles. Configuration reads
// go through one lookup in a script table, and each reader then decides what a missing or wrongly
// typed value becomes. The records come back as pointers into this object, or null when the
// matching flag is off, which lets a test play a step without them.
template <class Face>
struct RecordingHovercraftScoringLinkT : Face
{
    RecordingHovercraftScoringLinkT()
    {
        tuningRecord.driverSeat = &driverSeat;
        tuningRecord.frontBallIndex = 0;
        tuningRecord.rearBallIndex = 1;
        tuningRecord.rootBallIndex = 2;
        state.hasOrientation = true;
        state.orientation.setIdentity();
        balls[0] = Triple(0, 0, -0.5);
        balls[1] = Triple(0, 0, 0.5);
        balls[2] = Triple(0, -0.5, 0);
        // Runs after the balls are placed, since each contact point is derived from its ball, one
        // unit below it: ball 2 at (0, -0.5, 0) gets (0, -1.5, 0). Moving a ball later doesn't
        // move its contact point.
        for (int i = 0; i < 3; ++i) {
            records[i].contact.kind = 2;
            records[i].contact.point = Triple(balls[i].x(), balls[i].y() - 1.0, balls[i].z());
        }
    }
    // Sets both script values to nil in the destructor's body, which runs before the members
    // themselves are destroyed.
    ~RecordingHovercraftScoringLinkT() { config = ScriptValue(); value = ScriptValue(); }

    PixEnvironment* env = nullptr;
    ScriptValue config;  // nil: every key absent
    int driverSeat = 0;
    HovercraftTuning tuningRecord;
    u32 carrying = 1;
    u64 driver = 5;
    HovercraftControl control;
    bool hasControl = true;
    HovercraftSimState state;
    bool hasState = true;
    HovercraftBallRecord records[3];
    bool hasRecords = true;
    Triple balls[3];
    Triple up{0, 1, 0};

    PixEnvironment* environment() override { return env; }
    double readConfigNumber(const char16_t* key, double fallback) override
    {
        const ScriptValue v = lookUp(key);
        // A missing key and a value of the wrong type differ: with fallback 3, nil gives 3 but a
        // string gives 0.
        return v.isNil() ? fallback : v.isNumber() ? static_cast<double>(v) : 0.0;
    }
    const ScriptValue* readConfigValue(const char16_t* key) override
    {
        // The result points at one shared member, so the next call overwrites what an earlier
        // pointer shows. Callers must use or copy the value before reading another key.
        value = lookUp(key);
        return value.isNil() ? nullptr : &value;
    }
    const HovercraftTuning* tuning() override { return &tuningRecord; }
    u32 role() override { return carrying; }
    u64 seatOccupant(void* seat) override { return seat == &driverSeat ? driver : 0; }
    const HovercraftControl* controlRecord() override { return hasControl ? &control : nullptr; }
    const HovercraftSimState* simState() override { return hasState ? &state : nullptr; }
    const HovercraftBallRecord* ballRecords() override { return hasRecords ? records : nullptr; }
    // An index outside 0 to 2 gives the origin instead of reading past the array.
    Triple ballPosition(s32 ball) override { return ball >= 0 && ball < 3 ? balls[ball] : Triple(0, 0, 0); }
    Triple globalUpAt(const Triple&) override { return up; }

protected:
    // Returns nil both when config isn't a table and when the key is absent, so the readers treat
    // the two alike. The key must be non-null and terminated.
    ScriptValue lookUp(const char16_t* key) const
    {
        if (!config.isTable())
            return ScriptValue();
        std::string narrow;
        // Each UTF-16 unit is cut down to one char, which keeps ASCII keys intact; other
        // characters would not survive.
        for (const char16_t* p = key; *p; ++p)
            narrow.push_back(static_cast<char>(*p));
        return config[narrow.c_str()];
    }

    ScriptValue value;
};

struct RecordingHovercraftScoringLink final : RecordingHovercraftScoringLinkT<PixHovercraftBrainLink>
{
    u64 doid = 30100003;
    u64 objectDoid() override { return doid; }
};

// The viewable's link: the configured sounds (volume, pitch bend, range, playing, times started),
// a random source, the board's pose, height and front ball velocity, and whether the step draws.
struct RecordingHovercraftViewableLink : RecordingHovercraftScoringLinkT<PixHovercraftViewableLink>
{
    // findSound gives out the address of one of these as an untyped handle and the sound methods
    // cast it back, so they must be given nothing but such a handle.
    struct Sound
    {
        double volume = 0.0, pitch = 0.0, range = 0.0;
        bool playing = false;
        int starts = 0;
    };
    // A map keeps its elements in place when others are added, so handles already given out stay
    // valid.
    std::map<std::u16string, Sound> sounds;  // the configured ones
    std::vector<std::u16string> lookedUp;
    std::vector<double> randoms;  // handed out in turn, then 0.5
    size_t nextRandom = 0;
    // Counts every draw, including those answered with 0.5 after randoms has run out.
    int randomDraws = 0;
    FastOri boardOrientation{0, 0, 0, 1};
    double height = 0.5;
    Triple frontVelocity{0, 0, 0};
    bool draws = true;  // the step runs from the render pass

    void configureAllSounds()
    {
        // Assigning over an existing entry resets its values and start count in place, so an old
        // handle still points at it. Sounds under other names are left as they are.
        for (const char16_t* n : {u"engine", u"enginePhaser", u"engineLoad", u"ground", u"engineShutDown",
                                  u"engineStartUp", u"pitch", u"yaw", u"whooshPos", u"whooshNeg", u"brake",
                                  u"nitro", u"nitroDisabled", u"trickStartSuccess", u"trickStartFail", u"lock",
                                  u"unlock"})
            sounds[n] = Sound();
    }
    // Creates the sound if it is absent, after which findSound finds it. To check whether a sound
    // is configured without adding it, search the map instead.
    Sound& operator[](const char16_t* name) { return sounds[name]; }

    s32 readConfigInteger(const char16_t* key, s32 fallback) override
    {
        const ScriptValue v = lookUp(key);
        // The cast drops the fraction, so 2.9 becomes 2 and -2.9 becomes -2. Nil gives the
        // fallback, any other non-number 0.
        return v.isNil() ? fallback : v.isNumber() ? static_cast<s32>(static_cast<double>(v)) : 0;
    }
    StringIdLeaky readConfigName(const char16_t* key, const char16_t* fallback) override
    {
        const ScriptValue v = lookUp(key);
        // Here a value of the wrong type gives the fallback too, unlike in the numeric readers.
        return StringIdToStringIdLeaky(StringId(v.isString() ? static_cast<const WChar*>(v) : fallback));
    }
    void* findSound(const char16_t* name) override
    {
        // Logged before the search, so misses are listed as well.
        lookedUp.push_back(name);
        const auto it = sounds.find(name);
        return it == sounds.end() ? nullptr : &it->second;
    }
    double soundVolume(void* s) override { return static_cast<Sound*>(s)->volume; }
    void setSoundVolume(void* s, double v) override { static_cast<Sound*>(s)->volume = v; }
    void setSoundPitchBend(void* s, double v) override { static_cast<Sound*>(s)->pitch = v; }
    void setSoundRange(void* s, double v) override { static_cast<Sound*>(s)->range = v; }
    void setSoundPlaying(void* s, bool on) override
    {
        Sound* sound = static_cast<Sound*>(s);
        // Counts changes from off to on, not calls: on, on, off, on makes two starts.
        if (on && !sound->playing)
            ++sound->starts;
        sound->playing = on;
    }
    bool isSoundPlaying(void* s) override { return static_cast<Sound*>(s)->playing; }
    void setSoundMix(void* s, double volume, double bend, bool on) override
    {
        // The qualified calls bind to this struct's own setters, even if a derived double
        // overrides them. Going through setSoundPlaying keeps the start count right, and doing it
        // last means volume and bend are in place when the sound starts.
        RecordingHovercraftViewableLink::setSoundVolume(s, volume);
        RecordingHovercraftViewableLink::setSoundPitchBend(s, bend);
        RecordingHovercraftViewableLink::setSoundPlaying(s, on);
    }
    // The volume is written even when the sound isn't playing, so the return value must be checked
    // to tell the two apart. The output pointer must not be null.
    bool soundPlayingVolume(void* s, double* volume) override
    {
        *volume = static_cast<Sound*>(s)->volume;
        return static_cast<Sound*>(s)->playing;
    }
    double randomUnit() override
    {
        // With randoms holding 0.1 and 0.9, three draws give 0.1, 0.9 and 0.5, and randomDraws
        // ends at 3.
        ++randomDraws;
        return nextRandom < randoms.size() ? randoms[nextRandom++] : 0.5;
    }
    Triple position() override { return Triple(0, 0, 0); }
    FastOri orientation() override { return boardOrientation; }
    double heightAboveSurface(double, const Triple&) override { return height; }
    Triple ballVelocity(s32 ball) override { return ball == tuningRecord.frontBallIndex ? frontVelocity : Triple(0, 0, 0); }
    // Gathers in one call what the separate accessors return, including null for a record whose
    // flag is off. All four outputs must be non-null, while a null seat simply has occupant 0.
    void stepRecords(void* seat, const HovercraftControl** c, const HovercraftSimState** s,
                     const HovercraftBallRecord** r, u64* occupant) override
    {
        *c = RecordingHovercraftScoringLinkT::controlRecord();
        *s = RecordingHovercraftScoringLinkT::simState();
        *r = RecordingHovercraftScoringLinkT::ballRecords();
        *occupant = seat ? RecordingHovercraftScoringLinkT::seatOccupant(seat) : 0;
    }
    void ballPositionVelocity(s32 ball, Triple* position, Triple* velocity) override
    {
        if (position)
            *position = RecordingHovercraftViewableLink::ballPosition(ball);
        if (velocity)
            *velocity = RecordingHovercraftViewableLink::ballVelocity(ball);
    }
    // Null tells the caller that this step doesn't draw, so the drawer's log stays empty.
    PixHovercraftStepDrawer* stepDrawer() override { return draws ? &drawer : nullptr; }

    // A drawer that writes down what it is asked, one text a call.
    struct Drawer final : PixHovercraftStepDrawer
    {
        std::vector<std::string> calls;
        void prepare() override { calls.push_back("prepare"); }
        void setTransform(const Triple& p, const FastOri& o, double scale) override
        {
            // Numbers get six decimals, and the orientation is reduced to whether w is exactly 1.
            // Position (0, 1, 0) with w 1 and scale 2 gives "transform 0.000000 1.000000 0.000000
            // identity 2.000000".
            calls.push_back("transform " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " " +
                            std::to_string(p.z()) + (o.w == 1.0f ? " identity " : " turned ") + std::to_string(scale));
        }
        void setColour(u8 r, u8 g, u8 b) override
        {
            calls.push_back("colour " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
        }
        void setAlpha(u8 a) override { calls.push_back("alpha " + std::to_string(a)); }
        void sphere(double radius, int slices, int stacks) override
        {
            calls.push_back("sphere " + std::to_string(radius) + " " + std::to_string(slices) + " " +
                            std::to_string(stacks));
        }
        void axes(double length) override { calls.push_back("axes " + std::to_string(length)); }
    } drawer;

    // The fx bank's effects by name; the switches are kept per index, each call recorded.
    std::vector<std::u16string> effects;
    // Holds the last state per index, whereas fxCalls keeps the whole sequence, repeats included.
    std::map<int, bool> fxOn;
    std::vector<std::pair<int, bool>> fxCalls;
    bool annotates = true;  // the scripts define "AnnotateTableWithName"
    bool recordCalls = true;  // off: effects, emotions and attributes are not recorded (benchmarks)
    std::vector<std::u16string> emotions;

    // Banks made, and effects looked up before the first one.
    int fxBanksMade = 0;
    int lookupsBeforeBank = 0;
    void makeFxBank() override { ++fxBanksMade; }
    int findFx(const StringId& name) override
    {
        // An early lookup is counted but still answered, so a test can check the order afterwards.
        if (fxBanksMade == 0)
            ++lookupsBeforeBank;
        // The index is the name's position in effects, the first one if it is listed twice, so
        // reordering that vector changes what earlier indices mean.
        for (size_t i = 0; i < effects.size(); ++i)
            if (effects[i] == name.chars())
                return static_cast<int>(i);
        return -1;
    }
    void setFxOn(int index, bool on) override
    {
        if (!recordCalls)
            return;
        fxCalls.push_back({index, on});
        // A negative index, such as findFx returns for an unknown name, is logged in fxCalls but
        // gets no switch.
        if (index >= 0)
            fxOn[index] = on;
    }
    ScriptValue annotateTableWithName(const ScriptValue& value) override { return annotates ? value : ScriptValue(); }
    // Emotions: started ones are active until stopped; one named in slowStops stays active through
    // that many stops.
    std::set<std::u16string> activeEmotions;
    std::map<std::u16string, int> slowStops;
    std::vector<std::pair<std::u16string, int>> stops;
    struct Attribute
    {
        std::u16string name;
        double a, b, c;
    };
    std::vector<Attribute> attributes;
    FastOri seat{0, 0, 0, 1};

    void startEmotion(const StringIdLeaky& name) override
    {
        emotions.push_back(name.chars());
        activeEmotions.insert(name.chars());
    }
    void stopEmotion(const StringIdLeaky& name, int flag) override
    {
        stops.push_back({name.chars(), flag});
        // The count is tested before it is lowered. With slowStops at 2, the first two stops leave
        // the emotion active and the third ends it; a name without an entry starts at 0 and ends
        // at once. The count isn't restored, so a later start ends at its first stop.
        if (slowStops[name.chars()]-- <= 0)
            activeEmotions.erase(name.chars());
    }
    bool isEmotionActive(const StringIdLeaky& name) override
    {
        // The null test comes first because a string can't be built from a null pointer.
        return name.chars() && !activeEmotions.empty() && activeEmotions.count(name.chars()) != 0;
    }
    void setEmotionAttribute(const StringIdLeaky& name, double a, double b, double c) override
    {
        if (recordCalls)
            attributes.push_back({name.chars() ? name.chars() : u"", a, b, c});
    }
    FastOri seatOrientation(void*) override { return seat; }
};
