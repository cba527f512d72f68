// Secrets masked in a text, for code that does not use Qt: the same rules as ImMaskSecrets
// (ImQt/ImSecretMask.h).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

std::u16string ImMaskSecretsText(const WChar* text);
