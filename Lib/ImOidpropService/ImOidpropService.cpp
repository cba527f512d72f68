/*
 * Joins a property database to a subscription client and runs the pair as one session service. The
 * constructor links the two as sink and source, configure passes in the queue, scheduler and
 * environment services, setOperating starts both, and release stops and destroys them. The
 * environment pointer kept by configure is what release uses to withdraw the manager.
 */
#include "ImOidpropService/ImOidpropService.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Im/ImServices.h"
#include "Oidprop/PoxOVPClient.h"
#include "Oidprop/PoxOidpropDb.h"
#include "ZamtaCore/Heap.h"

namespace {

class OidpropService final : public PixImService
{
public:
    OidpropService()
    {
        db_->setName(u"ImOidpropDb");
        ovp_->setName(u"ImOVPClient");
        ovp_->setSingleChannel(true);
        ovp_->setOidpropSink(db_->asOidpropSink());
        db_->setOidpropSource(ovp_->asOidpropSource());
    }

    void configure(const ImServiceContext& context) override
    {
        env_ = context.environment;
        db_->setEventQueue(context.eventQueue);
        db_->setFiberTaskFactory(context.scheduler);
        db_->setCausalityFactory(context.causalityFactory);
        db_->setHomeDoidInQuery(true);
        ovp_->setEventQueue(context.eventQueue);
        // Without an environment nothing is published, and env_ stays null so that release skips
        // the withdrawal.
        if (env_ == nullptr)
            return;
        db_->setAvManClientFactory(GetAvManClientFactory(env_));
        ovp_->setEtpServiceManager(GetEtpServiceManager(env_));
        ovp_->setEtpConnectionManager(GetEtpConnectionManager(env_));
        SetOidpropManager(env_, db_->asOidpropManager());
    }
    void setOperating() override
    {
        if (db_->runMode() != RunModeOperating)
            db_->setRunMode(RunModeOperating);
        if (ovp_->runMode() != RunModeOperating)
            ovp_->setRunMode(RunModeOperating);
    }
    void step() override {}
    void release() override
    {
        // The manager is cleared only while it is still this database; one set by someone else
        // since then stays in place.
        if (env_ != nullptr && GetOidpropManager(env_) == db_->asOidpropManager())
            SetOidpropManager(env_, nullptr);
        if (ovp_->runMode() == RunModeOperating)
            ovp_->setRunMode(RunModeFrozen);
        if (db_->runMode() == RunModeOperating)
            db_->setRunMode(RunModeFrozen);
        // Both objects are frozen before either is deleted, because each was given a face of the
        // other. The service then deletes itself, so no member may be used afterwards.
        ovp_->deleteMe();
        db_->deleteMe();
        delete this;
    }

private:
    PoxOidpropDb* db_ = NewOidpropDb();
    PoxOVPClient* ovp_ = NewOVPClient();
    PixEnvironment* env_ = nullptr;
};

[[maybe_unused]] const bool sRegistered = ImRegisterService(ImServiceOidpropDatabase, &NewImOidpropService);

}  // namespace

PixImService* NewImOidpropService()
{
    return ZAMTA_NEW(OidpropService)();
}
