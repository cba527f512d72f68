#include "Client/ClientAboutProductAssistant.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "TxmlSources/PoXmlElement.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

namespace {

LogFacilityHandle sLog(u"Client");

constexpr int kPriority = 2;

class ClientAboutProductAssistant final : public PoxClientAboutProductAssistant,
                                          public PixClientAboutProductAssistant,
                                          public PixAvManClientXmlUser
{
public:
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixClientAboutProductAssistant* aboutProductAssistant() override { return this; }

    void startOperating() override
    {
        if (environment_ == nullptr)
            return;
        requestFactory_ = GetAvManClientFactory(environment_);
        windowSpawner_ = static_cast<PixOutZamtaWindowSpawner*>(environment_->variable(OutZamtaWindowSpawnerEnvName));
        transitionManager_ =
            static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName));
    }
    void stopOperating() override { dropRequest(); }
    void clearConfiguredState() override
    {
        dropRequest();
        environment_ = nullptr;
        productId_ = 0;
        requestFactory_ = nullptr;
        transitionManager_ = nullptr;
        windowSpawner_ = nullptr;
    }
    ~ClientAboutProductAssistant() override { dropRequest(); }

    void displayInfoAboutPoid(u64 poid) override
    {
        if (!showPage(u"AboutPoidUrl", poid))
            ZLOG(sLog, kPriority,
                 u"tag=3bd8a024 ClientAboutProductAssistant::displayInfoAboutPoid - GenerateUrlWithDoid returned NULL.\n");
    }
    void displayInfoAboutDoid(u64 doid) override
    {
        if (!showPage(u"AboutDoidUrl", doid))
            ZLOG(sLog, kPriority,
                 u"ClientAboutProductAssistant::displayInfoAboutDoid - GenerateUrlWithDoid returned NULL.\n");
    }
    void displayInfoAboutEditable(PixEditableObject* object) override
    {
        if (object == nullptr)
            return;
        u64 doid = 0;
        FidGuardedCall(object, [&] { doid = object->doid(); });
        if (doid != 0)
            displayInfoAboutDoid(doid);
    }
    void displayInfoAboutItem(PixClientAboutItem* item) override
    {
        if (item != nullptr)
            displayInfoAboutPoid(item->poid());
    }
    void displayHelpForProduct(u64 productId) override
    {
        dropRequest();
        productId_ = productId;
        if (requestFactory_ == nullptr) {
            firePageStep2(0);
            return;
        }
        topicRequest_ = requestFactory_->newAvManClient(__FILE__, __LINE__);
        topicRequest_->setService(u"Product");
        topicRequest_->setCommand(u"getproducthti");
        topicRequest_->httpQuery()->setNumericValue(u"ProductId", productId, true);
        topicRequest_->setXmlUser(this);
        topicRequest_->avManClientRequest()->startRequest();
    }
    void displayHelpTopic(u64 topicId) override { firePageStep2(topicId); }

    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        topicRequest_ = nullptr;
        u64 topic = 0;
        if (root == nullptr || !root->searchTreeForNumericValue(u"HelpTopicId", &topic, -1))
            topic = 0;
        firePageStep2(topic);
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        topicRequest_ = nullptr;
        ZLOG(sLog, kPriority, u"Error while trying to get helpTopicId for productId %llu: %s\n",
             static_cast<unsigned long long>(productId_), text != nullptr ? text : u"");
        firePageStep2(0);
    }

private:
    bool showPage(const WChar* urlName, u64 id)
    {
        const StringId url = GenerateUrlWithDoid(urlName, id);
        if (url == StringIdNull || url.chars() == nullptr)
            return false;
        if (windowSpawner_ != nullptr)
            windowSpawner_->spawnWindow(url.chars(), u"Zamta_Help", true);
        if (transitionManager_ != nullptr)
            transitionManager_->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
        return true;
    }
    void firePageStep2(u64 topicId)
    {
        if (!showPage(u"HelpForTopic", topicId))
            ZLOG(sLog, kPriority,
                 u"tag=1085e49f ClientAboutProductAssistant::firePageStep2 - GenerateUrlWithDoid returned NULL.\n");
    }
    void dropRequest()
    {
        if (topicRequest_ != nullptr) {
            PixAvManClient* running = topicRequest_;
            topicRequest_ = nullptr;
            running->avManClientRequest()->cancelRequest();
        }
    }

    PixEnvironment* environment_ = nullptr;
    u64 productId_ = 0;
    PixAvManClient* topicRequest_ = nullptr;
    PoxAvManClientFactory* requestFactory_ = nullptr;
    PixOutZamtaTransitionManager* transitionManager_ = nullptr;
    PixOutZamtaWindowSpawner* windowSpawner_ = nullptr;
};

} // namespace

PoxClientAboutProductAssistant* NewClientAboutProductAssistant()
{
    return ZAMTA_NEW_TAG("ClientAboutProductAssistant", SystemNew, false) ClientAboutProductAssistant();
}
