/*
 * Edits the script as plain text, without parsing it: a rewrite finds the class id, then fixed
 * keywords after it, and splices new lines between the kept ends. A path passes two stages: the
 * chosen absolute path is first turned into its "../" form, and later checked and escaped as the
 * body of a quoted literal. The output string is set on success alone, so a refusal leaves the
 * caller's text as it was. The cuts count back a few characters from the keywords, so they rely on
 * two-blank indents and on line ends of one character.
 */
#include "GameKit/GameKitOverrideScript.h"

#include "UnicodeApi/StdlibU.h"

#include <algorithm>

namespace {

constexpr size_t npos = std::u16string::npos;

bool IsSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// Compares whole components, split at either slash: "a/../b" gives "a", ".." and is caught, while
// "a..b" passes. After the last component, start becomes size + 1, which ends the loop.
bool HasParentComponent(const std::u16string& path, size_t start = 0)
{
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (path.compare(start, end - start, u"..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::u16string Format(const WChar* format, int value)
{
    WChar buffer[64];
    SnprintfU(buffer, std::size(buffer), format, value);
    return buffer;
}

std::u16string FormatDouble(const WChar* format, double value)
{
    // %f writes no exponent, so a huge double prints over 300 digits; the buffer is sized for
    // that, unlike the 64 units for an int.
    WChar buffer[400];
    SnprintfU(buffer, std::size(buffer), format, value);
    return buffer;
}

// The text of the settings table, or false when a path or name cannot be a literal.
bool SettingsBlock(const std::vector<GameKitMaterialSettings>& settings, std::u16string* block)
{
    // The table's closing brace is left to the caller, because the text that follows it differs
    // between a new table and a replaced one.
    std::u16string b = u"  modelSettings = {\n";
    for (const GameKitMaterialSettings& m : settings) {
        std::u16string name;
        if (!GameKitLuaPathLiteral(m.name, &name))
            return false;
        b += u"      [\"" + name + u"\"] = {\n";
        const std::pair<const char16_t*, const std::u16string*> maps[] = {
            {u"colormap", &m.colormap}, {u"opacitymap", &m.opacitymap}, {u"cutoutmap", &m.cutoutmap}};
        for (const auto& [key, path] : maps) {
            // An empty path would be refused as a literal and fail the whole block, so an unset
            // map is skipped.
            if (path->empty())
                continue;
            std::u16string literal;
            if (!GameKitLuaPathLiteral(*path, &literal))
                return false;
            b += u"        " + std::u16string(key) + u" = \"" + literal + u"\",\n";
        }
        b += Format(u"        matnum = %d,\n", m.matnum);
        b += Format(u"        twosided = %d,\n", m.twosided);
        b += Format(u"        lit = %d,\n", m.lit);
        b += Format(u"        drawmode = %d,\n", m.drawmode);
        if (m.animtype > 0) {
            b += Format(u"        animtype = %d,\n", m.animtype);
            b += Format(u"        animloop = %d,\n", m.animloop);
            b += Format(u"        numframes = %d,\n", m.numframes);
            b += Format(u"        numstrips = %d,\n", m.numstrips);
            b += FormatDouble(u"        animspeed = %f,\n", m.animspeed);
            b += FormatDouble(u"        animarg = %f,\n", m.animarg);
            b += FormatDouble(u"        animarg2 = %f,\n", m.animarg2);
        }
        b += u"      },\n";
    }
    *block = b;
    return true;
}

GameKitOverrideRewrite Finish(std::u16string&& result, std::u16string* out)
{
    if (result.size() > GameKitOverrideScriptLimit)
        return GameKitOverrideRewrite::TooLong;
    *out = std::move(result);
    return GameKitOverrideRewrite::Rewritten;
}

}  // namespace

GameKitChosenPath GameKitRootRelativePath(const std::u16string& chosen, const std::u16string& root, std::u16string* out)
{
    std::u16string base = root;
    while (!base.empty() && IsSeparator(base.back()))
        base.pop_back();
    // The comparison is exact, including case and slash direction. The separator test keeps root
    // "C:/Game" from accepting "C:/GameOld/a.model".
    if (base.empty() || chosen.size() <= base.size() + 1 || chosen.compare(0, base.size(), base) != 0 ||
        !IsSeparator(chosen[base.size()]))
        return GameKitChosenPath::NotBelowRoot;
    size_t below = base.size();
    while (below < chosen.size() && IsSeparator(chosen[below]))
        ++below;
    if (below == chosen.size() || HasParentComponent(chosen, below))
        return GameKitChosenPath::NotBelowRoot;
    // With root "C:/Game/", "C:/Game/Art/a.model" becomes "../Art/a.model". The limit counts the
    // "../" too.
    const std::u16string relative = u"../" + chosen.substr(below);
    if (relative.size() > GameKitOverridePathLimit)
        return GameKitChosenPath::TooLong;
    *out = relative;
    return GameKitChosenPath::Ok;
}

bool GameKitLuaPathLiteral(const std::u16string& path, std::u16string* literal)
{
    // One leading "../" is stepped over before the ".." search, so "../Art/a.dds" passes and
    // "../../a.dds" fails. A colon in second place marks a drive letter.
    const size_t from = path.compare(0, 3, u"../") == 0 ? 3 : 0;
    if (path.size() <= from || IsSeparator(path[from]) || (path.size() > 1 && path[1] == u':') ||
        HasParentComponent(path, from))
        return false;
    std::u16string out;
    for (char16_t c : path) {
        if (c == 0 || c > 0xFF)
            return false;
        if (c == u'\\' || c == u'"') {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            out += u"\\n";
        } else if (c < 0x20 || c == 0x7F) {
            // A Lua decimal escape takes up to three digits, so all three are written: unit 1
            // before the digit 2 gives \0012, not \12, which would be one character.
            out += Format(u"\\%03d", c);
        } else {
            out += c;
        }
    }
    *literal = out;
    return true;
}

GameKitOverrideRewrite GameKitRewriteModel(const std::u16string& text, const std::u16string& classId,
                                           const std::u16string& model, std::u16string* out)
{
    if (text.size() > GameKitOverrideScriptLimit)
        return GameKitOverrideRewrite::TooLong;
    // An empty id would match at position 0, so it counts as not found.
    const size_t at = classId.empty() ? npos : text.find(classId);
    if (at == npos)
        return GameKitOverrideRewrite::ClassNotFound;
    const size_t modelAt = text.find(u"model", at);
    if (modelAt == npos || modelAt == 0)
        return GameKitOverrideRewrite::Malformed2;
    if (model.empty())
        return GameKitOverrideRewrite::NoModel;
    const size_t layoutAt = text.find(u"layoutClass", modelAt);
    if (layoutAt == npos)
        return GameKitOverrideRewrite::Malformed1;
    std::u16string literal;
    if (!GameKitLuaPathLiteral(model, &literal))
        return GameKitOverrideRewrite::BadPath;
    // One blank of the old indent is kept and the new line brings the second; the later cut keeps
    // the two blanks before "layoutClass".
    std::u16string result = text.substr(0, modelAt - 1);
    result += u" model = \"" + literal + u"\",\n";
    result += text.substr(layoutAt - 2);
    return Finish(std::move(result), out);
}

GameKitOverrideRewrite GameKitRewriteMaterials(const std::u16string& text, const std::u16string& classId,
                                               const std::vector<GameKitMaterialSettings>& settings, bool isNew,
                                               std::u16string* out)
{
    if (text.size() > GameKitOverrideScriptLimit)
        return GameKitOverrideRewrite::TooLong;
    const size_t at = classId.empty() ? npos : text.find(classId);
    if (at == npos)
        return GameKitOverrideRewrite::ClassNotFound;
    std::u16string block;
    if (isNew) {
        const size_t modelAt = text.find(u"model", at);
        const size_t comma = modelAt == npos ? npos : text.find(u',', modelAt);
        if (comma == npos)
            return GameKitOverrideRewrite::NotWritten;
        if (!SettingsBlock(settings, &block))
            return GameKitOverrideRewrite::BadPath;
        // Steps past the comma and the line end after it. When the comma is the last character,
        // comma + 2 exceeds the size and substr would throw, hence the clamp.
        const size_t split = std::min(comma + 2, text.size());
        return Finish(text.substr(0, split) + block + u"  },\n" + text.substr(split), out);
    }
    const size_t settingsAt = text.find(u"modelSettings = {", at);
    if (settingsAt == npos || settingsAt < 2)
        return GameKitOverrideRewrite::Malformed3;
    const size_t layoutAt = text.find(u"layoutClass", settingsAt);
    if (layoutAt == npos)
        return GameKitOverrideRewrite::Malformed4;
    if (!SettingsBlock(settings, &block))
        return GameKitOverrideRewrite::BadPath;
    // Starting three characters before "layoutClass" keeps the old line end and indent, so the
    // closing brace needs no newline here.
    return Finish(text.substr(0, settingsAt - 2) + block + u"  }," + text.substr(layoutAt - 3), out);
}
