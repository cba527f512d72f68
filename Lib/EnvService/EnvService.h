// The environment page on the local service host ("environment"): query and change one variable,
// or dump them all through the environment's dump service ("envSelfDumpService").
//
// Variables whose names hold a secret's word ("password", "ticket", "sessionkey", "secret", in any
// case) are shown as "******"; they can still be set.
#pragma once

#include "AvMan/PixAvManSession.h"

#include <string>

class PixEnvironment;

class EnvServiceFactory final : public PixAvManSessionFactory
{
public:
    // The program registers the factory itself.
    void registerWithHost(PixAvManServiceHost*) override {}
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"Environment variable editing service"; }
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    PixEnvironment* environment() const { return environment_; }

private:
    PixEnvironment* environment_ = nullptr;
};

EnvServiceFactory* NewEnvServiceFactory();

// Whether a variable of this name holds a secret that pages never show.
bool EnvServiceIsSecretName(const std::u16string& name);
