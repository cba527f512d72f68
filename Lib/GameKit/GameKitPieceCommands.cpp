// Piece commands: the entries of a piece's command menu (the class's "commands" list, then "Pick
// Up", "Put Away" and "Change Assets" for the pilot who decorates), what choosing one does (catalog
// and tip-jar history pages, tips, secure actions, emptying a tip jar), and on
// the source of truth the secure actions (teleports) and the tip jars' tips and emptying through
// the Tipping service, each only for the authenticated requester.
#include "GameKit/GameKitFramework1.h"

#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "TxmlSources/PoXmlElement.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"
#include "Url/PoxUrlGenerator.h"
#include "Script/PixScriptEngine.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr const WChar* kBuiltinLabels[] = {u"Pick Up", u"Put Away", u"Change Assets"};

bool IsPieceComponent(u32 id)
{
    return id >= GameKitFirstPieceBlockId && id <= GameKitLastPieceBlockId;
}

}  // namespace

ScriptValue GameKitFramework1::commandEntry(u8 componentId, u32 n, u32* count)
{
    *count = 0;
    if (!scriptEngine_)
        return ScriptValue();
    const ScriptValue commands = piecePropertyValue(componentId, "commands");
    if (!commands.isTable())
        return ScriptValue();
    *count = static_cast<u32>(std::max(scriptEngine_->tableLength(commands), 0));
    if (n >= *count)
        return ScriptValue();
    return scriptEngine_->getTableValue(commands, ScriptValue(static_cast<int>(n) + 1));
}

u32 GameKitFramework1::builtinCommandCount(u8 componentId)
{
    if (!IsPieceComponent(componentId) || !pilotCanManipulate() || !decoratorMode_ || !componentDroppable(componentId) ||
        static_cast<u32>(componentId - GameKitFirstPieceBlockId) == selectedSlot())
        return 0;
    return GameKitText(pieceLayoutClassValue(componentId)) == u"nobject" ? 3 : 2;
}

u32 GameKitFramework1::commandCount(u8 componentId)
{
    u32 listed = 0;
    commandEntry(componentId, 0, &listed);
    return listed + builtinCommandCount(componentId);
}

bool GameKitFramework1::commandLabel(u8 componentId, u32 n, GameKitPieceChoice* entry)
{
    u32 listed = 0;
    const ScriptValue command = commandEntry(componentId, n, &listed);
    if (n >= listed) {
        if (n - listed >= builtinCommandCount(componentId))
            return false;
        entry->label = GetStringId(kBuiltinLabels[n - listed]);
        return true;
    }
    if (!command.isTable())
        return false;
    const int length = scriptEngine_->tableLength(command);
    if (length < 2)
        return false;
    const ScriptValue second = scriptEngine_->getTableValue(command, ScriptValue(2));
    if (second.isString()) {
        entry->label = GetStringId(GameKitText(second).c_str());
        return true;
    }
    if (!second.isNumber() || length < 3)
        return false;
    const double condition = static_cast<double>(second);
    const bool shown = condition == 0.0 ? pilotCanManipulate() : condition == 1.0 ? !pilotCanManipulate() : true;
    const ScriptValue label = scriptEngine_->getTableValue(command, ScriptValue(3));
    if (label.isString())
        entry->label = GetStringId(GameKitText(label).c_str());
    return shown;
}

void GameKitFramework1::executeCommand(u8 componentId, u32 n)
{
    u32 listed = 0;
    const ScriptValue command = commandEntry(componentId, n, &listed);
    if (n >= listed) {
        if (n - listed < builtinCommandCount(componentId))
            runBuiltinCommand(componentId, n - listed);
        return;
    }
    if (!command.isTable() || scriptEngine_->tableLength(command) < 2)
        return;
    const ScriptValue code = scriptEngine_->getTableValue(command, ScriptValue(1));
    if (!code.isNumber())
        return;
    // Try-on (code 1) is not handled yet.
    const int length = scriptEngine_->tableLength(command);
    const auto element = [&](int i) { return scriptEngine_->getTableValue(command, ScriptValue(i)); };
    const int c = static_cast<int>(code);
    switch (c) {
    case 2:
    case 3:
    case 4:
    case 7:
        if (length >= 3 && element(3).isNumber())
            openCatalogPage(static_cast<u32>(c), element(3).toUint64(), nullptr);
        return;
    case 5:
    case 6:
        if (length >= 3 && element(3).isString())
            openCatalogPage(static_cast<u32>(c), 0, GameKitText(element(3)).c_str());
        return;
    case 12:
        if (IsPieceComponent(componentId))
            openTipjarHistory(pilotDoid(), pieceRecords_.pieces[componentId - GameKitFirstPieceBlockId].piecePoid);
        return;
    case 8:
    case 9:
        sendSecureActionRequest(pilotDoid(), componentId, n);
        return;
    case 10: {
        // Anonymity follows the label, which a condition may precede.
        const bool conditioned = scriptEngine_->getTableValue(command, ScriptValue(2)).isNumber();
        const int at = conditioned ? 4 : 3;
        if (length < at || !IsPieceComponent(componentId))
            return;
        const bool anonymous = scriptEngine_->getTableValue(command, ScriptValue(at)).isTrue();
        requestTip(pilotDoid(), pieceRecords_.pieces[componentId - GameKitFirstPieceBlockId].piecePoid, anonymous);
        return;
    }
    case 11:
        if (IsPieceComponent(componentId))
            sendEmptyTipjarRequest(pilotDoid(), pieceRecords_.pieces[componentId - GameKitFirstPieceBlockId].piecePoid);
        return;
    default:
        return;
    }
}

void GameKitFramework1::runBuiltinCommand(u8 componentId, u32 which)
{
    if (which <= 1) {
        bool blocked = false;
        if (PixGameLogicUnit* logic = logic_)
            FidGuardedCall(logic, [&] { blocked = logic->blocksPickUp(componentId); });
        if (blocked)
            return;
        if (which == 0) {
            takePieceToCarry(componentId);
        } else {
            requestPickUp(componentId);
            pickedUpExisting_ = false;
        }
        return;
    }
    if (componentId >= GameKitFirstPieceBlockId && static_cast<u32>(componentId - GameKitFirstPieceBlockId) < GameKitPieceSlots)
        showModelWindow(componentId - GameKitFirstPieceBlockId);
}

void GameKitFramework1::sendSecureActionRequest(u64 pilot, u8 componentId, u32 n)
{
    if (diraType_ != GameKitClob || pilot == 0 || componentId == GameKitNoBlockId)
        return;
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + 27;
    event.secureAction.avoid = pilot;
    event.secureAction.component = componentId;
    event.secureAction.n = n;
    sendEvent(event);
}

void GameKitFramework1::sendEmptyTipjarRequest(u64 pilot, u64 tipjarPoid)
{
    if (diraType_ != GameKitClob || pilot == 0)
        return;
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + 30;
    event.empty.avoid = pilot;
    event.empty.tipjarDoid = tipjarPoid;
    sendEvent(event);
}

void GameKitFramework1::requestTip(u64 pilot, u64 tipjarPoid, bool anonymous)
{
    if (diraType_ != GameKitClob || pilot == 0 || tipjarPoid == 0 || tipper_ != 0 || tipOwnerNameRequest_ ||
        tipDialog_ || saveLayoutDialog_)
        return;
    PixAvManClient* c = newServiceRequest(tipjarPoid, u"Tipping", u"ownerName");
    if (!c)
        return;
    tipper_ = pilot;
    tipjarPoid_ = tipjarPoid;
    tipAnonymous_ = anonymous;
    c->setXmlUser(this);
    c->httpQuery()->setNumericValue(u"tipjarPoid", tipjarPoid, true);
    tipOwnerNameRequest_ = c->avManClientRequest();
    tipOwnerNameRequest_->startRequest();
}

void GameKitFramework1::openPage(const StringId& url, const WChar* windowName)
{
    auto* windows = environment_ ? static_cast<PixOutZamtaWindowSpawner*>(
                                       environment_->variable(OutZamtaWindowSpawnerEnvName))
                                 : nullptr;
    if (!windows)
        return;
    FidGuardedCall(windows, [&] { windows->spawnWindow(url.chars(), windowName, true); });
    // The browser comes forward.
    if (auto* transitions = static_cast<PixOutZamtaTransitionManager*>(
            environment_->variable(OutZamtaTransitionManagerEnvName)))
        FidGuardedCall(transitions, [&] { transitions->requestSetOutZamtaClientState(1); });
}

void GameKitFramework1::openCatalogPage(u32 code, u64 number, const WChar* text)
{
    auto* urls = environment_ ? static_cast<PixUrlGenerate*>(environment_->variable(StringId(u"urlGenerator")))
                              : nullptr;
    const WChar* key = nullptr;
    switch (code) {
    case 2:
        key = u"CatalogViewPidUrl";
        break;
    case 3:
        key = u"CatalogViewPhidUrl";
        break;
    case 4:
        key = u"CatalogViewPidConfirmUrl";
        break;
    case 7:
        key = u"CatalogRentPidConfirmUrl";
        break;
    case 6:
        key = text && *text ? text : nullptr;
        break;
    default:
        break;
    }
    StringId url;
    Result result = Error;
    if (code == 5) {
        // The text is the address itself.
        if (text && *text) {
            url = StringId(text);
            result = Ok;
        }
    } else if (urls && key) {
        result = urls->getUrl(&url, key, static_cast<unsigned long long>(number));
    }
    if (result != Ok || url.isNull()) {
        ZLOG(sLog, 3, u"%llu GameKitFramework1::openCatalogPage - getUrl returned Error.\n", GameKitUll(doid_));
        return;
    }
    openPage(url, code == 4 ? u"Zamta_Confirm_Purchase" : u"Zamta_Catalog");
}

void GameKitFramework1::openTipjarHistory(u64 pilot, u64 tipjarPoid)
{
    if (diraType_ != GameKitClob || pilot == 0 || tipjarPoid == 0)
        return;
    auto* urls = environment_ ? static_cast<PixUrlGenerate*>(environment_->variable(StringId(u"urlGenerator")))
                              : nullptr;
    StringId url;
    if (!urls || urls->getUrl(&url, u"TipjarHistoryUrl", static_cast<unsigned long long>(tipjarPoid),
                              static_cast<unsigned long long>(pilot)) != Ok ||
        url.isNull()) {
        ZLOG(sLog, 3, u"%llu no tip jar history address for jar %llu\n", GameKitUll(doid_), GameKitUll(tipjarPoid));
        return;
    }
    openPage(url, u"Zamta_Catalog");
}

void GameKitFramework1::onTipjarOwnerName(PoXmlElement* root)
{
    const WChar* found = root ? root->searchTreeForStringValue(u"OwnerName", -1) : nullptr;
    if (!found)
        ZLOG(sLog, 3, u"%llu tipjar owner name response was valid, but did not contain a name!", GameKitUll(doid_));
    const WChar* owner = found ? found : u"";
    ZLOG(sLog, 4, u"%llu tipjar owner name response: %s", GameKitUll(doid_), owner);
    if (tipDialog_ || saveLayoutDialog_) {
        endTip();
        return;
    }
    PixNoticeDialogWithEditBoxMaker* maker = editBoxDialogMaker();
    if (maker) {
        WChar title[256];
        WChar message[4096];
        SnprintfU(title, std::size(title), u"Tip %s!", owner);
        SnprintfU(message, std::size(message),
                  u"PLEASE NOTE: Please be careful when tipping, as it cannot be undone.\n\nHow many Zamtabucks "
                  u"would you like to tip %s?",
                  owner);
        tipDialog_ = maker->openDialogWithEditBox(title, message, u"", u"Tip", 0, this);
    }
    // Without a dialog nobody can answer: the tip ends.
    if (!tipDialog_)
        endTip();
}

void GameKitFramework1::endTip()
{
    tipper_ = tipjarPoid_ = 0;
    tipAnonymous_ = false;
}

void GameKitFramework1::onSecureActionRequest(u64 requester, const GameKitFrameworkDeve& record)
{
    const GameKitSecureAction& action = record.secureAction;
    if (requester != action.avoid) {
        ZLOG(sLog, 3, u"%llu Ignoring request from authdoid %lld to perform secureAction for avoid %lld.\n",
             GameKitUll(doid_), static_cast<long long>(requester), static_cast<long long>(action.avoid));
        return;
    }
    if (!scriptEngine_)
        return;
    const ScriptValue commands = piecePropertyValue(action.component, "commands");
    if (!commands.isTable() || static_cast<int>(action.n) >= scriptEngine_->tableLength(commands))
        return;
    const ScriptValue entry = scriptEngine_->getTableValue(commands, ScriptValue(static_cast<int>(action.n) + 1));
    if (!entry.isTable())
        return;
    const int length = scriptEngine_->tableLength(entry);
    auto element = [&](int i) { return scriptEngine_->getTableValue(entry, ScriptValue(i)); };
    const ScriptValue code = element(1);
    if (!code.isNumber())
        return;
    const int c = static_cast<int>(code);
    if (c == 8 && length >= 3) {
        const ScriptValue object = element(3);
        if (object.isNumber() && static_cast<double>(object) != 0.0)
            sendTeleportRequest(action.avoid, object.toUint64(), Triple(0, 0, 0), 0.0, -1);
    } else if (c == 9 && length >= 6) {
        const ScriptValue x = element(3), y = element(4), z = element(5), heading = element(6);
        if (!x.isNumber() || !y.isNumber() || !z.isNumber() || !heading.isNumber())
            return;
        const ScriptValue layer = element(7);
        sendTeleportRequest(action.avoid, 0, Triple(x, y, z), heading, layer.isNumber() ? static_cast<int>(layer) : -1);
    }
}

void GameKitFramework1::onTipRequest(u64 requester, const GameKitFrameworkDeve& record)
{
    const GameKitTip& tip = record.tip;
    if (requester != tip.avoid) {
        ZLOG(sLog, 3, u"%llu Ignoring request from authdoid %lld to give a tip for avoid %llu.\n", GameKitUll(doid_),
             static_cast<long long>(requester), GameKitUll(tip.avoid));
        return;
    }
    sendTip(tip.avoid, tip.tipjarDoid, tip.tipAmount, tip.isAnonymous != 0);
}

void GameKitFramework1::sendTip(u64 tipper, u64 tipjarPoid, u32 amount, bool anonymous)
{
    PixAvManClient* c = newServiceRequest(tipjarPoid, u"Tipping", u"tip");
    if (!c)
        return;
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"tipperAvoid", tipper, true);
    q->setNumericValue(u"tipjarPoid", tipjarPoid, true);
    q->setNumericValue(u"tipAmount", amount, true);
    q->setNumericValue(u"anonymousTip", anonymous ? 1 : 0, true);
    c->avManClientRequest()->startRequest();
}

void GameKitFramework1::emptyTipjar(u64 requester, const GameKitFrameworkDeve& record)
{
    const u64 poid = record.empty.tipjarDoid;
    PixAvManClient* c = newServiceRequest(poid, u"Tipping", u"empty");
    if (!c)
        return;
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"tipjarPoid", poid, true);
    q->setNumericValue(u"requestor", requester, true);
    c->avManClientRequest()->startRequest();
}
