// The session's object-property database, registered at start in the session's service registry:
// configured, it publishes the database as the environment's object-property manager, fed by its
// own subscription client on the session's primary channel; it leaves the environment at release.
#pragma once

class PixImService;

// A new, unconfigured service (what the registry's slot makes).
PixImService* NewImOidpropService();
