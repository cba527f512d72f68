/*
 * Links the activity-flag manager to the service-request clients and the browser windows. The
 * manager calls in here to start or cancel a create check or to open a page, and the check's XML
 * answer or error goes back to it as one call. check_ holds the request in flight and is emptied
 * on answer, error and cancel alike.
 */
#include "Client/ClientActivityFlags.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"

namespace {

// Collects an answer element's XML text for the log.
class XmlText final : public PixXmlTextSink
{
public:
    void appendText(const WChar* text, size_t length) override { text_.append(text, length); }
    std::u16string text_;
};

}  // namespace

// manager_ gets this object as both its service and its page opener; listing_ is built over
// manager_, so manager_ must stay declared before it.
ClientActivityFlags::ClientActivityFlags(PixEnvironment* env, PixGuiManMessageManager* bar,
                                         PoxAvManClientFactory* clients)
    : env_(env), clients_(clients), manager_(bar, this, this),
      listing_(&manager_, GetOidpropManager(env), GetAutoCausalityTaskRequestAdapter(env))
{
    manager_.setEnvironment(env);
    spawner_ = static_cast<PixOutZamtaWindowSpawner*>(env->variable(StringId(OutZamtaWindowSpawnerEnvName)));
    transitions_ =
        static_cast<PixOutZamtaTransitionManager*>(env->variable(StringId(OutZamtaTransitionManagerEnvName)));
}

ClientActivityFlags::~ClientActivityFlags()
{
    // Another manager may have been published since, so the entry is cleared only while it is
    // still this one.
    if (GetActivityFlagClientManager(env_) == static_cast<PixActivityFlagClientManager*>(&manager_))
        SetActivityFlagClientManager(env_, nullptr);
    // The pending request reports to this object and must not outlive it.
    cancelCreateCheck();
}

void ClientActivityFlags::requestCreateCheck(u64 pilotDoid)
{
    cancelCreateCheck();
    PixAvManClient* client = clients_->newAvManClient(__FILE__, __LINE__);
    client->setAuthDoid(pilotDoid);
    client->setService(u"ActivityFlag");
    client->setCommand(u"create");
    client->setXmlUser(this);
    client->httpQuery()->setNumericValue(u"ihostdoid", pilotDoid, true);
    client->httpQuery()->setNumericValue(u"host", pilotDoid, true);
    client->httpQuery()->setBoolValue(u"checking", true, true);
    // Stored before the start, so an answer delivered inside startRequest() empties check_ and no
    // finished request is left in it.
    check_ = client->avManClientRequest();
    check_->startRequest();
}

void ClientActivityFlags::cancelCreateCheck()
{
    if (check_ == nullptr)
        return;
    // check_ is emptied before the cancel, so a call back into this object meanwhile finds nothing
    // pending.
    PixRequest* check = check_;
    check_ = nullptr;
    check->cancelRequest();
}

void ClientActivityFlags::openPage(const WChar* windowName, const std::u16string& url)
{
    if (spawner_ != nullptr)
        spawner_->createOrReuseOutZamtaWindowWithId(windowName, windowName, url.c_str(), true);
    if (transitions_ != nullptr)
        transitions_->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
}

void ClientActivityFlags::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    // Emptied before the manager hears, so a new check it asks for does not cancel the finished
    // request. A null root still reaches the manager, with nothing filled in.
    check_ = nullptr;
    ActivityFlagServiceAnswer answer;
    if (root != nullptr) {
        if (PiXmlValue* result = GetXmlValueAtPath(root, u"Result")) {
            answer.hasResult = true;
            answer.result = result->int64Value();
        }
        if (const WChar* key = GetXmlStringValueAtPath(root, u"UrlKey")) {
            answer.hasUrlKey = true;
            answer.urlKey = key;
        }
        answer.hasError = GetXmlElementAtPath(root, u"Error") != nullptr;
        XmlText text;
        root->printToSink(text, true, true, false);
        answer.xml = text.text_;
    }
    manager_.onServiceAnswer(answer);
}

void ClientActivityFlags::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    check_ = nullptr;
    manager_.onServiceError(text != nullptr ? text : u"");
}

std::unique_ptr<ClientActivityFlags> MakeClientActivityFlags(PixEnvironment* env, PoxAvManClientFactory* clients)
{
    PixGuiManMessageManager* bar = env != nullptr ? GetGuiManMessageManager(env) : nullptr;
    if (bar == nullptr || clients == nullptr)
        return nullptr;
    auto flags = std::make_unique<ClientActivityFlags>(env, bar, clients);
    SetActivityFlagClientManager(env, &flags->manager());
    return flags;
}
