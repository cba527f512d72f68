// The cache-revision manager's readers of outside text: the serial file and the server's paths.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

// The serial file's number: UTF-8 text, surrounding blanks and line ends ignored, read as an
// unsigned number whose base follows its prefix ("0x" hexadecimal, "0" octal, else decimal).
bool CacheRevisionParseSerial(const std::string& bytes, u64* serial);

// Whether a server-given path may be invalidated: it begins with "/", and holds no ".."
// component, "\", NUL or control character.
bool CacheRevisionPathBelowRoot(const std::u16string& path);
