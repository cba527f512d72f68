// The messenger's animation asset manager, registered at start in the application's service
// registry: configured, it reads shared animations from the resources file system on the event
// queue's clock and publishes itself as "animationAssetManager"; stepped, it runs its cache and
// audit; released, it leaves the environment and frees its assets.
#pragma once

class PixImService;

// A new, unconfigured service (what the registry's slot makes).
PixImService* NewImAnimationService();
