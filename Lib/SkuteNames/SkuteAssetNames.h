// Small helpers for skeleton-specific asset names.
#pragma once

#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "ZamtaCore/StringId.h"

// Characters of a base name, and the buffer that holds one with its terminator.
constexpr int AssetBaseNameMax = 27;
constexpr int AssetBaseNameUnits = 28;

// The part of path after its last "/", without the part from its last "." when dropExtension
// and there is one, cut to AssetBaseNameMax characters, into buffer (AssetBaseNameUnits units).
void AssetBaseName(WChar* buffer, const WChar* path, bool dropExtension);
// The same as a StringId; the empty one for a null path.
StringId AssetBaseNameStringId(const StringId& path, bool dropExtension);
// "<directory>/<sub-directory>/<name><suffix>.emotion" into buffer (SkuteAssetNameUnits units); an
// empty name becomes "missing_resource". 3 when the directory or the name is missing, else 0.
int MakeEmotionAssetPath(const WChar* directory, const WChar* name, const SkuteVariantPair* variant, WChar* buffer);
