// A logic unit that runs no game of its own: it keeps the kit and the environment it is handed and
// answers every question with "nothing". The action and party logics are two of its kind.
#pragma once

#include "GameKit/PixGameLogicUnit.h"

// Gives a neutral answer to every call of the logic-unit interface, so a subclass overrides just
// what its game needs. The two setters store the pointers they are handed, and kit() and
// environment() give them back unchanged; both are null until set. Notices are dropped, and
// questions get null, zero, false, an empty string or GameKitNoBlockId.
class EmptyGameLogic : public PixGameLogicUnit
{
public:
    void setGameKitFramework(PixGameKitFramework* kit) override { kit_ = kit; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    // The formats are empty strings rather than null, so a caller can read the first character
    // without a null check; the data pointers that go with them are null.
    const WChar* configFormat() override { return u""; }
    void* configData() override { return nullptr; }
    const WChar* runtimeFormat() override { return u""; }
    void* runtimeData() override { return nullptr; }
    const WChar* historyFormat(u32) override { return u""; }
    void* historyData(u32) override { return nullptr; }
    void onComponentConfigStateUpdated(u8) override {}
    void onComponentRuntimeStateUpdated(u8) override {}
    void onHistoryStateUpdated(u32) override {}
    void onParticipantDiscovered(u8) override {}
    void onParticipantForgotten(u8) override {}
    void onPieceCreated(u8) override {}
    void onPieceReady(u8) override {}
    void onPieceDestroyed(u8) override {}
    u8 participantOfObject(u64, u64) override { return GameKitNoBlockId; }
    void onDetectorTriggered(u64, u8, u32, u8) override {}
    u8 notifyParticipantEnteredZone(u64, u32) override { return GameKitNoBlockId; }
    void notifyParticipantExitedZone(u64) override {}
    // The kit owns its logic and releases it here.
    void deleteMe() override { delete this; }
    void* getInterface(const StringId&) override { return nullptr; }
    void onLogicDeve(u64, u8, u32, const u8*) override {}
    void onLogicDanim(u8, u32, const u8*) override {}
    void onStep(u64) override {}
    u64 doidOfParticipant(u8) override { return 0; }
    bool blocksPickUp(u8) override { return false; }
    bool blocksDrop(u8) override { return false; }
    void onEventGroupIds(const GameKitEventAnswer*) override {}
    StringId formatScore(const GameKitResultRecord*) override { return StringIdNull; }
    StringId scoreTitle() override { return StringIdNull; }
    StringId detailText(const GameKitResultRecord*) override { return StringIdNull; }
    StringId detailTitle() override { return StringIdNull; }
    StringId summaryText() override { return StringIdNull; }
    StringId sportTitle() override { return StringIdNull; }
    // Zero ranks any two records as equal, so a sort by this prefers neither.
    int compareScores(const GameKitResultRecord*, const GameKitResultRecord*) override { return 0; }
    StringId showTagsLabel() override { return StringIdNull; }
    StringId hideTagsLabel() override { return StringIdNull; }
    bool writeLayoutXml(PoXmlElement*) override { return false; }
    bool readLayoutXml(PoXmlElement*, const GameKitComponentRemap*) override { return false; }

    PixGameKitFramework* kit() const { return kit_; }
    PixEnvironment* environment() const { return environment_; }

protected:
    // Protected, so outside code cannot delete the unit directly and has to call deleteMe();
    // virtual, so the delete in there also runs the subclass's destructor.
    virtual ~EmptyGameLogic() = default;

private:
    // Neither pointer is owned: the defaulted destructor leaves the kit and the environment alone.
    PixGameKitFramework* kit_ = nullptr;
    PixEnvironment* environment_ = nullptr;
};
