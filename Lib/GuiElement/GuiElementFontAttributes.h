// The font model every text-showing element shares: the face scripts and XML set it through, the
// stored fields with their defaults, the name rules, and the laying out of an element's text.
#pragma once

#include "Wig/WidgitFont.h"

class LogFacilityHandle;
class PoXmlElement;

// Font names are 8-bit, at most this many bytes with the terminator.
constexpr int GuiElementFontNameCapacity = 32;

class PiGuiElementFontAttributes
{
public:
    virtual void setFont(const char* name) = 0;
    virtual void fixmeSetFont(const WChar* name) = 0;
    virtual void setFontAttributes(int attributes) = 0;
    virtual void setFontPointSize(int size) = 0;
    virtual void setFontAlignment(int alignment) = 0;
    virtual void setFontColor(int rgb) = 0;
    virtual void setFontBackgroundColor(int rgb) = 0;
    virtual void setFontTransparentColor(int rgb) = 0;
    virtual void setFontUseAntiAliasStrings(bool antiAlias) = 0;
    virtual void setFontUnderline(bool underline) = 0;
    virtual void setFontStringOffset(int x, int y) = 0;

protected:
    ~PiGuiElementFontAttributes() = default;
};

struct GuiElementFontFields
{
    char name[GuiElementFontNameCapacity] = "Tahoma";
    int attributes = FontAttributesDefault;
    int pointSize = 11;
    int alignment = FontAlignmentTopLeft;
    int color = 0x000000;
    int backgroundColor = 0xFFFFFF;
    int transparentColor = -1;
    int offsetX = 0;
    int offsetY = 0;
    bool antiAlias = true;
};

// Copies a name that fits the field into it; a name of 32 bytes or more is refused and logged with
// "<className>::setFont - font name is too long (%d characters)".
bool GuiElementStoreFontName(GuiElementFontFields& fields, const char* name, const LogFacilityHandle& log,
                             const WChar* className);
// The 8-bit form of a wide name for setFont: at most 31 units, each unit above 255 as '?'.
void GuiElementNarrowFontName(const WChar* name, char (&out)[GuiElementFontNameCapacity]);
// The attributes with the underline bit set or cleared.
int GuiElementUnderlined(int attributes, bool underline);
// Applies the font keys among the element's children, in document order and matched exactly:
// "Font", "FontAttributes", "FontPointSize", "FontAlignment", "FontColor", and "BackColor" when
// withBackColor.
void GuiElementApplyFontXml(const PoXmlElement* element, PiGuiElementFontAttributes* font, bool withBackColor);

// An element's text value and the laid-out copy its widgit draws.
class GuiElementTextBuffers
{
public:
    GuiElementTextBuffers() = default;
    ~GuiElementTextBuffers() { clear(); }
    GuiElementTextBuffers(const GuiElementTextBuffers&) = delete;
    GuiElementTextBuffers& operator=(const GuiElementTextBuffers&) = delete;

    // A non-empty text is copied (the buffer is kept when it holds the text, else replaced by one
    // of exactly its size); null or empty empties an existing buffer.
    void setText(const WChar* text);
    // Typing: removes the last unit.
    void backspace();
    // Typing: appends a unit, growing the buffer by 20 units when full.
    void append(WChar unit);
    const WChar* text() const { return text_; }
    int textCapacity() const { return textCapacity_; }
    const WChar* formatted() const { return formatted_; }
    int formattedCapacity() const { return formattedCapacity_; }
    bool hasText() const { return text_ != nullptr && text_[0] != 0; }
    void clear();

    // Lays the text out to widthLimit (taken as at least 1) through the installed text functions;
    // the formatted buffer grows to the text capacity + 20 and never shrinks. False, with the
    // formatted buffer emptied, when there is no text to lay out.
    bool layout(const GuiElementFontFields& font, int alignment, int widthLimit, int* width, int* height);

private:
    WChar* text_ = nullptr;
    int textCapacity_ = -1;
    WChar* formatted_ = nullptr;
    int formattedCapacity_ = -1;
};
