// A data-warehouse fact about a presence where it is now, naming the world object it concerns.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;
class PixDataWarehouseFactSender;

// Nothing without a sender, a presence or a presence doid.
void DswobSendPresenceFact(PixDataWarehouseFactSender* sender, u32 code, PiWobPresence* presence, u64 objectDoid);
