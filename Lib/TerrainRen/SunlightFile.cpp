/*
 * Turns the XML root of a sunlight file into a SunlightFile and computes the texture corners of a
 * slice. ReadSunlightFile brings sizes, slices and positions into range and logs what it had to
 * change, so a flawed value does not reject the file; only a missing root, material or element
 * does. The material pointer refers into the XML tree, so the document must outlive the result.
 * The slice counts it yields are at least 1, which SunlightSliceTexCoords relies on when dividing
 * by them.
 */
#include "TerrainRen/SunlightFile.h"

#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"TerrainRen");

// Slice grids beyond this are taken as this (the grid divides texture coordinates).
constexpr int MaxSlicesPerAxis = 256;

// Takes the first child with the tag, and callers treat null as missing. The parent itself must
// not be null.
const PoXmlElement* Child(const PoXmlElement* parent, const WChar* tag)
{
    return parent->nthTagElement(tag, 0);
}

// An element without a value (empty, or holding elements) reads as 0.
int IntOf(const PoXmlElement* e)
{
    const PiXmlValue* v = e->value();
    return v != nullptr ? v->intValue() : 0;
}

// Like IntOf, reads an element without a value as 0, so an empty opacity element gives 0 while an
// absent one keeps the default 0.4.
float FloatOf(const PoXmlElement* e)
{
    const PiXmlValue* v = e->value();
    return v != nullptr ? v->floatValue() : 0.0f;
}

// The parameter missing is a log format that takes the file name as its one argument.
int SliceCount(const PoXmlElement* root, const WChar* tag, const WChar* missing, const WChar* fileName)
{
    const PoXmlElement* e = Child(root, tag);
    if (e == nullptr) {
        ZLOG(sLog, 2, missing, fileName);
        return 2;
    }
    // The lower bound keeps later divisions and remainders off zero. An empty element reads as 0
    // and becomes 1, whereas an absent one gives 2.
    return std::clamp(IntOf(e), 1, MaxSlicesPerAxis);
}

// The colour's digits after its prefix ("#", "0x" or "$") must be exactly six.
bool SixHexDigits(const PoXmlElement* element, WChar* error)
{
    // Without any text the result is false and error stays untouched; the message is written only
    // for a wrong length.
    const PoXmlElement* e = Child(element, u"color");
    const PiXmlValue* v = e != nullptr ? e->value() : nullptr;
    const WChar* text = v != nullptr ? v->stringValue() : nullptr;
    if (text == nullptr)
        return false;
    const WChar* digits = text;
    if (digits[0] == u'#' || digits[0] == u'$')
        digits += 1;
    else if (digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X'))
        digits += 2;
    // Counts characters without checking that they are hexadecimal: "#FF8040" gives 6 and passes,
    // "#FFF" gives 3 and fails.
    int n = 0;
    while (digits[n] != 0)
        ++n;
    if (n == 6)
        return true;
    // The length is fixed, so the caller's buffer must hold 256 characters.
    SnprintfU(error, 256, u"'%s' does not have six hexadecimal digits", text);
    return false;
}

} // namespace

bool ReadSunlightFile(const PoXmlElement* root, const WChar* fileName, SunlightFile* out)
{
    *out = SunlightFile{};
    // The root is tested here, which lets the code after the material check use it freely.
    out->material = root != nullptr ? Child(root, u"material") : nullptr;
    if (out->material == nullptr) {
        ZLOG(sLog, 2, u"tag=deb94f2a SunlightRenderer file '%s' error: no 'material' element found\n", fileName);
        return false;
    }
    if (const PoXmlElement* e = Child(root, u"opacity"))
        out->opacity = FloatOf(e);
    out->xslices = SliceCount(root, u"xslicenum",
                              u"tag=9d36e858 SunlightRenderer file '%s' warning: missing 'xslicenum' (assuming 2)\n",
                              fileName);
    out->yslices = SliceCount(root, u"yslicenum",
                              u"tag=9b7ac188 SunlightRenderer file '%s' warning: missing 'yslicenum' (assuming 2)\n",
                              fileName);
    const int slices = out->xslices * out->yslices;

    const int count = static_cast<int>(root->numChildren(u"element"));
    const int used = std::min(count, SunlightMaxElements);
    double sizeSquares = 0;
    bool anySun = false;
    for (int i = 0; i < used; ++i) {
        const PoXmlElement* el = root->nthTagElement(u"element", static_cast<u32>(i));
        SunlightElement s;
        if (const PoXmlElement* e = Child(el, u"size")) {
            s.size = FloatOf(e);
            // Written as a negated range so that NaN fails it too. Sizes from 0.4 to 0.6 are
            // reported but kept: 0.5 stays 0.5, 0.9 becomes 0.6 and 0.001 becomes 0.01.
            if (!(s.size >= 0.01f && s.size <= 0.4f)) {
                ZLOG(sLog, 2,
                     u"tag=ab6d966d SunlightRenderer file '%s' warning: 'size' element for element %d is out of bounds "
                     u"(%.02f should be between %.02f and %.02f, not to exceed %.02f)\n",
                     fileName, i, double(s.size), 0.01, 0.4, 0.6);
                s.size = s.size >= 0.01f ? std::min(s.size, 0.6f) : 0.01f;  // also when not a number
            }
        } else {
            ZLOG(sLog, 2, u"tag=4f43a9c1 SunlightRenderer file '%s' warning: missing 'size' for slice %d (assuming %.2f)\n",
                 fileName, i, 0.1);
        }
        if (const PoXmlElement* e = Child(el, u"slice")) {
            s.slice = IntOf(e);
            if (s.slice < 0 || s.slice >= slices) {
                ZLOG(sLog, 2,
                     u"tag=8336e25a SunlightRenderer file '%s' warning: 'slice' element for element %d is out of bounds "
                     u"(%d should be between 0 and %d)\n",
                     fileName, i, s.slice, slices - 1);
                // The remainder of a negative number is negative in C++, hence the added slices.
                // With 4 slices, -1 becomes 3 and 6 becomes 2.
                s.slice = ((s.slice % slices) + slices) % slices;
            }
        } else {
            s.slice = i % slices;
        }
        if (const PoXmlElement* e = Child(el, u"position")) {
            s.position = FloatOf(e);
            if (!(s.position >= -1.0f && s.position <= 1.0f)) {
                ZLOG(sLog, 2,
                     u"tag=ab9041d3 SunlightRenderer file '%s' warning: 'position' element for element %d is out of "
                     u"bounds (%.02f should be between -1.0 and 1.0)\n",
                     fileName, i, double(s.position));
                // NaN fails the comparison and ends at -1.
                s.position = s.position >= -1.0f ? std::min(s.position, 1.0f) : -1.0f;
            }
        } else {
            // Spreads elements along the line in a cycle of five: -1, -0.5, 0, 0.5, 1, then -1
            // again.
            s.position = static_cast<float>((i % 5) * 0.5 - 1);
            ZLOG(sLog, 2,
                 u"tag=d0efbc9a SunlightRenderer file '%s' warning: missing 'position' for slice %d (assuming %.2f)\n",
                 fileName, i, double(s.position));
        }
        WChar error[256] = {};
        u32 color = 0;
        // The length is checked only once the colour has parsed. If either step fails, the element
        // stays white.
        if (SearchXmlElementForColor(el, u"color", &color, error, 256) == Ok && SixHexDigits(el, error)) {
            s.color = color & 0xFFFFFF;
        } else {
            ZLOG(sLog, 2,
                 u"tag=b432ca27 SunlightRenderer file '%s' warning: missing or mal-formed 'color' element for element "
                 u"%d: %s\n",
                 fileName, i, error);
        }
        if (const PoXmlElement* e = Child(el, u"sun"))
            s.sun = IntOf(e) != 0;
        anySun = anySun || s.sun;
        sizeSquares += double(s.size) * double(s.size);
        out->elements.push_back(s);
    }

    // The loop above did not run in this case. The material is cleared so that a failed read
    // leaves no pointer behind.
    if (count == 0) {
        ZLOG(sLog, 2, u"tag=f2ecba2d SunlightRenderer file '%s' error: no 'element' element found\n", fileName);
        out->material = nullptr;
        return false;
    }
    // Tests the number found in the file, not the number used, so it can exceed the limit.
    if (count >= 9)
        ZLOG(sLog, 2, u"tag=a7840c07 SunlightRenderer file '%s' warning: %d elements are probably too many!\n", fileName,
             count);
    if (count > SunlightMaxElements)
        ZLOG(sLog, 2, u"SunlightRenderer file '%s' warning: only the first %d elements are used\n", fileName,
             SunlightMaxElements);
    // One element of size 0.1 adds 0.01 to the sum, or 1.33 percent. The warning threshold of 0.4
    // corresponds to 53.2 percent.
    const double coverage = 133.0 * sizeSquares;
    if (sizeSquares > 0.4)
        ZLOG(sLog, 2, u"tag=c5b8734c SunlightRenderer file '%s' warning: %.1f%% screen coverage is a lot!\n", fileName,
             coverage);
    else
        ZLOG(sLog, 4, u"SunlightRenderer file '%s' total screen coverage: %.1f%%\n", fileName, coverage);
    if (!anySun)
        ZLOG(sLog, 2, u"tag=454186d9 SunlightRenderer file '%s' warning: there are no 'sun' elements!\n", fileName);
    return true;
}

void SunlightSliceTexCoords(int slice, int xslices, int yslices, float out[4][2])
{
    // Slices are numbered along a row first: in a grid of 2 by 2, slice 3 is column 1, row 1.
    const int column = slice % xslices;
    const int row = slice / xslices;
    // Keeps filtering at the edges from picking up the neighbouring cell. For column 1 of 2, u
    // runs from 0.5039 to 0.9961 instead of 0.5 to 1.
    const float inset = 1.0f / 256.0f;
    const float u0 = float(column) / float(xslices) + inset;
    const float u1 = float(column + 1) / float(xslices) - inset;
    const float v0 = float(row) / float(yslices) + inset;
    const float v1 = float(row + 1) / float(yslices) - inset;
    const float coords[4][2] = {{u0, v1}, {u0, v0}, {u1, v0}, {u1, v1}};
    for (int k = 0; k < 4; ++k) {
        out[k][0] = coords[k][0];
        out[k][1] = coords[k][1];
    }
}
