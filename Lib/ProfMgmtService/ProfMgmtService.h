// The profiling page on the local service host ("ProfMgmtService"): the profiling service's
// accounts with their time per step, users and budgets, a page per account with its regions, and
// the switch. Without a profiling service every page says it is not compiled in.
#pragma once

#include "AvMan/PixAvManSession.h"

class PixProfService;

class ProfMgmtServiceFactory final : public PixAvManSessionFactory
{
public:
    // The program registers the factory itself.
    void registerWithHost(PixAvManServiceHost*) override {}
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"CPU profiling service"; }
    // The service each request reads (DefaultProfService when none is given).
    void setProfService(PixProfService* service) { service_ = service; }

private:
    PixProfService* service_ = nullptr;
};

ProfMgmtServiceFactory* NewProfMgmtServiceFactory();
