// The messenger's physical environment, registered at start in the application's service
// registry: configured, it takes the script engine published as "scriptEngine" for its zone
// scripts and publishes its reader as "physEnv" and its controller as "PhysEnvController"; it
// leaves the environment when released.
#pragma once

class PixImService;

// A new, unconfigured service (what the registry's slot makes).
PixImService* NewImPhysEnvService();
