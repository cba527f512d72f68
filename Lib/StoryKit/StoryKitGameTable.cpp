// The card game table of a story: seats, teams, cardsets and their cards, cardset moves, facts,
// the table's part in story-event processing and its state file.
#include "StoryKit/StoryKitCardGame.h"

#include "StoryKit/StoryKit.h"
#include "StoryKit/StoryKitScriptFaces.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/DelayTaskRequest.h"
#include "EventApi/PiEventQueue.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Rnd/RndIsaac.h"
#include "Script/PixScriptEngine.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/PoXmlSynchronousReadWriter.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/MemoryBlockPool.h"
#include "ZamtaText/Name.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds one card table's game state, lets scripts read and change it through interface objects,
// and keeps it in an XML state file. startOperating builds a fresh deck, and the setup event then
// replaces it with the saved state if the file can be read. Setters report to markDirty, which
// informs the listeners and arms a timer; the timer posts a checkpoint story event, and the save
// happens while that event is post-processed. Join, leave and UI events seat, unseat or look up
// avatars around the script's own handling. Cards are pool blocks, linked into at most one cardset
// at a time.
LogFacilityHandle sLog(u"StoryKit");

inline unsigned long long Ull(u64 v) { return v; }

// Changes made while a checkpoint is already waiting share its single save, because
// scheduleCheckpoint arms no second timer.
constexpr double CheckpointDelay = 30.0;
constexpr u32 MaxSleepSeconds = 5;
// Size of the fixed array in StoryKitCardsetMove. addCardset ignores further cardsets once it is
// full, so a deal to 12 sets would reach the first 10.
constexpr u32 MaxMoveCardsets = 10;
// These limits mirror the numbered keys in the fact templates below: avoid1 to avoid8,
// winner_avoid1 to winner_avoid4 and loser_avoid1 to loser_avoid4. Raise a limit together with its
// template, or the senders will set keys the template does not list.
constexpr int FactMaxPlayers = 8;
constexpr int FactMaxWinners = 4;
constexpr int FactMaxLosers = 4;
// Room to spare: two ids of 20 digits each, the longest a u64 can print, give a path of 72
// characters plus the terminator.
constexpr size_t StatePathCapacity = 193;

// The sample query names the keys that the sending code sets by hand, so a key renamed here has to
// be renamed at its setNumericValue call too.
RegisteredFactData* const sUiFact =
    RegisterFactType(328, u"Story Kit: Game Table Ui", u"skoid=999&avoid=999&tableoid=999&serial=1234&accepted=1",
                     DataWarehouseFactOriginClient);
RegisteredFactData* const sJoinedFact = RegisterFactType(
    329, u"Story Kit: Game Table Joined", u"skoid=999&avoid=999&tableoid=999&serial=1234", DataWarehouseFactOriginClient);
RegisteredFactData* const sLeftFact =
    RegisterFactType(332, u"Story Kit: Game Table Left",
                     u"skoid=999&avoid=999&tableoid=999&serial=1234&hostdoid=999&durationInMinutes=20",
                     DataWarehouseFactOriginClient);
RegisteredFactData* const sStartFact = RegisterFactType(
    330, u"Story Kit: Game Table Start",
    u"skoid=999&tableoid=999&serial=1234&gkdoid=999&host_avoid=999&avoid1=999&avoid2=999&avoid3=999&avoid4=999&"
    u"avoid5=999&avoid6=999&avoid7=999&avoid8=999",
    DataWarehouseFactOriginClient);
RegisteredFactData* const sFinishFact = RegisterFactType(
    331, u"Story Kit: Game Table Finish",
    u"skoid=999&serial=1234&host_avoid=999&winner_avoid1=999&winner_avoid2=999&winner_avoid3=999&winner_avoid4=999&"
    u"loser_avoid1=999&loser_avoid2=999&loser_avoid3=999&loser_avoid4=999",
    DataWarehouseFactOriginClient);

_dataDrivenSprintfHandle* const sGameInProgressText = RegisterDataDrivenSprintfHandle(
    u"System Message: There is a game of $gameName in progress at this table.  You can continue with this game or "
    u"start a new one.",
    u"gameName=Hearts");

// Suits and ranks must stay one character long. The state file stores a card as rank then suit
// with no separator, and initFromXml reads the text back two characters at a time, so a rank
// written "10" would shift every card after it.
const WChar* const kSuits[] = {u"s", u"h", u"d", u"c"};
const WChar* const kRanks[] = {u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"t", u"j", u"q", u"k", u"a"};

// The generator every table's shuffles draw from.
PoRndIsaac*& ShuffleRandomSlot()
{
    // Created on first use and shared by all tables in the process, so shuffles at one table
    // advance the sequence that the next table draws from.
    static PoRndIsaac* random = nullptr;
    return random;
}

PoRndIsaac* ShuffleRandom()
{
    PoRndIsaac*& random = ShuffleRandomSlot();
    if (random == nullptr) {
        random = NewRndIsaac();
        // The clock is tested before the conversion because turning a negative double into an
        // unsigned integer is undefined in C++. A clock at or below zero seeds with 0.
        const double seconds = PlatformDefaultTimeClock()->time();
        random->seed(static_cast<u32>(static_cast<u64>(seconds > 0 ? seconds : 0)));
    }
    return random;
}

// Turns a null id into empty text, so callers can compare or join the result without testing for
// null first.
std::u16string Text(const StringId& id) { return id.isNull() ? std::u16string() : std::u16string(id.chars()); }


class StoryKitGameTableHelper;
class StoryKitCardset;
class StoryKitPlayer;

// Name-value properties of a table, player, team or cardset, in the order they were first set.
class PropertyTable
{
public:
    // Gives a default ScriptValue for a null or unknown key, but empty text for a key whose stored
    // value is null, so a script can tell "set to nothing" from "not set".
    ScriptValue property(const WChar* key) const
    {
        if (key == nullptr) return ScriptValue();
        const StringId k(key);
        for (const auto& [name, value] : entries_)
            if (name == k) return value.isNull() ? ScriptValue(u"") : ScriptValue(value.chars());
        return ScriptValue();
    }
    // A key that is already present keeps its position and takes the new value, so keys stay
    // unique and the order seen through nth and in the state file is that of first setting.
    void set(const StringId& key, const StringId& value)
    {
        for (auto& entry : entries_)
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        entries_.emplace_back(key, value);
    }
    u32 count() const { return static_cast<u32>(entries_.size()); }
    // The index counts from 0. An index out of range leaves both key and value as the caller
    // passed them.
    void nth(int index, StringId& key, StringId& value) const
    {
        if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return;
        key = entries_[static_cast<size_t>(index)].first;
        value = entries_[static_cast<size_t>(index)].second;
    }
    void clear() { entries_.clear(); }
    const std::vector<std::pair<StringId, StringId>>& entries() const { return entries_; }

private:
    std::vector<std::pair<StringId, StringId>> entries_;
};

// A card is its own list node: prev, next and set belong to the cardset it lies in and are changed
// by append, pushFront and unlink. Cards come from the table's memory pool through newCard, so
// they must go back through freeCard and not through delete.
struct StoryKitCard final : public PixZsStoryKitCard
{
    StoryKitCard(const StringId& r, const StringId& s) : rank_(r), suit_(s) {}
    PixZsStoryKitGameTable* game() override;
    PixZsStoryKitCardset* cardset() override;
    // Rank comes first, as in the state file: rank "t" and suit "s" give "ts".
    StringId asString() override { return StringId((Text(rank_) + Text(suit_)).c_str()); }
    StringId rank() override { return rank_; }
    StringId suit() override { return suit_; }

    StoryKitCard* prev = nullptr;
    StoryKitCard* next = nullptr;
    StoryKitCardset* set = nullptr;
    StringId rank_;
    StringId suit_;
};

// One deal, gather or single-card move, embedded in its source cardset. prepare claims it, the
// script fills in the count, animation and other cardsets, and execute checks it, tells the
// listeners, moves the cards and resets it. While it is claimed, its cardset hands out no second
// move.
class StoryKitCardsetMove final : public PixZsStoryKitCardsetMove
{
public:
    void setCardsetMoveType(s32 type) override { type_ = type; }
    void setNumCards(u32 count) override { numCards_ = count; }
    void setAnimation(StringId& animation) override { animation_ = animation; }
    void addCardset(PixZsStoryKitCardset* cardset) override;
    void execute() override;
    PixZsStoryKitCardset* cardset() override;
    s32 cardsetMoveType() override { return type_; }
    u32 numCards() override { return numCards_; }
    StringId animation() override { return animation_; }
    ScriptValue cardsetList() override;
    ScriptValue cardList() override;

    // Ends the claim on the move and forgets its cards and targets. source_ and table_ stay as
    // they were, since the next prepare sets both again.
    void reset()
    {
        animation_ = StringIdNull;
        pending_ = false;
        type_ = StoryKitCardsetMoveTypeNull;
        numCards_ = 0;
        count_ = 0;
        card_ = nullptr;
    }
    // Single-card move to target, executed at once.
    void moveCard(StoryKitCard* card, StoryKitCardset* target, const StringId& animation);
    bool pending() const { return pending_; }
    void prepare(StoryKitCardset* source, StoryKitGameTableHelper* table, s32 type)
    {
        pending_ = true;
        source_ = source;
        table_ = table;
        type_ = type;
    }

private:
    u32 numCards_ = 0;
    // The set that owns this move. In a one-to-many or one-to-one move the cards leave it; in a
    // many-to-one move they arrive in it.
    StoryKitCardset* source_ = nullptr;
    StringId animation_;
    s32 type_ = StoryKitCardsetMoveTypeNull;
    StoryKitGameTableHelper* table_ = nullptr;
    u32 count_ = 0;
    // The other side of the move: targets for a deal or a single card, sources for a gather. The
    // first count_ entries are in use, and an entry may be null because addCardset stores what it
    // is given.
    StoryKitCardset* sets_[MaxMoveCardsets] = {};
    // Used by a one-to-one move alone; the other types work from numCards_ and the sets.
    StoryKitCard* card_ = nullptr;
    bool pending_ = false;
};

// A named pile of cards, kept as a doubly linked list with its length in count_. The set links
// cards but does not own them: the table has to unlink and free them before the set is destroyed.
class StoryKitCardset final : public PixZsStoryKitCardset
{
public:
    StoryKitCardset(StoryKitGameTableHelper* table, const StringId& name) : table_(table), name_(name) {}

    StringId id() override { return name_; }
    ScriptValue property(const WChar* key) override { return properties.property(key); }
    ScriptValue setProperty(const WChar* key, const WChar* value) override;
    u32 numProperties() override { return properties.count(); }
    void nthProperty(int index, StringId& key, StringId& value) override { properties.nth(index, key, value); }
    PixZsStoryKitGameTable* game() override;
    void setStyle(s32 style) override;
    s32 style() override { return style_; }
    void setFacing(s32 facing) override;
    s32 facing() override { return facing_; }
    void setAccessType(s32 access) override;
    s32 accessType() override { return access_; }
    u32 numCards() override { return count_; }
    ScriptValue cardList() override;
    // Takes the suit before the rank, the reverse of the StoryKitCard constructor. If the set
    // holds equal cards, the one nearest the head is returned.
    PixZsStoryKitCard* findCard(const StringId& suit, const StringId& rank) override
    {
        for (StoryKitCard* c = head_; c != nullptr; c = c->next)
            if (c->suit_ == suit && c->rank_ == rank) return c;
        return nullptr;
    }
    void setPlayer(PixZsStoryKitPlayer* player) override;
    PixZsStoryKitPlayer* player() override;
    PixZsStoryKitCardsetMove* newDeal() override { return newMove(StoryKitCardsetMoveTypeOneToMany); }
    PixZsStoryKitCardsetMove* newGather() override { return newMove(StoryKitCardsetMoveTypeManyToOne); }
    void shuffle() override;
    void moveFirstCardsTo(u32 count, PixZsStoryKitCardset* target, StringId&) override
    {
        moveFirst(count, static_cast<StoryKitCardset*>(target));
    }
    void moveCardListTo(ScriptValue, PixZsStoryKitCardset*, StringId&) override {}
    void moveCardTo(PixZsStoryKitCard* card, PixZsStoryKitCardset* target, StringId& animation) override;

    void moveFirst(u32 count, StoryKitCardset* target);
    // The card must be in no set when it gets here. append overwrites its links without repairing
    // the old neighbours, so callers moving a card unlink it first. The same holds for pushFront.
    void append(StoryKitCard* card)
    {
        card->set = this;
        card->next = nullptr;
        card->prev = tail_;
        if (tail_ != nullptr) tail_->next = card;
        else head_ = card;
        tail_ = card;
        ++count_;
    }
    void pushFront(StoryKitCard* card)
    {
        card->set = this;
        card->prev = nullptr;
        card->next = head_;
        if (head_ != nullptr) head_->prev = card;
        else tail_ = card;
        head_ = card;
        ++count_;
    }
    // The card must be in this set. Head, tail and count_ are adjusted without a check, so a card
    // from another set would damage both lists. Afterwards the card belongs to no set, ready for
    // append or pushFront.
    void unlink(StoryKitCard* card)
    {
        if (card->prev != nullptr) card->prev->next = card->next;
        else head_ = card->next;
        if (card->next != nullptr) card->next->prev = card->prev;
        else tail_ = card->prev;
        card->prev = card->next = nullptr;
        card->set = nullptr;
        --count_;
    }
    StoryKitCard* head() const { return head_; }
    StoryKitCard* tail() const { return tail_; }
    // The card at the 1-based position from the head, or null.
    StoryKitCard* at(u32 position) const
    {
        StoryKitCard* c = head_;
        for (u32 i = 1; c != nullptr && i < position; ++i) c = c->next;
        return position >= 1 ? c : nullptr;
    }
    // The form stored in the state file, from head to tail: a two of s followed by an ace of h
    // gives "2sah".
    std::u16string cardsText() const
    {
        std::u16string text;
        for (StoryKitCard* c = head_; c != nullptr; c = c->next) text += Text(c->rank_) + Text(c->suit_);
        return text;
    }
    StoryKitGameTableHelper* table() const { return table_; }
    StoryKitPlayer* owner() const { return player_; }
    void setOwner(StoryKitPlayer* player) { player_ = player; }
    // The quiet setters change the field without markDirty, so loading a state file or creating a
    // set does not call the listeners once per field.
    void setStyleQuietly(s32 style) { style_ = style; }
    void setFacingQuietly(s32 facing) { facing_ = facing; }
    void setAccessQuietly(s32 access) { access_ = access; }
    StoryKitCardsetMove& move() { return move_; }

    PropertyTable properties;

private:
    // Returns null while the set's move is still claimed, so a caller has to test the result. The
    // claim ends with execute or with the reset during a state load.
    PixZsStoryKitCardsetMove* newMove(s32 type)
    {
        if (move_.pending()) return nullptr;
        move_.prepare(this, table_, type);
        return &move_;
    }

    StoryKitGameTableHelper* table_;
    StringId name_;
    s32 style_ = StoryKitCardsetStyleHidden;
    s32 facing_ = StoryKitCardsetFacingTypeFaceDown;
    s32 access_ = StoryKitCardsetAccessTypePrivate;
    StoryKitPlayer* player_ = nullptr;
    StoryKitCardsetMove move_;
    StoryKitCard* head_ = nullptr;
    StoryKitCard* tail_ = nullptr;
    u32 count_ = 0;
};

// One seat, existing whether or not an avatar sits in it. Properties, teams and cardsets belong to
// the seat, so they stay when avatars come and go.
class StoryKitPlayer final : public PixZsStoryKitPlayer
{
public:
    StoryKitPlayer(StoryKitGameTableHelper* table, int id) : table_(table), id_(id) {}

    u32 id() override { return static_cast<u32>(id_); }
    // Counts from 0 while id() counts from 1: the player with id 1 has slot 0. The "slot" argument
    // of a join event counts from 1 and therefore matches id(), not this value.
    u32 slot() override { return static_cast<u32>(id_ - 1); }
    ScriptValue property(const WChar* key) override { return properties.property(key); }
    ScriptValue setProperty(const WChar* key, const WChar* value) override;
    u32 numProperties() override { return properties.count(); }
    void nthProperty(int index, StringId& key, StringId& value) override { properties.nth(index, key, value); }
    PixZsStoryKitPlayer* next() override { return nextPlayer; }
    PixZsStoryKitPlayer* prev() override { return prevPlayer; }
    // Adds a hold before handing the avatar out, so the caller has to release a result that is not
    // null.
    PixZsStoryAv* avatar() override
    {
        if (seated != nullptr) seated->hold();
        return seated;
    }
    PixZsStoryKitGameTable* game() override;
    PixZsStoryKitCardset* cardset(StringId& name) override;
    PixZsStoryKitCardset* hand() override
    {
        StringId name(u"hand");
        return cardset(name);
    }
    PixZsStoryKitTeam* team() override;
    void sendMessage(const WChar* text) override;

    int number() const { return id_; }
    // An empty seat gives 0, so 0 must not be searched for as if it were an avatar.
    u64 avatarDoid() const { return seated != nullptr ? static_cast<u64>(seated->id()) : 0; }

    PropertyTable properties;
    StoryKitPlayer* nextPlayer = nullptr;
    StoryKitPlayer* prevPlayer = nullptr;
    // Borrowed pointer: changing the seat neither holds nor releases the avatar. It is cleared by
    // a leave event, a rejected join and the reset-progress event.
    PixZsStoryAv* seated = nullptr;

private:
    StoryKitGameTableHelper* table_;
    int id_;
};

// A group of seats. Teams are looked up by id, which is fixed at creation; the name starts out
// equal to the id and can change without affecting the lookup.
class StoryKitTeam final : public PixZsStoryKitTeam
{
public:
    StoryKitTeam(StoryKitGameTableHelper* table, const StringId& id) : table_(table), id_(id), name_(id) {}

    StringId id() override { return id_; }
    StringId name() override { return name_; }
    void setName(StringId& name) override;
    ScriptValue property(const WChar* key) override { return properties.property(key); }
    ScriptValue setProperty(const WChar* key, const WChar* value) override;
    u32 numProperties() override { return properties.count(); }
    void nthProperty(int index, StringId& key, StringId& value) override { properties.nth(index, key, value); }
    ScriptValue playerList() override;
    void addPlayer(PixZsStoryKitPlayer* player) override;
    void removePlayer(PixZsStoryKitPlayer* player) override;

    bool has(const StoryKitPlayer* player) const
    {
        for (StoryKitPlayer* p : players)
            if (p == player) return true;
        return false;
    }
    void setNameQuietly(const StringId& name) { name_ = name; }

    PropertyTable properties;
    // In the order they were added; one entry per player id.
    std::vector<StoryKitPlayer*> players;

private:
    StoryKitGameTableHelper* table_;
    StringId id_;
    StringId name_;
};

// Owns the seats, teams, cardsets and cards, and serves four callers at once: the client code that
// drives it, the scripts, the story-event pipeline and the answer to its own question. The objects
// it hands out point back to it, so they are valid only while it keeps them.
class StoryKitGameTableHelper final : public PoxStoryKitGameTableHelper,
                                      public PixZsStoryKitGameTable,
                                      public PixStoryEventProcessor,
                                      public PixAvManClientXmlUser
{
public:
    StoryKitGameTableHelper() : pool_(__FILE__, __LINE__)
    {
        setAllowRefCountedDelete(true);
        // Each pool block has to hold exactly one StoryKitCard, because newCard constructs the
        // card directly in the block.
        pool_.setBlockSize(sizeof(StoryKitCard));
        Name name;
        name.sprintf(u"%s", u"StoryKitCard");
        pool_.setBlockName(name);
    }
    ~StoryKitGameTableHelper() override { freeAll(); }

    // --- PoxStoryKitGameTableHelper ---
    void setGameTableDoid(u64 doid) override { tableoid_ = doid; }
    void setStoryKitPoid(u64 poid) override { skoid_ = poid; }
    void setGameKitDoid(u64 doid) override { gkdoid_ = doid; }
    void setNumPlayers(int count) override;
    void setScriptEngine(PixScriptEngine* engine) override { engine_ = engine; }
    void setStoryEventSink(PixStoryEventSink* sink) override { sink_ = sink; }
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setGameName(const StringId& name) override { gameName_ = name; }
    // Compares at once, so naming a host who is already seated posts the host-changed event
    // without waiting for another story event.
    void setHostDoid(u64 doid) override
    {
        hostDoid_ = doid;
        checkHostChange();
    }
    void setAvatarInPlayerIndex(PixZsStoryAv* avatar, int index) override;
    // Adding the same listener twice has no effect, so it is not told of a change twice and one
    // removeListener is enough.
    void addListener(PixStoryKitGameTableListener* listener) override
    {
        for (PixStoryKitGameTableListener* l : listeners_)
            if (l == listener) return;
        listeners_.push_back(listener);
    }
    void removeListener(PixStoryKitGameTableListener* listener) override { std::erase(listeners_, listener); }
    PixZsStoryKitGameTable* gameTable() override { return this; }
    PixStoryEventProcessor* storyEventProcessor() override { return this; }
    // Queues a story event instead of clearing anything here; the reset itself is left to whatever
    // handles that event.
    void postResetGame() override { post(StoryKitEventGameTableResetGame); }

    void startOperating() override;
    void stopOperating() override;

    // --- PixZsStoryKitGameTable ---
    s64 id() override { return static_cast<s64>(tableoid_); }
    ScriptValue property(const WChar* key) override { return properties_.property(key); }
    ScriptValue setProperty(const WChar* key, const WChar* value) override
    {
        setPropertyIn(properties_, key, value);
        return ScriptValue();
    }
    u32 numProperties() override { return properties_.count(); }
    void nthProperty(int index, StringId& key, StringId& value) override { properties_.nth(index, key, value); }
    void setName(StringId& name) override
    {
        gameName_ = name;
        markDirty();
    }
    StringId name() override { return gameName_; }
    void setState(StringId& state) override
    {
        state_ = state;
        markDirty();
    }
    StringId state() override { return state_; }
    void setDealer(PixZsStoryKitPlayer* player) override { setRole(dealer_, player); }
    PixZsStoryKitPlayer* dealer() override { return dealer_; }
    void setLeader(PixZsStoryKitPlayer* player) override { setRole(leader_, player); }
    PixZsStoryKitPlayer* leader() override { return leader_; }
    void setCurrentPlayer(PixZsStoryKitPlayer* player) override { setRole(currentPlayer_, player); }
    PixZsStoryKitPlayer* currentPlayer() override { return currentPlayer_; }
    ScriptValue playerList() override;
    PixZsStoryKitCardset* cardset(StringId& name) override { return cardsetNamed(name); }
    PixZsStoryKitCardset* deck() override { return cardsetNamed(StringId(u"deck")); }
    ScriptValue cardsetList() override;
    void moveAllCardsToDeck(const WChar*) override;
    PixZsStoryKitPlayer* host() override { return hostPlayer(); }
    PixZsStoryKitTeam* team(StringId& name) override { return teamNamed(name); }
    ScriptValue teamList() override;
    void sendMessage(const WChar* text) override
    {
        // Loops over a copy, so a listener may add or remove listeners from inside the callback.
        // Such a change counts from the next notification on.
        const auto listeners = listeners_;
        for (PixStoryKitGameTableListener* l : listeners) l->onMessage(this, text);
    }
    bool gameInProgress() override { return inProgress_; }
    void start() override;
    // Ignored unless a game is in progress, and start() clears the winner, so a result cannot
    // carry over from one game to the next.
    void setWinningTeam(PixZsStoryKitTeam* team) override
    {
        if (inProgress_) winningTeam_ = static_cast<StoryKitTeam*>(team);
    }
    void finish() override;
    // Gives null for more than 5 seconds or when there is no event queue, so the caller has to
    // test the result. Every sleep uses the one sleep_ object, and a new call changes the delay on
    // that same object.
    PixTaskRequest* sleep(u32 seconds) override
    {
        if (seconds > MaxSleepSeconds || sleep_ == nullptr) return nullptr;
        sleep_->setDelay(seconds, u"StoryKitGameTableHelper::sleep");
        return sleep_->taskRequest();
    }

    // --- PixStoryEventProcessor ---
    int onPreProcessStoryEvent(PixFiber* fiber, PixZsStoryEvent* event, const ScriptValue& args) override;
    int onPostProcessStoryEvent(PixFiber* fiber, PixZsStoryEvent* event, const ScriptValue& response) override;

    // --- the question's answer ---
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    // The checkpoint timer fired.
    void onCheckpoint()
    {
        // Cleared before the event is posted: the timer has fired, and a stale id here would keep
        // scheduleCheckpoint from arming the next one.
        checkpoint_ = EventIdNull;
        post(StoryKitEventCheckpoint);
    }

    // --- for the table's objects ---
    void markDirty();
    PixScriptEngine* engine() { return engine_; }
    StoryKitCardset* cardsetNamed(const StringId& name);
    StoryKitCardset* findCardset(const StringId& name)
    {
        for (auto& c : cardsets_)
            if (c->id() == name) return c.get();
        return nullptr;
    }
    StoryKitTeam* teamNamed(const StringId& name);
    const std::vector<std::unique_ptr<StoryKitTeam>>& teams() const { return teams_; }
    // The shared path for properties of the table, its players, teams and cardsets. Null keys and
    // values become empty text, and the change is marked for saving.
    void setPropertyIn(PropertyTable& table, const WChar* key, const WChar* value)
    {
        table.set(StringId(key != nullptr ? key : u""), StringId(value != nullptr ? value : u""));
        markDirty();
    }
    void tellCardsMoved(PixZsStoryKitCardsetMove* move)
    {
        const auto listeners = listeners_;
        for (PixStoryKitGameTableListener* l : listeners) l->onCardsMoved(this, move);
    }
    // The pointer travels as void*, so callers first cast it to the interface that the type name
    // states. With several base classes the address of that interface can differ from the address
    // of the object, and without the cast the script would work on the wrong part of it.
    ScriptValue userValue(void* object, const char* type)
    {
        return engine_ != nullptr && object != nullptr ? engine_->makeUserTypeValue(object, type) : ScriptValue();
    }
    ScriptValue newTable() { return engine_ != nullptr ? engine_->newTable() : ScriptValue(); }
    void setIndex(const ScriptValue& table, unsigned index, const ScriptValue& value)
    {
        if (engine_ != nullptr) engine_->setTableIndex(table, index, value);
    }
    u64 skoid() const { return skoid_; }
    u64 tableoid() const { return tableoid_; }
    PixEnvironment* environment() const { return env_; }
    // Constructs the card inside a pool block. The card is in no set yet, so the caller must
    // append it; freeing walks the sets and would not find it otherwise.
    StoryKitCard* newCard(const StringId& rank, const StringId& suit)
    {
        return new (pool_.newBlock()) StoryKitCard(rank, suit);
    }
    void initFromXml(const PoXmlElement* root);

private:
    class CheckpointTimer final : public PiEventHandler
    {
    public:
        explicit CheckpointTimer(StoryKitGameTableHelper* table) : table_(table) {}
        void onEvent(unsigned) override { table_->onCheckpoint(); }
        Name name() override
        {
            Name n;
            n.sprintf(u"%s", u"StoryKitGameTableHelper");
            return n;
        }

    private:
        StoryKitGameTableHelper* table_;
    };

    // Stores a plain pointer to a seat. null clears the role, and such a role is left out of the
    // state file.
    void setRole(StoryKitPlayer*& role, PixZsStoryKitPlayer* player)
    {
        role = static_cast<StoryKitPlayer*>(player);
        markDirty();
    }
    // Seat numbers count from 1. Any number outside 1 to the seat count gives null, which is how
    // bad numbers from events and state files are caught.
    StoryKitPlayer* player(int id) const
    {
        return id >= 1 && static_cast<size_t>(id) <= players_.size() ? players_[static_cast<size_t>(id - 1)].get()
                                                                     : nullptr;
    }
    StoryKitPlayer* hostPlayer() const
    {
        // Without this test an unset host, 0, would match the first empty seat, whose avatarDoid
        // is also 0.
        if (hostDoid_ == 0) return nullptr;
        for (const auto& p : players_)
            if (p->avatarDoid() == hostDoid_) return p.get();
        return nullptr;
    }
    // Compares seats, not avatars: the host sitting down, leaving or moving to another seat each
    // count as a change. lastHost_ is updated before posting, so one change posts one event.
    void checkHostChange()
    {
        StoryKitPlayer* h = hostPlayer();
        if (h != lastHost_) {
            lastHost_ = h;
            post(StoryKitEventGameTableHostChanged);
        }
    }
    void post(u64 eventId)
    {
        if (sink_ == nullptr) return;
        PoxHttpQuery none;
        sink_->enqueueStoryEventRequestFireAndForget(eventId, 0, 0, tableoid_, &none);
    }
    // Does nothing while a checkpoint is pending or before startOperating has found an event
    // queue.
    void scheduleCheckpoint()
    {
        if (checkpoint_ == EventIdNull && queue_ != nullptr)
            checkpoint_ = queue_->addEventWithDelay(&timer_, CheckpointDelay);
    }
    // Falls back to 0.0 without a queue or clock. The stay computed in setAvatarInPlayerIndex is
    // then 0 minutes and not a negative number.
    double now() const
    {
        return queue_ != nullptr && queue_->timeClock() != nullptr ? queue_->timeClock()->time() : 0.0;
    }
    void sendFact(RegisteredFactData* type, u64 subject, PoxHttpQuery* values)
    {
        if (facts_ == nullptr) return;
        const float position[3] = {0, 0, 0};
        facts_->sendRegisteredFact(type, subject, position, PlatformDefaultTimeClock()->time(), values);
    }
    void askNewcomer(u64 doid);
    void releaseQuestion()
    {
        if (question_ != nullptr) {
            PixRequest* q = question_;
            // Forgotten before it is cancelled, so that if cancelling reaches one of the answer
            // callbacks, the request no longer matches question_.
            question_ = nullptr;
            q->cancelRequest();
        }
    }
    void buildStandardDeck();
    void freeDeckCards();
    void freeCard(StoryKitCard* card)
    {
        // The destructor is called by hand because the card was built with placement new; the pool
        // takes back the raw block and does not run it.
        card->~StoryKitCard();
        pool_.deleteBlock(card);
    }
    void freeAll();
    // The slot's number; *seated when it names a seat, else the error is reported on the fiber.
    int seatFromSlot(PixFiber* fiber, const ScriptValue& slotValue, bool* seated);
    void resolveCardSelection(const ScriptValue& args);
    int loadState(PixFiber* fiber);
    int saveState(PixFiber* fiber);
    PoXmlElement* stateIntoXml() const;
    void sendStartFact();
    void sendFinishFact();

    PropertyTable properties_;
    StringId state_;
    StoryKitPlayer* dealer_ = nullptr;
    StoryKitPlayer* leader_ = nullptr;
    StoryKitPlayer* currentPlayer_ = nullptr;
    StoryKitTeam* winningTeam_ = nullptr;
    u64 serialNumber_ = 0;
    bool inProgress_ = false;
    std::vector<std::unique_ptr<StoryKitCardset>> cardsets_;
    std::vector<std::unique_ptr<StoryKitTeam>> teams_;
    std::vector<std::unique_ptr<StoryKitPlayer>> players_;
    StringId gameName_;
    u64 tableoid_ = 0;
    u64 skoid_ = 0;
    u64 gkdoid_ = 0;
    u64 hostDoid_ = 0;
    // The seat last reported by checkHostChange, which may differ from hostPlayer() until the next
    // check.
    StoryKitPlayer* lastHost_ = nullptr;
    PixScriptEngine* engine_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixDataWarehouseFactSender* facts_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fileSystem_ = nullptr;
    PixStoryEventSink* sink_ = nullptr;
    MemoryBlockPoolHelper pool_;
    std::vector<PixStoryKitGameTableListener*> listeners_;
    // Set by markDirty and cleared when a save completes. A failed save leaves it set, so a later
    // checkpoint tries again.
    bool dirty_ = false;
    PixRequest* question_ = nullptr;
    DelayTaskRequest* sleep_ = nullptr;
    unsigned checkpoint_ = EventIdNull;
    CheckpointTimer timer_{this};
    PoxXmlSynchronousReadWriter* readWriter_ = nullptr;
    PoXmlDocument* saveDocument_ = nullptr;
    std::u16string statePath_;
};

// ---------------------------------------------------------------- cards and cardsets

PixZsStoryKitGameTable* StoryKitCard::game() { return set != nullptr ? set->game() : nullptr; }
PixZsStoryKitCardset* StoryKitCard::cardset() { return set; }

ScriptValue StoryKitCardset::setProperty(const WChar* key, const WChar* value)
{
    table_->setPropertyIn(properties, key, value);
    return ScriptValue();
}
PixZsStoryKitGameTable* StoryKitCardset::game() { return table_; }
void StoryKitCardset::setStyle(s32 style)
{
    style_ = style;
    table_->markDirty();
}
void StoryKitCardset::setFacing(s32 facing)
{
    facing_ = facing;
    table_->markDirty();
}
void StoryKitCardset::setAccessType(s32 access)
{
    access_ = access;
    table_->markDirty();
}
void StoryKitCardset::setPlayer(PixZsStoryKitPlayer* player)
{
    player_ = static_cast<StoryKitPlayer*>(player);
    table_->markDirty();
}
PixZsStoryKitPlayer* StoryKitCardset::player() { return player_; }

ScriptValue StoryKitCardset::cardList()
{
    ScriptValue list = table_->newTable();
    unsigned i = 0;
    for (StoryKitCard* c = head_; c != nullptr; c = c->next)
        table_->setIndex(list, ++i, table_->userValue(static_cast<PixZsStoryKitCard*>(c), "PixZsStoryKitCard"));
    return list;
}

// Moves all of the requested cards or none. They come off the tail one at a time, which reverses
// their order: from A B C, a count of 2 leaves A here and adds C and then B to the target. A count
// above the set's size, a null target or this set itself changes nothing.
void StoryKitCardset::moveFirst(u32 count, StoryKitCardset* target)
{
    if (target == nullptr || count > count_ || target == this) return;
    for (u32 i = 0; i < count; ++i) {
        StoryKitCard* c = tail_;
        unlink(c);
        target->append(c);
    }
    table_->markDirty();
}

void StoryKitCardset::moveCardTo(PixZsStoryKitCard* card, PixZsStoryKitCardset* target, StringId& animation)
{
    auto* c = static_cast<StoryKitCard*>(card);
    auto* t = static_cast<StoryKitCardset*>(target);
    // A card from another set, a missing argument, a move onto itself or a set whose move is
    // already claimed is ignored without a message. The last test also stops a listener from
    // starting a second single-card move out of this set during the first one.
    if (c == nullptr || t == nullptr || c->set != this || t == this || move_.pending()) return;
    move_.prepare(this, table_, StoryKitCardsetMoveTypeOneToOne);
    move_.moveCard(c, t, animation);
}

void StoryKitCardset::shuffle()
{
    if (count_ < 2) return;
    // Scratch sized to the set: a set loaded from a state file may hold more than a deck.
    std::vector<StoryKitCard*> a;
    a.reserve(count_);
    // Empties the set first, because pushFront below needs cards that are in no list.
    while (head_ != nullptr) {
        StoryKitCard* c = head_;
        unlink(c);
        a.push_back(c);
    }
    PoRndIsaac* random = ShuffleRandom();
    // Fisher-Yates shuffle: each round fixes the last open place with a card drawn from the places
    // still open, that place included. With 3 cards, j = 3 swaps a[2] with one of a[0] to a[2],
    // then j = 2 swaps a[1] with a[0] or itself.
    for (size_t j = a.size(); j >= 2; --j) {
        const u32 k = random->randomBelow(static_cast<u32>(j));
        std::swap(a[j - 1], a[k]);
    }
    for (StoryKitCard* c : a) pushFront(c);
    table_->markDirty();
}

void StoryKitCardsetMove::addCardset(PixZsStoryKitCardset* cardset)
{
    // A one-to-one move gets its single target from moveCard, so extra sets are refused here.
    if (type_ == StoryKitCardsetMoveTypeOneToOne || count_ >= MaxMoveCardsets) return;
    sets_[count_++] = static_cast<StoryKitCardset*>(cardset);
}

PixZsStoryKitCardset* StoryKitCardsetMove::cardset() { return source_; }

ScriptValue StoryKitCardsetMove::cardsetList()
{
    if (table_ == nullptr) return ScriptValue();
    ScriptValue list = table_->newTable();
    for (u32 i = 0; i < count_; ++i)
        table_->setIndex(list, i + 1, table_->userValue(static_cast<PixZsStoryKitCardset*>(sets_[i]), "PixZsStoryKitCardset"));
    return list;
}

// Meant for the time before the cards move, while they still lie in their old sets; after execute
// the move is reset and the list is empty. An unknown type gives an empty list, and a move that
// was not prepared gives a default value.
ScriptValue StoryKitCardsetMove::cardList()
{
    if (table_ == nullptr) return ScriptValue();
    ScriptValue list = table_->newTable();
    unsigned n = 0;
    auto add = [&](StoryKitCard* c) {
        table_->setIndex(list, ++n, table_->userValue(static_cast<PixZsStoryKitCard*>(c), "PixZsStoryKitCard"));
    };
    switch (type_) {
    case StoryKitCardsetMoveTypeOneToOne:
        if (card_ != nullptr) add(card_);
        break;
    case StoryKitCardsetMoveTypeOneToMany: {
        // Multiplied in 64 bits, since both factors are 32-bit values and numCards_ comes from the
        // script.
        const u64 total = static_cast<u64>(count_) * numCards_;
        u64 i = 0;
        for (StoryKitCard* c = source_ != nullptr ? source_->head() : nullptr; c != nullptr && i < total; c = c->next, ++i)
            add(c);
        break;
    }
    case StoryKitCardsetMoveTypeManyToOne:
        for (u32 s = 0; s < count_; ++s) {
            if (sets_[s] == nullptr) continue;
            // The count starts again for each source set, so a gather of 2 cards from 3 sets lists
            // up to 6 cards.
            u32 i = 0;
            for (StoryKitCard* c = sets_[s]->head(); c != nullptr && i < numCards_; c = c->next, ++i) add(c);
        }
        break;
    default:
        break;
    }
    return list;
}

// Fills in the fields a script would otherwise set, then runs the same checks and notification as
// a deal or gather. prepare must have been called first, as moveCardTo does, since execute needs
// the source and the table.
void StoryKitCardsetMove::moveCard(StoryKitCard* card, StoryKitCardset* target, const StringId& animation)
{
    numCards_ = 1;
    card_ = card;
    sets_[0] = target;
    count_ = 1;
    animation_ = animation;
    execute();
}

// Checks first, then notifies, then moves, so a move that fails the card count reaches no listener
// and shifts no card. Each way out resets the move; without that the cardset could not hand out
// another one.
void StoryKitCardsetMove::execute()
{
    if (table_ == nullptr || source_ == nullptr) {
        reset();
        return;
    }
    bool enough = true;
    switch (type_) {
    case StoryKitCardsetMoveTypeOneToOne:
        enough = source_->numCards() >= numCards_;
        break;
    case StoryKitCardsetMoveTypeOneToMany:
        // The widening keeps a huge request from wrapping round to a small number: 10 sets of
        // 500,000,000 cards need 5,000,000,000, which does not fit in 32 bits.
        enough = source_->numCards() >= static_cast<u64>(count_) * numCards_;
        break;
    case StoryKitCardsetMoveTypeManyToOne:
        for (u32 i = 0; i < count_; ++i)
            if (sets_[i] == nullptr || sets_[i]->numCards() < numCards_) enough = false;
        break;
    default:
        ZLOG(sLog, 2,
             u"StoryKitCardsetMove[storykit=%llu,gametable=%llu]::execute: unknown move type (%d), aborting move",
             Ull(table_->skoid()), Ull(table_->tableoid()), type_);
        reset();
        return;
    }
    if (!enough) {
        ZLOG(sLog, 2,
             u"StoryKitCardsetMove[storykit=%llu,gametable=%llu]::execute: not enough cards in source cardset, aborting "
             u"move",
             Ull(table_->skoid()), Ull(table_->tableoid()));
        reset();
        return;
    }
    // Listeners are told while the cards are still in their old places, so they can read where
    // each card comes from. The move stays claimed during the calls, and its own cardset refuses
    // new moves until the reset below.
    table_->tellCardsMoved(this);
    switch (type_) {
    case StoryKitCardsetMoveTypeOneToOne:
        // Tested after the listeners have run, because a callback may have moved the card or
        // changed the move. Unlinking a card that is no longer in source_ would damage two lists.
        if (card_ == nullptr || count_ != 1 || sets_[0] == nullptr || card_->set != source_ || sets_[0] == source_) {
            reset();
            return;
        }
        source_->unlink(card_);
        sets_[0]->append(card_);
        break;
    case StoryKitCardsetMoveTypeOneToMany:
        for (u32 i = 0; i < count_; ++i) source_->moveFirst(numCards_, sets_[i]);
        break;
    // Stands for the many-to-one type, since the first switch has already turned away unknown
    // types.
    default:
        for (u32 i = 0; i < count_; ++i) sets_[i]->moveFirst(numCards_, source_);
        break;
    }
    // The reset comes before markDirty, so a listener told of the change can already start the
    // next move from this set.
    reset();
    table_->markDirty();
}

// ---------------------------------------------------------------- players and teams

ScriptValue StoryKitPlayer::setProperty(const WChar* key, const WChar* value)
{
    table_->setPropertyIn(properties, key, value);
    return ScriptValue();
}
PixZsStoryKitGameTable* StoryKitPlayer::game() { return table_; }

PixZsStoryKitCardset* StoryKitPlayer::cardset(StringId& name)
{
    // The seat number is part of the cardset's name: "hand" for player 2 is the table's cardset
    // "hand2". That keeps the seats' sets apart in the table's single list of names.
    WChar full[128];
    SnprintfU(full, 128, u"%s%d", name.isNull() ? u"" : name.chars(), id_);
    const StringId fullName(full);
    // An existing set is returned untouched, so the style and access defaults below apply at
    // creation and do not undo later changes by a script or a loaded file.
    if (StoryKitCardset* existing = table_->findCardset(fullName)) return existing;
    StoryKitCardset* c = table_->cardsetNamed(fullName);
    const std::u16string base = Text(name);
    if (base == u"hand") {
        c->setStyleQuietly(StoryKitCardsetStyleFan);
    } else if (base == u"played") {
        c->setStyleQuietly(StoryKitCardsetStyleSingle);
        c->setAccessQuietly(StoryKitCardsetAccessTypePublic);
    }
    // The non-quiet setter comes last on purpose of order: its markDirty shows the listeners the
    // set with its style, access and owner in place, while the one inside cardsetNamed came before
    // them.
    c->setPlayer(this);
    return c;
}

// Returns the first team in creation order that lists this seat. Adding a player to one team does
// not take him out of another, so the order decides when he is in two.
PixZsStoryKitTeam* StoryKitPlayer::team()
{
    for (const auto& t : table_->teams())
        if (t->has(this)) return t.get();
    return nullptr;
}

void StoryKitPlayer::sendMessage(const WChar* text)
{
    // Sends nothing for an empty seat, as the message is addressed to the avatar in it.
    if (seated == nullptr || table_->environment() == nullptr) return;
    if (PixSysMesgSender* sender = GetSysMesgSender(table_->environment()))
        sender->sendSysMesg(avatarDoid(), SysMesgMessageTypeInformation, text != nullptr ? text : u"");
}

void StoryKitTeam::setName(StringId& name)
{
    name_ = name;
    table_->markDirty();
}
ScriptValue StoryKitTeam::setProperty(const WChar* key, const WChar* value)
{
    table_->setPropertyIn(properties, key, value);
    return ScriptValue();
}
ScriptValue StoryKitTeam::playerList()
{
    ScriptValue list = table_->newTable();
    unsigned i = 0;
    for (StoryKitPlayer* p : players)
        table_->setIndex(list, ++i, table_->userValue(static_cast<PixZsStoryKitPlayer*>(p), "PixZsStoryKitPlayer"));
    return list;
}
void StoryKitTeam::addPlayer(PixZsStoryKitPlayer* player)
{
    auto* p = static_cast<StoryKitPlayer*>(player);
    if (p == nullptr) return;
    // A seat appears once in a team. Adding it again reuses its entry, so the order of the players
    // does not change.
    for (StoryKitPlayer*& entry : players)
        if (entry->number() == p->number()) {
            entry = p;
            return;
        }
    players.push_back(p);
    table_->markDirty();
}
void StoryKitTeam::removePlayer(PixZsStoryKitPlayer* player)
{
    auto* p = static_cast<StoryKitPlayer*>(player);
    if (p != nullptr) std::erase_if(players, [p](StoryKitPlayer* e) { return e->number() == p->number(); });
    table_->markDirty();
}

// ---------------------------------------------------------------- the table

void StoryKitGameTableHelper::setNumPlayers(int count)
{
    // The seats are created once; later calls are ignored until stopOperating has cleared them.
    // Other objects keep plain pointers to the seats, which rebuilding the list would break.
    if (!players_.empty() || count < 1) return;
    for (int i = 1; i <= count; ++i) players_.push_back(std::make_unique<StoryKitPlayer>(this, i));
    // Links the seats into a ring, so turn order needs no end test: with 3 seats next runs 1, 2,
    // 3, 1. A single seat is its own next and previous.
    for (size_t i = 0; i < players_.size(); ++i) {
        players_[i]->nextPlayer = players_[(i + 1) % players_.size()].get();
        players_[(i + 1) % players_.size()]->prevPlayer = players_[i].get();
    }
}

// The one place where a change is recorded: it sets the flag the checkpoint looks at, arms the
// timer and tells the listeners. Code that changes saved state without coming here is not saved
// until something else does.
void StoryKitGameTableHelper::markDirty()
{
    dirty_ = true;
    scheduleCheckpoint();
    const auto listeners = listeners_;
    for (PixStoryKitGameTableListener* l : listeners) l->onTableChanged(this);
}

// Finds or creates: asking for an unknown name adds an empty, hidden, face-down set and marks the
// table dirty. Use findCardset where a mere question must not create one.
StoryKitCardset* StoryKitGameTableHelper::cardsetNamed(const StringId& name)
{
    if (StoryKitCardset* c = findCardset(name)) return c;
    // Held by unique_ptr, so the addresses stored in cards, moves and scripts stay valid when the
    // vector grows.
    cardsets_.push_back(std::make_unique<StoryKitCardset>(this, name));
    StoryKitCardset* c = cardsets_.back().get();
    if (Text(name) == u"deck") c->setStyleQuietly(StoryKitCardsetStyleStack);
    markDirty();
    return c;
}

// Finds or creates by id, like cardsetNamed, so a mistyped team name in a script makes a new empty
// team.
StoryKitTeam* StoryKitGameTableHelper::teamNamed(const StringId& name)
{
    for (auto& t : teams_)
        if (t->id() == name) return t.get();
    teams_.push_back(std::make_unique<StoryKitTeam>(this, name));
    markDirty();
    return teams_.back().get();
}

ScriptValue StoryKitGameTableHelper::playerList()
{
    ScriptValue list = newTable();
    for (const auto& p : players_)
        setIndex(list, static_cast<unsigned>(p->number()),
                 userValue(static_cast<PixZsStoryKitPlayer*>(p.get()), "PixZsStoryKitPlayer"));
    return list;
}

ScriptValue StoryKitGameTableHelper::cardsetList()
{
    ScriptValue list = newTable();
    unsigned i = 0;
    for (const auto& c : cardsets_)
        setIndex(list, ++i, userValue(static_cast<PixZsStoryKitCardset*>(c.get()), "PixZsStoryKitCardset"));
    return list;
}

ScriptValue StoryKitGameTableHelper::teamList()
{
    ScriptValue list = newTable();
    unsigned i = 0;
    for (const auto& t : teams_) setIndex(list, ++i, userValue(static_cast<PixZsStoryKitTeam*>(t.get()), "PixZsStoryKitTeam"));
    return list;
}

// Appends the other sets to the deck in the order in which they were created, each one reversed by
// moveFirst. The deck is not shuffled here, and it is created if it does not exist.
void StoryKitGameTableHelper::moveAllCardsToDeck(const WChar*)
{
    StoryKitCardset* d = cardsetNamed(StringId(u"deck"));
    for (auto& c : cardsets_)
        if (c.get() != d) c->moveFirst(c->numCards(), d);
}

void StoryKitGameTableHelper::start()
{
    // The serial goes into the facts sent from here on, so those of one game can be told from
    // those of the next. It is raised before the start fact, which therefore carries the new
    // number.
    ++serialNumber_;
    winningTeam_ = nullptr;
    inProgress_ = true;
    sendStartFact();
}

void StoryKitGameTableHelper::finish()
{
    // Finishing twice, or without a game, sends no second fact. winningTeam_ is kept because the
    // fact below reads it, and it stays until the next start.
    if (!inProgress_) return;
    inProgress_ = false;
    sendFinishFact();
}

void StoryKitGameTableHelper::sendStartFact()
{
    PoxHttpQuery q;
    StoryKitPlayer* h = hostPlayer();
    q.setNumericValue(u"skoid", skoid_, false);
    q.setNumericValue(u"serial", serialNumber_, false);
    q.setNumericValue(u"host_avoid", h != nullptr ? h->avatarDoid() : 0, false);
    q.setNumericValue(u"tableoid", tableoid_, false);
    q.setNumericValue(u"gkdoid", gkdoid_, false);
    // Sends all eight keys in every fact: seats that are empty or do not exist report 0, and seats
    // above 8 are left out.
    for (int i = 1; i <= FactMaxPlayers; ++i) {
        WChar key[16];
        SnprintfU(key, 16, u"avoid%d", i);
        StoryKitPlayer* p = player(i);
        q.setNumericValue(key, p != nullptr ? p->avatarDoid() : 0, false);
    }
    sendFact(sStartFact, 0, &q);
}

void StoryKitGameTableHelper::sendFinishFact()
{
    PoxHttpQuery q;
    StoryKitPlayer* h = hostPlayer();
    q.setNumericValue(u"skoid", skoid_, false);
    q.setNumericValue(u"serial", serialNumber_, false);
    q.setNumericValue(u"host_avoid", h != nullptr ? h->avatarDoid() : 0, false);
    int winners = 0;
    int losers = 0;
    // Reports players through their teams, so a player in no team does not appear. Without a
    // winning team everyone counts as a loser.
    for (const auto& t : teams_)
        for (StoryKitPlayer* p : t->players) {
            const bool won = t.get() == winningTeam_;
            int& n = won ? winners : losers;
            // Winners and losers are counted apart, so a fifth winner is dropped while losers can
            // still be added. The counter rises as the key is printed, which makes the first one
            // winner_avoid1.
            if (n >= (won ? FactMaxWinners : FactMaxLosers)) continue;
            WChar key[24];
            SnprintfU(key, 24, u"%s%d", won ? u"winner_avoid" : u"loser_avoid", ++n);
            q.setNumericValue(key, p->avatarDoid(), false);
        }
    sendFact(sFinishFact, 0, &q);
}

// Puts an avatar in a seat or, with null, empties it; index counts from 1. The left and joined
// facts depend on a change of avatar id, so seating the same avatar again replaces the pointer and
// sends neither. Replacing avatar A by B sends a left fact for A and then a joined fact for B.
void StoryKitGameTableHelper::setAvatarInPlayerIndex(PixZsStoryAv* avatar, int index)
{
    StoryKitPlayer* seat = player(index);
    if (seat == nullptr) {
        // A table without seats (no usable player count) has nowhere to put anyone.
        ZLOG(sLog, 2,
             u"StoryKitGameTable[storykit=%llu,gametable=%llu]::setAvatarInPlayerIndex: no seat %d at a table of %d "
             u"seats, ignoring",
             Ull(skoid_), Ull(tableoid_), index, static_cast<int>(players_.size()));
        return;
    }
    PixZsStoryAv* old = seat->seated;
    // The old avatar's id and join time are read before the seat is overwritten, because the left
    // fact needs both.
    const u64 oldDoid = old != nullptr ? static_cast<u64>(old->id()) : 0;
    const double joined = old != nullptr ? old->joinTimestamp() : 0.0;
    const u64 newDoid = avatar != nullptr ? static_cast<u64>(avatar->id()) : 0;
    if (oldDoid != 0 && oldDoid != newDoid) {
        const double t = now();
        // Whole minutes, rounded down: joined at 1000 and leaving at 1290 gives 290 / 60, reported
        // as 4. A join time at or after now gives 0.
        const int minutes = t > joined ? static_cast<int>((t - joined) / 60.0) : 0;
        ZLOG(sLog, 4,
             u"StoryKitGameTable[storykit=%llu,gametable=%llu]::setAvatarInPlayerIndex: sending leave fact, join time "
             u"is %f, now is %f, duration will be %d minutes",
             Ull(skoid_), Ull(tableoid_), joined, t, minutes);
        PoxHttpQuery q;
        q.setNumericValue(u"skoid", skoid_, false);
        q.setNumericValue(u"avoid", oldDoid, false);
        q.setNumericValue(u"tableoid", tableoid_, false);
        q.setNumericValue(u"serial", serialNumber_, false);
        q.setNumericValue(u"hostdoid", hostDoid_, false);
        q.setSignedNumericValue(u"durationInMinutes", minutes, false);
        sendFact(sLeftFact, oldDoid, &q);
    }
    seat->seated = avatar;
    markDirty();
    if (newDoid != 0 && newDoid != oldDoid) {
        PoxHttpQuery q;
        q.setNumericValue(u"skoid", skoid_, false);
        q.setNumericValue(u"avoid", newDoid, false);
        q.setNumericValue(u"tableoid", tableoid_, false);
        q.setNumericValue(u"serial", serialNumber_, false);
        sendFact(sJoinedFact, newDoid, &q);
    }
    if (avatar != nullptr && inProgress_) {
        // The newcomer is asked about the running game only when no other avatar is seated. If
        // someone else is still playing, the function ends here and the game goes on.
        for (const auto& p : players_)
            if (p->seated != nullptr && p->avatarDoid() != newDoid) return;
        askNewcomer(newDoid);
    }
}

void StoryKitGameTableHelper::askNewcomer(u64 doid)
{
    PoxAvManClientFactory* clients = env_ != nullptr ? GetAvManClientFactory(env_) : nullptr;
    if (clients == nullptr) return;
    // One question is open at a time. An older one is cancelled first, so a late answer from a
    // previous newcomer cannot reset the game.
    releaseQuestion();
    PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(doid);
    c->setService(u"message");
    c->setCommand(u"add");
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"initiatordoid", 1, false);
    q->setNumericValue(u"doid", doid, false);
    q->setNumericValue(u"messagetype", 0, false);
    PoxHttpQuery args;
    args.setValue(u"gameName", gameName_.isNull() ? u"" : gameName_.chars(), false);
    WChar text[257];
    DataDrivenSnprintfU(text, 257, sGameInProgressText, args);
    q->setValue(u"text", text, false);
    // The order matters: answer1 is the choice for a new game, and the result handler resets the
    // game on the value 1. Swapping the two texts would swap their effect.
    q->setValue(u"answer0", GuiConstantsCommonWordContinue.text(), false);
    q->setValue(u"answer1", GuiConstantsCommonWordNewGame.text(), false);
    c->setXmlUser(this);
    // Remembered before it is started, so that the callbacks can recognise the request as the
    // current one.
    question_ = c->avManClientRequest();
    question_->startRequest();
}

void StoryKitGameTableHelper::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    if (request != question_) return;
    question_ = nullptr;
    u64 result = 0;
    // Anything unclear, such as no document, no Result or a value above 1, counts as 0, which
    // continues the game. A broken reply therefore does not throw a game away.
    if (root == nullptr || !root->searchTreeForNumericValue(u"Result", &result, -1) || result > 1) result = 0;
    if (result == 1) postResetGame();
}

void StoryKitGameTableHelper::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    if (request == question_) question_ = nullptr;
    ZLOG(sLog, 2,
         u"StoryKitGameTableHelper[storykit=%llu,gametable=%llu]::onAvManClientXmlUserError: tried to send message, "
         u"got error %s",
         Ull(skoid_), Ull(tableoid_), text != nullptr ? text : u"");
}

// Appends 4 suits of 13 ranks, 52 cards in a fixed order, to whatever the deck already holds. It
// does not shuffle.
void StoryKitGameTableHelper::buildStandardDeck()
{
    StoryKitCardset* d = cardsetNamed(StringId(u"deck"));
    d->setAccessType(StoryKitCardsetAccessTypePrivate);
    for (const WChar* suit : kSuits)
        for (const WChar* rank : kRanks) d->append(newCard(StringId(rank), StringId(suit)));
}

void StoryKitGameTableHelper::freeDeckCards()
{
    StoryKitCardset* d = cardsetNamed(StringId(u"deck"));
    // Looks at the head anew each time, because a freed card's next pointer must not be read.
    while (StoryKitCard* c = d->head()) {
        d->unlink(c);
        freeCard(c);
    }
}

// Call it after the environment and both ids are set: the services are looked up here and the ids
// go into the file path. It must also come before the setup event, since loadState does nothing
// without the reader made here.
void StoryKitGameTableHelper::startOperating()
{
    ZLOG(sLog, 4, u"StoryKitGameTableHelper[storykit=%llu,gametable=%llu]::startOperating: ", Ull(skoid_),
         Ull(tableoid_));
    if (env_ != nullptr) {
        facts_ = GetDataWarehouseFactSender(env_);
        queue_ = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName));
        fileSystem_ = static_cast<PiTfsFileSystem*>(env_->variable(FileSystemAvManEnvName));
    }
    saveDocument_ = NewXmlDocument(__FILE__, __LINE__);
    readWriter_ = NewXmlSynchronousReadWriter(fileSystem_);
    WChar path[StatePathCapacity];
    // With story id 12 and table id 34 the path is /usr/12/private/gameTableState34.xml, so each
    // table of a story has a file of its own.
    SnprintfU(path, StatePathCapacity, u"/usr/%llu/private/gameTableState%llu.xml", Ull(skoid_), Ull(tableoid_));
    statePath_ = path;
    if (queue_ != nullptr) sleep_ = new DelayTaskRequest(queue_, 0, u"StoryKitGameTableHelper::sleep");
    // Comes after the queue lookup, since making the deck marks the table dirty and that can arm
    // the checkpoint timer only once queue_ is set.
    buildStandardDeck();
}

// Runs from stopOperating and again from the destructor, so each step leaves its pointer null or
// its list empty for the second pass. The seats are not touched here.
void StoryKitGameTableHelper::freeAll()
{
    releaseQuestion();
    // The event refers to timer_, a member of this object, so it has to leave the queue before the
    // table goes away.
    if (checkpoint_ != EventIdNull && queue_ != nullptr) queue_->removeEvent(checkpoint_);
    checkpoint_ = EventIdNull;
    if (sleep_ != nullptr) {
        // A script may still be waiting on the sleep, so the request is cancelled before its
        // object is deleted.
        if (sleep_->pending()) sleep_->taskRequest()->cancelRequest();
        delete sleep_;
        sleep_ = nullptr;
    }
    if (readWriter_ != nullptr) {
        delete readWriter_;
        readWriter_ = nullptr;
    }
    if (saveDocument_ != nullptr) {
        saveDocument_->release();
        saveDocument_ = nullptr;
    }
    // The cards go first: the sets hold plain pointers to pool blocks, and clearing the sets alone
    // would leave the cards with no way to reach them.
    for (auto& c : cardsets_)
        while (StoryKitCard* card = c->head()) {
            c->unlink(card);
            freeCard(card);
        }
    cardsets_.clear();
    teams_.clear();
    // These pointers lead into lists owned by the table. They are cleared so that nothing refers
    // to a seat or team after those are destroyed.
    dealer_ = leader_ = currentPlayer_ = lastHost_ = nullptr;
    winningTeam_ = nullptr;
}

void StoryKitGameTableHelper::stopOperating()
{
    ZLOG(sLog, 4, u"StoryKitGameTableHelper[storykit=%llu,gametable=%llu]::stopOperating: ", Ull(skoid_), Ull(tableoid_));
    // Tested first because moveAllCardsToDeck would otherwise create a deck. It runs before
    // freeAll since it marks the table dirty, which may arm a checkpoint, and freeAll then removes
    // that timer.
    if (findCardset(StringId(u"deck")) != nullptr) moveAllCardsToDeck(nullptr);
    freeAll();
    // Last, because teams, cardsets and roles point to the seats until freeAll has dropped them.
    // With the list empty, setNumPlayers takes effect again.
    players_.clear();
}

// ---------------------------------------------------------------- story events

int StoryKitGameTableHelper::seatFromSlot(PixFiber* fiber, const ScriptValue& slotValue, bool* seated)
{
    *seated = false;
    int slot = 0;
    // Scripts and requests may pass the slot as a number or as text. A number loses its fraction,
    // and text that does not begin with a number becomes 0, which is no seat and ends in the error
    // below.
    if (slotValue.isNumber()) {
        slot = static_cast<int>(static_cast<double>(slotValue));
    } else if (slotValue.isString()) {
        const char* t = static_cast<const char*>(slotValue);
        slot = t != nullptr ? std::atoi(t) : 0;
    }
    const int count = static_cast<int>(players_.size());
    if (slot >= 1 && slot <= count) {
        *seated = true;
        return slot;
    }
    WChar text[256];
    SnprintfU(text, 256, u"StoryKitGameTableHelper::onPreProcessStoryEvent: got join event but slot = %d, max players = %d, ",
              slot, count);
    ZLOG(sLog, 2, u"%s", text);
    // The error is posted here, so callers need only look at *seated. The number returned for a
    // bad slot is just for information.
    fiber->postError(text, -1);
    return slot;
}

// Replaces the texts "cardset" and "cards" in the event's arguments with the objects they name, so
// the script gets cards and not positions. A missing cardset name leaves the arguments as they
// are; an unknown one empties the card list and clears the name. The caller has checked that the
// engine exists and that args is a table.
void StoryKitGameTableHelper::resolveCardSelection(const ScriptValue& args)
{
    const ScriptValue name = engine_->getTableValue(args, ScriptValue("cardset"));
    if (!name.isString()) return;
    const WChar* wide = static_cast<const WChar*>(name);
    StoryKitCardset* set = findCardset(StringId(wide != nullptr ? wide : u""));
    ScriptValue cards = newTable();
    if (set == nullptr) {
        ZLOG(sLog, 3,
             u"StoryKitGameTable[storykit=%llu,gametable=%llu]::onPreProcessStoryEvent: could not find cardset '%s', "
             u"clearing out cardset parameter",
             Ull(skoid_), Ull(tableoid_), wide != nullptr ? wide : u"");
        engine_->setTableValue(args, ScriptValue("cards"), cards);
        engine_->setTableValue(args, ScriptValue("cardset"), ScriptValue());
        return;
    }
    const ScriptValue selection = engine_->getTableValue(args, ScriptValue("cards"));
    std::string text;
    if (selection.isString()) {
        const char* t = static_cast<const char*>(selection);
        text = t != nullptr ? t : "";
    }
    unsigned k = 0;
    // Picks out runs of digits and treats anything else as a separator. Each number is a position
    // in the set, counted from 1: "3,1" selects the third card and then the first. The order of
    // the text is kept, and a position given twice is listed twice.
    for (size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        u64 index = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Stops adding digits once the value is above 32 bits, so a long run cannot wrap round
            // to a valid position. The value stays larger than any u32 card count and is rejected
            // below.
            if (index <= 0xffffffffull) index = index * 10 + static_cast<u64>(text[i] - '0');
            ++i;
        }
        StoryKitCard* c = index >= 1 && index <= set->numCards() ? set->at(static_cast<u32>(index)) : nullptr;
        if (c == nullptr) {
            ZLOG(sLog, 3,
                 u"StoryKitGameTable[storykit=%llu,gametable=%llu]::onPreProcessStoryEvent: cardset '%s' does not "
                 u"contain a card with index '%d', not including in cards selected",
                 Ull(skoid_), Ull(tableoid_), wide != nullptr ? wide : u"", static_cast<int>(index));
            continue;
        }
        // k rises only for cards that were found, so the list has no gaps: "1,99,2" on a 10-card
        // set gives entries 1 and 2.
        setIndex(cards, ++k, userValue(static_cast<PixZsStoryKitCard*>(c), "PixZsStoryKitCard"));
    }
    engine_->setTableValue(args, ScriptValue("cards"), cards);
    engine_->setTableValue(args, ScriptValue("cardset"), userValue(static_cast<PixZsStoryKitCardset*>(set), "PixZsStoryKitCardset"));
}

// Runs before the script sees the event and prepares its arguments: the table itself, the player
// concerned and any selected cards. A return of 1 goes with an error posted on the fiber; events
// this table has no work for return 0.
int StoryKitGameTableHelper::onPreProcessStoryEvent(PixFiber* fiber, PixZsStoryEvent* event, const ScriptValue& args)
{
    if (engine_ != nullptr && args.isTable())
        engine_->setTableValue(args, ScriptValue("gameTable"),
                               userValue(static_cast<PixZsStoryKitGameTable*>(this), "PixZsStoryKitGameTable"));
    const s64 id = event->id();
    // The event ids handled here fit in 32 bits. Negative or larger ids are let through untouched.
    if (id < 0 || static_cast<u64>(id) > 0xffffffffull) return 0;
    switch (static_cast<u64>(id)) {
    case StoryKitEventSetup:
        return loadState(fiber);
    case StoryKitEventAvatarRequestsJoinStory: {
        const ScriptValue slot =
            engine_ != nullptr && args.isTable() ? engine_->getTableValue(args, ScriptValue("slot")) : ScriptValue();
        if (slot.isNil()) {
            ZLOG(sLog, 3,
                 u"StoryKitGameTable[storykit=%llu,gametable=%llu]::onPreProcessStoryEvent: got join event with no "
                 u"'slot' parameter, not adjusting player table",
                 Ull(skoid_), Ull(tableoid_));
            // A join without a slot is no error: the avatar joins the story but takes no seat.
            return 0;
        }
        bool valid = false;
        const int n = seatFromSlot(fiber, slot, &valid);
        if (!valid) return 1;
        ZLOG(sLog, 4,
             u"StoryKitGameTable[storykit=%llu,gametable=%llu]::onPreProcessStoryEvent: got join event with slot = %d, "
             u"max players = %d, adjusting player table",
             Ull(skoid_), Ull(tableoid_), n, static_cast<int>(players_.size()));
        PixZsStoryAv* source = event->sourceAvatar();
        // The avatar is seated before the script decides, so the script finds the player filled
        // in. If the script does not accept the join, onPostProcessStoryEvent empties the seat
        // again.
        setAvatarInPlayerIndex(source, n);
        // Balances the reference that sourceAvatar() gave; the seat itself keeps the bare pointer.
        if (source != nullptr) source->release();
        // engine_ cannot be null here: a slot that is not nil can only have been read through it.
        engine_->setTableValue(args, ScriptValue("player"),
                               userValue(static_cast<PixZsStoryKitPlayer*>(player(n)), "PixZsStoryKitPlayer"));
        return 0;
    }
    case StoryKitEventResetProgress:
        ZLOG(sLog, 4,
             u"StoryKitGameTable[storykit=%llu,gametable=%llu]::onPreProcessStoryEvent: got StoryKitEventResetProgress "
             u"event, dropping all avatar_ pointers in player table.",
             Ull(skoid_), Ull(tableoid_));
        // Goes through setAvatarInPlayerIndex and not straight to the pointers, so every seated
        // avatar still gets its left fact.
        for (int i = 1; i <= static_cast<int>(players_.size()); ++i) setAvatarInPlayerIndex(nullptr, i);
        return 0;
    case StoryKitEventAvatarHudUi: {
        PixZsStoryAv* source = event->sourceAvatar();
        if (source == nullptr) {
            fiber->postError(u"StoryKitGameHelper::onPreProcessStoryEvent returning Error: no avatar provided", -1);
            return 1;
        }
        // The id is read before the release, after which the avatar may be gone.
        const u64 doid = static_cast<u64>(source->id());
        source->release();
        StoryKitPlayer* found = nullptr;
        for (const auto& p : players_)
            if (p->seated != nullptr && p->avatarDoid() == doid) {
                found = p.get();
                break;
            }
        // UI input counts only from someone who has a seat; an onlooker's event ends in an error.
        if (found == nullptr) {
            WChar text[160];
            SnprintfU(text, 160, u"StoryKitGameHelper::onPreProcessStoryEvent returning Error: no player found for avatar %llu",
                      Ull(doid));
            fiber->postError(text, -1);
            return 1;
        }
        if (engine_ == nullptr || !args.isTable()) return 0;
        engine_->setTableValue(args, ScriptValue("player"),
                               userValue(static_cast<PixZsStoryKitPlayer*>(found), "PixZsStoryKitPlayer"));
        resolveCardSelection(args);
        return 0;
    }
    default:
        return 0;
    }
}

// Runs after the script has answered the event. It undoes refused joins, empties the seats of
// leavers, records UI results and saves on a checkpoint, then waits for the listeners and looks
// for a change of host.
int StoryKitGameTableHelper::onPostProcessStoryEvent(PixFiber* fiber, PixZsStoryEvent* event, const ScriptValue& response)
{
    int result = 0;
    const s64 id = event->id();
    const u64 eventId = id < 0 ? ~0ull : static_cast<u64>(id);
    // An answer that is not a number counts as code 0, so a join is then judged by whether 0
    // equals the accept code.
    const u32 code = response.isNumber() ? static_cast<u32>(static_cast<double>(response)) : 0;
    if (eventId == StoryKitEventSetup) {
        // The load fills fields quietly, so this one call tells the listeners about the restored
        // table and arms the first checkpoint.
        markDirty();
    } else if (eventId == StoryKitEventAvatarRequestsLeaveStory) {
        PixZsStoryAv* source = event->sourceAvatar();
        const u64 doid = source != nullptr ? static_cast<u64>(source->id()) : 0;
        if (source != nullptr) source->release();
        int slot = 0;
        // Leaving is handled here and not before the script, so the script can still find the
        // avatar in his seat while it processes the event.
        for (const auto& p : players_)
            if (p->seated != nullptr && p->avatarDoid() == doid) {
                slot = p->number();
                break;
            }
        if (slot != 0) {
            ZLOG(sLog, 4,
                 u"StoryKitGameTable[storykit=%llu,gametable=%llu]::onPostProcessStoryEvent: got leave event with avatar = "
                 u"%llu, was in slot = %d, adjusting player table",
                 Ull(skoid_), Ull(tableoid_), Ull(doid), slot);
            setAvatarInPlayerIndex(nullptr, slot);
        } else {
            ZLOG(sLog, 4,
                 u"StoryKitGameTable[storykit=%llu,gametable=%llu]::onPostProcessStoryEvent: got leave event with avatar = "
                 u"%llu, was not in a slot, not adjusting player table",
                 Ull(skoid_), Ull(tableoid_), Ull(doid));
        }
    } else if (eventId == StoryKitEventAvatarRequestsJoinStory) {
        PixZsStoryAv* source = event->sourceAvatar();
        if (source != nullptr) source->release();
        // source has been released by now; the pointer is merely compared with null, to learn
        // whether the event named an avatar.
        if (code != StoryEventResponseCodeAcceptAvatar && source != nullptr) {
            const ScriptValue args = event->extraArgs();
            const ScriptValue slot =
                engine_ != nullptr && args.isTable() ? engine_->getTableValue(args, ScriptValue("slot")) : ScriptValue();
            if (slot.isNil()) {
                ZLOG(sLog, 3,
                     u"StoryKitGameTable[storykit=%llu,gametable=%llu]::onPostProcessStoryEvent: rejected join event with "
                     u"no 'slot' parameter, not adjusting player table",
                     Ull(skoid_), Ull(tableoid_));
            } else {
                bool valid = false;
                const int n = seatFromSlot(fiber, slot, &valid);
                if (valid) {
                    ZLOG(sLog, 4,
                         u"StoryKitGameTable[storykit=%llu,gametable=%llu]::onPostProcessStoryEvent: rejected join event "
                         u"with slot = %d, max players = %d, adjusting player table",
                         Ull(skoid_), Ull(tableoid_), n, static_cast<int>(players_.size()));
                    // Undoes the seating done in onPreProcessStoryEvent. The seat ends up empty,
                    // even if someone else sat there before the refused join.
                    setAvatarInPlayerIndex(nullptr, n);
                }
            }
        }
    } else if (eventId == StoryKitEventAvatarHudUi) {
        PixZsStoryAv* source = event->sourceAvatar();
        if (source != nullptr) {
            const u64 doid = static_cast<u64>(source->id());
            source->release();
            // Reported as 1 for accepted, 0 for rejected and 2 for any other answer of the script.
            const int accepted = code == StoryEventResponseCodeAvatarHudUiAccepted   ? 1
                                 : code == StoryEventResponseCodeAvatarHudUiRejected ? 0
                                                                                     : 2;
            ZLOG(sLog, 4,
                 u"StoryKitGameTable[storykit=%llu,gametable=%llu]::onPostProcessStoryEvent: finished processing avatar "
                 u"ui, avatar = %llu, accepted = %d",
                 Ull(skoid_), Ull(tableoid_), Ull(doid), accepted);
            PoxHttpQuery q;
            q.setNumericValue(u"skoid", skoid_, false);
            q.setNumericValue(u"avoid", doid, false);
            q.setNumericValue(u"tableoid", tableoid_, false);
            q.setNumericValue(u"serial", serialNumber_, false);
            q.setSignedNumericValue(u"accepted", accepted, false);
            sendFact(sUiFact, doid, &q);
        }
    } else if (eventId == StoryKitEventCheckpoint) {
        // A checkpoint on an unchanged table writes nothing and arms no further timer; the next
        // markDirty starts the cycle again. After a save attempt, another checkpoint is always
        // requested, which is what retries a failed write.
        if (dirty_) {
            result = saveState(fiber);
            scheduleCheckpoint();
        }
    }
    const auto listeners = listeners_;
    for (PixStoryKitGameTableListener* l : listeners) {
        PixTaskRequest* r = l->onEventComplete(this);
        if (r == nullptr) continue;
        // The listeners are waited for one after another, so the event is not finished until their
        // requests are. A result other than 0 ends the function, and the remaining listeners and
        // the host check are skipped.
        result = fiber->wait(r);
        if (result != 0) return result;
    }
    // Comes last, when joins, leaves and refusals have settled, so a host who was seated and then
    // refused within this event does not count as a change.
    checkHostChange();
    return result;
}

// ---------------------------------------------------------------- the state file

void AddProperties(PoXmlElement* parent, const PropertyTable& properties)
{
    // A null key or value is written as empty text. ReadProperties skips empty keys, so such a
    // property does not return after a load.
    for (const auto& [key, value] : properties.entries()) {
        PoXmlElement* p = NewXmlElement(parent, u"Property", u"%s", u"");
        NewXmlElement(p, u"Key", u"%s", key.isNull() ? u"" : key.chars());
        NewXmlElement(p, u"Value", u"%s", value.isNull() ? u"" : value.chars());
    }
}

// Builds a new tree that the caller has to take over. Seats are written as numbers and teams as
// ids, which initFromXml turns back into pointers; a role nobody holds gets no element at all. The
// avatars in the seats are not saved.
PoXmlElement* StoryKitGameTableHelper::stateIntoXml() const
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"StoryKitGameTable");
    NewXmlElement(root, u"State", u"%s", state_.isNull() ? u"" : state_.chars());
    NewXmlElement(root, u"Name", u"%s", gameName_.isNull() ? u"" : gameName_.chars());
    NewXmlElement(root, u"SerialNumber", u"%llu", Ull(serialNumber_));
    NewXmlElement(root, u"InProgress", u"%d", inProgress_ ? 1 : 0);
    AddProperties(root, properties_);
    if (currentPlayer_ != nullptr) NewXmlElement(root, u"CurrentPlayer", u"%d", currentPlayer_->number());
    if (dealer_ != nullptr) NewXmlElement(root, u"Dealer", u"%d", dealer_->number());
    if (leader_ != nullptr) NewXmlElement(root, u"Leader", u"%d", leader_->number());
    if (winningTeam_ != nullptr) {
        const StringId id = winningTeam_->id();
        NewXmlElement(root, u"WinningTeam", u"%s", id.isNull() ? u"" : id.chars());
    }
    for (const auto& p : players_) {
        PoXmlElement* e = NewXmlElement(root, u"Player", u"%s", u"");
        NewXmlElement(e, u"Id", u"%u", static_cast<unsigned>(p->number()));
        AddProperties(e, p->properties);
    }
    for (const auto& t : teams_) {
        PoXmlElement* e = NewXmlElement(root, u"Team", u"%s", u"");
        const StringId id = t->id();
        const StringId name = t->name();
        NewXmlElement(e, u"Id", u"%s", id.isNull() ? u"" : id.chars());
        NewXmlElement(e, u"Name", u"%s", name.isNull() ? u"" : name.chars());
        AddProperties(e, t->properties);
        for (StoryKitPlayer* p : t->players) NewXmlElement(e, u"Player", u"%d", p->number());
    }
    for (const auto& c : cardsets_) {
        PoXmlElement* e = NewXmlElement(root, u"Cardset", u"%s", u"");
        const StringId id = c->id();
        NewXmlElement(e, u"Id", u"%s", id.isNull() ? u"" : id.chars());
        // Style, facing and access are stored as plain numbers, so renumbering those constants
        // would change the meaning of existing state files.
        NewXmlElement(e, u"Style", u"%d", c->style());
        NewXmlElement(e, u"Facing", u"%d", c->facing());
        NewXmlElement(e, u"Access", u"%d", c->accessType());
        AddProperties(e, c->properties);
        if (c->owner() != nullptr) NewXmlElement(e, u"Player", u"%d", c->owner()->number());
        // Every card of the set, however many.
        NewXmlElement(e, u"Cards", u"%s", c->cardsText().c_str());
    }
    return root;
}

int StoryKitGameTableHelper::saveState(PixFiber* fiber)
{
    if (saveDocument_ == nullptr || readWriter_ == nullptr) return 0;
    // The old tree is fetched before the swap and deleted after it, so the document does not point
    // to a deleted root at any moment.
    PoXmlElement* previous = saveDocument_->rootElement();
    saveDocument_->setRootElement(stateIntoXml());
    if (previous != nullptr) previous->deleteMe();
    // The fiber is suspended here until the write ends. The document is a member and so outlives
    // the wait.
    const WaitResult r = fiber->wait(readWriter_->newWriteXmlFileRequest(statePath_.c_str(), saveDocument_));
    if (r == WaitResultCompleted) {
        ZLOG(sLog, 4,
             u"StoryKitGameTableHelper::onPostProcessStoryEvent(StoryKitEventCheckpoint)[storykit=%llu,gametable=%llu]::"
             u"onRequestComplete: successfully saved state for game table",
             Ull(skoid_), Ull(tableoid_));
        dirty_ = false;
        return r;
    }
    int code = 0;
    const Name error = fiber->lastError(&code);
    ZLOG(sLog, 2,
         u"StoryKitGameTableHelper::onPostProcessStoryEvent(StoryKitEventCheckpoint)[storykit=%llu,gametable=%llu]::"
         u"onRequestError: failed to save state for game table, will attempt save next time, error = %s",
         Ull(skoid_), Ull(tableoid_), error.text());
    // The listeners still wait on this fiber after a failed save.
    fiber->clearError();
    return r;
}

int StoryKitGameTableHelper::loadState(PixFiber* fiber)
{
    if (readWriter_ == nullptr) return 0;
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    const WaitResult r = fiber->wait(readWriter_->newReadXmlFileRequest(statePath_.c_str(), doc));
    // A missing or unreadable file is normal for a new table: the table keeps the deck from
    // startOperating. The error is cleared and 0 returned, so the setup event goes on.
    if (r != WaitResultCompleted || doc->rootElement() == nullptr) {
        ZLOG(sLog, 3,
             u"StoryKitCardsetMove[storykit=%llu,gametable=%llu]::loadState: could not load state file '%s', initial game "
             u"state will be blank",
             Ull(skoid_), Ull(tableoid_), statePath_.c_str());
        fiber->clearError();
    } else {
        initFromXml(doc->rootElement());
    }
    doc->release();
    return 0;
}

// The direct child with the tag, or null.
const PoXmlElement* Child(const PoXmlElement* parent, const WChar* tag) { return parent->nthTagElement(tag, 0); }

// Tells a missing child, which gives null, from an empty one, which gives empty text. initFromXml
// relies on this: a missing element keeps the current value, while an empty State clears it.
const WChar* ChildText(const PoXmlElement* parent, const WChar* tag)
{
    const PoXmlElement* e = Child(parent, tag);
    if (e == nullptr) return nullptr;
    const PiXmlValue* v = e->value();
    return v != nullptr && v->stringValue() != nullptr ? v->stringValue() : u"";
}

// If the child is missing, *out keeps its old value and the result is false. Text that is not a
// number reads as 0 and still counts as found; as a seat number, 0 then leads to no player.
bool ChildInt(const PoXmlElement* parent, const WChar* tag, int* out)
{
    const WChar* t = ChildText(parent, tag);
    if (t == nullptr) return false;
    *out = static_cast<int>(StrtolU(t, nullptr, 10));
    return true;
}

// Replaces the table's properties and does not merge them, so a property missing from the file is
// gone after the load.
void ReadProperties(const PoXmlElement* parent, PropertyTable& properties)
{
    properties.clear();
    for (u32 i = 0; const PoXmlElement* p = parent->nthTagElement(u"Property", i); ++i) {
        const WChar* key = ChildText(p, u"Key");
        const WChar* value = ChildText(p, u"Value");
        if (key == nullptr || *key == 0 || value == nullptr) continue;
        properties.set(StringId(key), StringId(value));
    }
}

// Overwrites the live table with the saved one. The order matters: the old cards are freed before
// new ones are made, and the seats must already exist through setNumPlayers, because owners, team
// members and roles are looked up by seat number.
void StoryKitGameTableHelper::initFromXml(const PoXmlElement* root)
{
    if (const WChar* s = ChildText(root, u"State")) state_ = *s != 0 ? StringId(s) : StringIdNull;
    if (const WChar* n = ChildText(root, u"Name")) gameName_ = *n != 0 ? StringId(n) : StringIdNull;
    if (const WChar* serial = ChildText(root, u"SerialNumber")) {
        serialNumber_ = StrtoullU(serial, nullptr, 10);
    } else {
        ZLOG(sLog, 3, u"Xml element %X is missing numeric key name %s\n", root, u"SerialNumber");
    }
    if (const WChar* progress = ChildText(root, u"InProgress")) {
        inProgress_ = StrtolU(progress, nullptr, 10) != 0;
    } else {
        ZLOG(sLog, 3, u"Xml element %X is missing bool key name %s\n", root, u"InProgress");
    }
    ReadProperties(root, properties_);
    const int count = static_cast<int>(players_.size());
    for (u32 i = 0; const PoXmlElement* e = root->nthTagElement(u"Player", i); ++i) {
        int id = 0;
        if (!ChildInt(e, u"Id", &id)) continue;
        // The file may come from a table with more seats. Entries for seats that do not exist here
        // are logged and skipped.
        StoryKitPlayer* p = player(id);
        if (p == nullptr) {
            ZLOG(sLog, 3,
                 u"StoryKitGameTableHelper[storykit=%llu,gametable=%llu]::initFromXml: xml contained a player with id "
                 u"%d, but player table only supports %d members",
                 Ull(skoid_), Ull(tableoid_), id, count);
            continue;
        }
        ReadProperties(e, p->properties);
    }
    // Gathers the cards of every set in one place and frees them there. Without this the 52 cards
    // from startOperating would stay beside the loaded ones, and a full saved deck would give 104.
    moveAllCardsToDeck(nullptr);
    freeDeckCards();
    for (u32 i = 0; const PoXmlElement* e = root->nthTagElement(u"Cardset", i); ++i) {
        const WChar* id = ChildText(e, u"Id");
        if (id == nullptr) continue;
        // A set that already exists is filled again and not replaced, so pointers to it stay
        // valid. Sets the file does not mention remain, but empty.
        StoryKitCardset* c = cardsetNamed(StringId(id));
        int value = 0;
        if (ChildInt(e, u"Style", &value)) c->setStyleQuietly(value);
        if (ChildInt(e, u"Facing", &value)) c->setFacingQuietly(value);
        if (ChildInt(e, u"Access", &value)) c->setAccessQuietly(value);
        ReadProperties(e, c->properties);
        // Cleared first, since a set without an owner has no Player element. A seat number that
        // does not exist also leaves the set without one.
        c->setOwner(nullptr);
        int owner = 0;
        if (ChildInt(e, u"Player", &owner)) c->setOwner(player(owner));
        if (const WChar* cards = ChildText(e, u"Cards")) {
            // Reads pairs of rank and suit, so "2sah" gives two cards, appended in that order. An
            // odd character at the end is dropped, and the letters are not checked against kRanks
            // and kSuits.
            for (const WChar* p = cards; p[0] != 0 && p[1] != 0; p += 2) {
                const WChar rank[2] = {p[0], 0};
                const WChar suit[2] = {p[1], 0};
                c->append(newCard(StringId(rank), StringId(suit)));
            }
        }
        // Gives up a deal or gather that was prepared before the load, as it was meant for cards
        // that no longer exist.
        c->move().reset();
    }
    for (u32 i = 0; const PoXmlElement* e = root->nthTagElement(u"Team", i); ++i) {
        const WChar* id = ChildText(e, u"Id");
        if (id == nullptr) continue;
        StoryKitTeam* t = teamNamed(StringId(id));
        if (const WChar* name = ChildText(e, u"Name")) t->setNameQuietly(StringId(name));
        ReadProperties(e, t->properties);
        t->players.clear();
        for (u32 k = 0; const PoXmlElement* pe = e->nthTagElement(u"Player", k); ++k) {
            const PiXmlValue* v = pe->value();
            const int n = v != nullptr && v->stringValue() != nullptr ? static_cast<int>(StrtolU(v->stringValue(), nullptr, 10)) : 0;
            if (StoryKitPlayer* p = player(n)) {
                // A seat listed twice is kept once, at its later place: 1, 2, 1 becomes 2, 1. This
                // keeps the rule of one entry per player id.
                std::erase_if(t->players, [n](StoryKitPlayer* q) { return q->number() == n; });
                t->players.push_back(p);
            }
        }
    }
    int id = 0;
    // A missing element or a seat number out of range leaves the role empty. The same applies to
    // the dealer and the leader.
    currentPlayer_ = ChildInt(root, u"CurrentPlayer", &id) ? player(id) : nullptr;
    dealer_ = ChildInt(root, u"Dealer", &id) ? player(id) : nullptr;
    leader_ = ChildInt(root, u"Leader", &id) ? player(id) : nullptr;
    const WChar* winner = ChildText(root, u"WinningTeam");
    // Comes after the teams are read, so the id normally finds one of them; an id the file does
    // not list creates an empty team.
    winningTeam_ = winner != nullptr ? teamNamed(StringId(winner)) : nullptr;
}

}  // namespace

PoxStoryKitGameTableHelper* NewStoryKitGameTableHelper() { return new StoryKitGameTableHelper(); }

// Restarts the generator shared by all tables. The same seed followed by the same shuffles gives
// the same card orders, which makes games repeatable.
void StoryKitSeedCardShuffles(u32 seed) { ShuffleRandom()->seed(seed); }

void StoryKitGameTableInitFromXml(PoxStoryKitGameTableHelper* table, const PoXmlElement* root)
{
    // The downcast is unchecked, so the table must come from NewStoryKitGameTableHelper. A null
    // table or root is ignored.
    if (table != nullptr && root != nullptr) static_cast<StoryKitGameTableHelper*>(table)->initFromXml(root);
}

void StoryKitLogForeignListEntry(int index)
{
    ZLOG(sLog, 2, u"StoryKit: entry %d of a script list is not of the list's type; left out", index);
}
