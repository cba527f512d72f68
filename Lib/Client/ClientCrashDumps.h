// Clean-up of the crash dumps in a folder after a login: new crash reports ("crashdump….txt") become
// ".dmp" files and are counted (the fact "CrashDumpCount"); of the dumps, only the newest 3 are
// kept, and of those only the ones at most 5 days older than the newest. Only regular files are
// renamed or deleted; a report whose ".dmp" name is taken is deleted instead of replacing the dump.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixDataWarehouseFactSender;

// Returns the number of new crash reports; sends the fact through sender (when given) for doid.
int MaybeCleanupCrashdumps(const std::string& folder, PixDataWarehouseFactSender* sender, u64 doid, double time);
