// A real avatar object for the experience tests, made and deleted in a source of its own (the
// avatar's headers and the experience's do not meet in one source).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiDira;
class PixEnvironment;

// An "Avatar3" of skeleton "ft0" in the environment, operating as the source of truth.
PiDira* NewSeatedTestAvatar(PixEnvironment* env, u64 doid);
void DeleteSeatedTestAvatar(PiDira* avatar);
