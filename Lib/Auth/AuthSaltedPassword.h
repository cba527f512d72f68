// Salted password digests: 32 Base64 characters of {8 random salt bytes, MD5 of the salt followed
// by the password's UTF-8 bytes}.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// Writes the salted text of password into out (with its terminator, when out is not null) and
// answers 32; 0 when outSize is below 33 characters or no random salt can be had.
ZAMTA_KERNEL_API unsigned AuthCreateSaltedPassword(const WChar* password, WChar* out, unsigned outSize);
// Ok when password matches the salted text, else Error. Compares in constant time.
ZAMTA_KERNEL_API Result AuthVerifySaltedPassword(const WChar* password, const WChar* salted);
