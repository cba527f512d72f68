// An experience seen by its cameras: slots with seats and avatar joints, prop nodes, a wall the
// ray cast meets, and the pilot's seat; records what the cameras tell it.
#pragma once

#include "Experience/PixExperienceCamera.h"

#include <map>
#include <string>
#include <vector>

// Stands in for the experience while a camera is under test. A test sets the public fields
// directly, the camera reads them through the overrides, and what the camera reports is appended
// to the vectors in call order. The node, joint and seat lookups return false for an entry the
// test did not add and leave the output unwritten, so a test makes something missing by leaving it
// out of the map.
class FakeSlotGeometry final : public PixExperienceSlotGeometry
{
public:
    struct Joint
    {
        Triple position;
        FastOri orientation;
    };

    s64 cameraStep() override { return step; }
    double cameraTime() override { return time; }
    int slotCount() override { return slots; }
    Triple propRootPosition() override { return root; }
    FastOri propRootOrientation() override { return rootOrientation; }
    bool hasCompositeModel() override { return composite; }
    // A node's point: its position plus the offset (nodes are not turned here).
    bool modelJointOffsetPosition(const WChar* node, const Triple& offset, Triple* out) override
    {
        const auto it = nodes.find(node);
        if (it == nodes.end())
            return false;
        *out = TripleSum(it->second, offset);
        return true;
    }
    bool avatarJointOffsetPosition(int slot, const WChar* joint, const Triple& offset, Triple* out) override
    {
        Triple p;
        FastOri o;
        // The offset is added along the world axes. The joint's orientation is fetched only
        // because avatarJointPose writes through both pointers.
        if (!avatarJointPose(slot, joint, &p, &o))
            return false;
        *out = TripleSum(p, offset);
        return true;
    }
    bool avatarJointPose(int slot, const WChar* joint, Triple* position, FastOri* orientation) override
    {
        // Slot and joint name form the key together, so the same joint name in two slots holds two
        // separate poses.
        const auto it = joints.find({slot, joint});
        if (it == joints.end())
            return false;
        *position = it->second.position;
        *orientation = it->second.orientation;
        return true;
    }
    bool seatPosition(int slot, Triple* out) override
    {
        const auto it = seats.find(slot);
        if (it == seats.end())
            return false;
        *out = it->second;
        return true;
    }
    bool modelNodePosition(const WChar* node, Triple* out) override
    {
        // A zero offset makes this the plain node lookup, so both calls succeed and fail for the
        // same names.
        return modelJointOffsetPosition(node, Triple(0, 0, 0), out);
    }
    Triple upAt(const Triple&) override { return up; }
    int seatedPilotSlot() override { return pilot; }
    PiWobAvatar* pilotAvatar() override { return avatar; }
    bool rayCast(const Triple& from, const Triple& to, Triple* hit) override
    {
        // Recorded before the wall is considered, so rays that meet nothing are listed too. With a
        // wall, the hit is wallHit whatever the two end points are.
        rays.push_back({from, to});
        if (!wall)
            return false;
        *hit = wallHit;
        return true;
    }
    PixCameraAdvisorManager* cameraAdvisorManager() override { return manager; }
    void setSlotWinkedOut(int slot, bool out) override
    {
        // Entries read like "2 out" or "0 in".
        winks.push_back(std::to_string(slot) + (out ? " out" : " in"));
    }
    void cameraSequenceRunning(bool running) override { sequenceNotices.push_back(running); }
    void cameraChanged(const WChar* name, int type) override { changes.push_back({name, type}); }

    // Step and time are independent fields; a test that advances one has to set the other itself
    // if the camera uses both.
    s64 step = 100;
    double time = 10.0;
    int slots = 4;
    Triple root{0, 0, 0};
    FastOri rootOrientation{0, 0, 0, 1};
    bool composite = false;
    std::map<std::u16string, Triple> nodes;
    std::map<std::pair<int, std::u16string>, Joint> joints;
    std::map<int, Triple> seats;
    Triple up{0, 1, 0};
    int pilot = 0;
    PiWobAvatar* avatar = nullptr;
    bool wall = false;
    Triple wallHit{0, 0, 0};
    std::vector<std::pair<Triple, Triple>> rays;
    PixCameraAdvisorManager* manager = nullptr;
    std::vector<std::string> winks;
    std::vector<bool> sequenceNotices;
    std::vector<std::pair<std::u16string, int>> changes;
};
