// Doubles of the hover vehicles' simulator and brain links: a configuration table (read by the
// rules of the product parts: nil gives the default, a non-number 0), named balls whose contact
// states the test fills, named seats with an occupant, its orientation and its goal orientation,
// the current and next state records, the control word, one local frame and ground distance (or a
// function for them), and records of what the part asked: settings, declarations, blocks and the
// pose. The fact sender keeps each fact with its keys and values in order.
#pragma once

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Hovercraft/HoverVehicleLinks.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Marshal/PixMarshaller.h"
#include "Script/ScriptValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Four links and a fact sender stand in for the surroundings of the hover vehicle parts: a part's
// questions are answered from public fields a test has filled, and its commands end up in lists,
// counters and byte vectors the test reads afterwards. Names are turned into ids first and later
// calls take the id, with HoverVehicleNoId for a name the tables lack, so the tables must be
// filled before the part looks names up. Records and blocks are held as raw bytes, typed only by
// the templates that write or view them, so test and part must agree on the struct.
class RecordingHoverVehicleSimLink : public PixHoverVehicleSimLink
{
public:
    struct Seat
    {
        u32 id = 0;
        u64 occupant = 0;
        FastOri orientation{0, 0, 0, 1};
        FastOri goal{0, 0, 0, 1};
    };

    ~RecordingHoverVehicleSimLink()
    {
        // The link owns each marshaller handed to defineSimState() or registerPilotInput() and
        // releases it here. A test must not delete one itself or declare the same one twice, or it
        // would be released twice.
        for (PixMarshaller* m : declared)
            m->deleteMe();
    }

    ScriptValue config;
    std::map<std::u16string, u32> ballIds;
    // Indexed directly by ball id, so it must be longer than the highest id in ballIds;
    // nameBalls() keeps the two in step.
    std::vector<RovivBallContactState> balls;  // by id
    std::map<std::u16string, Seat> seats;
    std::vector<u8> current, next;  // the state records; empty: none
    // Borrowed: the test points this at a word of its own, which must outlive the calls. Null
    // means there is no control word.
    const u32* control = nullptr;
    bool simulating = true;
    u64 doid = 77;
    s64 step = 0;
    Triple right{1, 0, 0}, up{0, 1, 0}, back{0, 0, 1};
    double ground = 2.0;
    // When set, they answer instead of the fixed frame and ground.
    std::function<void(const Triple&, Triple*, Triple*, Triple*)> frameAt;
    std::function<double(const Triple&, double)> groundAt;

    // Records.
    std::vector<std::string> settings;  // "grab 1", "simulated 1", ...
    // Holds state and pilot input marshallers alike, in the order they were declared; the
    // destructor walks this list.
    std::vector<PixMarshaller*> declared;
    std::vector<u8> initialState, initialPilotInput, paramBytes, sharedBytes;
    // Keys in the order they were asked for, with repeats and with keys the table lacks, kept
    // apart by which of the two getters was used.
    std::vector<std::u16string> numberKeys, integerKeys;
    // Ball and seat names share this list, so a failed lookup is visible even when the part copes
    // with HoverVehicleNoId.
    std::vector<std::u16string> unknownNames;
    int poses = 0;
    Triple posePosition{0, 0, 0};
    FastOri poseOrientation{0, 0, 0, 1};

    // Throws std::out_of_range for a name that was not set up, so a misspelt name in a test does
    // not create a seat. The pointer holds until nameSeats() clears the map.
    Seat* seat(const char16_t* name) { return &seats.at(name); }
    // Adds named balls with ids 0, 1, ... in the given order.
    void nameBalls(std::initializer_list<const char16_t*> names)
    {
        ballIds.clear();
        u32 id = 0;
        // The id is also the index into balls: with u"root", u"hangBall" the ids are 0 and 1 and
        // balls gets two fresh states. A repeated name keeps its last id, leaving the earlier slot
        // without a name.
        for (const char16_t* n : names)
            ballIds[n] = id++;
        // Replaces every contact state, so states set before this call are lost and references
        // from ball() or ballContactState() no longer hold.
        balls.assign(id, RovivBallContactState());
    }
    void nameSeats(std::initializer_list<const char16_t*> names)
    {
        seats.clear();
        // Seats count from 100, apart from the ball ids that start at 0, so a small ball id passed
        // as a seat finds nothing: two names give seats 100 and 101.
        u32 id = 100;
        for (const char16_t* n : names)
            seats[n].id = id++;
    }
    RovivBallContactState& ball(const char16_t* name) { return balls.at(ballIds.at(name)); }
    template <class T>
    T& nextAs()
    {
        // Makes the record exist, since an empty vector reads as none. New bytes are zero and a
        // second call with the same type keeps the contents, but a call with a larger type may
        // move the storage and end earlier references.
        next.resize(sizeof(T));
        return *reinterpret_cast<T*>(next.data());
    }
    template <class T>
    T& currentAs()
    {
        // Same rules as nextAs(): the first call turns "no record" into a zeroed one.
        current.resize(sizeof(T));
        return *reinterpret_cast<T*>(current.data());
    }
    template <class T>
    T* sharedAs()
    {
        // The size is compared first, so null comes back both when nothing was stored and when a
        // block of another length was. The pointer looks into sharedBytes and should not be kept
        // across storeShared().
        return sharedBytes.size() == sizeof(T) ? reinterpret_cast<T*>(sharedBytes.data()) : nullptr;
    }

    double configNumber(const char16_t* key, double fallback) override
    {
        numberKeys.push_back(key);
        const ScriptValue v = value(key);
        return v.isNil() ? fallback : v.isNumber() ? static_cast<double>(v) : 0.0;
    }
    s32 configInteger(const char16_t* key, s32 fallback) override
    {
        integerKeys.push_back(key);
        const ScriptValue v = value(key);
        if (v.isNil())
            return fallback;
        const double d = v.isNumber() ? static_cast<double>(v) : 0.0;
        // The range is tested before the cast because converting a double that does not fit in s32
        // is undefined. So 3.9 gives 3, while 3000000000 and NaN, which fails both comparisons,
        // give 0.
        return d >= -2147483648.0 && d <= 2147483647.0 ? static_cast<s32>(d) : 0;
    }
    void setGrabMode(u32 mode) override { settings.push_back("grab " + std::to_string(mode)); }
    void setSimulated(u32 flag) override { settings.push_back("simulated " + std::to_string(flag)); }
    void setPhysicsType(u32 type) override { settings.push_back("physics " + std::to_string(type)); }
    void setContactType(u32 type) override { settings.push_back("contact " + std::to_string(type)); }
    void defineSimState(PixMarshaller* marshaller, const void* initial) override
    {
        declared.push_back(marshaller);
        // The length comes from the marshaller, so initial must point to at least that many bytes.
        // The bytes are copied, and the test can look at them after the caller's record is gone.
        const u32 size = MarshallerStructSize(marshaller);
        initialState.assign(static_cast<const u8*>(initial), static_cast<const u8*>(initial) + size);
    }
    void registerPilotInput(PixMarshaller* marshaller, const void* initial) override
    {
        declared.push_back(marshaller);
        // Sized like the simulation state but kept in its own vector, so the two initial records
        // can be checked separately.
        const u32 size = MarshallerStructSize(marshaller);
        initialPilotInput.assign(static_cast<const u8*>(initial), static_cast<const u8*>(initial) + size);
    }
    const void* currentSimState() override { return current.empty() ? nullptr : current.data(); }
    void* nextSimState() override { return next.empty() ? nullptr : next.data(); }
    const u32* controlWord() override { return control; }
    void storeParams(const void* bytes, u32 length) override
    {
        paramBytes.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + length);
    }
    void storeShared(const void* bytes, u32 length) override
    {
        // Replaces the whole block rather than merging into it; sharedBlock() then hands out this
        // copy, which the part can change in place.
        sharedBytes.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + length);
    }
    void* sharedBlock(u32* length) override
    {
        *length = static_cast<u32>(sharedBytes.size());
        return sharedBytes.empty() ? nullptr : sharedBytes.data();
    }
    u32 ballByName(const char16_t* name) override
    {
        const auto it = ballIds.find(name);
        if (it == ballIds.end()) {
            unknownNames.push_back(name);
            return HoverVehicleNoId;
        }
        return it->second;
    }
    u32 seatByName(const char16_t* name) override
    {
        const auto it = seats.find(name);
        if (it == seats.end()) {
            unknownNames.push_back(name);
            return HoverVehicleNoId;
        }
        return it->second.id;
    }
    bool simulatesHere() override { return simulating; }
    u64 objectDoid() override { return doid; }
    s64 currentStep() override { return step; }
    void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override
    {
        // EXPECT_LT marks the test as failed but does not stop it, so the check below is still
        // needed to keep the index within the vector. On that path both outputs stay untouched.
        EXPECT_LT(ball, balls.size());
        if (ball >= balls.size())
            return;
        if (position)
            *position = balls[ball].positionBefore;
        if (velocity)
            *velocity = balls[ball].velocityBefore;
    }
    // Gives direct access to the stored state, so what the part writes is what ball() shows.
    // Unlike ballPositionVelocity(), a bad id gives null without failing the test.
    RovivBallContactState* ballContactState(u32 ball) override { return ball < balls.size() ? &balls[ball] : nullptr; }
    u64 seatOccupant(u32 id) override
    {
        // An unknown seat and an empty one both give 0, so the caller cannot tell them apart here.
        const Seat* s = byId(id);
        return s ? s->occupant : 0;
    }
    FastOri occupantOrientation(u32 id) override
    {
        const Seat* s = byId(id);
        return s ? s->orientation : FastOri::identity();
    }
    FastOri occupantGoalOrientation(u32 id) override
    {
        const Seat* s = byId(id);
        return s ? s->goal : FastOri::identity();
    }
    void localFrame(const Triple& at, Triple* r, Triple* u, Triple* b) override
    {
        // A function set by the test takes over completely and must fill all three outputs; the
        // fixed axes are then not used.
        if (frameAt)
            return frameAt(at, r, u, b);
        *r = right;
        *u = up;
        *b = back;
    }
    FastOri localFrameOrientation(const Triple& at) override
    {
        Triple r, u, b;
        // Built from localFrame() instead of the fields, so frameAt changes the axes and the
        // orientation together and the two cannot disagree.
        localFrame(at, &r, &u, &b);
        FastOri o;
        o.setRightUpBackward(r, u, b);
        return o;
    }
    double groundDistance(const Triple& at, double maximum) override
    {
        // The function's answer is passed on as it is, without the cap below, so it has to respect
        // maximum itself if the test relies on that.
        if (groundAt)
            return groundAt(at, maximum);
        // Nothing farther than maximum is reported: with ground at 2.0, a maximum of 1.5 gives 1.5
        // and a maximum of 10 gives 2.0.
        return ground < maximum ? ground : maximum;
    }
    void setBodyPose(const Triple& position, const FastOri& orientation) override
    {
        // Counted because the fields below keep only the last pose; two identical poses would
        // otherwise look like one.
        ++poses;
        posePosition = position;
        poseOrientation = orientation;
    }

private:
    const Seat* byId(u32 id) const
    {
        // The map is keyed by name, so an id needs a linear search. If a test gives two seats the
        // same id, the first by name order is found.
        for (const auto& [name, s] : seats)
            if (s.id == id)
                return &s;
        return nullptr;
    }
    ScriptValue value(const char16_t* key)
    {
        // Without a table every key reads as nil, so a test that sets no configuration gets the
        // caller's fallbacks.
        if (!config.isTable())
            return ScriptValue();
        std::string ascii;
        // Each character is cut to one byte for the lookup, so only ASCII keys find their entry.
        for (const char16_t* p = key; *p; ++p)
            ascii += static_cast<char>(*p);
        return config[ascii.c_str()];
    }
};

// Unlike the simulator's double, this one keeps no record of failed lookups; it only answers.
// Seats are resolved in two steps, from name to id in seatIds and from id to user in occupants.
class RecordingHoverVehicleBrainLink : public PixHoverVehicleBrainLink
{
public:
    // Borrowed, and null until the test sets it.
    PixEnvironment* env = nullptr;
    u64 doid = 30100003;
    std::map<std::u16string, u32> seatIds;
    std::map<u32, u64> occupants;
    std::vector<u8> shared;

    PixEnvironment* environment() override { return env; }
    u64 objectDoid() override { return doid; }
    u32 seatByName(const char16_t* name) override
    {
        const auto it = seatIds.find(name);
        return it == seatIds.end() ? HoverVehicleNoId : it->second;
    }
    u64 seatOccupant(u32 seat) override
    {
        // find() rather than operator[], so asking about a seat does not add an entry for it.
        const auto it = occupants.find(seat);
        return it == occupants.end() ? 0 : it->second;
    }
    const void* sharedBlock(u32* length) override
    {
        *length = static_cast<u32>(shared.size());
        return shared.empty() ? nullptr : shared.data();
    }
};

// Accepts registered facts only; the two other ways of sending fail the running test as soon as
// they are used.
class RecordingHoverVehicleFacts final : public PixDataWarehouseFactSender
{
public:
    struct Fact
    {
        u32 code;
        u64 subject;
        float at[3];
        double time;
        std::vector<std::u16string> keys, values;
    };
    std::vector<Fact> facts;

    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override { ADD_FAILURE(); }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override { ADD_FAILURE(); }
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* at, double time,
                            PoxHttpQuery* query) override
    {
        // The code, position and query contents are copied, so the entry remains readable after
        // the caller frees its arguments. The array at must hold three floats.
        Fact f{type->factCode, doid, {at[0], at[1], at[2]}, time, {}, {}};
        // Walks the keys by index until nthKey() gives null, so keys[i] and values[i] belong
        // together. A null query leaves both lists empty.
        for (u32 i = 0; query && query->nthKey(i); ++i) {
            f.keys.push_back(query->nthKey(i));
            f.values.push_back(query->value(query->nthKey(i)));
        }
        facts.push_back(f);
    }
};

// Seats are keyed by id here, with names resolved separately through seatIds, so a usable named
// seat needs an entry in both maps.
class RecordingHoverVehicleRiderLink : public PixHoverVehicleRiderLink
{
public:
    struct Seat
    {
        u64 occupant = 0;
        FastOri goal{0, 0, 0, 1};
        Triple position{0, 0, 0};
        FastOri orientation{0, 0, 0, 1};
        bool local = false;  // the local user's: the goal record is given
        HoverVehicleGoalRecord record;
    };
    struct Title
    {
        u32 number;
        u8 state;
        std::u16string title;
    };

    std::map<u32, bool> controls;
    bool hasWord = true;
    // All bits start set, so bits the part clears can be seen. The part receives a pointer to this
    // field and changes it in place.
    u32 word = 0xFFFFFFFFu;
    bool hidden = false;
    std::vector<u8> paramBytes, sharedBytes;
    bool mass = true;
    std::map<std::u16string, u32> seatIds;
    std::map<u32, Seat> seats;
    std::u16string cameraSeat;  // empty: none
    Triple position{0, 0, 0};
    FastOri orientation{0, 0, 0, 1};
    Triple up{0, 1, 0};
    std::vector<HoverVehicleCamera> cameras;
    std::vector<Title> titles;

    template <class T>
    void setParams(const T& p)
    {
        // Copies the object's bytes, so the type must be plain data without pointers of its own to
        // manage; later changes to p are not seen.
        paramBytes.assign(reinterpret_cast<const u8*>(&p), reinterpret_cast<const u8*>(&p) + sizeof p);
    }
    template <class T>
    void setShared(const T& p)
    {
        sharedBytes.assign(reinterpret_cast<const u8*>(&p), reinterpret_cast<const u8*>(&p) + sizeof p);
    }
    // Only these controls are held.
    void hold(std::initializer_list<u32> held)
    {
        // Clears first, so hold({}) releases everything and controls from an earlier call do not
        // linger.
        controls.clear();
        for (u32 c : held)
            controls[c] = true;
    }

    bool controlActive(u32 control) override
    {
        const auto it = controls.find(control);
        return it != controls.end() && it->second;
    }
    u32* controlWord() override { return hasWord ? &word : nullptr; }
    bool cursorHidden() override { return hidden; }
    const void* params(u32* length) override
    {
        *length = static_cast<u32>(paramBytes.size());
        return paramBytes.empty() ? nullptr : paramBytes.data();
    }
    const void* sharedBlock(u32* length) override
    {
        *length = static_cast<u32>(sharedBytes.size());
        return sharedBytes.empty() ? nullptr : sharedBytes.data();
    }
    bool physicalMassAtStep() override { return mass; }
    u32 seatByName(const char16_t* name) override
    {
        const auto it = seatIds.find(name);
        return it == seatIds.end() ? HoverVehicleNoId : it->second;
    }
    // count() is asked before the index because operator[] would insert a seat for every id
    // queried.
    u64 seatOccupant(u32 seat) override { return seats.count(seat) ? seats[seat].occupant : 0; }
    FastOri occupantGoalOrientation(u32 seat) override { return seats.count(seat) ? seats[seat].goal : FastOri::identity(); }
    Triple occupantPosition(u32 seat) override { return seats.count(seat) ? seats[seat].position : Triple(0, 0, 0); }
    FastOri occupantOrientation(u32 seat) override
    {
        return seats.count(seat) ? seats[seat].orientation : FastOri::identity();
    }
    const char16_t* cameraSeatName() override { return cameraSeat.empty() ? nullptr : cameraSeat.c_str(); }
    HoverVehicleGoalRecord* goalRecord(u32 seat) override
    {
        const auto it = seats.find(seat);
        // Needs a known seat that is both local and occupied; otherwise null. The pointer leads to
        // the record in the map, so the part's writes are visible in seats.
        return it != seats.end() && it->second.local && it->second.occupant != 0 ? &it->second.record : nullptr;
    }
    Triple objectPosition() override { return position; }
    FastOri objectOrientation() override { return orientation; }
    Triple upAt(const Triple&) override { return up; }
    void setCamera(const HoverVehicleCamera& camera) override { cameras.push_back(camera); }
    void retitleInteraction(u32 number, u8 state, const char16_t* title) override
    {
        titles.push_back({number, state, title});
    }
};

// Sounds, animations and effects each keep their current state by name or id, while axis settings
// are appended in order. Ball data sits in fixed arrays of three.
class RecordingHoverVehicleViewLink : public PixHoverVehicleViewLink
{
public:
    struct Sound
    {
        double range = 0.0, volume = -1.0, pitch = 0.0;
        bool playing = false;
        int starts = 0, stops = 0;
    };
    struct Axis
    {
        std::u16string name;
        double leftRight, upDown, frontBack;
    };

    ScriptValue config;
    std::map<std::u16string, u32> seatIds{{u"driver", 800}};
    u64 occupant = 0;
    FastOri goal{0, 0, 0, 1};
    std::map<std::u16string, u32> ballIds{{u"root", 0}, {u"hangBall", 1}};
    // By default only indexes 0 and 1 have names; a test that wants the third ball must add a name
    // with id 2 to ballIds.
    Triple ballPositions[3] = {Triple(0, 0, 0), Triple(0, 0, 0), Triple(0, 0, 0)};
    Triple ballVelocities[3] = {Triple(0, 0, 0), Triple(0, 0, 0), Triple(0, 0, 0)};
    FastOri orientation{0, 0, 0, 1};
    Triple up{0, 1, 0};
    u32 word = 0;
    bool hasWord = true;
    u64 doid = 8800;
    u32 display = 0;
    u64 user = 0;
    bool lock = false;
    double random = 0.5;
    std::map<std::u16string, Sound> sounds;
    std::map<std::u16string, bool> animations;
    std::vector<Axis> axes;
    std::map<std::u16string, s32> effectIds{{u"thrust", 0}, {u"idle", 1}};
    std::map<s32, bool> effects;

    std::vector<u8> paramBytes, sharedBytes;
    template <class T>
    void setParams(const T& p)
    {
        paramBytes.assign(reinterpret_cast<const u8*>(&p), reinterpret_cast<const u8*>(&p) + sizeof p);
    }
    template <class T>
    void setShared(const T& p)
    {
        sharedBytes.assign(reinterpret_cast<const u8*>(&p), reinterpret_cast<const u8*>(&p) + sizeof p);
    }
    const void* params(u32* length) override
    {
        *length = static_cast<u32>(paramBytes.size());
        return paramBytes.empty() ? nullptr : paramBytes.data();
    }
    const void* sharedBlock(u32* length) override
    {
        *length = static_cast<u32>(sharedBytes.size());
        return sharedBytes.empty() ? nullptr : sharedBytes.data();
    }

    // Every one of the names becomes a sound of the configuration.
    void defineSounds(std::initializer_list<const char16_t*> names)
    {
        // operator[] creates a silent default entry, or leaves an existing one with its counts as
        // it was.
        for (const char16_t* n : names)
            sounds[n];
    }
    Sound& sound(const char16_t* name) { return sounds.at(name); }

    double configNumber(const char16_t* key, double fallback) override
    {
        const ScriptValue v = value(key);
        return v.isNil() ? fallback : v.isNumber() ? static_cast<double>(v) : 0.0;
    }
    s32 configInteger(const char16_t* key, s32 fallback) override
    {
        const ScriptValue v = value(key);
        // The cast drops the fraction, so 3.9 gives 3 and -3.9 gives -3.
        return v.isNil() ? fallback : v.isNumber() ? static_cast<s32>(static_cast<double>(v)) : 0;
    }
    u32 seatByName(const char16_t* name) override
    {
        const auto it = seatIds.find(name);
        return it == seatIds.end() ? HoverVehicleNoId : it->second;
    }
    // The seat with the occupant (any seat when it is HoverVehicleNoId).
    u32 occupiedSeat = HoverVehicleNoId;
    // With occupiedSeat at HoverVehicleNoId every seat reports the occupant. Set to 800, only seat
    // 800 does and the others give 0.
    u64 seatOccupant(u32 seat) override { return occupiedSeat == HoverVehicleNoId || seat == occupiedSeat ? occupant : 0; }
    FastOri occupantGoalOrientation(u32) override { return goal; }
    u32 ballByName(const char16_t* name) override
    {
        const auto it = ballIds.find(name);
        return it == ballIds.end() ? HoverVehicleNoId : it->second;
    }
    void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override
    {
        // Bounded by the array length, not by ballIds. A bad index fails the test, then returns
        // with the outputs unchanged.
        EXPECT_LT(ball, 3u);
        if (ball >= 3)
            return;
        if (position)
            *position = ballPositions[ball];
        if (velocity)
            *velocity = ballVelocities[ball];
    }
    FastOri objectOrientation() override { return orientation; }
    Triple upAt(const Triple&) override { return up; }
    const u32* controlWord() override { return hasWord ? &word : nullptr; }
    u64 objectDoid() override { return doid; }
    u32 displayState() override { return display; }
    u64 currentUser() override { return user; }
    bool locked() override { return lock; }
    double randomUnit() override { return random; }
    void startAnimation(const char16_t* name) override { animations[name] = true; }
    void stopAnimation(const char16_t* name) override { animations[name] = false; }
    bool animationActive(const char16_t* name) override { return animations.count(name) && animations[name]; }
    void setAxis(const char16_t* name, double lr, double ud, double fb) override { axes.push_back({name, lr, ud, fb}); }
    void* findSound(const char16_t* name) override
    {
        const auto it = sounds.find(name);
        // The entry's address serves as the opaque handle for the sound calls below. std::map does
        // not move its entries, so the handle survives sounds added later, but not removal of its
        // own entry.
        return it == sounds.end() ? nullptr : &it->second;
    }
    void setSoundRange(void* s, double range) override { static_cast<Sound*>(s)->range = range; }
    void setSoundVolume(void* s, double volume) override { static_cast<Sound*>(s)->volume = volume; }
    double soundVolume(void* s) override { return static_cast<Sound*>(s)->volume; }
    void setSoundPitch(void* s, double pitch) override { static_cast<Sound*>(s)->pitch = pitch; }
    double soundPitch(void* s) override { return static_cast<Sound*>(s)->pitch; }
    void playSound(void* s, bool on) override
    {
        Sound* sound = static_cast<Sound*>(s);
        // Only changes are counted: on, on, off gives one start and one stop, so a part that
        // repeats its request every frame does not inflate the numbers.
        if (on && !sound->playing)
            ++sound->starts;
        if (!on && sound->playing)
            ++sound->stops;
        sound->playing = on;
    }
    bool soundPlaying(void* s) override { return static_cast<Sound*>(s)->playing; }
    s32 findEffect(const char16_t* name) override
    {
        const auto it = effectIds.find(name);
        return it == effectIds.end() ? -1 : it->second;
    }
    void setEffect(s32 effect, bool on) override { effects[effect] = on; }
    // Null until a test lends a renderer; the link does not own it.
    PixRenderer* renderer = nullptr;
    bool mass = true;
    Triple position{0, 0, 0};
    std::vector<u8> state;
    PixRenderer* debugRenderer() override { return renderer; }
    TwodRenderer* twod = nullptr;
    TwodRenderer* twodRenderer() override { return twod; }
    bool physicalMassAtStep() override { return mass; }
    Triple objectPosition() override { return position; }
    const void* simState() override { return state.empty() ? nullptr : state.data(); }
    double ground = 1.0;
    // Capped like the simulator's double: with ground at 1.0, a maximum of 0.5 gives 0.5.
    double groundDistance(const Triple&, double maximum) override { return ground < maximum ? ground : maximum; }
    FastOri localFrameOrientation(const Triple&) override { return FastOri::identity(); }

private:
    ScriptValue value(const char16_t* key)
    {
        if (!config.isTable())
            return ScriptValue();
        std::string ascii;
        for (const char16_t* p = key; *p; ++p)
            ascii += static_cast<char>(*p);
        return config[ascii.c_str()];
    }
};
