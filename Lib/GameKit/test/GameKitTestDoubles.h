// Doubles of the kit's plug-ins for the framework tests: a logic unit and a controller that
// record what the kit tells them, a piece that records its calls, and a highlighter.
#pragma once

#include "GameKit/EmptyGameLogic.h"
#include "GameKit/GameKitFramework1.h"
#include "GameKit/PixGamePiece.h"
#include "GameKit/PixGameLogicUnit.h"

#include <string>
#include <vector>

// Variables of the logic's blocks and their formats.
struct TestLogicRuntime
{
    u32 score;
    u32 hitPoints;
};
inline const WChar* const TestRuntimeFormat = u"%{score}0,65535u%{hitPoints}0,255u";

class RecordingLogic final : public EmptyGameLogic
{
public:
    static RecordingLogic* last;
    static int deleted;
    static PixGameLogicUnit* Make()
    {
        last = new RecordingLogic;
        return last;
    }

    void setGameKitFramework(PixGameKitFramework* k) override
    {
        kit = k;
        calls.push_back("setGameKitFramework");
    }
    void setEnvironment(PixEnvironment*) override { calls.push_back("setEnvironment"); }
    const WChar* runtimeFormat() override { return TestRuntimeFormat; }
    void* runtimeData() override { return &runtime; }
    void onComponentConfigStateUpdated(u8 id) override { calls.push_back("config " + std::to_string(id)); }
    void onComponentRuntimeStateUpdated(u8 id) override { calls.push_back("runtime " + std::to_string(id)); }
    void onHistoryStateUpdated(u32 i) override { calls.push_back("history " + std::to_string(i)); }
    void onParticipantDiscovered(u8 id) override
    {
        calls.push_back("discovered " + std::to_string(id));
        if (registerOnDiscovery)
            kit->setGluRuntimeDesc(id, TestRuntimeFormat, &players[id - GameKitFirstPlayerBlockId]);
    }
    void onParticipantForgotten(u8 id) override { calls.push_back("forgotten " + std::to_string(id)); }
    void onPieceCreated(u8 id) override { calls.push_back("pieceCreated " + std::to_string(id)); }
    void onPieceReady(u8 id) override { calls.push_back("pieceReady " + std::to_string(id)); }
    void onPieceDestroyed(u8 id) override { calls.push_back("pieceDestroyed " + std::to_string(id)); }
    u8 participantOfObject(u64, u64) override { return 150; }
    void onDetectorTriggered(u64 step, u8 piece, u32 detector, u8 by) override
    {
        calls.push_back("detector " + std::to_string(step) + " " + std::to_string(piece) + " " +
                        std::to_string(detector) + " " + std::to_string(by));
    }
    u8 notifyParticipantEnteredZone(u64 doid, u32) override
    {
        calls.push_back("entered " + std::to_string(doid));
        return 144;
    }
    void notifyParticipantExitedZone(u64 doid) override { calls.push_back("exited " + std::to_string(doid)); }
    void deleteMe() override
    {
        ++deleted;
        if (last == this)
            last = nullptr;
        delete this;
    }
    void onLogicDeve(u64 requester, u8 id, u32 length, const u8* bytes) override
    {
        calls.push_back("deve " + std::to_string(requester) + " " + std::to_string(id) + Bytes(length, bytes));
    }
    void onLogicDanim(u8 id, u32 length, const u8* bytes) override
    {
        calls.push_back("danim " + std::to_string(id) + Bytes(length, bytes));
    }
    void onStep(u64 step) override { steps.push_back(step); }

    static std::string Bytes(u32 length, const u8* bytes)
    {
        std::string s = " [";
        for (u32 i = 0; i < length; ++i)
            s += (i ? "," : "") + std::to_string(bytes[i]);
        return s + "]";
    }
    // Calls whose text begins with prefix.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    PixGameKitFramework* kit = nullptr;
    TestLogicRuntime runtime{};
    TestLogicRuntime players[111] = {};
    bool registerOnDiscovery = false;
    std::vector<std::string> calls;
    std::vector<u64> steps;

private:
    ~RecordingLogic() = default;
};

class RecordingController final : public PixGameKitController
{
public:
    void setControls(PixGameKitControls* c) override
    {
        controls = c;
        calls.push_back("setControls");
    }
    void onActionKitLoaded(u64 doid, double x, double y, double z) override
    {
        calls.push_back("loaded " + std::to_string(doid) + " " + std::to_string(static_cast<int>(x)) + " " +
                        std::to_string(static_cast<int>(y)) + " " + std::to_string(static_cast<int>(z)));
    }
    void onPlayerEntered(u64) override {}
    void onPlayerLeft(u64) override {}
    void onStep(double) override { ++stepCalls; }
    void onDanim(const GameKitActionValues& v) override
    {
        calls.push_back("danim " + std::to_string(v.to) + " " + std::to_string(v.code) + " " + std::to_string(v.num[7]));
    }
    void onDeve(u64 requester, const GameKitActionValues& v) override
    {
        calls.push_back("deve " + std::to_string(requester) + " " + std::to_string(v.to) + " " +
                        std::to_string(v.code) + " " + std::to_string(v.num[0]));
    }
    void onPilotGuiId(u64 pilot, u32 id) override
    {
        calls.push_back("gui " + std::to_string(pilot) + " " + std::to_string(id));
    }
    PixGameKitControls* controls = nullptr;
    std::vector<std::string> calls;
    int stepCalls = 0;
};

class RecordingPiece final : public PixGamePiece
{
public:
    static std::vector<std::string>* log;
    static PixGamePiece* Make(PixGameKitFramework*, u32 component, const WChar*)
    {
        return new RecordingPiece(component);
    }
    explicit RecordingPiece(u32 component) : component_(component) {}
    void setDiraType(u32) override {}
    void setHostParentId(u64) override {}
    void setHostDoid(u64) override {}
    void setSuspended(bool) override {}
    void createEffects() override {}
    void destroyEffects() override { note("destroyEffects"); }
    void stepPiece() override { note("step"); }
    void* queryInterface(const StringId&, s32 componentId) override
    {
        return componentId == static_cast<s32>(component_ + 16) ? this : nullptr;
    }
    void deleteMe() override
    {
        note("deleted");
        delete this;
    }

private:
    void note(const char* what)
    {
        if (log)
            log->push_back(std::string(what) + " " + std::to_string(component_));
    }
    ~RecordingPiece() = default;
    u32 component_;
};

class RecordingHighlighter final : public PixObjectHighlighter
{
public:
    void registerInteractable(void*, u64 doid) override { registered.push_back(doid); }
    void unregisterInteractable(void*) override { ++unregistered; }
    std::vector<u64> registered;
    int unregistered = 0;
};
