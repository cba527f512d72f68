#include "PobMessage/PobSyncFunctions.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "PobMessage/Pob.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaText/Name.h"

namespace {

// The answer tree of one request; freed with the scope.
class Answer
{
public:
    Answer() : element_(NewXmlElement()) {}
    ~Answer() { element_->deleteMe(); }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    PoXmlElement* element() const { return element_; }
    bool number(const WChar* key, u64* out) const { return element_->searchTreeForNumericValue(key, out, -1); }

private:
    PoXmlElement* element_;
};

// A request to the service with the answer bound to the element; the caller adds query keys.
PixAvManClient* NewRequest(PoxAvManClientFactory* factory, const WChar* service, const WChar* command, u64 targetDoid,
                           const Answer& answer, int line)
{
    PixAvManClient* client = factory->newAvManClient("Lib/PobMessage/PobSyncFunctions", line);
    client->setService(service);
    client->setCommand(command);
    client->setAvManDoid(targetDoid);
    client->setAuthDoid(1);
    client->bindXmlElement(answer.element());
    return client;
}

WaitResult Fail(PixFiber* fiber, const Name& text)
{
    fiber->postError(text.text(), -1);
    return WaitResultFailed;
}

WaitResult AskForPob(PixFiber* fiber, PoxAvManClientFactory* factory, u64 poid, const Answer& answer)
{
    PixAvManClient* client = NewRequest(factory, u"pobman", u"getpobs", poid, answer, __LINE__);
    client->httpQuery()->setNumericValue(u"poid", poid, true);
    return fiber->wait(client->avManClientTaskRequest());
}

}  // namespace

WaitResult PobSyncGetPoidInfo(PixFiber* fiber, PoxAvManClientFactory* factory, u64 poid, u64* owner, u64* flags,
                              u64* productsPid)
{
    Answer answer;
    const WaitResult waited = AskForPob(fiber, factory, poid, answer);
    if (waited != WaitResultCompleted)
        return waited;
    u64 value = 0;
    *owner = answer.number(u"Owner", &value) ? value : 0;
    if (flags != nullptr)
        *flags = answer.number(u"Flags", &value) ? value : 0;
    if (productsPid != nullptr)
        *productsPid = answer.number(u"ProductsPid", &value) ? value : 0;
    return WaitResultCompleted;
}

WaitResult PobSyncUpdatePobFlagsAndPid(PixFiber* fiber, PoxAvManClientFactory* factory, u64 poid, u64 flags,
                                       u64 productsPid)
{
    Answer answer;
    PixAvManClient* client = NewRequest(factory, u"pobman", u"updatepob", poid, answer, __LINE__);
    client->httpQuery()->setNumericValue(u"poid", poid, true);
    client->httpQuery()->setNumericValue(u"flags", flags, true);
    client->httpQuery()->setNumericValue(u"productspid", productsPid, true);
    const WaitResult waited = fiber->wait(client->avManClientTaskRequest());
    if (waited != WaitResultCompleted)
        return waited;
    u64 success = 0;
    if (answer.number(u"Success", &success) && success != 0)
        return WaitResultCompleted;
    u64 code = 0;
    const WChar* details = nullptr;
    XmlExtractErrorCodeAndDetailsFromXmlElement(&code, &details, answer.element());
    fiber->postError(details, static_cast<int>(static_cast<u32>(code)));
    return WaitResultFailed;
}

WaitResult PobSyncGetZamtabucksAmountForDoid(PixFiber* fiber, PoxAvManClientFactory* factory, u64 avatarDoid,
                                             u64* amount)
{
    Answer answer;
    PixAvManClient* client = NewRequest(factory, u"moneyman", u"getbalance", avatarDoid, answer, __LINE__);
    client->httpQuery()->setNumericValue(u"avatardoid", avatarDoid, true);
    const WaitResult waited = fiber->wait(client->avManClientTaskRequest());
    if (waited != WaitResultCompleted)
        return waited;
    return answer.number(u"Balance", amount) ? WaitResultCompleted : WaitResultFailed;
}

WaitResult PobSyncTransferPoidToAvatar(u64 poid, u64 fromAvatar, u64 toAvatar, u64 transactionId, PixFiber* fiber,
                                       PoxAvManClientFactory* factory)
{
    const unsigned long long poidArg = poid;
    Name text;
    u64 details = 0;
    bool deed = false;
    {
        Answer pob;
        const WaitResult waited = AskForPob(fiber, factory, poid, pob);
        if (waited != WaitResultCompleted)
            return waited;
        u64 type = 0;
        if (!pob.number(u"Type", &type)) {
            text.sprintf(u"Could not get pob type for Poid: %llu", poidArg);
            return Fail(fiber, text);
        }
        deed = type == PobTypeDeed;
        if (deed && !pob.number(u"Details", &details)) {
            text.sprintf(u"Could not get pob details for Poid: %llu", poidArg);
            return Fail(fiber, text);
        }
        if (fromAvatar == 0 && !pob.number(u"Owner", &fromAvatar)) {
            text.sprintf(u"Could not get current owner for Poid: %llu", poidArg);
            return Fail(fiber, text);
        }
    }

    Answer answer;
    PixAvManClient* client = NewRequest(factory, u"GiveLend", u"initiategivelend", fromAvatar, answer, __LINE__);
    PoxHttpQuery* query = client->httpQuery();
    query->setNumericValue(u"donotsendfailuremesgs", 1, true);
    query->setNumericValue(u"doid1", fromAvatar, true);
    query->setValue(u"doid1name", u"doesntmatter", true);
    query->setNumericValue(u"doid2", toAvatar, true);
    query->setValue(u"description", u"doesntmatter", true);
    query->setNumericValue(u"islend", 0, true);
    query->setNumericValue(u"noask", 1, true);
    if (deed)
        query->setNumericValue(u"doidtogive", details, true);
    else
        query->setNumericValue(u"poidtogive", poid, true);
    query->setNumericValue(u"TransactionId", transactionId, true);
    query->setNumericValue(u"initiatorTransactionType", 4, true);
    query->setNumericValue(u"recipientTransactionType", 4, true);
    query->setNumericValue(u"Application", 2, true);
    query->setNumericValue(u"ApplicationReference", transactionId, true);
    const WaitResult waited = fiber->wait(client->avManClientTaskRequest());
    if (waited != WaitResultCompleted)
        return waited;
    u64 success = 0;
    if (answer.number(u"Success", &success) && success == 1)
        return WaitResultCompleted;
    text.sprintf(u"No success giving Poid: %llu, fromAvatar: %llu, toAvatar: %llu", poidArg,
                 static_cast<unsigned long long>(fromAvatar), static_cast<unsigned long long>(toAvatar));
    return Fail(fiber, text);
}
