#include "SysMesgMessage/SysMesgSyncHelpers.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TxmlSources/PoXmlElement.h"

WaitResult SysMesgSyncSendSysMessageAndReturnResponse(PixFiber* fiber, PoxAvManClientFactory* factory, u64 target,
                                                      const WChar* text, const WChar* firstAnswer,
                                                      const WChar* secondAnswer, u64* result)
{
    PoXmlElement* answer = NewXmlElement();
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setAuthDoid(1);
    client->setAvManDoid(target);
    client->setService(u"message");
    client->setCommand(u"add");
    PoxHttpQuery* q = client->httpQuery();
    q->setNumericValue(u"doid", target, true);
    q->setNumericValue(u"initiatordoid", 1, true);
    q->setNumericValue(u"messagetype", SysMesgMessageTypeReceive, true);
    q->setNumericValue(u"timeout", 30, true);
    q->setValue(u"text", text != nullptr ? text : u"", true);
    q->setValue(u"answer0", firstAnswer != nullptr ? firstAnswer : u"", true);
    q->setNumericValue(u"answerCmdType0", 0, true);
    q->setValue(u"answer1", secondAnswer != nullptr ? secondAnswer : u"", true);
    q->setNumericValue(u"answerCmdType1", 0, true);
    client->bindXmlElement(answer);
    const WaitResult waited = fiber->wait(client->avManClientTaskRequest());
    if (waited == WaitResultCompleted && !answer->searchTreeForNumericValue(u"Result", result, -1)) {
        fiber->postError(u"No result element returned from SysMesgService", -1);
        *result = 1;
    }
    answer->deleteMe();
    return waited;
}
