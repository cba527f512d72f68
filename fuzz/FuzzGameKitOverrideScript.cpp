// The lab zone script rewrite with any script text and any chosen path: the first byte is the
// path's length, then the path and the script text, one code unit a byte. A rewrite keeps the text
// outside the new model line or settings table, writes the path as a literal that reads back as
// the path, and never grows past the script limit.
#include "GameKit/GameKitOverrideScript.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The body of a literal read back as Lua reads it.
std::u16string Unescape(const std::u16string& literal)
{
    std::u16string out;
    for (size_t i = 0; i < literal.size(); ++i) {
        char16_t c = literal[i];
        if (c == u'"' || c == u'\n')
            std::abort();  // a literal that ends early or spans lines
        if (c != u'\\') {
            out += c;
            continue;
        }
        Check(++i < literal.size());
        c = literal[i];
        if (c == u'n') {
            out += u'\n';
        } else if (c >= u'0' && c <= u'9') {
            Check(i + 2 < literal.size());
            out += static_cast<char16_t>((c - u'0') * 100 + (literal[i + 1] - u'0') * 10 + (literal[i + 2] - u'0'));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > 20000)
        return 0;
    const size_t pathLength = std::min<size_t>(data[0], size - 1);
    const std::u16string path(data + 1, data + 1 + pathLength);
    const std::u16string text(data + 1 + pathLength, data + size);
    const std::u16string classId = u"PIECE_CLASSES.lamp";

    std::u16string literal;
    if (GameKitLuaPathLiteral(path, &literal))
        Check(Unescape(literal) == path);

    std::u16string out;
    if (GameKitRewriteModel(text, classId, path, &out) == GameKitOverrideRewrite::Rewritten) {
        Check(out.size() <= GameKitOverrideScriptLimit);
        const size_t modelAt = text.find(u"model", text.find(classId));
        const size_t layoutAt = text.find(u"layoutClass", modelAt);
        const std::u16string head = text.substr(0, modelAt - 1);
        const std::u16string tail = text.substr(layoutAt - 2);
        Check(out.compare(0, head.size(), head) == 0);
        Check(out.size() >= head.size() + tail.size());
        Check(out.compare(out.size() - tail.size(), tail.size(), tail) == 0);
        Check(out.substr(head.size(), out.size() - head.size() - tail.size()) == u" model = \"" + literal + u"\",\n");
    }

    GameKitMaterialSettings material;
    material.name = u"m";
    material.colormap = path;
    material.animtype = data[0] & 1;
    for (bool isNew : {false, true}) {
        out.clear();
        if (GameKitRewriteMaterials(text, classId, {material}, isNew, &out) == GameKitOverrideRewrite::Rewritten) {
            Check(out.size() <= GameKitOverrideScriptLimit);
            if (!path.empty())  // an empty box writes no colour map line
                Check(out.find(u"colormap = \"" + literal + u"\",\n") != std::u16string::npos);
        }
    }
    return 0;
}
