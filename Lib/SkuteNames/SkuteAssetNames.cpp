/*
 * Cuts base names out of slash-separated asset paths and formats emotion file names, in buffers of
 * fixed size.
 */
#include "SkuteNames/SkuteAssetNames.h"

#include "UnicodeApi/StdlibU.h"

void AssetBaseName(WChar* buffer, const WChar* path, bool dropExtension)
{
    buffer[0] = 0;
    if (!path)
        return;
    const WChar* start = path;
    const WChar* dot = nullptr;
    const WChar* p = path;
    for (; *p; ++p) {
        // A dot before a slash belongs to a directory, so each slash forgets it: "a.b/c" has no
        // extension to drop and gives "c".
        if (*p == u'/')
            start = p + 1, dot = nullptr;
        else if (*p == u'.')
            dot = p;
    }
    const WChar* end = dropExtension && dot ? dot : p;
    int n = 0;
    for (const WChar* q = start; q < end && n < AssetBaseNameMax; ++q)
        buffer[n++] = *q;
    buffer[n] = 0;
}

StringId AssetBaseNameStringId(const StringId& path, bool dropExtension)
{
    if (path.isNull())
        return StringIdEmpty;
    WChar buffer[AssetBaseNameUnits];
    AssetBaseName(buffer, path.chars(), dropExtension);
    return StringId(buffer);
}

int MakeEmotionAssetPath(const WChar* directory, const WChar* name, const SkuteVariantPair* variant, WChar* buffer)
{
    if (!directory || !name)
        return 3;
    const WChar* sub = variant && variant->subDirectory ? variant->subDirectory : u"";
    const WChar* suffix = variant && variant->suffix ? variant->suffix : u"";
    // An empty sub also leaves out its slash: "wo", "wave" and the suffix "_b" give
    // "wo/wave_b.emotion".
    SnprintfU(buffer, SkuteAssetNameUnits, u"%s/%s%s%s%s.emotion", directory, sub, *sub ? u"/" : u"",
              *name ? name : u"missing_resource", suffix);
    return 0;
}
