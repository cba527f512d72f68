// Helpers of the piece's tests: a script engine that evaluates class tables, a model's nodes from
// a table of names, and a collider owner that records what the collider reports.
#pragma once

#include "Env/PoxHashingEnvironment.h"
#include "GamePiece/GamePieceCollisionPolygons.h"
#include "GamePiece/GamePieceNodes.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Runs Lua source against an environment of its own, so a test can define class tables with run()
// and fetch them as values with eval(). The model nodes and the collider owner are plain in-memory
// fakes: a test fills their public containers, passes them to the code under test and reads back
// what was recorded. The three helpers share no state.
class ScriptTables
{
public:
    ScriptTables()
    {
        // The environment comes first because the engine is given it before it runs any code.
        store_ = NewHashingEnvironment();
        lua_ = NewScriptLuaEngine1();
        lua_->setEnvironment(store_->environment());
        lua_->setName(StringId(u"GamePieceTest"));
        lua_->setRunMode(RunModeOperating);
        engine = lua_->myScriptEngine();
    }
    ~ScriptTables()
    {
        // The engine goes before the environment it was given. The public engine pointer comes
        // from lua_ and must not be used after this.
        lua_->deleteMe();
        store_->deleteMe();
    }
    // A copy would call deleteMe() on the same two objects a second time.
    ScriptTables(const ScriptTables&) = delete;
    ScriptTables& operator=(const ScriptTables&) = delete;

    // The value of a script expression.
    ScriptValue eval(const std::string& expression)
    {
        // A script that fails marks the test as failed but does not stop it; the caller then gets
        // this result as the engine left it.
        ScriptValue result;
        const std::string code = "return " + expression;
        EXPECT_EQ(engine->runBufferWithResult(&result, code.c_str(), int(code.size()), "table"), 0) << expression;
        return result;
    }
    // ASSERT_EQ returns from this function only, so the calling test goes on after a failed
    // script.
    void run(const std::string& code) { ASSERT_EQ(engine->runBuffer(code.c_str(), int(code.size()), "code"), 0) << code; }

    PixScriptEngine* engine = nullptr;
    PixEnvironment* environment() { return store_->environment(); }

private:
    PoxHashingEnvironment* store_ = nullptr;
    PoxScriptLuaEngine1* lua_ = nullptr;
};

struct MapNode
{
    std::u16string name;
    Triple position;
    double heading = 0;
    double pitch = 0;
};

// Nodes in the order given; orientations are headings.
class MapNodes final : public GamePieceNodes
{
public:
    bool nodePose(const WChar* name, Triple* position, FastOri* orientation) override
    {
        // A linear search, so the first of two nodes with the same name wins. When none matches,
        // the outputs are left untouched.
        for (u32 i = 0; i < nodes.size(); ++i)
            if (nodes[i].name == name) {
                nodePoseAt(i, position, orientation);
                return true;
            }
        return false;
    }
    u32 nodeCount() override { return u32(nodes.size()); }
    const WChar* nodeName(u32 index) override { return index < nodes.size() ? nodes[index].name.c_str() : nullptr; }
    // The index must be below nodeCount(). Either output may be null when the caller wants only
    // the other.
    void nodePoseAt(u32 index, Triple* position, FastOri* orientation) override
    {
        if (position)
            *position = nodes[index].position;
        if (orientation)
            orientation->setHpr(nodes[index].heading, nodes[index].pitch, 0);
    }
    void add(const std::u16string& name, const Triple& p, double heading = 0, double pitch = 0)
    {
        nodes.push_back({name, p, heading, pitch});
    }

    std::vector<MapNode> nodes;
};

struct DetectorReport
{
    u64 step;
    u32 detector;
    u8 participant;
    // Lets a test compare whole report lists, in the order they arrived.
    bool operator==(const DetectorReport& o) const
    {
        return step == o.step && detector == o.detector && participant == o.participant;
    }
};

class RecordingColliderOwner final : public GamePieceColliderOwner
{
public:
    u8 colliderParticipant(u64 doid, u64) override
    {
        // Counted before the lookup, so queries for unknown objects count too.
        ++participantQueries;
        // find() keeps a query from adding an entry, as operator[] would, so the map holds just
        // what the test put in.
        auto it = participants.find(doid);
        return it == participants.end() ? GamePieceNoParticipant : it->second;
    }
    void colliderReport(u64 step, u32 detector, u8 participant) override { reports.push_back({step, detector, participant}); }
    bool colliderHasMotionSource() override { return motionSource; }
    const void* colliderDomainObject() override { return this; }

    std::map<u64, u8> participants;
    std::vector<DetectorReport> reports;
    int participantQueries = 0;
    bool motionSource = false;
};
