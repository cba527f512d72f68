// An obstaclette that journals the calls it gets, and a host obstacle that hands it out, for
// tests of game pieces.
#pragma once

#include "Math/Extent.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "ObstacleApi/PixObstaclette.h"

#include <string>
#include <vector>

// An obstaclette that writes each call into a shared journal.
class JournalObstaclette final : public PixObstaclette
{
public:
    explicit JournalObstaclette(std::vector<std::string>* journal) : journal_(journal) {}
    void setModelObject(PixSom*) override { journal_->push_back("model"); }
    void setModelValue(u32) override {}
    void setPosition(const Triple& p, const FastOri&) override
    {
        journal_->push_back("position " + std::to_string(int(p.x())) + "," + std::to_string(int(p.y())) + "," +
                            std::to_string(int(p.z())));
    }
    void setRovivPosVelOriAveSource(PixPoseSource* s) override
    {
        source = s;
        journal_->push_back(s ? "source" : "no source");
    }
    void moveBy(const Triple&) override {}
    void turnTo(double) override {}
    void pose(Triple*, FastOri*) override {}
    void requestSinkToFloor(bool on, u32 flags) override
    {
        journal_->push_back("sink " + std::to_string(on) + " " + std::to_string(flags));
    }
    bool sinkToFloor(u32 flags, Triple* position) override
    {
        sinkTests.push_back({flags, *position});
        return sinkAnswer;
    }
    u64 ownerDoid() override { return 0; }
    PiWobPresence* obstacletteSelfPresence() override { return nullptr; }
    void extent(Extent* out) override { *out = box; }
    void removeObstaclette() override { journal_->push_back("removed"); }
    void setSphereDisabled(bool) override {}
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    u32 obstacletteIndex() override { return 42; }

    PixPoseSource* source = nullptr;  // the motion source it follows
    Extent box;                       // its bounds (none until set)
    bool sinkAnswer = true;           // what its sink test answers
    std::vector<std::pair<u32, Triple>> sinkTests;

private:
    std::vector<std::string>* journal_;
};

// A host that hands out its one journaling obstaclette (none while full).
class JournalObstacletteHost final : public PixObstacleDira, public PixObstacletteManager
{
public:
    u64 ownerDoid() override { return 9; }
    PixObstacletteManager* obstacletteManager() override { return this; }
    PixObstaclette* addFurtherPresence(PixSubthobUser* owner) override
    {
        owners.push_back(owner);
        journal.push_back(full ? "allocate: none" : "allocate");
        return full ? nullptr : &obstaclette;
    }
    u32 obstacletteCount() override { return 1; }

    std::vector<std::string> journal;
    std::vector<PixSubthobUser*> owners;
    bool full = false;
    JournalObstaclette obstaclette{&journal};
};
