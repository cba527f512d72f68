// A hovercraft ridden over the vehicle rig's scene without a root: the simulator part on a
// scripted helper, its three balls integrated here (semi-implicit Euler at 30 steps per second,
// gravity and buoyancy from the media the scene's shapes report, contacts collected from the
// scene's meshes each step), standing in for the animated object's mass, which does not yet make
// three balls from the configuration, nor the springs that join them. Every step can be kept and taken back, so that a control
// record arriving late is applied by rewinding to its step and stepping forward again.
#pragma once

#include "Hovercraft/HovercraftSimulator.h"
#include "Marshal/PixMarshaller.h"
#include "ScriptConfigTable.h"
#include "ScriptedSimulatorHelper.h"
#include "VehicleRig.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class HovercraftRide
{
public:
    struct Ball
    {
        Triple position{0, 0, 0};
        Triple velocity{0, 0, 0};
    };
    struct Snapshot
    {
        HovercraftSimState state;
        Ball balls[3];
        u64 occupant = 0;
        FastOri rider{0, 0, 0, 1};
    };
    // What the rider does at a step: the control record, the driver seat and the rider's heading.
    struct Input
    {
        HovercraftControl control;
        bool seated = true;
        double riderHeading = 0.0;
    };

    static constexpr double Mass = 2.0;
    static constexpr double Radius = 0.2;
    static constexpr double SearchDistance = 2.5;
    static constexpr double SpringStiffness = 400.0;
    static constexpr double SpringDamping = 20.0;

    HovercraftRide(VehicleRig* rig, ScriptConfigTable* script, const std::string& config, const Triple& start)
        : rig_(rig)
    {
        helper_.config = script->make(config);
        sim_ = NewHovercraftSimulator();
        sim_->setHelper(&helper_);
        sim_->preinitialize();
        sim_->initialize();
        std::memcpy(static_cast<void*>(&state_), helper_.initialState.data(), sizeof state_);
        helper_.state = &state_;
        const Triple offsets[3] = {Triple(0, 0, -0.5), Triple(0, 0, 0.5), Triple(0, -0.3, 0)};
        for (int i = 0; i < 3; ++i)
            balls_[i].position = Triple(start.x() + offsets[i].x(), start.y() + offsets[i].y(), start.z() + offsets[i].z());
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                restLength_[i][j] = Triple::distance(balls_[i].position, balls_[j].position);
        for (RovivTestShape* s : static_cast<RovivTestDirectory*>(rig_->directory())->shapes)
            testers_.push_back(s);
        marshaller_ = NewHovercraftSimStateMarshaller();
    }
    ~HovercraftRide()
    {
        marshaller_->deleteMe();
        sim_->release();
        helper_.config = ScriptValue();
    }
    HovercraftRide(const HovercraftRide&) = delete;
    HovercraftRide& operator=(const HovercraftRide&) = delete;

    s64 step() const { return step_; }
    const HovercraftSimState& state() const { return state_; }
    const Ball& ball(int i) const { return balls_[i]; }
    ScriptedSimulatorHelper& helper() { return helper_; }
    int kickOffs() { return helper_.seat(u"driver")->kickOffs; }

    // One step with the input; the step's state is kept first, so that it can be taken back.
    void advance(const Input& input)
    {
        kept_[step_] = snapshot();
        ScriptedSimulatorHelper::Seat* driver = helper_.seat(u"driver");
        driver->occupant = input.seated ? 5 : 0;
        driver->riderOrientation.setHpr(input.riderHeading, 0, 0);
        helper_.control = &input.control;
        helper_.step = step_;
        for (int i = 0; i < 3; ++i) {
            RovivBallContactState& s = helper_.balls[i];
            s = RovivBallContactState();
            s.step = step_;
            s.positionBefore = s.positionAfter = balls_[i].position;
            s.velocityBefore = s.velocityAfter = balls_[i].velocity;
            s.mass = Mass;
            s.contactRadius = Radius;
            s.hitRadius = SearchDistance;
            RovivCollectContacts(&s, testers_.data(), static_cast<int>(testers_.size()));
        }
        sim_->step();
        helper_.control = nullptr;
        // The mass's springs between the balls, holding each pair at its starting distance.
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j) {
                RovivBallContactState& a = helper_.balls[i];
                RovivBallContactState& b = helper_.balls[j];
                Triple d;
                d.setToDifference(b.positionBefore, a.positionBefore);
                const double length = d.length();
                if (length <= 1e-9)
                    continue;
                d.scale(1.0 / length);
                Triple dv;
                dv.setToDifference(b.velocityBefore, a.velocityBefore);
                const double f = SpringStiffness * (length - restLength_[i][j]) +
                                 SpringDamping * Triple::dotProduct(dv, d);
                a.force.addScaled(d, f);
                b.force.addScaled(d, -f);
            }
        for (int i = 0; i < 3; ++i) {
            RovivBallContactState& s = helper_.balls[i];
            // The mass resolves the root ball's contacts itself.
            if (i == 2) {
                RovivResolveContacts(&s);
                RovivApplyDeepestContact(&s);
            }
            Triple v = s.velocityAfter;
            v.addScaled(s.force, 1.0 / (30.0 * s.mass));
            Triple p = s.positionAfter;
            p.addScaled(v, 1.0 / 30.0);
            balls_[i].position = p;
            balls_[i].velocity = v;
        }
        ++step_;
    }

    // Back to the start of a kept step.
    void rewindTo(s64 step)
    {
        const Snapshot& s = kept_.at(step);
        state_ = s.state;
        for (int i = 0; i < 3; ++i)
            balls_[i] = s.balls[i];
        step_ = step;
    }

    // The step's line: the state record as it travels, then each ball's position and velocity.
    std::string traceLine()
    {
        u8 buffer[64] = {};
        u32 written = 0;
        MarshallerMarshal(marshaller_, buffer, sizeof buffer, &state_, Triple(0, 0, 0), &written);
        std::string line = std::to_string(step_) + " ";
        char b[64];
        for (u32 i = 0; i < written; ++i) {
            std::snprintf(b, sizeof b, "%02x", buffer[i]);
            line += b;
        }
        // One number at a time: a %a double takes at most 25 characters.
        for (const Ball& ball : balls_)
            for (const Triple* t : {&ball.position, &ball.velocity})
                for (double v : {t->x(), t->y(), t->z()}) {
                    std::snprintf(b, sizeof b, " %a", v);
                    line += b;
                }
        return line;
    }

private:
    Snapshot snapshot() const
    {
        Snapshot s;
        s.state = state_;
        for (int i = 0; i < 3; ++i)
            s.balls[i] = balls_[i];
        return s;
    }

    VehicleRig* rig_;
    ScriptedSimulatorHelper helper_;
    HovercraftSimulator* sim_ = nullptr;
    HovercraftSimState state_;
    Ball balls_[3];
    std::vector<PixRovivCollTester*> testers_;
    double restLength_[3][3] = {};
    std::map<s64, Snapshot> kept_;
    PixMarshaller* marshaller_ = nullptr;
    s64 step_ = 0;
};
