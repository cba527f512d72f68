// A piece in slot 2 of a recording kit whose script holds a few class tables, with a host that
// hands out one journaling obstaclette and a recording system-message sender.
#pragma once

#include "GamePiece/GamePiece1.h"
#include "GamePieceTestSupport.h"
#include "Math/Extent.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "ObstacleApi/PixObstaclette.h"
#include "RecordingGameKit.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "Zamta/InterfaceStringId.h"

#include <string>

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

class Host final : public PixObstacleDira, public PixObstacletteManager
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

class Messages final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        texts.push_back(std::to_string(target) + " " + std::to_string(type) + " " + std::string(text, text + std::char_traits<char16_t>::length(text)));
    }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override { sendSysMesg(target, type, text); }
    std::vector<std::string> texts;
};

inline FastOri Heading(double degrees)
{
    FastOri o;
    o.setHpr(degrees, 0, 0);
    return o;
}

class GamePieceFixture : public ::testing::Test
{
protected:
    GamePieceFixture()
    {
        kit.engine = script.engine;
        kit.env = script.environment();
        kit.hostDiraFace = &host;
        kit.sender = &messages;
        kit.pilotInZoneAnswer = true;
        kit.slots = 0;
        script.run(R"(
            PIECE_CLASSES = {
              goal = { layoutClass = 'goal', model = 'goal.som', collPoly1 = 7, goalZone1 = 2, sinkToGround = 5 },
              plain = { layoutClass = 'deco' },
              nolayout = { model = 'x.som' },
              big = { layoutClass = 'deco', consumed = 3, reserved = 2 },
              seat = { layoutClass = 'seat', model = 'bench.som', expFramework = 'bench.zs' },
              red = { isPieceMod = 1, layoutClass = 'chair', colour = 'red' },
              armchair = { layoutClass = 'chair', model = 'armchair.som', colour = 'grey', seats = 1 },
              table = { layoutClass = 'table', defaultPieces = { chair = 'armchair' } },
              ['lamp'] = { id = 'lampClass' },
            }
            DEFAULT_PIECES = { chair = 'armchair' }
            LAYOUT_CLASSES = { chair = { default = { id = 'armchair' } }, rug = {} }
            function MergeTableIntoTableWithRet(base, mod)
              local t = {}
              local k, v = next(base, nil)
              while k do t[k] = v; k, v = next(base, k) end
              k, v = next(mod, nil)
              while k do t[k] = v; k, v = next(mod, k) end
              return t
            end
        )");
    }
    ~GamePieceFixture() override
    {
        if (piece)
            piece->deleteMe();
    }
    // A piece of that class in slot 2 (component 18), configured.
    GamePiece1* make(const WChar* pieceClass, u32 dira = 1)
    {
        kit.dira = dira;
        piece = static_cast<GamePiece1*>(NewGamePiece1(&kit, 2, pieceClass));
        piece->setGameKitFramework(&kit);
        piece->setDiraType(dira);
        piece->setDeployerDoid(555);
        piece->setPieceClass(StringId(pieceClass));
        return piece;
    }

    ScriptTables script;
    Host host;
    Messages messages;
    RecordingGameKit kit;
    GamePiece1* piece = nullptr;
};

