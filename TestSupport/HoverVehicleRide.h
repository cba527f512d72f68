// A hover vehicle ridden over the vehicle rig's scene without a root: the product's simulator on a
// recording link, its balls integrated here (semi-implicit Euler at 30 steps per second, gravity
// and buoyancy from the media the scene's shapes report, contacts collected from the scene's
// meshes and the deepest one applied, springs holding the balls at their starting distances),
// standing in for the animated object's mass. The ground distance is measured down the local up
// against the scene's meshes. Every step can be kept and taken back, so that a control word that
// arrives late is applied by rewinding to its step and stepping forward again.
#pragma once

#include "Marshal/PixMarshaller.h"
#include "RecordingHoverVehicleLinks.h"
#include "ScriptConfigTable.h"
#include "VehicleRig.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

template <int N>
class HoverVehicleRide
{
public:
    struct Ball
    {
        Triple position{0, 0, 0};
        Triple velocity{0, 0, 0};
    };
    // What the rider does at a step.
    struct Input
    {
        u32 word = 0;
        bool hasWord = true;
        bool seated = true;
        double heading = 0.0;  // the rider's orientation and goal, degrees
        double pitch = 0.0;
    };
    struct Body
    {
        double mass = 2.0;
        double radius = 0.25;
        double density = 0.5;  // floats on water
        double searchDistance = 2.5;
        double springStiffness = 400.0;
        double springDamping = 20.0;
    };

    // names: the balls in the order of start; seat: the driver seat's name.
    HoverVehicleRide(VehicleRig* rig, ScriptConfigTable* script, const std::string& config,
                     const std::array<const char16_t*, N>& names, const std::array<Triple, N>& start,
                     std::initializer_list<const char16_t*> seats, PixMarshaller* stateFormat, Body body = Body())
        : rig_(rig), names_(names), body_(body), stateFormat_(stateFormat)
    {
        link_.config = script->make(config);
        link_.ballIds.clear();
        for (int i = 0; i < N; ++i)
            link_.ballIds[names[i]] = static_cast<u32>(i);
        link_.balls.assign(N, RovivBallContactState());
        link_.nameSeats(seats);
        driver_ = *seats.begin();
        for (RovivTestShape* s : static_cast<RovivTestDirectory*>(rig_->directory())->shapes)
            testers_.push_back(s);
        link_.groundAt = [this](const Triple& at, double maximum) { return groundBelow(at, maximum); };
        for (int i = 0; i < N; ++i)
            balls_[i].position = start[i];
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                rest_[i][j] = Triple::distance(start[i], start[j]);
    }
    ~HoverVehicleRide()
    {
        stateFormat_->deleteMe();
        link_.config = ScriptValue();
    }
    HoverVehicleRide(const HoverVehicleRide&) = delete;
    HoverVehicleRide& operator=(const HoverVehicleRide&) = delete;

    RecordingHoverVehicleSimLink& link() { return link_; }
    s64 step() const { return step_; }
    const Ball& ball(int i) const { return balls_[i]; }
    // After the part's preinitialize: the state starts as the declared initial bytes.
    void startState() { link_.current = link_.initialState; }

    // One step of the simulator with the input; the step's state is kept first.
    void advance(const Input& input, const std::function<void()>& simulate)
    {
        kept_[step_] = Snapshot{link_.current, balls_};
        RecordingHoverVehicleSimLink::Seat* seat = link_.seat(driver_);
        seat->occupant = input.seated ? 5 : 0;
        seat->orientation.setHpr(input.heading, input.pitch, 0);
        seat->goal = seat->orientation;
        const u32 word = input.word;
        link_.control = input.hasWord ? &word : nullptr;
        link_.step = step_;
        for (int i = 0; i < N; ++i) {
            RovivBallContactState& s = link_.balls[i];
            s = RovivBallContactState();
            s.step = step_;
            s.positionBefore = s.positionAfter = balls_[i].position;
            s.velocityBefore = s.velocityAfter = balls_[i].velocity;
            s.mass = body_.mass;
            s.density = body_.density;
            s.contactRadius = body_.radius;
            s.hitRadius = body_.searchDistance;
            RovivCollectContacts(&s, testers_.data(), static_cast<int>(testers_.size()));
        }
        link_.next = link_.current;
        simulate();
        link_.control = nullptr;
        for (int i = 0; i < N; ++i)
            for (int j = i + 1; j < N; ++j) {
                RovivBallContactState& a = link_.balls[i];
                RovivBallContactState& b = link_.balls[j];
                Triple d;
                d.setToDifference(b.positionBefore, a.positionBefore);
                const double length = d.length();
                if (length <= 1e-9)
                    continue;
                d.scale(1.0 / length);
                Triple dv;
                dv.setToDifference(b.velocityBefore, a.velocityBefore);
                const double f = body_.springStiffness * (length - rest_[i][j]) + body_.springDamping * Triple::dotProduct(dv, d);
                a.force.addScaled(d, f);
                b.force.addScaled(d, -f);
            }
        for (int i = 0; i < N; ++i) {
            RovivBallContactState& s = link_.balls[i];
            RovivApplyDeepestContact(&s);
            Triple v = s.velocityAfter;
            v.addScaled(s.force, 1.0 / (30.0 * s.mass));
            Triple p = s.positionAfter;
            p.addScaled(v, 1.0 / 30.0);
            balls_[i].position = p;
            balls_[i].velocity = v;
        }
        link_.current = link_.next;
        ++step_;
    }

    // Back to the start of a kept step.
    void rewindTo(s64 step)
    {
        const Snapshot& s = kept_.at(step);
        link_.current = s.state;
        balls_ = s.balls;
        step_ = step;
    }

    // The step's line: the state record as it travels, then each ball's position and velocity.
    std::string traceLine()
    {
        u8 buffer[128] = {};
        u32 written = 0;
        MarshallerMarshal(stateFormat_, buffer, sizeof buffer, link_.current.data(), Triple(0, 0, 0), &written);
        std::string line = std::to_string(step_) + " ";
        char b[128];
        for (u32 i = 0; i < written; ++i) {
            std::snprintf(b, sizeof b, "%02x", buffer[i]);
            line += b;
        }
        for (const Ball& ball : balls_)
            for (const Triple* t : {&ball.position, &ball.velocity}) {
                std::snprintf(b, sizeof b, " %a %a %a", t->x(), t->y(), t->z());
                line += b;
            }
        return line;
    }

    // The signed distance from the point down to the first surface met by a ray cast down the
    // local up from 10 above it: negative when that surface lies above the point.
    double groundBelow(const Triple& at, double maximum)
    {
        Triple r, u, b;
        link_.localFrame(at, &r, &u, &b);
        Triple top = at, bottom = at;
        top.addScaled(u, 10.0);
        bottom.addScaled(u, -maximum);
        double best = maximum;
        double bestAlong = 1e300;
        for (RovivTestShape* s : static_cast<RovivTestDirectory*>(rig_->directory())->shapes) {
            RovivHitRecord hit;
            if (!s->segmentHit(top, bottom, 0.0, 0.0, 0.0, &hit, 0))
                continue;
            const double along = Triple::dotProduct(TripleDifference(top, hit.point), u);
            if (along < bestAlong) {
                bestAlong = along;
                best = Triple::dotProduct(TripleDifference(at, hit.point), u);
            }
        }
        return best < maximum ? best : maximum;
    }

private:
    struct Snapshot
    {
        std::vector<u8> state;
        std::array<Ball, N> balls;
    };

    VehicleRig* rig_;
    std::array<const char16_t*, N> names_;
    Body body_;
    PixMarshaller* stateFormat_;
    RecordingHoverVehicleSimLink link_;
    const char16_t* driver_ = nullptr;
    std::array<Ball, N> balls_;
    double rest_[N][N] = {};
    std::vector<PixRovivCollTester*> testers_;
    std::map<s64, Snapshot> kept_;
    s64 step_ = 0;
};

// The source of truth rides with the control words as they travel (marshalled with the pilot input
// record's format and read back) and sends each to the clone over the rig's loopback; the clone
// rides without a word for a step whose word has not come, and goes back to that step when it
// arrives. Vehicle has ride (a HoverVehicleRide) and advance(Input); Record is the pilot input
// record (its word first). True when both rode the same lines for every step.
template <class Record, class Vehicle, class Script>
bool HoverVehicleCloneRide(VehicleRig& rig, Vehicle& sob, Vehicle& clone, PixMarshaller* format, s64 steps,
                           Script script)
{
    const s64 t0 = rig.now();
    std::map<s64, std::string> sobLines, cloneLines;
    std::map<s64, u32> received;
    std::set<s64> arrived;
    auto cloneInput = [&](s64 step) {
        auto in = script(step);
        const auto it = received.find(step);
        in.hasWord = it != received.end();
        in.word = in.hasWord ? it->second : 0;
        return in;
    };
    rig.host().setSob([&](s64 now) {
        const s64 step = now - t0 - 1;
        if (step >= steps)
            return;
        auto in = script(step);
        Record record;
        record.word = in.word;
        u8 buffer[16] = {};
        u32 written = 0;
        MarshallerMarshal(format, buffer, sizeof buffer, &record, Triple(0, 0, 0), &written);
        Record read;
        u32 consumed = 0;
        MarshallerDemarshal(format, buffer, written, &read, Triple(0, 0, 0), &consumed);
        in.word = read.word;
        sob.advance(in);
        sobLines[step] = sob.ride.traceLine();
        rig.host().send(TwoCopyRecordKind::Danim, step, std::vector<u8>(buffer, buffer + written));
    });
    rig.host().setClone(
        [&](s64 now) {
            const s64 step = now - t0 - 1;
            if (!arrived.empty() && *arrived.begin() < clone.ride.step()) {
                const s64 until = clone.ride.step();
                clone.ride.rewindTo(*arrived.begin());
                while (clone.ride.step() < until) {
                    const s64 r = clone.ride.step();
                    clone.advance(cloneInput(r));
                    cloneLines[r] = clone.ride.traceLine();
                }
            }
            arrived.clear();
            if (step >= steps || step < 0)
                return;
            clone.advance(cloneInput(step));
            cloneLines[step] = clone.ride.traceLine();
        },
        [&](const TwoCopyRecord& r) {
            Record record;
            u32 consumed = 0;
            EXPECT_EQ(MarshallerDemarshal(format, r.bytes.data(), static_cast<u32>(r.bytes.size()), &record,
                                          Triple(0, 0, 0), &consumed),
                      0);
            received[r.step] = record.word;
            arrived.insert(r.step);
        });
    while (rig.now() < t0 + steps + 5)
        rig.host().step();
    EXPECT_EQ(rig.host().pending(), 0u);
    EXPECT_EQ(sobLines.size(), static_cast<size_t>(steps));
    return sobLines == cloneLines;
}

// Rides the script on a fresh rig with a vehicle made by make(rig, configTable); the word of
// lateStep, when given, arrives `late` steps after its step: until then the step ran without a
// word, and (with rewind) the ride goes back to it when it comes. The trace text, a line a step.
template <class Vehicle, class Script>
std::string HoverVehicleScriptedTrace(s64 steps, Script script, s64 lateStep = -1, s64 late = 0, bool rewind = true)
{
    VehicleRig rig;
    ScriptConfigTable table;
    Vehicle vehicle(rig, table);
    std::map<s64, std::string> lines;
    while (vehicle.ride.step() < steps) {
        const s64 s = vehicle.ride.step();
        auto in = script(s);
        if (s == lateStep)
            in.hasWord = false;
        vehicle.advance(in);
        lines[s] = vehicle.ride.traceLine();
        if (rewind && lateStep >= 0 && s == lateStep + late) {
            vehicle.ride.rewindTo(lateStep);
            while (vehicle.ride.step() <= s) {
                vehicle.advance(script(vehicle.ride.step()));
                lines[vehicle.ride.step() - 1] = vehicle.ride.traceLine();
            }
        }
    }
    std::string text;
    for (const auto& [step, line] : lines)
        text += line + "\n";
    return text;
}

// The trace against the committed file at path; ZAMTA_UPDATE_GOLDENS=1 rewrites the file instead
// (false then, so that the run is not taken for a pass).
inline bool HoverVehicleTraceMatches(const std::string& trace, const std::string& path)
{
    if (std::getenv("ZAMTA_UPDATE_GOLDENS")) {
        EXPECT_TRUE(VehicleRig::WriteFile(path, trace));
        ADD_FAILURE() << "trace written: " << path;
        return false;
    }
    const std::string committed = VehicleRig::ReadFile(path);
    EXPECT_FALSE(committed.empty()) << path;
    return trace == committed;
}

