// A fixed scene for vehicle tests, its shapes written as model files with one collision mesh each
// and read back when the rig is made: level ground (at a height of the world's sphere where the
// physics' global frame is valid, with the air above and a dense medium below), a 20 degree ramp
// with a plateau on top, a 0.3 m step, two walls a vehicle can be wedged between, a 1 m post it can
// be stranded on and a box of water; one world clock for a source of truth and a clone joined by a
// loopback (TwoCopyHost); a scripted control sequence (the control in force at a step is the last
// one starting at or before it); and a trace of per-step lines kept as a text file.
#pragma once

#include "Collision/CollisionRovivBall.h"
#include "Collision/LoadedCollisionAsset1.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "RovivTestTesters.h"
#include "Som/SomAssetWriter1.h"
#include "Som/SomModelFile.h"
#include "TwoCopyHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// A collision mesh of the scene, read back from the model file it was written to, placed at a
// pose. Its contacts and hits are the mesh's; the directory gathers it by its bounding sphere.
class VehicleRigMesh : public RovivTestShape
{
public:
    PoxLoadedCollisionAsset* asset = nullptr;
    CollisionPose pose;
    Triple lo, hi;  // the mesh's extent in the world

    ~VehicleRigMesh() override
    {
        if (asset)
            asset->release();
    }
    void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override
    {
        CollisionRovivBall ball(state, slots, count);
        asset->collisionMesh()->collideBall(&ball, pose, nullptr, nullptr);
        ball.finish();
    }
    bool segmentHit(const Triple& start, const Triple& end, double radius, double, double, RovivHitRecord* hit,
                    int) override
    {
        return meshHit(start, end, radius, hit);
    }
    int sphereHit(const Triple& position, const Triple& target, double radius, RovivHitRecord* hit, int) override
    {
        return meshHit(position, target, radius, hit) ? 1 : 0;
    }
    bool hitAtStep(const Triple& position, const Triple& target, double radius, s64, RovivHitRecord* hit) override
    {
        return meshHit(position, target, radius, hit);
    }
    // Only the gathering asks: the distance from the extent's centre.
    void closest(const Triple& p, Triple* point, Triple* normal, double* distance) const override
    {
        *point = centre();
        *normal = Triple(0, 1, 0);
        *distance = Triple::distance(p, *point);
    }
    Triple centre() const override
    {
        Triple c;
        c.setToAverage(lo, hi);
        return c;
    }
    double boundingRadius() const override { return Triple::distance(lo, hi) * 0.5; }

private:
    bool meshHit(const Triple& a, const Triple& b, double radius, RovivHitRecord* hit)
    {
        CollisionHitRecord record;
        if (!asset->collisionMesh()->segmentHit(a, b, radius, &record, pose, nullptr, nullptr))
            return false;
        CollisionCopyHit(record, hit);
        return true;
    }
};

// The ground: a mesh with the air above it and a dense medium below.
class VehicleRigGround : public VehicleRigMesh
{
public:
    RovivMedium above{0.0013, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    RovivMedium below{1.0, 1.0, Triple(0, 0, 0), 20.0, 9.8};

    void addMedia(RovivBallContactState* state, RovivMediumSlot* media, int) override
    {
        RovivFillPlaneContacts(state, media, 0, Triple(0, 1, 0), pose.position.y(), above, below);
    }
};

// Water standing in a box: no contacts, the water below its top face within its footprint.
class VehicleRigWater : public VehicleRigMesh
{
public:
    RovivMedium air{0.0013, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    RovivMedium water{1.0, 1.0, Triple(0, 0, 0), 20.0, 9.8};

    void addContacts(RovivBallContactState*, RovivContactSlot*, int) override {}
    bool segmentHit(const Triple&, const Triple&, double, double, double, RovivHitRecord*, int) override
    {
        return false;
    }
    int sphereHit(const Triple&, const Triple&, double, RovivHitRecord*, int) override { return 0; }
    bool hitAtStep(const Triple&, const Triple&, double, s64, RovivHitRecord*) override { return false; }
    void addMedia(RovivBallContactState* state, RovivMediumSlot* media, int) override
    {
        const Triple& p = state->positionBefore;
        if (p.x() < lo.x() || p.x() > hi.x() || p.z() < lo.z() || p.z() > hi.z() || p.y() < lo.y())
            return;
        RovivFillPlaneContacts(state, media, 0, Triple(0, 1, 0), hi.y(), air, water);
    }
};

// Writes the scene's shapes as model files with one collision mesh each and reads them back.
class VehicleRigSceneWriter
{
public:
    struct Polygon
    {
        std::vector<Triple> corners;  // counter-clockwise seen from outside
    };

    explicit VehicleRigSceneWriter(const std::string& folder) : folder_(folder)
    {
        std::filesystem::create_directories(folder_);
    }
    ~VehicleRigSceneWriter() { std::filesystem::remove_all(folder_); }

    // The faces of the box from lo to hi, their corners ordered so each faces outwards.
    static std::vector<Polygon> Box(const Triple& lo, const Triple& hi)
    {
        std::vector<Polygon> faces;
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                Polygon f;
                const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (const auto& c : uv) {
                    Triple p;
                    p.setElement(axis, side ? hi.element(axis) : lo.element(axis));
                    p.setElement(u, c[0] ? hi.element(u) : lo.element(u));
                    p.setElement(v, c[1] ? hi.element(v) : lo.element(v));
                    f.corners.push_back(p);
                }
                Triple outward(0, 0, 0);
                outward.setElement(axis, side ? 1.0 : -1.0);
                Orient(&f, outward);
                faces.push_back(f);
            }
        return faces;
    }
    // Reverses the polygon when its normal points away from `outward`.
    static void Orient(Polygon* f, const Triple& outward)
    {
        Triple a, b, n;
        a.setToDifference(f->corners[1], f->corners[0]);
        b.setToDifference(f->corners[2], f->corners[0]);
        n.setToCrossProduct(a, b);
        if (Triple::dotProduct(n, outward) < 0)
            std::reverse(f->corners.begin(), f->corners.end());
    }

    // Writes the polygons (in the mesh's own frame) as a model file and loads its collision mesh
    // into shape, placed at `at`; false with the reason when the file is refused.
    bool write(const std::string& name, const std::vector<Polygon>& polygons, const Triple& at,
               VehicleRigMesh* shape, std::string* why)
    {
        const std::string path = folder_ + "/" + name + ".model";
        const std::u16string wide(path.begin(), path.end());
        PixSomWriter* w = GetSomAssetWriter();
        w->setPathName(GetStringId(wide.c_str()));
        w->beginFile();
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        for (int i = 0; i < 3; ++i)
            c->addVertexPnt(Triple(i == 1, 0, i == 2), Triple(0, 1, 0), 0.0f, 0.0f);
        c->addTriangle(0, 1, 2);
        c->endTriangleList();
        w->endComponent();
        w->beginLod(1000);
        w->addGeometry(0);
        w->endLod();
        PixSomCollisionMeshWriter* m = w->beginCollisionMesh(0);
        for (const Polygon& f : polygons)
            for (const Triple& p : f.corners)
                m->addCollisionVertex(p);
        u32 next = 0;
        for (const Polygon& f : polygons) {
            std::vector<u32> indexes;
            for (size_t i = 0; i < f.corners.size(); ++i)
                indexes.push_back(next++);
            if (m->addCollisionPolygon(u32(indexes.size()), indexes.data()) != 0) {
                *why = "polygon refused";
                w->abortFile();
                return false;
            }
        }
        w->endCollisionMesh();
        if (w->endFile() != Ok) {
            *why = "file not saved";
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SomModelFile file;
        if (!SomReadModelFile(bytes.data(), u32(bytes.size()), &file, why))
            return false;
        if (file.meshes.size() != 1) {
            *why = "no collision mesh";
            return false;
        }
        const SomCollisionMeshSource& src = file.meshes[0];
        shape->asset = NewLoadedCollisionAsset1();
        if (!shape->asset->beginMesh(src.numVertices, src.numPolygons, src.totalNumIndices, src.centre, false)) {
            *why = "mesh refused";
            return false;
        }
        shape->asset->setVertices(src.vertices.data(), nullptr, src.numVertices);
        size_t from = 0;
        for (u32 count : src.polygonCounts) {
            shape->asset->addPolygon(count, src.indices.data() + from);
            from += count;
        }
        if (!shape->asset->isComplete()) {
            *why = "mesh incomplete";
            return false;
        }
        shape->pose.position = at;
        shape->pose.orientation.setIdentity();
        shape->lo = shape->hi = src.vertices[0];
        for (const Triple& v : src.vertices)
            for (int i = 0; i < 3; ++i) {
                shape->lo.setElement(i, std::min(shape->lo.element(i), v.element(i)));
                shape->hi.setElement(i, std::max(shape->hi.element(i), v.element(i)));
            }
        shape->lo.add(at);
        shape->hi.add(at);
        return true;
    }

private:
    std::string folder_;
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

    // The water box: 1 m deep over a footprint away from the other shapes.
    static constexpr double WaterX0 = -60.0;
    static constexpr double WaterX1 = -40.0;
    static constexpr double WaterZ0 = -60.0;
    static constexpr double WaterZ1 = -40.0;
    static constexpr double WaterDepth = 1.0;

    explicit VehicleRig(s64 latency = 0)
        : host_(latency), scene_((std::filesystem::temp_directory_path() /
                                  ("zamta-vehicle-rig-" + std::to_string(::getpid()) + "-" + std::to_string(++Count())))
                                     .string())
    {
        FidEnableFidsInThread();
        host_.clock().currentStepNumber = StartStep;
        host_.clock().stateWindowLow = -20;
        host_.clock().stateWindowHigh = 19;
        for (PoxHashingEnvironment** e : {&sobEnv_, &cloneEnv_}) {
            *e = NewHashingEnvironment();
            (*e)->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host_.clock()));
        }
        using Writer = VehicleRigSceneWriter;
        const double a = 20.0 * 0.017453292519943295;
        const double rise = RampLength * MathSin(a), run = RampLength * MathCos(a);
        Writer::Polygon plane{{Triple(-400, 0, -400), Triple(-400, 0, 400), Triple(400, 0, 400), Triple(400, 0, -400)}};
        Writer::Orient(&plane, Triple(0, 1, 0));
        Writer::Polygon slope{{Triple(RampX0, 0, RampFootZ), Triple(RampX1, 0, RampFootZ),
                               Triple(RampX1, rise, RampFootZ - run), Triple(RampX0, rise, RampFootZ - run)}};
        Writer::Orient(&slope, Triple(0, MathCos(a), MathSin(a)));
        Writer::Polygon side0{{Triple(RampX0, 0, RampFootZ), Triple(RampX0, rise, RampFootZ - run),
                               Triple(RampX0, 0, RampFootZ - run)}};
        Writer::Orient(&side0, Triple(-1, 0, 0));
        Writer::Polygon side1{{Triple(RampX1, 0, RampFootZ), Triple(RampX1, rise, RampFootZ - run),
                               Triple(RampX1, 0, RampFootZ - run)}};
        Writer::Orient(&side1, Triple(1, 0, 0));
        std::vector<Writer::Polygon> ramp = {slope, side0, side1};
        for (const Writer::Polygon& f :
             Writer::Box(Triple(RampX0, -1, RampFootZ - run - 30), Triple(RampX1, rise, RampFootZ - run)))
            ramp.push_back(f);
        const Triple at(0, GroundY, 0);
        struct Item
        {
            const char* name;
            std::vector<Writer::Polygon> polygons;
            VehicleRigMesh* shape;
            u64 doid;
        };
        const Item items[] = {
            {"ground", {plane}, &ground_, 9001},
            {"step", Writer::Box(Triple(-20, -1, StepFromZ - 20), Triple(20, StepHeight, StepFromZ)), &step_, 9002},
            {"left-wall", Writer::Box(Triple(WallGapLeft - 2, -1, 20), Triple(WallGapLeft, 3, 40)), &leftWall_, 9003},
            {"right-wall", Writer::Box(Triple(WallGapRight, -1, 20), Triple(WallGapRight + 2, 3, 40)), &rightWall_,
             9004},
            {"post",
             Writer::Box(Triple(PostX - 0.5, -1, PostZ - 0.5), Triple(PostX + 0.5, PostHeight, PostZ + 0.5)), &post_,
             9005},
            {"ramp", ramp, &ramp_, 9006},
            {"water", Writer::Box(Triple(WaterX0, 0, WaterZ0), Triple(WaterX1, WaterDepth, WaterZ1)), &water_, 9007},
        };
        for (const Item& p : items) {
            std::string why;
            if (!scene_.write(p.name, p.polygons, at, p.shape, &why)) {
                std::fprintf(stderr, "vehicle rig: %s: %s\n", p.name, why.c_str());
                std::abort();
            }
            p.shape->doid = p.doid;
            p.shape->staticFriction = 1.0;
            p.shape->kineticFriction = 1.0;
            p.shape->bounce = 0.2;
            directory_.shapes.push_back(p.shape);
        }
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
    static int& Count()
    {
        static int n = 0;
        return n;
    }

    VehicleRigSceneWriter scene_;
    VehicleRigGround ground_;
    VehicleRigMesh step_;
    VehicleRigMesh leftWall_;
    VehicleRigMesh rightWall_;
    VehicleRigMesh post_;
    VehicleRigMesh ramp_;
    VehicleRigWater water_;
    RovivTestDirectory directory_;
    std::vector<VehicleRigControl> controls_;
    std::vector<std::string> lines_;
};
