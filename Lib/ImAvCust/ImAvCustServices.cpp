// The session's avatar-customisation groups and who's-online client as optional services,
// registered at start: the session finds them in its service registry.
#include "ImAvCust/ImAvCustServices.h"

#include "AvCust/PixAvCustManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Im/ImServices.h"
#include "WhosOnlineClient/PixWhosOnlineEtpClient.h"
#include "ZamtaCore/Heap.h"

namespace {

// The groups of the pilot: the buddy, ignore and watched groups, asked for when the pilot signs on.
class AvCustGroupsService final : public PixImService
{
public:
    void configure(const ImServiceContext& context) override
    {
        env_ = context.environment;
        manager_->setEventQueue(context.eventQueue);
        manager_->setCausalityFactory(context.causalityFactory);
        if (env_ != nullptr) {
            // The group manager and the client factory are looked up at this moment, so the
            // environment should hold them before the service is configured. The group manager may
            // be missing; asking for groups then fails later, with a log message.
            manager_->setGroupManager(GetGroupManager(env_));
            manager_->setAvManClientFactory(GetAvManClientFactory(env_));
            manager_->setEnvironment(env_);
            SetAvCustManager(env_, manager_);
            // ImAvCustGroupsOf() casts this entry back with an unchecked static_cast, so what is
            // stored under the name must be a PixAvCustGroups pointer.
            env_->setVariable(StringId(AvCustGroupsEnvName), manager_->avCustInterfaces()->avCustGroups());
        }
    }
    void setOperating() override { manager_->setRunMode(RunModeOperating); }
    void step() override {}
    void setPilotDoid(u64 doid) override
    {
        // An id that arrives before setOperating() is dropped, not kept for later, so the caller
        // has to set the service operating first.
        if (manager_->runMode() == RunModeOperating)
            manager_->setPilotDoid(doid);
    }
    void release() override
    {
        // Both entries are withdrawn before the manager is freed, so nobody can fetch a dangling
        // pointer from the environment.
        if (env_ != nullptr) {
            env_->setVariable(StringId(AvCustGroupsEnvName), nullptr);
            SetAvCustManager(env_, nullptr);
        }
        manager_->setRunMode(RunModeFrozen);
        manager_->deleteMe();
        // The service ends itself here; its owner must not touch it after release().
        delete this;
    }

private:
    PixAvCustManager* manager_ = NewAvCust1();
    PixEnvironment* env_ = nullptr;
};

// Presence of the buddies and of the pilot over the pilot's primary channel connection.
class WhosOnlineService final : public PixImService
{
public:
    void configure(const ImServiceContext& context) override
    {
        env_ = context.environment;
        client_->setEnvironment(env_);
        // The client is published as its user list face, the type ImWhosOnlineClientOf() casts
        // back to.
        if (env_ != nullptr)
            env_->setVariable(StringId(WhosOnlineEtpClientEnvName), client_->userList());
    }
    void setOperating() override
    {
        // Repeated calls do not set the mode again, so the client is not started twice.
        if (client_->runMode() != RunModeOperating)
            client_->setRunMode(RunModeOperating);
    }
    void step() override {}
    void release() override
    {
        if (env_ != nullptr)
            env_->setVariable(StringId(WhosOnlineEtpClientEnvName), nullptr);
        // A client that never operated is freed without being frozen first.
        if (client_->runMode() == RunModeOperating)
            client_->setRunMode(RunModeFrozen);
        client_->deleteMe();
        delete this;
    }

private:
    // Made together with the service, so release() has a client to free even when configure() was
    // never called.
    PoxWhosOnlineEtpClient* client_ = NewWhosOnlineEtpClient();
    PixEnvironment* env_ = nullptr;
};

PixImService* NewAvCustGroupsService()
{
    return ZAMTA_NEW(AvCustGroupsService)();
}

PixImService* NewWhosOnlineService()
{
    return ZAMTA_NEW(WhosOnlineService)();
}

// Registration is a side effect of initialising this constant; nothing reads the value. It happens
// during static initialisation, so the slots are filled without an explicit call.
[[maybe_unused]] const bool sGroupsRegistered = ImRegisterService(ImServiceAvCustGroups, &NewAvCustGroupsService);
[[maybe_unused]] const bool sWhosOnlineRegistered = ImRegisterService(ImServiceWhosOnlineClient, &NewWhosOnlineService);

}  // namespace

PixAvCustGroups* ImAvCustGroupsOf(PixEnvironment* environment)
{
    // No environment and no published entry both give null, so a caller can ask before the service
    // is configured or after it is released.
    return environment != nullptr ? static_cast<PixAvCustGroups*>(environment->variable(StringId(AvCustGroupsEnvName)))
                                  : nullptr;
}

PixWhosOnlineEtpClient* ImWhosOnlineClientOf(PixEnvironment* environment)
{
    return environment != nullptr
               ? static_cast<PixWhosOnlineEtpClient*>(environment->variable(StringId(WhosOnlineEtpClientEnvName)))
               : nullptr;
}
