// Drawing and wrapping the style mark-up: an element tree of texts, line breaks, emoticons and
// style elements.
#include "Font/FontFunctions.h"

#include "Fid/Fid.h"
#include "TxmlSources/PoXmlElement.h"

#include <algorithm>
#include <string>

namespace {

// Not owned, so it must stay alive while set. Wrapping reads it to reserve room; drawing does not
// use it.
PiFontEmoticons* sEmoticons = nullptr;

// The comparison is exact and case-sensitive; an element without a tag matches no name.
bool TagIs(const PoXmlElement* element, const char16_t* name)
{
    const WChar* tag = element->tag();
    return tag && std::u16string_view(tag) == name;
}

// The attributes an element gives its children.
int ChildAttributes(const PoXmlElement* element, int attributes)
{
    static const struct
    {
        const char16_t* name;
        int bit;
    } styles[] = {{u"BOLD", FontAttributesBold},           {u"ITALIC", FontAttributesItalic},
                  {u"UNDERLINE", FontAttributesUnderline}, {u"SHADOW", FontAttributesShadow},
                  {u"STRIKEOUT", FontAttributesStrikeout}};
    // Clears what the parents and the caller set, whereas the styles below add up: "BOLD" inside
    // "ITALIC" gives both. Other tags pass the attributes on unchanged.
    if (TagIs(element, u"REGULAR"))
        return 0;
    for (const auto& s : styles)
        if (TagIs(element, s.name))
            return attributes | s.bit;
    return attributes;
}

// A missing value and a null string both read as empty text.
std::u16string Value(const PoXmlElement* element)
{
    const PiXmlValue* value = element->value();
    const WChar* text = value ? value->stringValue() : nullptr;
    return text ? std::u16string(text) : std::u16string();
}

// Empty text creates no value, which Value reads back as empty.
PoXmlElement* NewElement(const char16_t* tag, const std::u16string& text)
{
    PoXmlElement* element = NewXmlElement();
    element->setTag(tag);
    if (!text.empty())
        element->createValue()->setStringValue(text.c_str());
    return element;
}

// x and y are the running position shared by the whole recursion, and startX is the column a line
// break returns to. Attributes travel as arguments instead, so a style ends with its element.
struct XmlDraw
{
    GrasterDesc* raster;
    int startX, width, height, color;
    const char* faceName;
    int pointSize, alignment;
    int x, y;

    void draw(const PoXmlElement* element, int attributes)
    {
        if (TagIs(element, u"TEXT")) {
            // Text above the raster's top is skipped without being measured, so x stays where it
            // was.
            if (y >= 0) {
                const std::u16string text = Value(element);
                int w = 0, h = 0;
                FontStringWidthHeight(text.c_str(), false, faceName, attributes, pointSize, alignment, &w, &h);
                FontDrawUnAntialiasedString(raster, text.c_str(), x, y, width, height, color, 0, faceName,
                                            attributes, pointSize, alignment);
                // The next text continues where this one ended: from x 10, a text 15 wide puts it
                // at 25, and a line break returns it to 10.
                x += w;
            }
        } else if (TagIs(element, u"LINEBREAK")) {
            x = startX;
            y += pointSize;
        }
        const int childAttributes = ChildAttributes(element, attributes);
        for (const PoXmlElement* child = element->firstChild(); child; child = child->nextSibling())
            draw(child, childAttributes);
    }
};

// x is the width used on the current line, width the widest line finished so far, and height the
// sum of the lines including the current one. They carry on through nested elements, so a line may
// run across several styles.
struct XmlWrap
{
    bool antiAlias;
    const char* faceName;
    int pointSize, alignment, limit;
    int x = 0, width = 0, height = 0;

    int measure(const std::u16string& text, int attributes) const
    {
        int w = 0, h = 0;
        FontStringWidthHeight(text.c_str(), antiAlias, faceName, attributes, pointSize, alignment, &w, &h);
        return w;
    }

    // Splits the text at index with the room left on the line.
    void split(PoXmlElement* parent, u32 index, PoXmlElement* element, int room, int attributes)
    {
        // Tries a break at a blank, then a hyphenated cut, then moves the whole text down. The
        // caller visits the same index again afterwards and so accounts for the pieces and the new
        // line break. This copy keeps the text available while the element's value is replaced.
        const std::u16string text = Value(element);
        auto rest = [&](size_t from) {
            from = std::min(from, text.size());
            while (from < text.size() && text[from] == u' ')
                ++from;
            return text.substr(from);
        };
        // The element keeps the head, followed by the line break and then the tail as a new
        // sibling, so the reading order and the surrounding style are preserved.
        auto finish = [&](const std::u16string& head, const std::u16string& tail) {
            element->createValue()->setStringValue(head.c_str());
            parent->insert(NewElement(u"LINEBREAK", u""), index + 1);
            if (!tail.empty())
                parent->insert(NewElement(u"TEXT", tail), index + 2);
        };
        // Searches from the end for the longest head. With 10 pixels per character and a room of
        // 60, "one two three" splits into "one" and "two three", as "one two" needs 70.
        for (size_t b = text.size(); b-- > 0;)
            if (text[b] == u' ' && measure(text.substr(0, b), attributes) < room) {
                finish(text.substr(0, b), rest(b));
                return;
            }
        const int hyphen = measure(u"-", attributes);
        // Reserves room for the hyphen: at the same widths "extraordinary" becomes "extr-" and
        // "aordinary", since four characters are the most that stay below 50.
        for (size_t k = text.size(); k >= 1; --k)
            if (measure(text.substr(0, k), attributes) < room - hyphen) {
                finish(text.substr(0, k) + u"-", rest(k));
                return;
            }
        const std::u16string trimmed = rest(0);
        if (x == 0) {
            // Already at a line start: one character goes on the line, so the wrapping advances.
            finish(trimmed.substr(0, 1), rest(1 + (text.size() - trimmed.size())));
            return;
        }
        // Nothing fits behind what is already on the line, so the break goes in front of the
        // element, which then starts the next line without its leading blanks.
        element->createValue()->setStringValue(trimmed.c_str());
        parent->insert(NewElement(u"LINEBREAK", u""), index);
    }

    void walk(PoXmlElement* parent, int attributes)
    {
        // The child count is read again on each pass because splitting inserts siblings. After an
        // insertion the index stays put, so the changed or new element there is processed next.
        for (u32 i = 0; i < parent->numChildren();) {
            PoXmlElement* element = parent->nthChild(i);
            if (TagIs(element, u"TEXT")) {
                const std::u16string text = Value(element);
                const int w = measure(text, attributes);
                // A single character at a line start stays, however wide.
                if (x + w > limit && !text.empty() && !(x == 0 && text.size() == 1)) {
                    split(parent, i, element, limit - x, attributes);
                    continue;
                }
                x += w;
            } else if (TagIs(element, u"LINEBREAK")) {
                height += pointSize;
                width = std::max(width, x);
                x = 0;
            } else if (TagIs(element, u"EMOTICON")) {
                const std::u16string name = Value(element);
                if (sEmoticons && sEmoticons->hasEmoticon(name.c_str())) {
                    // The test for x > 0 keeps an emoticon wider than the limit from getting one
                    // line break after another. An unknown emoticon takes no room.
                    if (x + pointSize > limit && x > 0) {
                        parent->insert(NewElement(u"LINEBREAK", u""), i);
                        continue;
                    }
                    x += pointSize;
                }
            } else {
                // Breaks inserted further down become children of the styled element, so its style
                // continues on the next line.
                walk(element, ChildAttributes(element, attributes));
            }
            ++i;
        }
    }
};

} // namespace

PiFontEmoticons* FontSetEmoticons(PiFontEmoticons* emoticons)
{
    FidSystemScope system;
    PiFontEmoticons* previous = sEmoticons;
    sEmoticons = emoticons;
    return previous;
}

void FontDrawXml(GrasterDesc* raster, const PoXmlElement* root, int x, int y, int width, int height, int color,
                 const char*, const char* faceName, int attributes, int pointSize, int alignment)
{
    FidSystemScope system;
    if (!raster || !root)
        return;
    XmlDraw draw{raster, x, width, height, color, faceName, pointSize, alignment, x, y};
    draw.draw(root, attributes);
}

void FontXmlWidthHeightBounded(PoXmlElement* root, bool antiAlias, const char*, const char* faceName, int attributes,
                               int pointSize, int alignment, int widthLimit, int* width, int* height)
{
    FidSystemScope system;
    XmlWrap wrap{antiAlias, faceName, pointSize, alignment, widthLimit};
    // Line breaks add the height of the line they open, so the first line is counted here. A null
    // root therefore measures 0 by pointSize.
    wrap.height = pointSize;
    if (root)
        wrap.walk(root, attributes);
    // The last line has no line break after it to record its width.
    wrap.width = std::max(wrap.width, wrap.x);
    if (width)
        *width = wrap.width;
    if (height)
        *height = wrap.height;
}
