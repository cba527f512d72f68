// Card games of stories: a game table with seats, teams and named cardsets holding cards, the moves
// between cardsets, the table's part in the story's event processing and its state file. The
// genre script plays the game through the script faces below; the translators watch the table
// through PixStoryKitGameTableListener.
//
//     PoxStoryKitGameTableHelper* t = NewStoryKitGameTableHelper();
//     t->setStoryKitPoid(poid); t->setGameTableDoid(buoy); t->setGameKitDoid(0); t->setNumPlayers(4);
//     t->setScriptEngine(engine); t->setStoryEventSink(sink); t->setEnvironment(env);
//     t->setGameName(StringId(u"Hearts")); t->setRunMode(RunModeOperating);
#pragma once

#include "FiberApi/PixFiber.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixScriptEngine;
class PixStoryEventSink;
class PixTaskRequest;
class PixZsStoryAv;
class PixZsStoryEvent;
class PixZsStoryKitCardset;
class PixZsStoryKitGameTable;
class PixZsStoryKitPlayer;
class PixZsStoryKitTeam;
class PoXmlElement;

enum StoryKitCardsetStyle : s32
{
    StoryKitCardsetStyleNull = 0,
    StoryKitCardsetStyleHidden = 1,
    StoryKitCardsetStyleSingle = 2,
    StoryKitCardsetStyleFan = 3,
    StoryKitCardsetStyleStack = 4,
    NumStoryKitCardsetStyles = 5,
};

enum StoryKitCardsetFacingType : s32
{
    StoryKitCardsetFacingTypeNull = 0,
    StoryKitCardsetFacingTypeFaceUp = 1,
    StoryKitCardsetFacingTypeFaceDown = 2,
    NumStoryKitCardsetFacingTypes = 3,
};

enum StoryKitCardsetAccessType : s32
{
    StoryKitCardsetAccessTypeNull = 0,
    StoryKitCardsetAccessTypePublic = 1,
    StoryKitCardsetAccessTypePrivate = 2,
};

enum StoryKitCardsetMoveType : s32
{
    StoryKitCardsetMoveTypeNull = 0,
    StoryKitCardsetMoveTypeOneToOne = 1,
    StoryKitCardsetMoveTypeOneToMany = 2,
    StoryKitCardsetMoveTypeManyToOne = 3,
};

// One playing card.
class PixZsStoryKitCard
{
public:
    virtual PixZsStoryKitGameTable* game() = 0;
    virtual PixZsStoryKitCardset* cardset() = 0;
    // Rank then suit: "2s", "th", "ac".
    virtual StringId asString() = 0;
    virtual StringId rank() = 0;
    virtual StringId suit() = 0;

protected:
    ~PixZsStoryKitCard() = default;
};

// A prepared move of cards from one cardset to others (a deal), from others to it (a gather), or
// of one card.
class PixZsStoryKitCardsetMove
{
public:
    virtual void setCardsetMoveType(s32 type) = 0;
    virtual void setNumCards(u32 count) = 0;
    virtual void setAnimation(StringId& animation) = 0;
    virtual void addCardset(PixZsStoryKitCardset* cardset) = 0;
    virtual void execute() = 0;
    virtual PixZsStoryKitCardset* cardset() = 0;
    virtual s32 cardsetMoveType() = 0;
    virtual u32 numCards() = 0;
    virtual StringId animation() = 0;
    // New script tables 1..n.
    virtual ScriptValue cardsetList() = 0;
    virtual ScriptValue cardList() = 0;

protected:
    ~PixZsStoryKitCardsetMove() = default;
};

// A named, ordered pile of cards on a table.
class PixZsStoryKitCardset
{
public:
    virtual StringId id() = 0;
    virtual ScriptValue property(const WChar* key) = 0;
    virtual ScriptValue setProperty(const WChar* key, const WChar* value) = 0;
    virtual u32 numProperties() = 0;
    // Key and value of the property at the index; an index outside 0 .. numProperties - 1 leaves
    // both unchanged.
    virtual void nthProperty(int index, StringId& key, StringId& value) = 0;
    virtual PixZsStoryKitGameTable* game() = 0;
    virtual void setStyle(s32 style) = 0;
    virtual s32 style() = 0;
    virtual void setFacing(s32 facing) = 0;
    virtual s32 facing() = 0;
    virtual void setAccessType(s32 access) = 0;
    virtual s32 accessType() = 0;
    virtual u32 numCards() = 0;
    virtual ScriptValue cardList() = 0;
    // The first card from the head with that suit and rank, or null.
    virtual PixZsStoryKitCard* findCard(const StringId& suit, const StringId& rank) = 0;
    virtual void setPlayer(PixZsStoryKitPlayer* player) = 0;
    virtual PixZsStoryKitPlayer* player() = 0;
    // The cardset's one move, prepared; null while it is pending.
    virtual PixZsStoryKitCardsetMove* newDeal() = 0;
    virtual PixZsStoryKitCardsetMove* newGather() = 0;
    virtual void shuffle() = 0;
    virtual void moveFirstCardsTo(u32 count, PixZsStoryKitCardset* target, StringId& animation) = 0;
    // Moves nothing.
    virtual void moveCardListTo(ScriptValue cards, PixZsStoryKitCardset* target, StringId& animation) = 0;
    virtual void moveCardTo(PixZsStoryKitCard* card, PixZsStoryKitCardset* target, StringId& animation) = 0;

protected:
    ~PixZsStoryKitCardset() = default;
};

// A seat at a table.
class PixZsStoryKitPlayer
{
public:
    virtual u32 id() = 0;
    virtual u32 slot() = 0;
    virtual ScriptValue property(const WChar* key) = 0;
    virtual ScriptValue setProperty(const WChar* key, const WChar* value) = 0;
    virtual u32 numProperties() = 0;
    virtual void nthProperty(int index, StringId& key, StringId& value) = 0;
    virtual PixZsStoryKitPlayer* next() = 0;
    virtual PixZsStoryKitPlayer* prev() = 0;
    // Held for the caller; null for an empty seat.
    virtual PixZsStoryAv* avatar() = 0;
    virtual PixZsStoryKitGameTable* game() = 0;
    // The table's cardset named name followed by the seat number, made when missing.
    virtual PixZsStoryKitCardset* cardset(StringId& name) = 0;
    virtual PixZsStoryKitCardset* hand() = 0;
    virtual PixZsStoryKitTeam* team() = 0;
    virtual void sendMessage(const WChar* text) = 0;

protected:
    ~PixZsStoryKitPlayer() = default;
};

// A team of players.
class PixZsStoryKitTeam
{
public:
    virtual StringId id() = 0;
    virtual StringId name() = 0;
    virtual void setName(StringId& name) = 0;
    virtual ScriptValue property(const WChar* key) = 0;
    virtual ScriptValue setProperty(const WChar* key, const WChar* value) = 0;
    virtual u32 numProperties() = 0;
    virtual void nthProperty(int index, StringId& key, StringId& value) = 0;
    virtual ScriptValue playerList() = 0;
    virtual void addPlayer(PixZsStoryKitPlayer* player) = 0;
    virtual void removePlayer(PixZsStoryKitPlayer* player) = 0;

protected:
    ~PixZsStoryKitTeam() = default;
};

// A card game table.
class PixZsStoryKitGameTable
{
public:
    virtual s64 id() = 0;
    virtual ScriptValue property(const WChar* key) = 0;
    virtual ScriptValue setProperty(const WChar* key, const WChar* value) = 0;
    virtual u32 numProperties() = 0;
    virtual void nthProperty(int index, StringId& key, StringId& value) = 0;
    virtual void setName(StringId& name) = 0;
    virtual StringId name() = 0;
    virtual void setState(StringId& state) = 0;
    virtual StringId state() = 0;
    virtual void setDealer(PixZsStoryKitPlayer* player) = 0;
    virtual PixZsStoryKitPlayer* dealer() = 0;
    virtual void setLeader(PixZsStoryKitPlayer* player) = 0;
    virtual PixZsStoryKitPlayer* leader() = 0;
    virtual void setCurrentPlayer(PixZsStoryKitPlayer* player) = 0;
    virtual PixZsStoryKitPlayer* currentPlayer() = 0;
    // Player i under key i.
    virtual ScriptValue playerList() = 0;
    virtual PixZsStoryKitCardset* cardset(StringId& name) = 0;
    virtual PixZsStoryKitCardset* deck() = 0;
    virtual ScriptValue cardsetList() = 0;
    virtual void moveAllCardsToDeck(const WChar* animation) = 0;
    virtual PixZsStoryKitPlayer* host() = 0;
    virtual PixZsStoryKitTeam* team(StringId& name) = 0;
    virtual ScriptValue teamList() = 0;
    virtual void sendMessage(const WChar* text) = 0;
    virtual bool gameInProgress() = 0;
    virtual void start() = 0;
    virtual void setWinningTeam(PixZsStoryKitTeam* team) = 0;
    virtual void finish() = 0;
    // A request that completes after the seconds (0 to 5), or null.
    virtual PixTaskRequest* sleep(u32 seconds) = 0;

protected:
    ~PixZsStoryKitGameTable() = default;
};

// What watches a table (the translators).
class PixStoryKitGameTableListener
{
public:
    virtual void onTableChanged(PixZsStoryKitGameTable* table) = 0;
    virtual void onMessage(PixZsStoryKitGameTable* table, const WChar* text) = 0;
    // Before the move changes any cardset.
    virtual void onCardsMoved(PixZsStoryKitGameTable* table, PixZsStoryKitCardsetMove* move) = 0;
    // A request the table waits for on the event's fiber, or null.
    virtual PixTaskRequest* onEventComplete(PixZsStoryKitGameTable* table) = 0;

protected:
    ~PixStoryKitGameTableListener() = default;
};

// A part of the story's event processing, called before and after the genre script handles an
// event. Pre-processing returns 1 when it reported an error on the fiber; post-processing the
// wait result of the last request it waited for.
class PixStoryEventProcessor
{
public:
    virtual int onPreProcessStoryEvent(PixFiber* fiber, PixZsStoryEvent* event, const ScriptValue& args) = 0;
    virtual int onPostProcessStoryEvent(PixFiber* fiber, PixZsStoryEvent* event, const ScriptValue& response) = 0;

protected:
    ~PixStoryEventProcessor() = default;
};

// The host side of a table. setNumPlayers is called once, before the table operates.
class PoxStoryKitGameTableHelper : public RunModeMixIn
{
public:
    virtual void setGameTableDoid(u64 doid) = 0;
    virtual void setStoryKitPoid(u64 poid) = 0;
    virtual void setGameKitDoid(u64 doid) = 0;
    virtual void setNumPlayers(int count) = 0;
    virtual void setScriptEngine(PixScriptEngine* engine) = 0;
    virtual void setStoryEventSink(PixStoryEventSink* sink) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setGameName(const StringId& name) = 0;
    virtual void setHostDoid(u64 doid) = 0;
    // Seats the avatar (null: empties the seat) on the 1-based player index.
    virtual void setAvatarInPlayerIndex(PixZsStoryAv* avatar, int index) = 0;
    virtual void addListener(PixStoryKitGameTableListener* listener) = 0;
    virtual void removeListener(PixStoryKitGameTableListener* listener) = 0;
    virtual PixZsStoryKitGameTable* gameTable() = 0;
    virtual PixStoryEventProcessor* storyEventProcessor() = 0;
    virtual void postResetGame() = 0;
};

ZAMTA_NETCLIENT_API PoxStoryKitGameTableHelper* NewStoryKitGameTableHelper();

// Seeds the generator that every table's shuffles share (seeded from the platform clock's whole
// seconds on the first shuffle otherwise).
ZAMTA_NETCLIENT_API void StoryKitSeedCardShuffles(u32 seed);

// Rebuilds a table from the root element of a state file (what loading does once the file is
// read).
ZAMTA_NETCLIENT_API void StoryKitGameTableInitFromXml(PoxStoryKitGameTableHelper* table, const PoXmlElement* root);
