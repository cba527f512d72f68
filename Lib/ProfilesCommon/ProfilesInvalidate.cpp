#include "ProfilesCommon/ProfilesInvalidate.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"ProfilesCommon");

// Owns itself from the start of its request to the answer or the failure.
class ProfilesFireAndForgetUpdate final : public PixAvManClientXmlUser
{
public:
    void start(PoxAvManClientFactory* factory, u64 avatarDoid, const WChar* calcName)
    {
        PixAvManClient* client = factory->newAvManClient("Lib/ProfilesCommon/ProfilesInvalidate", __LINE__);
        client->setAuthDoid(1);
        client->setAvManDoid(avatarDoid);
        client->setService(u"Profiles");
        client->setCommand(u"calcinvalidate");
        client->setXmlUser(this);
        client->httpQuery()->setNumericValue(u"adoid", avatarDoid, true);
        client->httpQuery()->setValue(u"calcname", calcName != nullptr ? calcName : u"", true);
        client->avManClientRequest()->startRequest();
    }

    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override { delete this; }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        ZLOG(sLog, 3, u"ProfilesFireAndForgetUpdate::onAvManClientXmlUserError - %s\n", text != nullptr ? text : u"");
        delete this;
    }
};

}  // namespace

void ProfilesInvalidateFireAndForget(PoxAvManClientFactory* factory, u64 avatarDoid, const WChar* calcName)
{
    SuspendCausalityIf suspend(true);
    (new ProfilesFireAndForgetUpdate())->start(factory, avatarDoid, calcName);
}
