// The game-kit framework object. A clone's warehouse digest of 111 player blocks of 112 bytes
// (received, then unpacked by the blocks' format into the logic's variables) beside msgpack-cxx
// unpacking 111 maps of the same 28 named 32-bit values into the same variables. And one kit step
// of a source of truth and a clone, each with 111 pieces and a logic, beside a floor loop of 111
// virtual calls that do nothing; the step once more with the pieces' class in the kit script's
// class tables. And 111 received component records applied to a clone's pieces beside decoding
// the same records alone.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitFramework1.h"
#include "GameKit/EmptyGameLogic.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "GameKitTestHost.h"

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <string>
#include <vector>

namespace {

// Measures the kit's handling of received data and its frame step, each beside a simpler loop over
// the same number of items. Ready() brings a kit to a working state by feeding it marshalled
// records and stepping it, and the benchmarks then time only the repeated part. The logic and
// piece factories are global, so a benchmark installs what it needs before calling Ready() and
// puts the former state back at its end. The logic and pieces defined here do next to nothing,
// which leaves the kit's own work as the cost.
constexpr u32 kPlayers = 111;
constexpr u32 kValues = 28;  // 28 x 32 bits = 112 bytes
// Names one array of 28 values whose range is that of a whole u32, so no bit pattern in a block
// falls outside it. The count must stay equal to kValues.
const WChar* const kFormat = u"%{v}[28]0,4294967295u";

// The format is given a bare pointer to this struct, so its layout must match kFormat: 28 values
// of 32 bits and nothing before or between them.
struct PlayerBlock
{
    u32 v[kValues];
};

// Gives each player's block a place to be unpacked into as soon as the player is discovered, and
// counts the updates so that the benchmark can tell that blocks arrived.
class BenchLogic final : public EmptyGameLogic
{
public:
    void onComponentRuntimeStateUpdated(u8) override { ++updates; }
    void onParticipantDiscovered(u8 id) override
    {
        // The id is a block id and not an index, so the first player's id is subtracted. Ids must
        // lie within the kPlayers ids that start there, as the result indexes players directly.
        kit()->setGluRuntimeDesc(id, kFormat, &players[id - GameKitFirstPlayerBlockId]);
    }
    PlayerBlock players[kPlayers] = {};
    u64 updates = 0;
};

// The kit makes its logic through the factory, so this is how the benchmark reaches it. It holds
// the logic made last, which is why the digest benchmark uses a single kit.
BenchLogic* sLogic = nullptr;
PixGameLogicUnit* MakeLogic()
{
    sLogic = new BenchLogic;
    return sLogic;
}

// Remembers only its class, script name and poid, which it can be asked for again. The other calls
// are empty, so stepping a kit full of these costs the kit's loop and the virtual calls.
class NullPiece final : public PixGamePiece
{
public:
    void setDiraType(u32) override {}
    void setHostParentId(u64) override {}
    void setHostDoid(u64) override {}
    void setSuspended(bool) override {}
    void createEffects() override {}
    void destroyEffects() override {}
    void stepPiece() override {}
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    // Deletes the object itself, so a piece must come from new, as MakePiece does.
    void deleteMe() override { delete this; }
    void setGameKitFramework(PixGameKitFramework*) override {}
    void setPieceClass(const StringId& c) override { pieceClass_ = c; }
    void setScriptName(const StringId& s) override { script_ = s; }
    void setPoid(u64 poid) override { poid_ = poid; }
    StringId pieceClass() override { return pieceClass_; }
    StringId scriptName() override { return script_; }
    u64 poid() override { return poid_; }
    void setPosOri(const Triple&, const FastOri&) override {}
    void setOverridePosOri(const Triple&, const FastOri&) override {}
    void clearOverridePosOri() override {}
    // Returns without writing to either argument.
    int posOri(Triple*, FastOri*) override { return 1; }
    void notifyScriptLoaded() override {}
    void applySinkToGround(bool) override {}
    bool presenceId(u8*) override { return false; }
    void setUser(PixSubthobUser*) override {}
    void setDeployerDoid(u64) override {}
    u64 deployerDoid() override { return 0; }
    StringId nodePieceClass(u32) override { return StringIdNull; }
    void configDesc(const WChar** format, void** data) override
    {
        *format = nullptr;
        *data = nullptr;
    }

private:
    StringId pieceClass_;
    StringId script_;
    u64 poid_ = 0;
};

PixGamePiece* MakePiece(PixGameKitFramework*, u32, const WChar*)
{
    return new NullPiece;
}

std::vector<u8> Bytes(const GameKitFrameworkDasp& r)
{
    // The record is written into a buffer of 1024 bytes, which is then cut to the length the
    // marshaller returns. A record must therefore fit in 1024 bytes.
    std::vector<u8> b(1024);
    b.resize(GameKitFrameworkDaspMarshal(r, b.data(), static_cast<unsigned>(b.size())));
    return b;
}

// A kit of type "race" (the bench logic), operating, its script loaded and its pieces announced.
GameKitFramework1* Ready(GameKitTestHost& host, TestWobClock& clock, u32 role, bool pieces)
{
    GameKitFramework1* kit = host.makeKit(role);
    kit->setRunMode(RunModeOperating);
    kit->setUseGameKit(true);
    // The kit's type and script name come as a marshalled record, the way a received one does. The
    // code must agree with the member that is filled: 33 goes with std here, 144 with
    // pieceStdConfig below.
    GameKitFrameworkDasp std{};
    std.code = 33;
    std.std.gameKitType.gameKitType = StringIdToStringIdLeaky(GetStringId(u"race"));
    std.std.gameKitScript.filename = StringIdToStringIdLeaky(GetStringId(u"kit.zs"));
    const std::vector<u8> stdBytes = Bytes(std);
    kit->receiveDasp(stdBytes.data(), static_cast<u32>(stdBytes.size()));
    clock.advance();
    kit->step();
    // Tells the kit directly that its script is loaded, so no script file is needed. The name must
    // be the one given in the record above.
    kit->onScriptLoaded(u"kit.zs");
    if (pieces) {
        for (u32 i = 0; i < kPlayers; ++i) {
            GameKitFrameworkDasp piece{};
            piece.code = 144;
            // Component ids start at 16, so i from 0 to 110 gives ids 16 to 126 for slots 0 to
            // 110.
            piece.pieceStdConfig.code = 16 + i;
            piece.pieceStdConfig.data.pieceClass = StringIdToStringIdLeaky(GetStringId(u"chair"));
            piece.pieceStdConfig.data.pieceScriptId = StringIdToStringIdLeaky(GetStringId(u""));
            const std::vector<u8> b = Bytes(piece);
            kit->receiveDasp(b.data(), static_cast<u32>(b.size()));
        }
    }
    // Two further steps let the kit act on the records before anything is timed.
    clock.advance();
    kit->step();
    clock.advance();
    kit->step();
    return kit;
}

void BM_WarehouseDigest111PlayerBlocks(benchmark::State& state)
{
    // Must come before Ready(), which sends the type "race" that this factory is registered for.
    RegisterGameLogicFactory(u"race", &MakeLogic);
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = Ready(host, clock, GameKitClob, false);
    GameKitOpaqueDataWarehouseHelper& helper = kit->warehouseHelper(GameKitWarehouseGluPlayerRuntime);
    // Each block is filled with bytes that differ by player and position and wrap at 256: player
    // 110 at byte 111 gives 770 + 111 = 881, stored as 113.
    std::vector<std::vector<u8>> blocks(kPlayers, std::vector<u8>(GameKitMaxDataBlockSize));
    for (u32 p = 0; p < kPlayers; ++p)
        for (u32 i = 0; i < GameKitMaxDataBlockSize; ++i)
            blocks[p][i] = static_cast<u8>(p * 7 + i);
    // The first pass registers every player.
    for (u32 p = 0; p < kPlayers; ++p)
        helper.receiveDataDasp(16 + p, blocks[p].data(), GameKitMaxDataBlockSize);
    // Done before the loop, so that the discovery of the players and the binding of their
    // variables are not timed.
    helper.digestReceived();
    for (auto _ : state) {
        for (u32 p = 0; p < kPlayers; ++p)
            helper.receiveDataDasp(16 + p, blocks[p].data(), GameKitMaxDataBlockSize);
        helper.digestReceived();
        // The last value of the last player, which is written only if the unpacking reaches the
        // end of the data.
        benchmark::DoNotOptimize(sLogic->players[110].v[27]);
    }
    if (sLogic->updates < kPlayers)
        state.SkipWithError("blocks were not digested");
    // A null factory takes the registration away again, so it does not carry over into the
    // benchmarks that follow.
    RegisterGameLogicFactory(u"race", nullptr);
}
BENCHMARK(BM_WarehouseDigest111PlayerBlocks);

void BM_MsgpackUnpack111Maps(benchmark::State& state)
{
    std::vector<msgpack::sbuffer> maps(kPlayers);
    std::vector<std::string> names;
    for (u32 i = 0; i < kValues; ++i) {
        std::string name = "v";
        name += std::to_string(i);
        names.push_back(name);
    }
    for (u32 p = 0; p < kPlayers; ++p) {
        msgpack::packer<msgpack::sbuffer> pk(maps[p]);
        pk.pack_map(kValues);
        for (u32 i = 0; i < kValues; ++i) {
            pk.pack(names[i]);
            // The multiplication spreads small numbers over all four bytes, so that msgpack needs
            // its full 32-bit form: 1 becomes 0x01010101. Only the very first value, 0, packs
            // shorter.
            pk.pack(static_cast<u32>(p * 7 + i) * 0x01010101u);
        }
    }
    PlayerBlock players[kPlayers] = {};
    for (auto _ : state) {
        for (u32 p = 0; p < kPlayers; ++p) {
            // The handle owns the memory of the decoded map, so m may be used only while h lives,
            // which is until the end of this pass.
            msgpack::object_handle h = msgpack::unpack(maps[p].data(), maps[p].size());
            const msgpack::object_map& m = h.get().via.map;
            // Values are taken by position, which works because they were packed in the order of
            // v. The names are decoded but not compared. The second bound keeps the writes inside
            // v.
            for (u32 i = 0; i < m.size && i < kValues; ++i)
                players[p].v[i] = m.ptr[i].val.as<u32>();
        }
        benchmark::DoNotOptimize(players[110].v[27]);
    }
}
BENCHMARK(BM_MsgpackUnpack111Maps);

void BM_KitStepSobAndClone111Pieces(benchmark::State& state)
{
    RegisterGameLogicFactory(u"race", &MakeLogic);
    // The former factory is kept and put back at the end, as the setting is shared by the whole
    // process.
    GamePieceFactory previous = SetGamePieceFactory(&MakePiece);
    TestWobClock clock;
    GameKitTestHost sobHost(&clock);
    GameKitTestHost cloneHost(&clock);
    GameKitFramework1* sob = Ready(sobHost, clock, GameKitSob, true);
    GameKitFramework1* clone = Ready(cloneHost, clock, GameKitClob, true);
    // Slot 110 is the last one filled. After SkipWithError the timed loop runs no passes, so the
    // function goes straight on to restoring the factories.
    if (!sob->piece(110) || !clone->piece(110) || !sob->logic() || !clone->logic())
        state.SkipWithError("kits not set up");
    for (auto _ : state) {
        // Both kits read the same clock, so one advance serves the two steps.
        clock.advance();
        sob->step();
        clone->step();
    }
    SetGamePieceFactory(previous);
    RegisterGameLogicFactory(u"race", nullptr);
}
BENCHMARK(BM_KitStepSobAndClone111Pieces)->Unit(benchmark::kMicrosecond);

// 111 component records in their wire form, each placing a chair; variant moves them all.
std::vector<std::vector<u8>> ComponentRecords(int variant)
{
    std::vector<std::vector<u8>> out;
    for (u32 i = 0; i < kPlayers; ++i) {
        GameKitFrameworkDasp piece{};
        piece.code = 144;
        piece.pieceStdConfig.code = 16 + i;
        GamePieceStandardConfig& d = piece.pieceStdConfig.data;
        d.pieceClass = StringIdToStringIdLeaky(GetStringId(u"chair"));
        d.pieceScriptId = StringIdToStringIdLeaky(GetStringId(u""));
        // With variant 0, piece 110 stands at x 55, z 0 and heading 0; with variant 1 at x 56, z 2
        // and heading 10. Each piece thus differs between the two sets in all three.
        d.pos.localX = i * 0.5 + variant;
        d.pos.localY = 1.0;
        d.pos.localZ = variant * 2.0;
        d.heading = 10.0 * variant;
        d.parentComponent = 255;
        d.nodeIndex = 255;
        out.push_back(Bytes(piece));
    }
    return out;
}

void BM_ApplyComponentRecords111OnClone(benchmark::State& state)
{
    // Needed before Ready(), which announces the pieces to the kit.
    GamePieceFactory previous = SetGamePieceFactory(&MakePiece);
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* clone = Ready(host, clock, GameKitClob, true);
    clone->setKitPosition(Triple(10, 0, 20));
    // Both sets are marshalled here, so that the loop times only receiving and applying them.
    const std::vector<std::vector<u8>> records[2] = {ComponentRecords(0), ComponentRecords(1)};
    int variant = 0;
    for (auto _ : state) {
        // Switches between 1 and 0, so every pass brings records that differ from those of the
        // pass before. Sending one set again and again would give the kit nothing new to apply.
        variant ^= 1;
        for (const std::vector<u8>& r : records[variant])
            clone->receiveDasp(r.data(), static_cast<u32>(r.size()));
        // Hands the changes on directly instead of through a kit step, which would add the step's
        // other work to the time.
        clone->pieceRecords().deliverChanges(clone);
    }
    if (!clone->piece(110))
        state.SkipWithError("records not applied");
    // Counts records and not passes, so the rate per record can be compared with that of the
    // decoding benchmark.
    state.SetItemsProcessed(state.iterations() * kPlayers);
    SetGamePieceFactory(previous);
}
BENCHMARK(BM_ApplyComponentRecords111OnClone)->Unit(benchmark::kMicrosecond);

void BM_DecodeComponentRecords111(benchmark::State& state)
{
    const std::vector<std::vector<u8>> records[2] = {ComponentRecords(0), ComponentRecords(1)};
    int variant = 0;
    double sum = 0;
    for (auto _ : state) {
        variant ^= 1;
        for (const std::vector<u8>& r : records[variant]) {
            // A new, zeroed record for each decode, so nothing is left over from the one before.
            GameKitFrameworkDasp record{};
            unsigned used = 0;
            GameKitFrameworkDaspDemarshal(r.data(), static_cast<unsigned>(r.size()), &record, &used);
            // Adding up a decoded field gives the loop a result that depends on each record.
            sum += record.pieceStdConfig.data.pos.localX;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_DecodeComponentRecords111)->Unit(benchmark::kMicrosecond);

struct Callee
{
    virtual void call() {}
    virtual ~Callee() = default;
};

void BM_Floor111VirtualCalls(benchmark::State& state)
{
    std::vector<Callee*> callees;
    for (u32 i = 0; i < kPlayers; ++i)
        callees.push_back(new Callee);
    for (auto _ : state) {
        for (Callee* c : callees) {
            // Makes the compiler treat the pointer as unknown, so it cannot resolve the virtual
            // call beforehand and remove the empty body.
            benchmark::DoNotOptimize(c);
            c->call();
        }
        benchmark::ClobberMemory();
    }
    for (Callee* c : callees)
        delete c;
}
BENCHMARK(BM_Floor111VirtualCalls)->Unit(benchmark::kMicrosecond);

// The pieces' class with its layout class, as a kit script gives it.
const char kClassScript[] =
    "PIECE_CLASSES = { chair = { id = 'chair', layoutClass = 'chair' } }\n"
    "LAYOUT_CLASSES = { chair = {} }\n"
    "LAYOUT_DESCRIPTORS = { chair = { droppable = 1, name = 'Chair' } }\n";

// The kit step once every piece's class has its layout class, so that the drop slots, once
// counted, are not counted again (last: it turns fault-isolation domains on in the thread).
void BM_KitStepSobAndClone111PiecesWithClasses(benchmark::State& state)
{
    FidEnableFidsInThread();
    SetZamtaRootPath(u"/nonexistent-bench-root");
    // The store supplies the environment that the engine runs in, and must be there before the
    // engine is set to operating and runs the class tables.
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    engine->setEnvironment(store->environment());
    engine->setRunMode(RunModeOperating);
    engine->myScriptEngine()->runBuffer(kClassScript, 0, "kit");
    RegisterGameLogicFactory(u"race", &MakeLogic);
    GamePieceFactory previous = SetGamePieceFactory(&MakePiece);
    TestWobClock clock;
    GameKitTestHost sobHost(&clock);
    GameKitTestHost cloneHost(&clock);
    GameKitFramework1* sob = Ready(sobHost, clock, GameKitSob, true);
    GameKitFramework1* clone = Ready(cloneHost, clock, GameKitClob, true);
    // The engines are attached only after Ready(), so the kits already hold their pieces when the
    // class tables become available. The three steps below let them take the classes into account
    // before timing starts.
    sob->setScriptEngine(engine->myScriptEngine());
    clone->setScriptEngine(engine->myScriptEngine());
    for (int i = 0; i < 3; ++i) {
        clock.advance();
        sob->step();
        clone->step();
    }
    // slotsUsed() equal to 111 on both kits shows that the counting was done before the loop, with
    // each chair taking one slot.
    if (!sob->piece(110) || !clone->piece(110) || sob->slotsUsed() != kPlayers || clone->slotsUsed() != kPlayers)
        state.SkipWithError("kits not set up");
    for (auto _ : state) {
        clock.advance();
        sob->step();
        clone->step();
    }
    SetGamePieceFactory(previous);
    RegisterGameLogicFactory(u"race", nullptr);
}
BENCHMARK(BM_KitStepSobAndClone111PiecesWithClasses)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
