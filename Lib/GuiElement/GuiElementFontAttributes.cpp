#include "GuiElement/GuiElementFontAttributes.h"

#include "GuiElement/GuiElementFaces.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "Wig/WidgitFont.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

namespace {

int Length(const WChar* text)
{
    int n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    return n;
}

WChar* NewUnits(int count)
{
    return ZAMTA_NEW_TAG("WChar[]", SystemNew, false) WChar[count]();
}

constexpr int FormattedExtra = 20;
constexpr int TypingGrowth = 20;

}  // namespace

bool GuiElementStoreFontName(GuiElementFontFields& fields, const char* name, const LogFacilityHandle& log,
                             const WChar* className)
{
    if (name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    if (length >= static_cast<size_t>(GuiElementFontNameCapacity)) {
        ZLOG(log, 4, u"%ls::setFont - font name is too long (%d characters)\n", className, static_cast<int>(length));
        return false;
    }
    std::memcpy(fields.name, name, length + 1);
    return true;
}

void GuiElementNarrowFontName(const WChar* name, char (&out)[GuiElementFontNameCapacity])
{
    int n = 0;
    for (; name != nullptr && name[n] != 0 && n < GuiElementFontNameCapacity - 1; ++n)
        out[n] = name[n] <= 0xFF ? static_cast<char>(name[n]) : '?';
    out[n] = 0;
}

int GuiElementUnderlined(int attributes, bool underline)
{
    return underline ? attributes | FontAttributesUnderline : attributes & ~FontAttributesUnderline;
}

void GuiElementApplyFontXml(const PoXmlElement* element, PiGuiElementFontAttributes* font, bool withBackColor)
{
    if (element == nullptr || font == nullptr)
        return;
    PoXmlIterator* it = NewXmlIterator(element, nullptr);
    for (PoXmlElement* child = it->next(); child != nullptr; child = it->next()) {
        const WChar* tag = child->tag();
        // A parsed document keeps a value as a text child; value() finds it either way.
        const PiXmlValue* value = child->value();
        const int number = value != nullptr ? value->intValue() : 0;
        if (GuiElementIdEquals(tag, u"Font")) {
            char name[GuiElementFontNameCapacity];
            GuiElementNarrowFontName(value != nullptr ? value->stringValue() : nullptr, name);
            if (name[0] != 0)
                font->setFont(name);
        } else if (GuiElementIdEquals(tag, u"FontAttributes")) {
            font->setFontAttributes(number);
        } else if (GuiElementIdEquals(tag, u"FontPointSize")) {
            font->setFontPointSize(number);
        } else if (GuiElementIdEquals(tag, u"FontAlignment")) {
            font->setFontAlignment(number);
        } else if (GuiElementIdEquals(tag, u"FontColor")) {
            font->setFontColor(number);
        } else if (withBackColor && GuiElementIdEquals(tag, u"BackColor")) {
            font->setFontBackgroundColor(number);
        }
    }
    it->deleteMe();
}

void GuiElementTextBuffers::setText(const WChar* text)
{
    const int n = Length(text);
    if (n == 0) {
        if (text_ != nullptr)
            text_[0] = 0;
        return;
    }
    if (text_ == nullptr || textCapacity_ < n + 1) {
        delete[] text_;
        text_ = NewUnits(n + 1);
        textCapacity_ = n + 1;
    }
    std::memcpy(text_, text, sizeof(WChar) * (n + 1));
}

void GuiElementTextBuffers::backspace()
{
    const int n = Length(text_);
    if (n > 0)
        text_[n - 1] = 0;
}

void GuiElementTextBuffers::append(WChar unit)
{
    const int n = Length(text_);
    if (text_ == nullptr || n + 2 > textCapacity_) {
        const int capacity = text_ == nullptr ? TypingGrowth - 1 : textCapacity_ + TypingGrowth;
        WChar* grown = NewUnits(capacity);
        if (text_ != nullptr)
            std::memcpy(grown, text_, sizeof(WChar) * n);
        delete[] text_;
        text_ = grown;
        textCapacity_ = capacity;
    }
    text_[n] = unit;
    text_[n + 1] = 0;
}

void GuiElementTextBuffers::clear()
{
    delete[] text_;
    delete[] formatted_;
    text_ = formatted_ = nullptr;
    textCapacity_ = formattedCapacity_ = -1;
}

bool GuiElementTextBuffers::layout(const GuiElementFontFields& font, int alignment, int widthLimit, int* width,
                                   int* height)
{
    const int needed = (text_ != nullptr ? textCapacity_ : 0) + FormattedExtra;
    if (formatted_ == nullptr || formattedCapacity_ < needed) {
        delete[] formatted_;
        formatted_ = NewUnits(needed + 1);
        formattedCapacity_ = needed;
    }
    if (!hasText()) {
        formatted_[0] = 0;
        return false;
    }
    *width = 0;
    *height = 0;
    // A width of 0 or less makes no progress: one pixel lets every line take one character.
    const int limit = widthLimit < 1 ? 1 : widthLimit;
    if (PiWidgitFont* f = WidgitFont())
        f->stringWidthHeightBounded(text_, font.antiAlias, font.name, font.attributes, font.pointSize, alignment,
                                    limit, formatted_, formattedCapacity_ + 1, width, height);
    else
        formatted_[0] = 0;
    return true;
}
