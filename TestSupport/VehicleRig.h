// A fixed scene for vehicle tests: level ground (at a height of the world's sphere where the
// physics' global frame is valid) with a dense medium below it, a 20 degree ramp with a plateau on
// top, a 0.3 m step, two walls a vehicle can be wedged between and a 1 m post it can be stranded on; one world clock for a source of truth and a clone joined by
// a loopback (TwoCopyHost); a scripted control sequence (the control in force at a step is the last
// one starting at or before it); and a trace of per-step lines kept as a text file.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "RovivTestTesters.h"
#include "TwoCopyHost.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A ramp: the slope rises towards -z at the given angle over a footprint in x and z; nothing is
// touched outside the footprint.
class VehicleRigRamp : public RovivTestShape
{
public:
    double x0 = 40.0, x1 = 60.0;  // footprint across
    double zFoot = 0.0;           // where it leaves the ground
    double length = 20.0;         // along -z
    double groundY = 0.0;
    double degrees = 20.0;

    Triple normalVector() const
    {
        const double a = degrees * 0.017453292519943295;
        return Triple(0, MathCos(a), MathSin(a));
    }
    void closest(const Triple& p, Triple* point, Triple* n, double* distance) const override
    {
        *n = normalVector();
        const Triple foot(0, groundY, zFoot);
        Triple d;
        d.setToDifference(p, foot);
        *distance = Triple::dotProduct(d, *n);
        *point = p;
        point->subtractScaled(*n, *distance);
        const bool inside = point->x() >= x0 && point->x() <= x1 && point->z() <= zFoot &&
                            point->z() >= zFoot - length * MathCos(degrees * 0.017453292519943295);
        if (!inside)
            *distance = 1e6;
    }
    Triple centre() const override { return Triple((x0 + x1) / 2, groundY, zFoot - length / 2); }
    double boundingRadius() const override { return length + (x1 - x0); }
};

// What a driver does from a step on.
struct VehicleRigControl
{
    s64 from = 0;
    double gas = 0.0;      // -1..1
    double brake = 0.0;    // 0..1
    double heading = 0.0;  // -1..1, steering
    u32 bits = 0;          // buttons (nitro and the like)
    u32 seat = 3;          // the driver seat's state (0 empty, 3 seated, 4 leaving)
};

class VehicleRig
{
public:
    static constexpr s64 StartStep = 1000;
    static constexpr double GroundY = 2990.0;
    // The step's top face and the walls' inner faces.
    static constexpr double StepHeight = 0.3;
    static constexpr double StepFromZ = -40.0;
    static constexpr double WallGapLeft = 30.0;
    static constexpr double WallGapRight = 32.0;
    // The post: 1 m square, 1 m high, centred here.
    static constexpr double PostX = -30.0;
    static constexpr double PostZ = 30.0;
    static constexpr double PostHeight = 1.0;
    // The ramp rises from z = RampFootZ towards -z over RampLength (slope length) at 20 degrees,
    // across x from RampX0 to RampX1; a plateau continues at its top.
    static constexpr double RampX0 = 40.0;
    static constexpr double RampX1 = 60.0;
    static constexpr double RampFootZ = 0.0;
    static constexpr double RampLength = 20.0;

    explicit VehicleRig(s64 latency = 0) : host_(latency)
    {
        FidEnableFidsInThread();
        host_.clock().currentStepNumber = StartStep;
        host_.clock().stateWindowLow = -20;
        host_.clock().stateWindowHigh = 19;
        for (PoxHashingEnvironment** e : {&sobEnv_, &cloneEnv_}) {
            *e = NewHashingEnvironment();
            (*e)->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host_.clock()));
        }
        ground_.doid = 9001;
        ground_.offset = GroundY;
        ground_.fillsMedia = true;
        ground_.staticFriction = 1.0;
        ground_.kineticFriction = 1.0;
        ground_.bounce = 0.2;
        step_.doid = 9002;
        step_.lo = Triple(-20, GroundY - 1, StepFromZ - 20);
        step_.hi = Triple(20, GroundY + StepHeight, StepFromZ);
        leftWall_.doid = 9003;
        leftWall_.lo = Triple(WallGapLeft - 2, GroundY - 1, 20);
        leftWall_.hi = Triple(WallGapLeft, GroundY + 3, 40);
        rightWall_.doid = 9004;
        rightWall_.lo = Triple(WallGapRight, GroundY - 1, 20);
        rightWall_.hi = Triple(WallGapRight + 2, GroundY + 3, 40);
        ramp_.doid = 9006;
        ramp_.x0 = RampX0;
        ramp_.x1 = RampX1;
        ramp_.zFoot = RampFootZ;
        ramp_.length = RampLength;
        ramp_.groundY = GroundY;
        const double rise = RampLength * MathSin(20.0 * 0.017453292519943295);
        const double run = RampLength * MathCos(20.0 * 0.017453292519943295);
        plateau_.doid = 9007;
        plateau_.lo = Triple(RampX0, GroundY - 1, RampFootZ - run - 30);
        plateau_.hi = Triple(RampX1, GroundY + rise, RampFootZ - run);
        post_.doid = 9005;
        post_.lo = Triple(PostX - 0.5, GroundY - 1, PostZ - 0.5);
        post_.hi = Triple(PostX + 0.5, GroundY + PostHeight, PostZ + 0.5);
        for (RovivTestShape* s : {static_cast<RovivTestShape*>(&step_), static_cast<RovivTestShape*>(&leftWall_),
                                  static_cast<RovivTestShape*>(&rightWall_), static_cast<RovivTestShape*>(&post_),
                                  static_cast<RovivTestShape*>(&ramp_), static_cast<RovivTestShape*>(&plateau_)}) {
            s->staticFriction = 1.0;
            s->kineticFriction = 1.0;
            s->bounce = 0.2;
        }
        directory_.shapes = {&ground_, &step_, &leftWall_, &rightWall_, &post_, &ramp_, &plateau_};
    }
    ~VehicleRig()
    {
        sobEnv_->deleteMe();
        cloneEnv_->deleteMe();
    }
    VehicleRig(const VehicleRig&) = delete;
    VehicleRig& operator=(const VehicleRig&) = delete;

    TwoCopyHost& host() { return host_; }
    TestWobClock& clock() { return host_.clock(); }
    s64 now() { return host_.clock().currentStepNumber; }
    PixEnvironment* sobEnvironment() { return sobEnv_->environment(); }
    PixEnvironment* cloneEnvironment() { return cloneEnv_->environment(); }
    PixWobPresenceDirectory* directory() { return &directory_; }

    void setControls(std::vector<VehicleRigControl> controls) { controls_ = std::move(controls); }
    VehicleRigControl controlAt(s64 step) const
    {
        VehicleRigControl c;
        c.seat = 0;
        for (const VehicleRigControl& k : controls_)
            if (k.from <= step)
                c = k;
        return c;
    }

    // One trace line per call, kept in order.
    void trace(const std::string& line) { lines_.push_back(line); }
    const std::vector<std::string>& lines() const { return lines_; }
    std::string text() const
    {
        std::string out;
        for (const std::string& l : lines_)
            out += l + "\n";
        return out;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
        return static_cast<bool>(out);
    }

private:
    TwoCopyHost host_;
    PoxHashingEnvironment* sobEnv_ = nullptr;
    PoxHashingEnvironment* cloneEnv_ = nullptr;
    RovivTestPlane ground_;
    RovivTestBox step_;
    RovivTestBox leftWall_;
    RovivTestBox rightWall_;
    RovivTestBox post_;
    VehicleRigRamp ramp_;
    RovivTestBox plateau_;
    RovivTestDirectory directory_;
    std::vector<VehicleRigControl> controls_;
    std::vector<std::string> lines_;
};
