// The logging page on the local service host ("LogManagementService"): for a facility, which
// sinks each priority reaches, and assigning the highest sink for a range of priorities of one
// facility or of all of them; changes are saved by the log service.
//
// A facility name the log service does not know changes nothing and shows all facilities; the
// page never makes a facility.
#pragma once

#include "AvMan/PixAvManSession.h"

class PixLogService;

class LogMgmtServiceFactory final : public PixAvManSessionFactory
{
public:
    // The process's log service unless another is given.
    explicit LogMgmtServiceFactory(PixLogService* service = nullptr);
    // The program registers the factory itself.
    void registerWithHost(PixAvManServiceHost*) override {}
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"System logging configuration service"; }
    PixLogService* logService() const { return service_; }

private:
    PixLogService* service_;
};

LogMgmtServiceFactory* NewLogMgmtServiceFactory();
