// Piece commands on the source of truth: secure actions of a piece's command list (teleports),
// and the tip jars' tips and emptying through the Tipping service. Each acts only for the
// authenticated requester.
#include "GameKit/GameKitFramework1.h"

#include "GameKit/GameKitLog.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Script/PixScriptEngine.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"GameKit");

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
