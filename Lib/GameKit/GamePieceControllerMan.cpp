/*
 * Keeps one controller for each valid poid listed in the kit's oidprop subtree and connects it
 * with the kit's piece slots. Subtree events lead to reevaluateController, which creates,
 * reconfigures or destroys the proxy; piece events tell the proxy about its home piece and the
 * pieces it controls. Proxies act back through their tramp, which forwards to the manager. Two
 * tables mirror each other and must change together: realPieceIndexes in the tramp and
 * pieceControllers_ by slot. startOperating subscribes, stepControllers retries what could not be
 * done yet, and stopOperating ends the subscription.
 */
#include "GameKit/GamePieceControllerMan.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GamePieceControllerProxy.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GameKit/PixGamePiece.h"
#include "OidpropCommon/OidpropCommon.h"
#include "ZamtaCore/Heap.h"

#include <string>
#include <vector>

static LogFacilityHandle sLog(u"GameKit");

namespace {

const WChar* Text(const StringId& s)
{
    return s.isNull() ? u"" : s.chars();
}

// A decimal number of at least one digit up to the end or a '/'; false on anything else or overflow.
bool ReadDecimal(const WChar*& c, u64* value)
{
    // The cursor moves along and is left on the first character that is no digit. PoidOfName then
    // wants the end of the text there, and the class parser a '/' after the poid.
    if (*c < u'0' || *c > u'9')
        return false;
    u64 n = 0;
    for (; *c >= u'0' && *c <= u'9'; ++c) {
        const u64 digit = static_cast<u64>(*c - u'0');
        // Tests before multiplying, since a wrapped value could not be recognised afterwards. With
        // n at 1844674407370955161 a further 5 still fits and gives the largest u64; a further 6
        // is refused.
        if (n > (~u64{0} - digit) / 10)
            return false;
        n = n * 10 + digit;
    }
    *value = n;
    return true;
}

// The name as a decimal poid; 0 when it is not one.
u64 PoidOfName(const StringId& name)
{
    // The name "0" also gives 0, so a controller cannot have the poid 0.
    if (name.isNull())
        return 0;
    const WChar* c = name.chars();
    u64 poid = 0;
    if (!ReadDecimal(c, &poid) || *c != 0)
        return 0;
    return poid;
}

std::u16string Decimal(u64 value)
{
    const std::string s = std::to_string(static_cast<unsigned long long>(value));
    // The digits are plain ASCII, so widening them one by one gives correct UTF-16.
    return std::u16string(s.begin(), s.end());
}

const StringId& ExtPiecesName()
{
    static const StringId* const n = ZAMTA_NEW_LEAKY(StringId)(GetStringId(u"/n_extpieces"));
    return *n;
}

const StringId& ValidName()
{
    static const StringId* const n = ZAMTA_NEW_LEAKY(StringId)(GetStringId(u"n_valid"));
    return *n;
}

constexpr u32 kSubtreeFlags = 9;

}  // namespace

// "/77/3" gives poid 77 and index 3. Poid 0 is refused, and the outputs are written on success
// alone. The index is not checked against GamePieceControllerPieces here; callers that use it as
// an array index have to do that.
bool GamePieceControllerParseClass(const WChar* pieceClass, u64* poid, u32* index)
{
    if (!pieceClass || *pieceClass != u'/')
        return false;
    const WChar* c = pieceClass + 1;
    u64 p = 0;
    if (!ReadDecimal(c, &p) || p == 0 || *c != u'/')
        return false;
    ++c;
    u64 k = 0;
    // An index too large for 32 bits is held at 0xffffffff below. A plain cast would turn
    // 4294967299 into 3, a valid looking index, while the held value fails the callers' range
    // check.
    if (!ReadDecimal(c, &k))
        return false;
    *poid = p;
    *index = k > 0xffffffffu ? 0xffffffffu : static_cast<u32>(k);
    return true;
}

// The tramp.

GameKitGamePieceControllerTramp::GameKitGamePieceControllerTramp(GamePieceControllerMan* m, u64 poid)
    : man(m), controllerPoid(poid)
{
    // An element holds one of three things: not requested, requested but without a piece yet, or
    // the slot of the real piece.
    for (u8& r : realPieceIndexes)
        r = GamePieceControllerNotRequested;
}

void GameKitGamePieceControllerTramp::requestControlledPiece(u32 controlledPieceIndex)
{
    man->requestControlledPiece(this, controlledPieceIndex);
}

void GameKitGamePieceControllerTramp::releaseControlledPiece(u32 controlledPieceIndex)
{
    man->releaseControlledPiece(this, controlledPieceIndex);
}

void GameKitGamePieceControllerTramp::setControlledPieceClass(u32 controlledPieceIndex, const StringId& pieceClass)
{
    man->setControlledPieceClass(this, controlledPieceIndex, pieceClass);
}

// The manager.

GamePieceControllerMan::GamePieceControllerMan(PixGamePieceControllerKit* kit) : kit_(kit) {}

GamePieceControllerMan::~GamePieceControllerMan()
{
    // The subscription ends first, so that no subtree event creates or reconfigures a controller
    // while they are being taken down.
    stopOperating();
    // Each controller leaves the map before it ends: ending a proxy picks up its pieces, and the
    // kit may report them gone at once, which walks the controllers still here.
    while (!controllers_.empty()) {
        const auto it = controllers_.begin();
        GameKitGamePieceControllerTramp* tramp = it->second;
        controllers_.erase(it);
        if (GamePieceControllerProxy* proxy = tramp->proxy) {
            proxy->setRunMode(RunModeReboot);
            proxy->deleteMe();
        }
        // Slots that still refer to this tramp are cleared before it is deleted; a later piece
        // event would otherwise follow a dangling pointer.
        for (PieceController& entry : pieceControllers_)
            if (entry.controller == tramp)
                entry = PieceController{};
        delete tramp;
    }
}

GameKitGamePieceControllerTramp* GamePieceControllerMan::controller(u64 poid) const
{
    const auto it = controllers_.find(poid);
    return it == controllers_.end() ? nullptr : it->second;
}

bool GamePieceControllerMan::pieceController(u32 slot, u64* poid, u32* controlledPieceIndex) const
{
    // On false neither output is written.
    if (slot >= GamePieceControllerSlots || !pieceControllers_[slot].controller)
        return false;
    *poid = pieceControllers_[slot].controller->controllerPoid;
    *controlledPieceIndex = pieceControllers_[slot].controlledPieceIndex;
    return true;
}

void GamePieceControllerMan::slotControlledClass(u32 slot, u64* poid, u32* index)
{
    *poid = 0;
    *index = 255;
    // A slot without a usable controlled class answers poid 0 and index 255. No controller has
    // poid 0, so the comparisons made by the callers fail without a separate check.
    u64 p = 0;
    u32 k = 0;
    if (!GamePieceControllerParseClass(Text(kit_->slotPieceClass(slot)), &p, &k))
        return;
    // The index goes on to select an element of realPieceIndexes and a bit of awaitingSlot, so one
    // past the end is treated as no controlled class.
    if (k >= GamePieceControllerPieces) {
        ZLOG(sLog, 3,
             u"GameKit[%llu]::GamePieceControllerMan: slot %d has controlled piece class '%s' with index %d past the "
             u"%d pieces of a controller, ignored",
             GameKitUll(doid()), static_cast<int>(slot), Text(kit_->slotPieceClass(slot)), static_cast<int>(k & 0x7fffffff),
             static_cast<int>(GamePieceControllerPieces));
        return;
    }
    *poid = p;
    *index = k;
}

bool GamePieceControllerMan::isControlledSlot(u32 slot)
{
    u64 poid = 0;
    u32 index = 0;
    // Accepts any class of the right form, even with an index that slotControlledClass refuses.
    // startOperating therefore picks such pieces up too, and none of them is taken for a home
    // piece.
    return GamePieceControllerParseClass(Text(kit_->slotPieceClass(slot)), &poid, &index);
}

void GamePieceControllerMan::pickUpSlot(u32 slot)
{
    kit_->pickUpSlot(slot);
}

void GamePieceControllerMan::startOperating()
{
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerMan::startOperating: ", GameKitUll(doid()));
    // Controlled pieces already lying in the slots are picked up before the subscription exists,
    // and so before any controller found through it can ask for its pieces.
    if (kit_->controllerKitIsSob())
        for (u32 slot = 0; slot < GamePieceControllerSlots; ++slot)
            if (isControlledSlot(slot))
                pickUpSlot(slot);
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerMan::startOperating: about to hookup oidprops", GameKitUll(doid()));
    hookUpOidprops();
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerMan::startOperating: done hooking up oidprops", GameKitUll(doid()));
}

void GamePieceControllerMan::hookUpOidprops()
{
    // Returning early here is not final: stepControllers calls this again as long as there is
    // neither a request nor a subtree.
    PixOidpropManager* oidprops = kit_->controllerOidpropManager();
    // Without a manager there is nothing to subscribe to yet. Returning is not final, since
    // stepControllers calls again as long as there is neither a request nor a subtree.
    if (!oidprops)
        return;
    PixEnvironment* env = kit_->controllerEnvironment();
    PixTaskRequestAdapter* adapter = env ? GetAutoCausalityTaskRequestAdapter(env) : nullptr;
    if (!adapter) {
        ZLOG(sLog, 3, u"GameKit[%llu]::GamePieceControllerMan::hookUpOidprops: missing causality adapter, aborting",
             GameKitUll(doid()));
        return;
    }
    // One request at a time: a second would share received_ with the first and replace the pointer
    // that stopOperating needs to cancel it.
    if (request_)
        return;
    received_ = nullptr;
    const StringId extra = GetStringId(Decimal(doid()).c_str());
    // The subtree is made when missing on a GameKitSob kit alone; the other side just looks it up.
    // Its extra name is the kit's doid in decimal.
    PixTaskRequest* request =
        kit_->controllerKitIsSob() ? oidprops->newGetOrMakeSubtreeRequest(doid(), ExtPiecesName(), extra, &received_)
                                   : oidprops->newGetSubtreeRequest(doid(), ExtPiecesName(), extra, &received_);
    if (!request)
        return;
    request = adapter->adaptTaskRequest(request);
    // Stored before the start, so that a completion or error reported from within startRequest
    // clears request_. Stored afterwards, it would keep pointing to a finished request and block
    // every later try.
    request_ = request;
    request->setRequester(this);
    request->startRequest();
}

void GamePieceControllerMan::onRequestComplete()
{
    FidInnerScope inMan(this);
    ZLOG(sLog, 4,
         u"GameKit[%llu]::GamePieceControllerMan::onRequestComplete: subscribed to external pieces subtree successfully",
         GameKitUll(doid()));
    // The result moves from received_ to subtree_. When it is null both request_ and subtree_ are
    // empty, which makes the next stepControllers ask again.
    request_ = nullptr;
    subtree_ = received_;
    received_ = nullptr;
    if (!subtree_)
        return;
    // The manager subscribes before it reads the children.
    subscription_ = subtree_->addUser(this);
    ensureSubtreeFlags();
    PixOidpropNode* root = subtree_->rootNode();
    if (!root)
        return;
    // The names are gathered first, because evaluating a controller can set off further changes
    // and a walk by index would suffer if the children shifted.
    std::vector<StringId> names;
    const u32 n = root->numChildren();
    for (u32 i = 0; i < n; ++i) {
        StringId name;
        if (root->getChild(i, &name, nullptr))
            names.push_back(name);
    }
    for (const StringId& name : names)
        reevaluateController(name);
}

void GamePieceControllerMan::onRequestError(int code, const WChar* text)
{
    FidInnerScope inMan(this);
    ZLOG(sLog, 3,
         u"GameKit[%llu]::GamePieceControllerMan::onRequestError: could not get game piece controller subtree! Error "
         u"code: %d, message: %s\n",
         GameKitUll(doid()), code, text ? text : u"");
    // With both pointers cleared, the next stepControllers starts a new request.
    request_ = nullptr;
    received_ = nullptr;
}

void GamePieceControllerMan::ensureSubtreeFlags()
{
    // The flags are written by the GameKitSob side alone. Equal flags end the exchange: the update
    // leads to onSubtreeFlagsChanged, which calls this again, and without the comparison each
    // answer would cause another update.
    if (!kit_->controllerKitIsSob() || !subtree_ || subtree_->flags() == kSubtreeFlags)
        return;
    PixEnvironment* env = kit_->controllerEnvironment();
    PixTaskRequestAdapter* adapter = env ? GetAutoCausalityTaskRequestAdapter(env) : nullptr;
    OidpropUpdate update;
    update.type = 4;
    update.flags = kSubtreeFlags;
    PixTaskRequest* request = subtree_->newUpdateRequest(&update, 1);
    if (!request)
        return;
    if (adapter)
        request = adapter->adaptTaskRequest(request);
    // No one waits for the result; a change that took effect is noticed through
    // onSubtreeFlagsChanged.
    request->setRequester(PixRequester::null());
    request->startRequest();
}

void GamePieceControllerMan::onSubtreeFlagsChanged(PixOidpropSubtree* subtree)
{
    FidInnerScope inMan(this);
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerMan::onSubtreeFlagsChanged: newFlags = 0x%08x", GameKitUll(doid()),
         subtree ? subtree->flags() : 0u);
    ensureSubtreeFlags();
}

void GamePieceControllerMan::onChildSubtreeAdded(PixOidpropSubtree*, const StringId& name)
{
    FidInnerScope inMan(this);
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerMan::onChildSubtreeAdded: subtreeName = '%s'", GameKitUll(doid()),
         Text(name));
    // The head of the path is the child of the root, and its name is the controller's poid. A
    // subtree added further down, such as the valid mark, therefore leads to the same controller.
    StringId head, rest;
    OidpropSplitPathIntoHeadAndRest(name, &head, &rest);
    reevaluateController(head);
}

void GamePieceControllerMan::onChildSubtreeRemoved(PixOidpropSubtree*, const StringId& name)
{
    FidInnerScope inMan(this);
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerMan::onChildSubtreeRemoved: subtreeName = '%s'", GameKitUll(doid()),
         Text(name));
    // The removal may concern the controller's whole node or just something below it. Evaluating
    // the head covers both, since a node that is gone or no longer complete has its controller
    // destroyed.
    StringId head, rest;
    OidpropSplitPathIntoHeadAndRest(name, &head, &rest);
    reevaluateController(head);
}

void GamePieceControllerMan::onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node)
{
    FidInnerScope inMan(this);
    if (!node)
        return;
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerMan::onNodeValueChanged: nodeName = '%s', nodeValue = '%s'",
         GameKitUll(doid()), Text(node->nameRelativeToSubtree()), Text(node->value()));
    // A change of the root's own value concerns no controller.
    PixOidpropNode* parent = node->parent();
    if (!parent)
        return;
    // Climbs until the parent is the root. For a node x below "77" the first turn makes "77" the
    // node and the root its parent; the root has no parent, so the loop stops and "77" is
    // evaluated.
    while (parent->parent()) {
        node = parent;
        parent = parent->parent();
    }
    reevaluateController(node->name());
}

void GamePieceControllerMan::onSubtreeReleased(PixOidpropSubtree*)
{
    FidInnerScope inMan(this);
    ZLOG(sLog, 3, u"GameKit[%llu]::GamePieceControllerMan::onSubtreeReleased: we don't expect this call!",
         GameKitUll(doid()));
    // The subtree is already released, so the pointers are dropped without removeUser or release.
    // The next stepControllers subscribes again, and the controllers stay meanwhile.
    subtree_ = nullptr;
    subscription_ = nullptr;
}

// True when the name is a poid, the node's value is a locator that can be split into oid and name,
// and the node has the valid mark below it. The poid is filled in even when the answer is false,
// because reevaluateController needs it to destroy a controller whose node has gone.
bool GamePieceControllerMan::controllerNodeCompleteAndCurrent(const StringId& name, PixOidpropNode* node, u64* poid,
                                                              StringId* piecesSubtree)
{
    *poid = PoidOfName(name);
    if (*poid == 0 && !(Text(name)[0] == u'0' && Text(name)[1] == 0)) {
        ZLOG(sLog, 3,
             u"GameKit[%llu]::GamePieceControllerMan::controllerNodeCompleteAndCurrent: invalid game piece controller id "
             u"'%s', not complete",
             GameKitUll(doid()), Text(name));
        return false;
    }
    if (!node)
        return false;
    const StringId value = node->value();
    if (value.isNull() || Text(value)[0] == 0)
        return false;
    u64 oid = 0;
    StringId subtreeName;
    if (!OidpropSplitLocatorIntoOidAndName(value, &oid, &subtreeName))
        return false;
    *piecesSubtree = value;
    // The locator has been written out by now even if the mark is absent, so piecesSubtree counts
    // only together with a true answer.
    return OidpropChildSubtreeNodeExists(node, ValidName());
}

// Brings one controller in line with its node, whatever event led here. Complete without a tramp
// creates, complete with a tramp reconfigures, incomplete with a tramp destroys, and incomplete
// without one does nothing. Calling it again without a change has no effect.
void GamePieceControllerMan::reevaluateController(const StringId& name)
{
    PixOidpropNode* root = subtree_ ? subtree_->rootNode() : nullptr;
    PixOidpropNode* node = root && !name.isNull() ? root->child(name) : nullptr;
    u64 poid = 0;
    StringId pieces;
    const bool complete = controllerNodeCompleteAndCurrent(name, node, &poid, &pieces);
    if (poid == 0) {
        ZLOG(sLog, 3,
             u"GameKit[%llu]::GamePieceControllerMan::reevaluateController: nodeName = '%s', name does not designate a "
             u"valid game piece controller, not evaluating",
             GameKitUll(doid()), Text(name));
        return;
    }
    GameKitGamePieceControllerTramp* tramp = controller(poid);
    if (complete && tramp) {
        ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerMan::reevaluateController: poid = %llu, reconfiguring existing controller",
             GameKitUll(doid()), GameKitUll(poid));
        // Any value change below the controller's node ends up here, so an unchanged locator must
        // not restart a running proxy.
        if (tramp->piecesSubtree == pieces) {
            ZLOG(sLog, 5,
                 u"GameKit[%llu]::GamePieceControllerMan::reevaluateController: poid = %llu, pieces subtree = '%s', "
                 u"subtree unchanged, doing nothing",
                 GameKitUll(doid()), GameKitUll(poid), Text(pieces));
            return;
        }
        ZLOG(sLog, 4,
             u"GameKit[%llu]::GamePieceControllerMan::reevaluateController: poid = %llu, old pieces subtree = '%s', new "
             u"pieces subtree = '%s', reconfiguring",
             GameKitUll(doid()), GameKitUll(poid), Text(tramp->piecesSubtree), Text(pieces));
        // The proxy is taken out of operation before its settings are replaced;
        // configureControllerProxy sets it operating again.
        tramp->proxy->setRunMode(RunModeReboot);
        configureControllerProxy(tramp, pieces);
    } else if (complete) {
        ZLOG(sLog, 4,
             u"GameKit[%llu]::GamePieceControllerMan::reevaluateController: poid = %llu, pieces subtree = '%s', creating "
             u"new controller",
             GameKitUll(doid()), GameKitUll(poid), Text(pieces));
        tramp = ZAMTA_NEW(GameKitGamePieceControllerTramp)(this, poid);
        // The tramp enters the map before the proxy starts operating. A piece the proxy requests
        // during its configuration can be reported through onPieceCreated, which looks the
        // controller up by poid.
        controllers_[poid] = tramp;
        tramp->proxy = NewGamePieceControllerProxy();
        configureControllerProxy(tramp, pieces);
    } else if (tramp) {
        destroyControllerProxy(poid);
    }
}

void GamePieceControllerMan::configureControllerProxy(GameKitGamePieceControllerTramp* tramp,
                                                      const StringId& piecesSubtree)
{
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerMan::configureControllerProxy: poid = %llu, piecesSubtree = '%s'",
         GameKitUll(doid()), GameKitUll(tramp->controllerPoid), Text(piecesSubtree));
    tramp->piecesSubtree = piecesSubtree;
    GamePieceControllerProxy* proxy = tramp->proxy;
    // All settings are in place before RunModeOperating, and the home piece is announced after it.
    proxy->setPoid(tramp->controllerPoid);
    proxy->setCausality(kit_->controllerEnvironment());
    proxy->setPiecesSubtree(piecesSubtree);
    proxy->setOidpropManager(kit_->controllerOidpropManager());
    proxy->setController(tramp);
    proxy->setKit(kit_->controllerFramework());
    proxy->setRunMode(RunModeOperating);
    for (u32 slot = 0; slot < GamePieceControllerSlots; ++slot) {
        PixGamePiece* piece = kit_->slotPiece(slot);
        // Pieces made by requestControlledPiece are given the controller's poid as well, so the
        // poid alone does not identify the home piece; a slot with a controlled class is ruled
        // out.
        if (!piece || kit_->slotPiecePoid(slot) != tramp->controllerPoid || isControlledSlot(slot))
            continue;
        tramp->homePieceIndex = static_cast<u8>(slot);
        // Proxies are given piece codes, which start at 16: slot 0 is code 16 and slot 5 is code
        // 21.
        proxy->onHomePieceAvailable(piece, slot + 16);
        break;
    }
}

void GamePieceControllerMan::destroyControllerProxy(u64 poid)
{
    ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerMan::destroyControllerProxy: poid = %llu", GameKitUll(doid()),
         GameKitUll(poid));
    const auto it = controllers_.find(poid);
    if (it == controllers_.end()) {
        ZLOG(sLog, 3, u"GameKit[%llu]::GamePieceControllerMan::destroyControllerProxy: poid = %llu, controller does not exist!",
             GameKitUll(doid()), GameKitUll(poid));
        return;
    }
    ZLOG(sLog, 4, u"GameKitGamePieceControllerMan: gamekit %llu destroying game piece controller %llu", GameKitUll(doid()),
         GameKitUll(poid));
    GameKitGamePieceControllerTramp* tramp = it->second;
    GamePieceControllerProxy* proxy = tramp->proxy;
    proxy->setRunMode(RunModeReboot);
    proxy->deleteMe();
    ++proxiesDestroyed_;
    controllers_.erase(it);
    // Every slot that still names this tramp is emptied before the delete below, so that no piece
    // event reaches it afterwards.
    for (PieceController& entry : pieceControllers_)
        if (entry.controller == tramp)
            entry = PieceController{};
    delete tramp;
}

// A new piece can be one that a controller asked for, known by its class, or the home piece of a
// controller, known by its poid. The class is tested first, since controlled pieces can carry
// their controller's poid too.
void GamePieceControllerMan::onPieceCreated(u32 pieceIndex, const StringId& pieceClass, u64 piecePoid)
{
    ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerMan::onPieceCreated: pieceIndex = %d, pieceClass = '%s', piecePoid = %llu",
         GameKitUll(doid()), static_cast<int>(pieceIndex), Text(pieceClass), GameKitUll(piecePoid));
    if (pieceIndex >= GamePieceControllerSlots)
        return;
    u64 poid = 0;
    u32 k = 0;
    if (GamePieceControllerParseClass(Text(pieceClass), &poid, &k)) {
        ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerMan::onPieceCreated: piece is controlled by poid %llu",
             GameKitUll(doid()), GameKitUll(poid));
        if (k >= GamePieceControllerPieces) {
            ZLOG(sLog, 3,
                 u"GameKit[%llu]::GamePieceControllerMan::onPieceCreated: controlled piece index %d of poid %llu is past "
                 u"the %d pieces of a controller, ignored",
                 GameKitUll(doid()), static_cast<int>(k & 0x7fffffff), GameKitUll(poid),
                 static_cast<int>(GamePieceControllerPieces));
            return;
        }
        GameKitGamePieceControllerTramp* tramp = controller(poid);
        // The piece is not lost when its controller comes later: requestControlledPiece searches
        // the slots by class and finds it there.
        if (!tramp) {
            ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerMan::onPieceCreated: no controller exists yet for poid %llu",
                 GameKitUll(doid()), GameKitUll(poid));
            return;
        }
        // Hands the piece over only while a request is open. A released index is left alone, and a
        // piece already handed over is not announced twice.
        if (tramp->realPieceIndexes[k] != GamePieceControllerRequested)
            return;
        notifyControllerOnPieceCreated(tramp, pieceIndex, k);
        // A controlled piece runs the script of its controller's home piece; 255 means there is no
        // home piece at present.
        if (tramp->homePieceIndex != 255)
            kit_->setSlotScript(pieceIndex, kit_->slotPieceScript(tramp->homePieceIndex));
        return;
    }
    GameKitGamePieceControllerTramp* tramp = controller(piecePoid);
    if (!tramp)
        return;
    ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerMan::onPieceCreated: piece is home piece for controller with poid %llu",
         GameKitUll(doid()), GameKitUll(piecePoid));
    tramp->homePieceIndex = static_cast<u8>(pieceIndex);
    if (PixGamePiece* piece = kit_->slotPiece(pieceIndex))
        tramp->proxy->onHomePieceAvailable(piece, pieceIndex + 16);
    // Controlled pieces may have arrived before the home piece and then had no script to take
    // over, so they get it now. The two marker values are skipped because they are not slots.
    const StringId script = kit_->slotPieceScript(pieceIndex);
    for (u8 real : tramp->realPieceIndexes)
        if (real != GamePieceControllerNotRequested && real != GamePieceControllerRequested)
            kit_->setSlotScript(real, script);
}

void GamePieceControllerMan::notifyControllerOnPieceCreated(GameKitGamePieceControllerTramp* tramp, u32 realPieceIndex,
                                                            u32 controlledPieceIndex)
{
    // Both tables are filled before the proxy hears of the piece, so that a release or class
    // change it makes from within the call finds the piece.
    tramp->realPieceIndexes[controlledPieceIndex] = static_cast<u8>(realPieceIndex);
    pieceControllers_[realPieceIndex] = PieceController{static_cast<u8>(controlledPieceIndex), tramp};
    ZLOG(sLog, 5,
         u"GameKit[%llu]::GamePieceControllerMan::notifyControllerOnPieceCreated: controllerPoid = %llu, "
         u"controlledPieceIndex = %d, realPieceIndex = %d, piece exists, notifying immediately",
         GameKitUll(doid()), GameKitUll(tramp->controllerPoid), static_cast<int>(controlledPieceIndex),
         static_cast<int>(realPieceIndex));
    tramp->proxy->onControlledPieceAvailable(controlledPieceIndex, kit_->slotPiece(realPieceIndex), realPieceIndex + 16);
}

void GamePieceControllerMan::notifyControllerOnPieceDestroyed(u32 realPieceIndex)
{
    PieceController& entry = pieceControllers_[realPieceIndex];
    GameKitGamePieceControllerTramp* tramp = entry.controller;
    if (!tramp)
        return;
    // Copied out because entry is reset before the proxy is told.
    const u32 k = entry.controlledPieceIndex;
    ZLOG(sLog, 5,
         u"GameKit[%llu]::GamePieceControllerMan::notifyControllerOnPieceDestroyed: controlledPieceIndex = %d, "
         u"controllerPoid = %llu, notifying",
         GameKitUll(doid()), static_cast<int>(k), GameKitUll(tramp->controllerPoid));
    entry = PieceController{};
    // Goes back to requested, not to not requested: the proxy has not released the piece, so a new
    // one with the same class is handed over again by onPieceCreated.
    tramp->realPieceIndexes[k] = GamePieceControllerRequested;
    tramp->proxy->onControlledPieceUnavailable(k);
}

void GamePieceControllerMan::onPieceDestroyed(u32 pieceIndex)
{
    ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerMan::onPieceDestroyed: pieceIndex = %d", GameKitUll(doid()),
         static_cast<int>(pieceIndex));
    if (pieceIndex >= GamePieceControllerSlots)
        return;
    for (auto& entry : controllers_) {
        GameKitGamePieceControllerTramp* tramp = entry.second;
        if (tramp->homePieceIndex != pieceIndex)
            continue;
        ZLOG(sLog, 5,
             u"GameKit[%llu]::GamePieceControllerMan::onPieceDestroyed: piece is home piece for controller with poid %llu",
             GameKitUll(doid()), GameKitUll(tramp->controllerPoid));
        // The mark is cleared before the proxy is told, so that a piece it requests from there
        // does not read the script of the slot that just went. A home piece is not a controlled
        // one, hence the return.
        tramp->homePieceIndex = 255;
        tramp->proxy->onHomePieceUnavailable();
        return;
    }
    notifyControllerOnPieceDestroyed(pieceIndex);
}

void GamePieceControllerMan::onPieceConfigChanged(u32 pieceIndex, u64 piecePoid)
{
    ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerMan::onPieceConfigChanged: pieceIndex = %d, piecePoid = %llu",
         GameKitUll(doid()), static_cast<int>(pieceIndex), GameKitUll(piecePoid));
    if (pieceIndex >= GamePieceControllerSlots)
        return;
    const PieceController& entry = pieceControllers_[pieceIndex];
    if (entry.controller) {
        u64 poid = 0;
        u32 k = 255;
        // When the class is no longer a controlled one this gives poid 0 and index 255, which
        // differs from the entry and so counts as a change.
        slotControlledClass(pieceIndex, &poid, &k);
        if (poid != entry.controller->controllerPoid || k != entry.controlledPieceIndex) {
            ZLOG(sLog, 5,
                 u"GameKit[%llu]::GamePieceControllerMan::onPieceConfigChanged: oldPoid = %llu, newPoid = %llu, oldIndex "
                 u"= %d, newIndex = %d, piece controller and cp index changed, notifying old controller piece is "
                 u"unavailable",
                 GameKitUll(doid()), GameKitUll(entry.controller->controllerPoid), GameKitUll(poid),
                 static_cast<int>(entry.controlledPieceIndex), static_cast<int>(k));
            // Just the old controller is told here. Its index is open again afterwards and can be
            // filled by another piece.
            notifyControllerOnPieceDestroyed(pieceIndex);
        }
        return;
    }
    GameKitGamePieceControllerTramp* tramp = controller(piecePoid);
    if (tramp && tramp->homePieceIndex == pieceIndex)
        tramp->proxy->onHomePieceConfigChanged();
}

void GamePieceControllerMan::onPieceReady(u32 pieceIndex, u64 piecePoid)
{
    ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerMan::onPieceReady: pieceIndex = %d, piecePoid = %llu",
         GameKitUll(doid()), static_cast<int>(pieceIndex), GameKitUll(piecePoid));
    GameKitGamePieceControllerTramp* tramp = controller(piecePoid);
    // Becoming ready is passed on as a configuration change. A piece that merely shares the poid,
    // as controlled ones can, is kept out by the slot comparison.
    if (tramp && tramp->homePieceIndex == pieceIndex)
        tramp->proxy->onHomePieceConfigChanged();
}

// Looks for a piece of the wanted class among the slots first, and creates one if there is none
// and this is a GameKitSob kit. In every case the index is at least marked as requested, so
// onPieceCreated can complete what is left open here.
void GamePieceControllerMan::requestControlledPiece(GameKitGamePieceControllerTramp* tramp, u32 k)
{
    ZLOG(sLog, 4,
         u"GameKit[%llu]::GamePieceControllerMan::requestControlledPiece: controllerPoid = %llu, controlledPieceIndex = %d",
         GameKitUll(doid()), GameKitUll(tramp->controllerPoid), static_cast<int>(k));
    if (k >= GamePieceControllerPieces)
        return;
    // The waiting bit is cleared at the start and set again further down if the kit is still full,
    // so a successful retry needs no cleanup.
    tramp->awaitingSlot &= ~(1u << k);
    for (u32 slot = 0; slot < GamePieceControllerSlots; ++slot) {
        u64 poid = 0;
        u32 index = 255;
        slotControlledClass(slot, &poid, &index);
        if (poid != tramp->controllerPoid || index != k)
            continue;
        tramp->realPieceIndexes[k] = GamePieceControllerRequested;
        // The slot may have its class before its piece exists; the piece is then handed over by
        // onPieceCreated.
        if (kit_->slotPiece(slot)) {
            notifyControllerOnPieceCreated(tramp, slot, k);
        } else {
            ZLOG(sLog, 5,
                 u"GameKit[%llu]::GamePieceControllerMan::requestControlledPiece: controllerPoid = %llu, "
                 u"controlledPieceIndex = %d, realPieceIndex = %d, piece not created yet, marking as requested",
                 GameKitUll(doid()), GameKitUll(tramp->controllerPoid), static_cast<int>(k), static_cast<int>(slot));
        }
        return;
    }
    tramp->realPieceIndexes[k] = GamePieceControllerRequested;
    // A kit that is not GameKitSob creates no pieces and waits for one to appear.
    if (!kit_->controllerKitIsSob()) {
        ZLOG(sLog, 5,
             u"GameKit[%llu]::GamePieceControllerMan::requestControlledPiece: controllerPoid = %llu, controlledPieceIndex "
             u"= %d, piece not created yet, marking as requested on CLOB",
             GameKitUll(doid()), GameKitUll(tramp->controllerPoid), static_cast<int>(k));
        return;
    }
    ZLOG(sLog, 5,
         u"GameKit[%llu]::GamePieceControllerMan::requestControlledPiece: controllerPoid = %llu, controlledPieceIndex = "
         u"%d, piece not created yet, creating now on SOB",
         GameKitUll(doid()), GameKitUll(tramp->controllerPoid), static_cast<int>(k));
    u32 free = GamePieceControllerSlots;
    // Takes the lowest slot without a piece; the loop ends as soon as free differs from the slot
    // count.
    for (u32 slot = 0; slot < GamePieceControllerSlots && free == GamePieceControllerSlots; ++slot)
        if (!kit_->slotPiece(slot))
            free = slot;
    if (free == GamePieceControllerSlots) {
        // A full kit: the request stays and is tried again on later steps.
        ZLOG(sLog, 3,
             u"GameKit[%llu]::GamePieceControllerMan::requestControlledPiece: controllerPoid = %llu, controlledPieceIndex "
             u"= %d, no free piece slot, trying again later",
             GameKitUll(doid()), GameKitUll(tramp->controllerPoid), static_cast<int>(k));
        tramp->awaitingSlot |= 1u << k;
        return;
    }
    // Poid 77 and index 3 become "/77/3", the form GamePieceControllerParseClass reads back when
    // the piece is reported.
    const std::u16string pieceClass = u"/" + Decimal(tramp->controllerPoid) + u"/" + Decimal(k);
    // Without a home piece the script stays null, and onPieceCreated sets it once the home piece
    // arrives.
    const StringId script = tramp->homePieceIndex != 255 ? kit_->slotPieceScript(tramp->homePieceIndex) : StringIdNull;
    kit_->addControlledPiece(free, pieceClass.c_str(), script, tramp->controllerPoid);
}

void GamePieceControllerMan::releaseControlledPiece(GameKitGamePieceControllerTramp* tramp, u32 k)
{
    ZLOG(sLog, 4,
         u"GameKit[%llu]::GamePieceControllerMan::releaseControlledPiece: controllerPoid = %llu, controlledPieceIndex = %d",
         GameKitUll(doid()), GameKitUll(tramp->controllerPoid), static_cast<int>(k));
    if (k >= GamePieceControllerPieces)
        return;
    // Also withdraws a request that was waiting for a free slot, which stepControllers would
    // otherwise repeat.
    tramp->awaitingSlot &= ~(1u << k);
    const u8 real = tramp->realPieceIndexes[k];
    if (real == GamePieceControllerNotRequested)
        return;
    if (real == GamePieceControllerRequested) {
        ZLOG(sLog, 5,
             u"GameKit[%llu %s]::GamePieceControllerMan::releaseControlledPiece: controllerPoid = %llu, "
             u"controlledPieceIndex = %d, piece not created yet, clearing piece request",
             GameKitUll(doid()), kit_->controllerKitIsSob() ? u"SOB" : u"CLOB", GameKitUll(tramp->controllerPoid),
             static_cast<int>(k));
        tramp->realPieceIndexes[k] = GamePieceControllerNotRequested;
        return;
    }
    // Both tables are cleared before the pick-up. The onPieceDestroyed it leads to then finds no
    // controller for the slot; otherwise it would tell the proxy of a loss and mark the released
    // index as requested again.
    tramp->realPieceIndexes[k] = GamePieceControllerNotRequested;
    pieceControllers_[real] = PieceController{};
    if (kit_->controllerKitIsSob())
        pickUpSlot(real);
}

void GamePieceControllerMan::setControlledPieceClass(GameKitGamePieceControllerTramp* tramp, u32 k,
                                                     const StringId& pieceClass)
{
    if (k >= GamePieceControllerPieces)
        return;
    const u8 real = tramp->realPieceIndexes[k];
    // A class can be set on a real piece alone; the two marker values are not slots, and the call
    // is dropped without being remembered.
    if (real == GamePieceControllerNotRequested || real == GamePieceControllerRequested)
        return;
    PixGamePiece* piece = kit_->slotPiece(real);
    if (!piece)
        return;
    piece->setOwnerPoid(tramp->controllerPoid);
    piece->setPieceClass(pieceClass);
    bool reload = false;
    // With a home piece, the piece is notified if that script is already loaded, as no later load
    // would do it. Without one, a null class is what calls for the notification.
    if (tramp->homePieceIndex != 255)
        reload = kit_->slotScriptLoaded(kit_->slotPieceScript(tramp->homePieceIndex), tramp->controllerPoid);
    else
        reload = pieceClass.isNull();
    if (reload)
        piece->notifyScriptLoaded();
}

void GamePieceControllerMan::stepControllers()
{
    // Covers a kit whose manager or adapter was not there at the start, a failed request and a
    // subtree that was released.
    if (!subtree_ && !request_)
        hookUpOidprops();
    std::vector<GameKitGamePieceControllerTramp*> tramps;
    for (auto& entry : controllers_)
        tramps.push_back(entry.second);
    for (GameKitGamePieceControllerTramp* tramp : tramps) {
        if (controller(tramp->controllerPoid) != tramp)
            continue;
        // Requests that found the kit full are repeated once per step, before the proxy's own
        // step, so the proxy can already work with a piece that found room.
        for (u32 k = 0; k < GamePieceControllerPieces; ++k)
            if (tramp->awaitingSlot & (1u << k))
                requestControlledPiece(tramp, k);
        tramp->proxy->step();
    }
}

void GamePieceControllerMan::reevaluateActiveControllers()
{
    ZLOG(sLog, 5, u"GameKit[%llu]::GamePieceControllerMan::reevaluateActiveControllers: ", GameKitUll(doid()));
    // The poids are copied because an evaluation can remove its controller from the map, which
    // would break a walk over the map itself.
    std::vector<u64> poids;
    poids.reserve(controllers_.size());
    for (auto& entry : controllers_)
        poids.push_back(entry.first);
    for (u64 poid : poids)
        reevaluateController(GetStringId(Decimal(poid).c_str()));
}

void GamePieceControllerMan::stopOperating()
{
    if (request_ || subtree_)
        ZLOG(sLog, 4, u"GameKit[%llu]::GamePieceControllerMan::stopOperating: ", GameKitUll(doid()));
    // Each member is cleared before the call that ends what it pointed to, so that a callback from
    // within finds nothing to end twice. Calling this again does nothing. The controllers are
    // kept, and a later stepControllers would subscribe anew.
    if (PixTaskRequest* pending = request_) {
        request_ = nullptr;
        pending->cancelRequest();
    }
    if (PixOidpropSubtree* subtree = subtree_) {
        subtree_ = nullptr;
        // The manager leaves as a user while the subtree is still held; release gives up the hold
        // and comes last.
        subtree->removeUser(subscription_);
        subscription_ = nullptr;
        subtree->release();
    }
}
