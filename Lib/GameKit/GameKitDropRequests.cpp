// Drop, swap and pick-up requests on the source of truth: each drop or swap waits for its item's
// script, asks the owned-item service whether the requester owns the item, asks the owner before
// taking an item from another kit, checks the limits and only then writes the component record.
#include "GameKit/GameKitFramework1.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitRegistrations.h"
#include "GameKit/GameKitText.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/PixSysMesgSender.h"
#include "Script/PixScriptEngine.h"
#include "TxmlSources/PoXmlElement.h"
#include "Unicode/UniString.h"
#include "ZamtaRequestApi/Request.h"

// Runs drop and swap requests as two small state machines, drop_ and swap_, advanced by repeated
// calls of stepDropRequest and stepSwapRequest. State 0 is idle, 1 waits for the script, 2 for the
// ownership answer, 3 for the item's location, 4 for the owner's consent; 5 swaps or tests the
// singleton rule, and 6 drops. Failure at any stage returns the machine to 0. Service answers
// reach the machines through ownerCheck and confirm, where 2 means still pending. Pick-ups need no
// waiting and are handled at once.
static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u32 kNoParent = 255;
constexpr u32 kNoSlot = 255;
constexpr s64 kScriptWaitSteps = 1800;
// A bit in slotFlags_, set with OR in doDrop so that the slot's other flags survive.
constexpr u8 kDroppedFlag = 0x04;
constexpr u32 kSwapConfirmMessage = 3;
constexpr u32 kDropConfirmMessage = 4;
constexpr size_t kMessageCapacity = 256;
constexpr const WChar* kPickUpSound = u"GameKit/DropSounds/pickup_piece.ogg";

// Empties the slot before cancelling, so code run by the cancellation finds no request there and
// cannot cancel it twice. An empty slot is fine.
void Cancel(PixRequest** slot)
{
    if (PixRequest* r = *slot) {
        *slot = nullptr;
        r->cancelRequest();
    }
}

// Lets a swap share the machine built for drops. Position and heading stay zero because doSwap
// takes them from the piece being replaced.
GameKitDrop SwapAsDrop(const GameKitSwap& swap)
{
    GameKitDrop d{};
    d.component = swap.component;
    d.pieceClassId = swap.pieceClassId;
    d.pieceScriptId = swap.pieceScriptId;
    d.piecePoid = swap.piecePoid;
    return d;
}

}  // namespace

void GameKitFramework1::onDropRequest(u64 requester, const GameKitFrameworkDeve& record)
{
    startRequestMachine(drop_, false, requester, record.drop);
}

void GameKitFramework1::onSwapRequest(u64 requester, const GameKitFrameworkDeve& record)
{
    startRequestMachine(swap_, true, requester, SwapAsDrop(record.swap));
}

// Accepts a request only when its machine is idle; one that arrives while another is under way is
// logged and discarded, not queued. Drops and swaps have separate machines, so one of each can be
// in progress.
void GameKitFramework1::startRequestMachine(GameKitRequestMachine& m, bool swap, u64 requester,
                                            const GameKitDrop& member)
{
    const std::u16string script = GameKitText(member.pieceScriptId);
    if (diraType_ != GameKitSob || !playerCanManipulate(requester) || m.state != 0) {
        ZLOG(sLog, 3,
             swap ? u"%llu ignoring swap request from %lld while in swapState %d (script %s)\n"
                  : u"%llu ignoring drop request from %lld while in dropState %d (script %s)\n",
             GameKitUll(doid_), static_cast<long long>(requester), static_cast<int>(m.state), script.c_str());
        return;
    }
    if (swap && member.component == kNoSlot)
        return;
    // Asked for before state 1 is entered, as that state only polls for the script to arrive.
    requestEpobScript(member.piecePoid, script.c_str());
    m.requester = requester;
    m.member = member;
    // startStep is not set here: the idle state keeps refreshing it, so the script wait is timed
    // from the last idle step.
    m.state = 1;
}

void GameKitFramework1::stepDropRequest()
{
    stepRequestMachine(drop_, false);
}

void GameKitFramework1::stepSwapRequest()
{
    stepRequestMachine(swap_, true);
}

// Takes at most one state per call, so a drop of an item with poid 0 needs three calls once its
// script is loaded: 1 to 5, 5 to 6, then the drop itself. Nothing advances while the kit script is
// not loaded.
void GameKitFramework1::stepRequestMachine(GameKitRequestMachine& m, bool swap)
{
    if (diraType_ != GameKitSob || !kitScriptLoaded_)
        return;
    const s64 now = currentStep();
    const GameKitDrop& r = m.member;
    const std::u16string script = GameKitText(r.pieceScriptId);
    const WChar* what = swap ? u"swap" : u"drop";
    switch (m.state) {
    case 0:
        m.startStep = now;
        return;
    case 1:
        if (isScriptLoaded(script.c_str(), r.piecePoid)) {
            if (!swap) {
                const std::u16string pieceClass = GameKitText(r.pieceClassId);
                const std::u16string layoutClass = GameKitText(pieceClassPropertiesFromPieceClass(pieceClass.c_str()));
                // An early refusal that spares the owner needless questions. Slot 255 excludes no
                // piece from the count, and doDrop checks the limits again because the kit can
                // change while the request waits.
                if (!perKitClassLimitAllows(layoutClass.c_str(), kNoSlot)) {
                    ZLOG(sLog, 3,
                         u"GameKitFramework1::stepDropRequest: cancelling drop of piece class %s, piece cannot be "
                         u"dropped",
                         pieceClass.c_str());
                    m.state = 0;
                    return;
                }
            }
            // With no poid there is no owned item to ask about, so the ownership states are passed
            // over.
            if (r.piecePoid == 0) {
                m.state = 5;
                return;
            }
            // Marked pending before the request goes out, so that an answer arriving during the
            // call would not be overwritten.
            m.ownerCheck = 2;
            m.state = 2;
            if (!sendPobOwnerCheck(r.piecePoid, m.requester, &m.ownerRequest))
                m.ownerCheck = 0;  // no service: not the owner
        } else if (now - m.startStep > kScriptWaitSteps) {
            ZLOG(sLog, 3, u"%llu aborting %s request for poid %lld due to inability to load script %s\n",
                 GameKitUll(doid_), what, static_cast<long long>(r.piecePoid), script.c_str());
            m.state = 0;
        }
        return;
    case 2:
    case 3:
    case 4:
        stepOwnership(m, what, swap ? kSwapConfirmMessage : kDropConfirmMessage);
        return;
    case 5:
        if (swap) {
            doSwap();
            m.state = 0;
            return;
        }
        // For a class limited to one, this call also picks up the piece already out, so it comes a
        // state before the drop that takes its place.
        if (singletonCheck(m.requester, GameKitText(r.pieceClassId).c_str())) {
            m.state = 6;
            return;
        }
        if (PixSysMesgSender* sender = environment_ ? GetSysMesgSender(environment_) : nullptr)
            sender->sendSysMesg(m.requester, 2, u"This zone already has as many of that piece as is allowed.");
        m.state = 0;
        return;
    case 6:
        if (!swap)
            doDrop();
        m.state = 0;
        return;
    default:
        m.state = 0;
        return;
    }
}

// Handles states 2 to 4 for any machine passed in and leaves them by setting 5 to go on or 0 to
// give up. Breaking without a change of state means the same question is asked at the next step.
void GameKitFramework1::stepOwnership(GameKitRequestMachine& m, const WChar* what, u32 confirmMessage)
{
    const GameKitDrop& r = m.member;
    switch (m.state) {
    case 2:
        // Here 1 means the requester owns the item and 0 that they do not; confirm below runs the
        // other way, with 0 for yes.
        if (m.ownerCheck == 2)
            break;
        if (m.ownerCheck == 1) {
            m.state = 3;
            break;
        }
        ZLOG(sLog, 3, u"%llu av %llu attempted to %s piece from poid %llu they didn't own.", GameKitUll(doid_),
             GameKitUll(m.requester), what, GameKitUll(r.piecePoid));
        m.state = 0;
        break;
    case 3: {
        GameKitExtensionPobInfo* record = epobRecord(r.piecePoid);
        if (!record) {
            ZLOG(sLog, 3, u"%llu aborting %s request since poid %lld is unknown.\n", GameKitUll(doid_),
                 std::u16string(what) == u"place" ? u"placement" : what,
                 static_cast<long long>(r.piecePoid));
            m.state = 0;
            break;
        }
        u64 where = 0;
        // The location is not known yet, so the machine stays in state 3 and tries again.
        if (!deployedLocationOf(r.piecePoid, &where))
            break;
        // An item that is deployed nowhere or already in this kit is not taken from another place,
        // so nobody has to consent.
        if (where == 0 || where == kitDoid()) {
            m.state = 5;
            break;
        }
        // Both the pending mark and state 4 are set before sending; a failed send then overwrites
        // the mark with 1, and the next step ends the request as declined.
        m.confirm = 2;
        WChar text[kMessageCapacity] = {};
        DataDrivenSnprintfU(text, kMessageCapacity, GameKitMessage(confirmMessage),
                            PoxHttpQuery());
        m.state = 4;
        if (!sendMoveConfirmation(m.requester, &m.confirmRequest, text))
            m.confirm = 1;  // no service: declined
        break;
    }
    case 4:
        if (m.confirm == 2)
            break;
        ZLOG(sLog, 3,
             m.confirm == 0 ? u"%llu Av %llu confirmed moving poid %llu to this gamekit.\n"
                            : u"%llu Av %llu declined moving poid %llu to this gamekit.\n",
             GameKitUll(doid_), GameKitUll(m.requester), GameKitUll(r.piecePoid));
        m.state = m.confirm == 0 ? 5 : 0;
        break;
    default:
        break;
    }
}

// Rights and limits are tested again because several steps may have passed since the request was
// accepted. Each early return leaves the kit without the new piece, and the caller goes idle
// either way.
void GameKitFramework1::doDrop()
{
    const GameKitDrop& r = drop_.member;
    if (!playerCanManipulate(drop_.requester))
        return;
    const std::u16string pieceClass = GameKitText(r.pieceClassId);
    const ScriptValue cls = pieceClassTable(pieceClass.c_str());
    if (!cls.isTable() || !dropLimitCheck(drop_.requester, cls))
        return;
    const u32 slot = firstFreeSlot();
    if (slot >= GameKitPieceSlots) {
        ZLOG(sLog, 2, u"%llu refused the drop of a %s for av %llu: every piece slot is taken\n", GameKitUll(doid_),
             pieceClass.c_str(), GameKitUll(drop_.requester));
        return;
    }
    // The piece is created before its record is written and stays suspended until position,
    // heading and ground setting are in place, so it does not run half set up.
    addNewPiece(slot, pieceClass.c_str(), drop_.requester);
    // The piece may be missing even after addNewPiece, so both uses are guarded while the record
    // is written regardless.
    if (pieces_[slot])
        pieces_[slot]->setSuspended(true);
    // The drop's heading is taken on the ground at the drop point.
    const Triple at(r.pos.xPos, r.pos.yPos, r.pos.zPos);
    const FastOri orientation = yawInGroundFrame(at, r.heading);
    Triple local(0, 0, 0);
    double heading = 0.0;
    // Records hold positions relative to the kit, whereas the request carries world coordinates.
    worldToKit(at, orientation, &local, &heading);
    // The record gets the id from the class table, not the text the requester sent.
    const std::u16string id = GameKitText(scriptEngine_->getTableValue(cls, ScriptValue("id")));
    setComponentRecord(slot, id.c_str(), GameKitText(r.pieceScriptId).c_str(), r.piecePoid, local, heading,
                       kNoParent, -1);
    slotFlags_[slot] |= kDroppedFlag;
    if (pieces_[slot]) {
        pieces_[slot]->applySinkToGround(r.skipSinkToGround == 1);
        pieces_[slot]->setSuspended(false);
    }
    registerDeployedLocation(r.piecePoid);
}

// Puts another item into an occupied slot, keeping the old position, heading, parent and node.
void GameKitFramework1::doSwap()
{
    const GameKitDrop& r = swap_.member;
    if (!playerCanManipulate(swap_.requester))
        return;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge slot
    // index for a component under the first piece id.
    if (r.component < GameKitFirstPieceBlockId || r.component > GameKitLastPieceBlockId) {
        ZLOG(sLog, 2, u"%llu dropped a swap of component %d: not a piece\n", GameKitUll(doid_),
             static_cast<int>(r.component));
        return;
    }
    const u32 slot = r.component - GameKitFirstPieceBlockId;
    // A copy, not a reference, since setComponentRecord is about to write to this same slot.
    const GamePieceStandardConfig kept = pieceRecords_.pieces[slot];
    // The record keeps its node one up, 255 for none.
    const int node = kept.nodeIndex == 0 || kept.nodeIndex >= 255 ? -1 : static_cast<int>(kept.nodeIndex) - 1;
    setComponentRecord(slot, GameKitText(r.pieceClassId).c_str(), GameKitText(r.pieceScriptId).c_str(), r.piecePoid,
                       Triple(kept.pos.localX, kept.pos.localY, kept.pos.localZ), kept.heading, kept.parentComponent, node);
    // Sent after the record is written, so the fact describes the new item at the old one's
    // position.
    recordPieceFact(true, slot, swap_.requester, 1);
    registerDeployedLocation(r.piecePoid);
}

// Component 0 and an empty slot are ignored without a log line; other ids outside the piece range
// are logged.
void GameKitFramework1::onPickUpRequest(u64 requester, const GameKitFrameworkDeve& record)
{
    const u32 component = record.pickUp.component;
    if (!playerCanManipulate(requester) || component == 0)
        return;
    if (component < GameKitFirstPieceBlockId || component > GameKitLastPieceBlockId) {
        ZLOG(sLog, 2, u"%llu dropped a pick-up of component %d from %llu: not a piece\n", GameKitUll(doid_),
             static_cast<int>(component), GameKitUll(requester));
        return;
    }
    if (!pieces_[component - GameKitFirstPieceBlockId])
        return;
    // Comes before the pick-up because the fact is built from the slot's record, which must still
    // describe the piece.
    recordPieceFact(false, component - GameKitFirstPieceBlockId, requester, 0);
    pickUpComponent(component);
}

// Reports the slot's record as it stands, so callers choose the moment: after writing for a swap,
// before removal for a pick-up. Without a sender nothing is reported and the request itself goes
// on.
void GameKitFramework1::recordPieceFact(bool dropped, u32 slot, u64 requester, u32 swapFlag)
{
    PixDataWarehouseFactSender* sender = environment_ ? GetDataWarehouseFactSender(environment_) : nullptr;
    if (!sender || slot >= GameKitPieceSlots)
        return;
    const GamePieceStandardConfig& r = pieceRecords_.pieces[slot];
    PoxHttpQuery q;
    q.setNumericValue(u"gameKitDoid", kitDoid(), true);
    q.setNumericValue(u"funZoneDoid", activityZone_ ? activityZone_->doid() : 0, true);
    q.setNumericValue(u"piecePoid", r.piecePoid, true);
    q.setValue(u"pieceClass", GameKitText(r.pieceClass).c_str(), true);
    // Coordinates go out as text with %g, six significant digits: 12.3456789 becomes 12.3457.
    q.setValue(u"relX", SprintfStringId(u"%g", r.pos.localX).chars(), true);
    q.setValue(u"relY", SprintfStringId(u"%g", r.pos.localY).chars(), true);
    q.setValue(u"relZ", SprintfStringId(u"%g", r.pos.localZ).chars(), true);
    q.setValue(u"heading", SprintfStringId(u"%g", r.heading).chars(), true);
    // A put-away fact has no swapFlag, so the value passed for a pick-up is not used.
    if (dropped)
        q.setNumericValue(u"swapFlag", swapFlag, true);
    const float at[3] = {static_cast<float>(kitPosition_.x()), static_cast<float>(kitPosition_.y()),
                         static_cast<float>(kitPosition_.z())};
    sender->sendRegisteredFact(dropped ? GameKitDropFact() : GameKitPutAwayFact(), requester, at, seconds(), &q);
}

// The sending side of onSwapRequest. A component of 255 would be ignored on arrival, so pass a
// real piece component.
void GameKitFramework1::sendSwapRequest(u32 component, const WChar* pieceClass, const WChar* script, u64 poid)
{
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + 16;
    event.swap.component = component;
    event.swap.pieceClassId = GameKitLeaky(pieceClass);
    event.swap.pieceScriptId = GameKitLeaky(script);
    event.swap.piecePoid = poid;
    sendEvent(event);
}

void GameKitFramework1::requestFreezeLayout()
{
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + 25;
    event.freezeLayout.component = 0;
    sendEvent(event);
}

// The sound plays as soon as the event is sent, without waiting to learn whether the layout was
// cleared.
void GameKitFramework1::requestClearLayout()
{
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + 21;
    sendEvent(event);
    playDropSound(kPickUpSound);
}

void GameKitFramework1::requestPutAwayCrap()
{
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + 24;
    sendEvent(event);
    playDropSound(kPickUpSound);
}

// The component field carries the choice here and names no piece: 1 clears the entry point, 0 sets
// it.
void GameKitFramework1::requestSetEntryPoint(bool clear)
{
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + 26;
    event.setEntryPoint.component = clear ? 1 : 0;
    sendEvent(event);
}

// Returns false when there is no client factory, which stepRequestMachine treats as not the owner.
// True only means the question was sent; the machine then waits in state 2 for ownerCheck to
// change.
bool GameKitFramework1::sendPobOwnerCheck(u64 poid, u64 owner, PixRequest** slot)
{
    // A slot holds one request, so an older one is cancelled first; overwriting the pointer would
    // leave it running with no way to cancel it.
    if (*slot) {
        ZLOG(sLog, 3, u"%llu canceling stale PobCheckPobOwnerCommand request\n", GameKitUll(doid_));
        Cancel(slot);
    }
    PoxAvManClientFactory* factory = environment_ ? GetAvManClientFactory(environment_) : nullptr;
    if (!factory)
        return false;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(poid);
    c->setAuthDoid(1);
    c->setService(u"pobman");
    c->setCommand(u"checkpobowner");
    c->setXmlUser(this);
    c->httpQuery()->setNumericValue(u"poid", poid, true);
    c->httpQuery()->setNumericValue(u"ownerdoid", owner, true);
    *slot = c->avManClientRequest();
    (*slot)->startRequest();
    return true;
}

// Asks the avatar a yes or no question and leaves the request in slot. False means it could not be
// asked, which stepOwnership counts as a refusal.
bool GameKitFramework1::sendMoveConfirmation(u64 avatar, PixRequest** slot, const WChar* text)
{
    Cancel(slot);
    PoxAvManClientFactory* factory = environment_ ? GetAvManClientFactory(environment_) : nullptr;
    if (!factory)
        return false;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(avatar);
    c->setXmlUser(this);
    c->setService(u"message");
    c->setCommand(u"add");
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"initiatordoid", 1, true);
    q->setNumericValue(u"doid", avatar, true);
    q->setNumericValue(u"timeout", 0, true);
    q->setNumericValue(u"messagetype", 0, true);
    q->setValue(u"text", text, true);
    // The keys come out as "answer0" and "answer1". Yes is 0 and No is 1, the same numbering
    // stepOwnership reads in confirm, so the order of these two lines' keys matters.
    q->setValue(SprintfStringId(u"%s0", u"answer").chars(), GuiConstantsCommonWordYes.text(), true);
    q->setValue(SprintfStringId(u"%s1", u"answer").chars(), GuiConstantsCommonWordNo.text(), true);
    *slot = c->avManClientRequest();
    (*slot)->startRequest();
    return true;
}

// Abandons all outstanding service work, including drops, swaps and placements that are part way
// through; their requesters are not told.
void GameKitFramework1::cancelServiceRequests()
{
    cancelOwnershipScan();
    Cancel(&tipOwnerNameRequest_);
    closeEditBoxDialogs();
    endTip();
    for (GameKitRequestMachine* m : {&drop_, &swap_, &place_}) {
        // Both requests are cancelled before the machine is reset, because the reset overwrites
        // the pointers needed to reach them.
        Cancel(&m->ownerRequest);
        Cancel(&m->confirmRequest);
        *m = GameKitRequestMachine{};
    }
}
