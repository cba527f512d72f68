// The kit's one-shot requests to the world's services: messages with a help link, teleports and
// the return of objects to their owners. Each is started at once and not kept.
#include "GameKit/GameKitFramework1.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitRegistrations.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Unicode/UniString.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u32 kDecorateHelpTopic = 220;
constexpr u32 kEnabledDecorateTagsMessage = 8;
constexpr size_t kMessageCapacity = 256;

// The key of answer n (0 or 1) of a message.
std::u16string AnswerKey(const WChar* key, u32 n)
{
    return std::u16string(key) + (n == 0 ? u"0" : u"1");
}

}  // namespace

PixAvManClient* GameKitFramework1::newServiceRequest(u64 doid, const WChar* service, const WChar* command)
{
    PoxAvManClientFactory* factory = environment_ ? GetAvManClientFactory(environment_) : nullptr;
    if (!factory)
        return nullptr;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(doid);
    c->setAuthDoid(1);
    c->setService(service);
    c->setCommand(command);
    return c;
}

void GameKitFramework1::sendMessageWithHelp(u64 avatar, _dataDrivenSprintfHandle* message, u32 topic)
{
    WChar text[kMessageCapacity] = {};
    DataDrivenSnprintfU(text, kMessageCapacity, message, PoxHttpQuery());
    const StringId path = SprintfStringId(u"%u", PortableDataDrivenSprintfHandle(message));
    sendMessageWithHelpText(avatar, text, path.chars(), topic);
}

void GameKitFramework1::sendMessageWithHelpText(u64 avatar, const WChar* text, const WChar* path, u32 topic)
{
    PixAvManClient* c = newServiceRequest(avatar, u"message", u"add");
    if (!c)
        return;
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"initiatordoid", 1, true);
    q->setNumericValue(u"doid", avatar, true);
    q->setNumericValue(u"timeout", 30, true);
    q->setValue(u"text", text ? text : u"", true);
    q->setNumericValue(u"messagetype", 0, true);
    q->setValue(AnswerKey(u"answer", 0).c_str(), GuiConstantsCommonWordOk.text(), true);
    const StringId url = GenerateUrlWithDoid(u"HelpForTopic", topic);
    if (!url.isNull() && url.chars()[0] != 0) {
        q->setValue(AnswerKey(u"answer", 1).c_str(), u"More Info", true);
        q->setNumericValue(AnswerKey(u"answerCmdType", 1).c_str(), 1, true);
        q->setValue(AnswerKey(u"answerCmd", 1).c_str(), url.chars(), true);
    }
    q->setValue(u"oppath", path ? path : u"", true);
    c->avManClientRequest()->startRequest();
}

s32 GameKitFramework1::activityZoneValue()
{
    // The zone face reports no layer of its own yet: a kit in a zone sends the ground layer.
    return activityZone_ ? 0 : -1;
}

void GameKitFramework1::sendTeleportRequest(u64 avatar, u64 object, const Triple& position, double heading, s32 layer)
{
    if (avatar == 0)
        return;
    PixAvManClient* c = newServiceRequest(avatar, u"teleport", object != 0 ? u"gotoObject" : u"gotoDestination");
    if (!c)
        return;
    PoxHttpQuery* q = c->httpQuery();
    if (object != 0) {
        q->setNumericValue(u"objdoid", object, true);
        q->setNumericValue(u"requester", 1, true);
    } else {
        q->setValue(u"destination",
                    SprintfStringId(u"(%.5lf,%.5lf,%.5lf)", position.x(), position.y(), position.z()).chars(), true);
        q->setValue(u"heading", SprintfStringId(u"%g", heading).chars(), true);
        s32 value = layer;
        if (value == -1) {
            value = activityZoneValue();
            if (value == -1)
                value = 0;
        }
        q->setSignedNumericValue(u"layer", value, true);
    }
    q->setNumericValue(u"doid", avatar, true);
    ZLOG(sLog, 4, u"%lld starting pilot %lld teleport request (%s)\n", static_cast<long long>(doid_),
         static_cast<long long>(avatar), q->queryString() ? q->queryString() : u"");
    c->avManClientRequest()->startRequest();
}

void GameKitFramework1::repossessDoid(u64 object, u64 owner)
{
    if (owner == 0 || owner == 1) {
        ZLOG(sLog, 2, u"repossessDoid was erroneously requested to return doid %llu to avatar %llu", GameKitUll(object),
             GameKitUll(owner));
        return;
    }
    PixAvManClient* c = newServiceRequest(object, u"reposervice", u"repositionobject");
    if (!c)
        return;
    c->setXmlUser(this);
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"requesterDoid", owner, true);
    q->setNumericValue(u"doidtoreposition", object, true);
    q->setValue(u"position", u"avatar", true);
    ZLOG(sLog, 4, u"starting repo request (%s)\n", q->queryString() ? q->queryString() : u"");
    c->avManClientRequest()->startRequest();
}

void GameKitFramework1::onDecorateRequest(u64 requester, const GameKitFrameworkDeve& record)
{
    if (record.decorate.enabled && playerCanManipulate(requester))
        sendMessageWithHelp(requester, GameKitMessage(kEnabledDecorateTagsMessage), kDecorateHelpTopic);
}
