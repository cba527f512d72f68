// A world object's presence as the host's inspector nodes read it.
#include "Host/HostPresenceFace.h"

#include "HostApi/PiWobPresence.h"
#include "Zamta/InterfaceStringId.h"

StringId HostPresenceInterfaceName() { return InterfaceStringIdFromTypeInfo(typeid(PiWobPresence)); }

u64 HostPresenceDoid(void* presence) { return static_cast<PiWobPresence*>(presence)->presenceDoid(); }

Triple HostPresencePosition(void* presence) { return static_cast<PiWobPresence*>(presence)->presencePosition(); }
