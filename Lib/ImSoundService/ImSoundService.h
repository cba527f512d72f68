// The messenger's sound, registered at start in the application's service registry.
//
// The sound service, configured, starts the driver over the sound device and publishes its three
// drivers; when the device does not open it publishes nothing (the application then reports the
// failure and publishes the silent drivers). Set Operating, it makes the sound manager over the
// published sample driver and the resources; each step it steps the manager and the drivers;
// released, it takes the manager and its drivers out of the environment and shuts the device.
//
// The interface-sound service plays a selector ("uisoundselector") through the UI sound player
// of the environment's sound manager.
#pragma once

class PixImService;

PixImService* NewImSoundService();
PixImService* NewImUiSoundService();
