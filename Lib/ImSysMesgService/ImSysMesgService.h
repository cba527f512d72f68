// The session's system messages, registered at start in the session's service registry: once
// configured, the world's messages reach the messenger's manager over the session's channels, are
// answered back on them, and are shown in the strip given with setInfoMessageSink (none before).
// The channel's sound cues play through the environment's sound assets, silently when there are
// none.
#pragma once

class PixImService;

// A new, unconfigured service (what the registry's slot makes).
PixImService* NewImSysMesgService();
