// Helpers many messenger windows share: the messenger's colour palette, URLs held as StringIds,
// the settings file, and the cipher of the remembered password.
#pragma once

#include "ZamtaCore/StringId.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QUrl>

class QSettings;

// The palette's colour at index 0 to 15; any other index (negative ones too) is invalid.
QColor ImColor(int index);

namespace ImFunctions {
// The URL in strict mode; StringIdNull logs and gives an empty URL.
QUrl stringIdUrlToQUrl(const StringId& url);
}  // namespace ImFunctions

// The messenger's settings: INI form in $XDG_CONFIG_HOME/Ostrel/ZamtaIM.conf (~/.config without
// the variable), readable by the user alone. The caller owns the object.
QSettings* ImNewSettings();
// Writes the settings out and keeps the file readable by the user alone.
void ImSyncSettings(QSettings& settings);

// The remembered password's key length in bytes.
constexpr int RememberedPasswordKeyLength = 16;
// The key of the remembered password: the setting "ImFunctions/rememberedPasswordKey" (32
// hexadecimal digits) or the built-in default. A key inside the program only obscures the stored
// password from a casual look; anyone with the program can read it.
QByteArray RememberedPasswordKey(QSettings* settings);

// AES-128-GCM: one version byte, a fresh 12-byte nonce, the ciphertext and the 16-byte tag. Empty
// text, a key of another length or a cipher failure give an empty array.
QByteArray encryptRememberedPassword(const QString& text, const unsigned char* key, int keyLength);
// The text, or an empty string for anything that does not authenticate (damaged, cut, another
// key, another form).
QString decryptRememberedPassword(const QByteArray& encrypted, const unsigned char* key, int keyLength);
