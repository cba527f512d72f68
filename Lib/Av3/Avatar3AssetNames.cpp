/*
 * Builds the file names of an avatar's assets by joining a library, the skeleton name, a folder
 * and a part name, and writes each into a buffer of the caller. The methods that need the skeleton
 * ask the source for it at every call through skeletonName, so a changed skeleton shows in the
 * next name without any cache to clear. They return 3 while it is unknown; otherwise the joined
 * text goes to Write, whose result they pass on.
 */
#include "Av3/Avatar3AssetNames.h"

#include <string>

namespace {

const WChar* const Folders[8] = {u"hd", u"hr", u"ub", u"lb", u"sh", u"gl", u"er", u"fc"};

std::u16string Library(const WChar* library)
{
    // Null and empty both fall back to "av", so the library segment of a path is never empty.
    return library != nullptr && library[0] != 0 ? std::u16string(library) : std::u16string(u"av");
}

std::u16string Text(const WChar* text)
{
    // A std::u16string must not be constructed from a null pointer, so null becomes empty text
    // here.
    return text != nullptr ? std::u16string(text) : std::u16string();
}

std::u16string NameOr(const WChar* name)
{
    return name != nullptr && name[0] != 0 ? std::u16string(name) : std::u16string(u"unspecified_resource");
}

// Writes at most SkuteAssetNameUnits units, the terminator included.
int Write(const std::u16string& text, WChar* out)
{
    // A null buffer gives 3, the same result the callers return for an unknown skeleton.
    if (out == nullptr)
        return 3;
    // The buffer's size is not passed in, so every caller must provide SkuteAssetNameUnits units.
    // A longer text is cut to leave room for the terminator, and the result is still 0.
    const size_t n = text.size() < static_cast<size_t>(SkuteAssetNameUnits - 1) ? text.size()
                                                                              : static_cast<size_t>(SkuteAssetNameUnits - 1);
    text.copy(out, n);
    // std::u16string::copy adds no terminator.
    out[n] = 0;
    return 0;
}

// Each "%s" of the pattern replaced by the skeleton name.
std::u16string Fill(const WChar* pattern, const std::u16string& skeleton, int times)
{
    std::u16string out;
    const std::u16string p = Text(pattern);
    int used = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // Only the first `times` places are filled and later ones are copied as they stand:
        // "%s_%s" with skeleton "abc" gives "abc_%s" for 1 and "abc_abc" for 2. Inserted text is
        // not scanned again, because the loop reads only the pattern.
        if (p[i] == u'%' && i + 1 < p.size() && p[i + 1] == u's' && used < times) {
            out += skeleton;
            ++used;
            ++i;
        } else {
            out += p[i];
        }
    }
    return out;
}

}  // namespace

Avatar3AssetNames::Avatar3AssetNames(PixAv3AssetNameSource* source) : source_(source)
{
    users_.setAssetNameInfo(this);
}

Avatar3AssetNames::~Avatar3AssetNames() = default;

const WChar* Avatar3AssetNames::SkinFolder(int skin)
{
    // A number outside 0 to 7 gives an empty string and not null, since callers append the result
    // to a std::u16string.
    return skin >= 0 && skin < 8 ? Folders[skin] : u"";
}

bool Avatar3AssetNames::skeletonName(std::u16string* out)
{
    // A missing source, a null name and an empty name all count as unknown, and *out is then left
    // untouched.
    const WChar* text = source_ != nullptr ? source_->assetSkeletonName() : nullptr;
    if (text == nullptr || text[0] == 0)
        return false;
    *out = text;
    return true;
}

int Avatar3AssetNames::composeAssetName(const WChar* library, const WChar* animation, WChar* name, int)
{
    // The variant number is ignored; the name is always the long form with library and skeleton
    // folder.
    return animationFileName(library, animation, name, false);
}

int Avatar3AssetNames::skuteFileName(const WChar* library, int skin, const WChar* skinName, WChar* name)
{
    std::u16string skeleton;
    if (!skeletonName(&skeleton))
        return 3;
    // With a null library, skeleton "abc", skin 1 and a null skin name this gives
    // "/Resources/av/abc/hr/unspecified_resource.skute".
    return Write(u"/Resources/" + Library(library) + u"/" + skeleton + u"/" + SkinFolder(skin) + u"/" +
                     NameOr(skinName) + u".skute",
                 name);
}

int Avatar3AssetNames::skeletonFileName(const WChar* library, WChar* name)
{
    std::u16string skeleton;
    if (!skeletonName(&skeleton))
        return 3;
    return Write(u"/" + Library(library) + u"/" + skeleton + u".skeleton", name);
}

int Avatar3AssetNames::aggregateSkinConfigName(WChar* name)
{
    std::u16string skeleton;
    if (!skeletonName(&skeleton))
        return 3;
    // The folder is fixed to "av" because this name takes no library.
    return Write(u"/av/" + skeleton + u".agsc", name);
}

int Avatar3AssetNames::morphFileName(const WChar* library, int skin, WChar* name)
{
    std::u16string skeleton;
    if (!skeletonName(&skeleton))
        return 3;
    // source_ can be used without a check here: skeletonName succeeds only when there is a source.
    const WChar* head = source_->assetHeadSkuteName();
    // Only skin 0 has a morph name, which is why its folder "hd" is written out below.
    if (skin != 0 || head == nullptr || head[0] == 0)
        return 3;
    return Write(Library(library) + u"/" + skeleton + u"/hd/" + head + u".morph", name);
}

int Avatar3AssetNames::animationFileName(const WChar* library, const WChar* format, WChar* name, bool shortName)
{
    std::u16string skeleton;
    if (!skeletonName(&skeleton))
        return 3;
    // The short form has no library or folder and fills up to two places; the long form already
    // names the skeleton as a folder and fills one.
    if (shortName)
        return Write(Fill(format, skeleton, 2) + u".animation", name);
    return Write(Library(library) + u"/" + skeleton + u"/" + Fill(format, skeleton, 1) + u".animation", name);
}

int Avatar3AssetNames::emotionFileName(const WChar* library, const WChar* emotion, WChar* name)
{
    return emotionFileName(library, emotion, nullptr, name);
}

int Avatar3AssetNames::emotionFileName(const WChar* library, const WChar* emotion, const SkuteVariantPair* variant,
                                       WChar* name)
{
    std::u16string skeleton;
    if (!skeletonName(&skeleton))
        return 3;
    const std::u16string prefix = variant != nullptr ? Text(variant->subDirectory) : std::u16string();
    const std::u16string suffix = variant != nullptr ? Text(variant->suffix) : std::u16string();
    // The slash after the subdirectory is added only when there is one: "x", "smile" and suffix
    // "_2" give "av/abc/x/smile_2.emotion", and without a variant "av/abc/smile.emotion".
    return Write(Library(library) + u"/" + skeleton + u"/" + prefix + (prefix.empty() ? u"" : u"/") + Text(emotion) +
                     suffix + u".emotion",
                 name);
}

int Avatar3AssetNames::emoticonFileName(const WChar* library, const WChar* format, WChar* name)
{
    std::u16string skeleton;
    if (!skeletonName(&skeleton))
        return 3;
    return Write(Library(library) + u"/" + skeleton + u"/" + Fill(format, skeleton, 1) + u".smi", name);
}

int Avatar3AssetNames::expressionFileName(const WChar* library, const WChar* expression, WChar* name)
{
    std::u16string skeleton;
    if (!skeletonName(&skeleton))
        return 3;
    return Write(Library(library) + u"/" + skeleton + u"/" + Text(expression) + u".expression", name);
}

int Avatar3AssetNames::textureFileName(const WChar* library, int skin, int, const WChar* texture, WChar* name)
{
    std::u16string skeleton;
    if (!skeletonName(&skeleton))
        return 3;
    // A shared skin leaves the skeleton folder out of the path, yet the call still needs a known
    // skeleton to get this far. No extension is added in either form, so the texture name must
    // bring its own.
    if (IsSkinShared(skin))
        return Write(Library(library) + u"/" + SkinFolder(skin) + u"/" + NameOr(texture), name);
    return Write(Library(library) + u"/" + skeleton + u"/" + SkinFolder(skin) + u"/" + NameOr(texture), name);
}

int Avatar3AssetNames::libraryFileName(const WChar* library, const WChar* file, WChar* name)
{
    return Write(Library(library) + u"/" + NameOr(file), name);
}

int Avatar3AssetNames::scriptFileName(const WChar* library, u64 number, WChar* name)
{
    std::u16string skeleton;
    if (!skeletonName(&skeleton))
        return 3;
    // Decimal digits are plain ASCII, so widening them one by one gives valid UTF-16: number 12
    // ends in "zs12.zs".
    const std::string digits = std::to_string(number);
    return Write(Library(library) + u"/" + skeleton + u"/zs" + std::u16string(digits.begin(), digits.end()) + u".zs",
                 name);
}
