// A piece in slot 2 of a recording kit whose script holds a few class tables, with a host that
// hands out one journaling obstaclette and a recording system-message sender.
#pragma once

#include "GamePiece/GamePiece1.h"
#include "GamePieceTestSupport.h"
#include "JournalObstaclettes.h"
#include "Math/Extent.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "RecordingGameKit.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "Zamta/InterfaceStringId.h"

#include <string>

// Gives each test a GamePiece1 wired to recording collaborators, so that a test drives the piece
// and then reads what reached them. The constructor points the kit at the script engine, the host
// and the message sender, then runs the class tables into that engine. make builds a piece on top
// of this and leaves it in piece, which the destructor deletes.
class Messages final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        // Each UTF-16 unit is narrowed to one char, so only ASCII text reads back as sent. Target
        // 555, type 3 and text hi are recorded as "555 3 hi".
        texts.push_back(std::to_string(target) + " " + std::to_string(type) + " " + std::string(text, text + std::char_traits<char16_t>::length(text)));
    }
    // The delay is dropped, so a delayed message is recorded at once and looks like an immediate
    // one.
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
        // The merge function copies base, then mod, so mod wins on shared keys: red over armchair
        // has colour red but keeps the armchair's model and seats.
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
        // The piece goes while the kit, host and script it was given still exist. A test that
        // deletes it earlier must null the pointer, or it is deleted twice.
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
    JournalObstacletteHost host;
    Messages messages;
    RecordingGameKit kit;
    GamePiece1* piece = nullptr;
};

