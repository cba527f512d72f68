// A card table shown in the world: the game-piece controller keeps up to 20 controlled-piece
// states of one story and table in the story's properties and links them into the game kit's
// "n_extpieces"; the 3-D translator gives every visible cardset a piece and plays card moves as
// emotions of the seated avatar who makes them.
//
//     PoxStoryKitGame3dTranslator* t = NewStoryKitGame3dTranslator();
//     t->setEnvironment(env); t->setStoryKitPoid(poid); t->setGameTableDoid(buoy);
//     t->setGameTable(table->gameTable()); t->setTaskService(scheduler); t->setScriptEngine(engine);
//     table->addListener(t->tableListener());
//     t->setGameKitDoid(kit); start(t->newActivateRequest());
#pragma once

#include "GameKit/GameKitControlledPieceState.h"
#include "StoryKit/StoryKitCardGame.h"

class PixScheduler;

// The piece slots of a controller; every operation needs an activated controller.
class PixStoryKitGamePieces
{
public:
    // The first free slot (its value set to the empty text), or 255 when all 20 are taken.
    virtual u8 allocatePiece() = 0;
    virtual void releasePiece(u8 index) = 0;
    virtual int freePieceCount() = 0;
    virtual void setPieceState(u8 index, const GameKitControlledPieceState& state) = 0;
    virtual void pieceState(u8 index, GameKitControlledPieceState* state) = 0;
    // The change serial of the slot's node.
    virtual u32 pieceSerial(u8 index) = 0;

protected:
    ~PixStoryKitGamePieces() = default;
};

class PoxStoryKitGamePieceController
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setTaskService(PixScheduler* scheduler) = 0;
    virtual void setStoryKitPoid(u64 poid) = 0;
    virtual void setGameTableDoid(u64 doid) = 0;
    virtual void setGameKitDoid(u64 doid) = 0;
    virtual PixTaskRequest* newActivateRequest() = 0;
    virtual PixTaskRequest* newDeactivateRequest() = 0;
    virtual PixStoryKitGamePieces* pieces() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxStoryKitGamePieceController() = default;
};

ZAMTA_NETCLIENT_API PoxStoryKitGamePieceController* NewStoryKitGamePieceController();

class PoxStoryKitGame3dTranslator
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setTaskService(PixScheduler* scheduler) = 0;
    virtual void setStoryKitPoid(u64 poid) = 0;
    virtual void setGameTableDoid(u64 doid) = 0;
    virtual void setGameTable(PixZsStoryKitGameTable* table) = 0;
    virtual void setGameKitDoid(u64 doid) = 0;
    virtual void setScriptEngine(PixScriptEngine* engine) = 0;
    virtual PixTaskRequest* newActivateRequest() = 0;
    virtual PixTaskRequest* newDeactivateRequest() = 0;
    virtual bool isActivated() = 0;
    virtual PixStoryKitGameTableListener* tableListener() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxStoryKitGame3dTranslator() = default;
};

ZAMTA_NETCLIENT_API PoxStoryKitGame3dTranslator* NewStoryKitGame3dTranslator();
