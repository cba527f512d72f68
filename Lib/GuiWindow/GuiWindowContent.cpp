#include "GuiWindow/GuiWindowContent.h"

#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "GuiElement/GuiElementFaces.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiElement/GuiElementText1.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"Gui");

constexpr size_t IdLimit = 15;

const WChar* const TypeNames[] = {u"None",   u"Text",  u"Editbox", u"TextWithBox",
                                  u"Button", u"Image", u"ListBox", u"EndMarker"};

WChar FoldCase(WChar c) { return c >= u'A' && c <= u'Z' ? static_cast<WChar>(c - u'A' + u'a') : c; }

bool EqualIgnoringCase(const WChar* a, const WChar* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (FoldCase(*a) != FoldCase(*b))
            return false;
    return *a == *b;
}

bool Empty(const WChar* text) { return text == nullptr || text[0] == 0; }

bool TagIs(const PoXmlElement* element, const WChar* tag)
{
    const WChar* own = element->tag();
    return own != nullptr && std::u16string(own) == tag;
}

class GuiWindowContent final : public PixGuiWindowContent
{
public:
    void setName(const WChar*) override {}
    void setType(int type) override { type_ = type; }
    void setId(const WChar* id) override
    {
        id_.clear();
        for (const WChar* p = id; p != nullptr && *p != 0 && id_.size() < IdLimit; ++p)
            id_.push_back(*p);
    }
    void setXmlElement(PoXmlElement* element) override { element_ = element; }
    void setHeldObject(void* object, void (*release)(void*)) override
    {
        releaseHeld();
        held_ = object;
        releaseHeld_ = release;
    }
    void setPosition(int x, int y) override
    {
        x_ = x;
        y_ = y;
    }
    void setSize(int width, int height) override
    {
        width_ = width;
        height_ = height;
    }
    int setValue(const WChar* text) override
    {
        value_ = text != nullptr ? std::u16string(text) : std::u16string();
        hasValue_ = true;
        return 0;
    }
    const WChar* id() override { return id_.c_str(); }
    bool visible() override { return visible_; }
    int type() override { return type_; }
    void position(int& x, int& y) override
    {
        x = x_;
        y = y_;
    }
    void size(int& width, int& height) override
    {
        width = width_;
        height = height_;
    }
    const WChar* value() override { return hasValue_ ? value_.c_str() : nullptr; }
    const WChar* tooltip() override { return hasTooltip_ ? tooltip_.c_str() : nullptr; }
    PoXmlElement* xmlElement() override { return element_; }

    void startOperating() override
    {
        if (element_ == nullptr)
            return;
        for (PoXmlElement* child = element_->firstChild(); child != nullptr; child = child->nextSibling()) {
            if (TagIs(child, u"Name")) {
                setName(child->stringValue());
            } else if (TagIs(child, u"Id")) {
                if (child->stringValue() != nullptr)
                    setId(child->stringValue());
            } else if (TagIs(child, u"TooltipText")) {
                if (!Empty(child->stringValue())) {
                    tooltip_ = child->stringValue();
                    hasTooltip_ = true;
                }
            } else if (TagIs(child, u"Height")) {
                height_ = child->intValue();
            } else if (TagIs(child, u"Width")) {
                width_ = child->intValue();
            } else if (TagIs(child, u"X")) {
                x_ = child->intValue();
            } else if (TagIs(child, u"Y")) {
                y_ = child->intValue();
            } else if (TagIs(child, u"Type")) {
                type_ = WcharToAdaContentType(child->stringValue());
            } else if (TagIs(child, u"Value")) {
                setValue(child->stringValue());
            } else if (TagIs(child, u"Visible")) {
                visible_ = child->intValue() != 0;
            }
        }
    }

    void destroy() override
    {
        setRunMode(1);
        delete this;
    }

    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        if (runMode_ == 1) {
            startOperating();
            runMode_ = 3;
            return;
        }
        releaseHeld();
        value_.clear();
        hasValue_ = false;
        tooltip_.clear();
        hasTooltip_ = false;
        type_ = GuiWindowContentTypeNull;
        id_.clear();
        x_ = y_ = width_ = height_ = 0;
        element_ = nullptr;
        visible_ = true;
        runMode_ = 1;
    }
    int runMode() override { return runMode_; }
    void* heldObject() override { return held_; }

private:
    void releaseHeld()
    {
        if (held_ != nullptr && releaseHeld_ != nullptr)
            releaseHeld_(held_);
        held_ = nullptr;
        releaseHeld_ = nullptr;
    }

    int runMode_ = 1;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    int type_ = GuiWindowContentTypeNull;
    std::u16string id_;
    PoXmlElement* element_ = nullptr;
    bool visible_ = true;
    void* held_ = nullptr;
    void (*releaseHeld_)(void*) = nullptr;
    std::u16string tooltip_;
    bool hasTooltip_ = false;
    std::u16string value_;
    bool hasValue_ = false;
};

void OutlineOf(PiGuiElementBasicAttributes* basic, bool run)
{
    PixGuiElementBorderConstructor* borders = basic != nullptr ? basic->guiElementBorderConstructor() : nullptr;
    PixGuiElementOutlineBorder* outline = borders != nullptr ? borders->createNewOutlineBorder() : nullptr;
    if (outline == nullptr)
        return;
    outline->setThickness(1, 1, 1, 1);
    if (run)
        outline->setGuiElementOutlineBorderRunMode(3);
}

// The common attributes the edit box, button and picture take from the content.
void PlaceElement(PiGuiElementBasicAttributes* basic, PixGuiWindowContent* content)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    content->position(x, y);
    content->size(width, height);
    basic->setVisible(content->visible());
    basic->setTooltipText(content->tooltip());
    basic->setPosition(x, y);
    basic->setHeight(height);
    basic->setWidth(width);
}

}  // namespace

int WcharToAdaContentType(const WChar* name)
{
    if (name != nullptr)
        for (int i = 0; i <= GuiWindowContentTypeEndMarker; ++i)
            if (EqualIgnoringCase(name, TypeNames[i]))
                return i;
    ZLOG(sLog, 3, u"WcharToAdaContentType::Invalid type '%s' for Ada content.\n", name != nullptr ? name : u"");
    return GuiWindowContentTypeNull;
}

const WChar* AdaContentTypeToWchar(int type)
{
    return type >= 0 && type <= GuiWindowContentTypeEndMarker ? TypeNames[type] : nullptr;
}

PixGuiWindowContent* NewGuiWindowContent() { return new GuiWindowContent(); }

PiGuiElementBasicAttributes* AddPageContent(PixGuiWindowContent* content, PiGuiElementConstructor* constructor)
{
    if (content == nullptr || constructor == nullptr)
        return nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    content->position(x, y);
    content->size(width, height);
    switch (content->type()) {
    case GuiWindowContentTypeNull:
        ZLOG(sLog, 3, u"::AddPageContent - Given an ada element of type GuiWindowContentTypeNull\n");
        return nullptr;
    case GuiWindowContentTypeText:
    case GuiWindowContentTypeTextWithBox: {
        PiGuiElementText* text = constructor->createNewTextElement();
        if (text == nullptr)
            return nullptr;
        PiGuiElementBasicAttributes* basic = text->guiElementBasicAttributes();
        // Measured as made, before the text is set.
        int renderedWidth = 0;
        int renderedHeight = 0;
        text->getRenderedDimensionsOfText(&renderedWidth, &renderedHeight);
        basic->setHeight(height != 0 ? height : renderedHeight);
        basic->setWidth(width != 0 ? width : renderedWidth);
        basic->setPosition(x, y);
        if (content->type() == GuiWindowContentTypeTextWithBox)
            OutlineOf(basic, false);
        text->setTextValue(content->value());
        text->setXmlElement(content->xmlElement());
        basic->setElementId(content->id());
        text->setRunMode(3);
        return basic;
    }
    case GuiWindowContentTypeEditbox: {
        PiGuiElementEditBox* edit = constructor->createNewEditBoxElement();
        if (edit == nullptr)
            return nullptr;
        PiGuiElementBasicAttributes* basic = edit->guiElementBasicAttributes();
        PlaceElement(basic, content);
        edit->setEditBoxRunMode(3);
        edit->setTextValue(content->value());
        edit->setXmlElement(content->xmlElement());
        OutlineOf(basic, true);
        basic->setElementId(content->id());
        edit->setEditBoxRunMode(3);
        return basic;
    }
    case GuiWindowContentTypeButton: {
        PiGuiElementButton* button = constructor->createNewButtonElement();
        if (button == nullptr)
            return nullptr;
        PiGuiElementBasicAttributes* basic = button->guiElementBasicAttributes();
        PlaceElement(basic, content);
        button->setXmlElement(content->xmlElement());
        basic->setElementId(content->id());
        button->setRunMode(3);
        return basic;
    }
    case GuiWindowContentTypeImage: {
        PiGuiElementPicture* picture = constructor->createNewPictureElement();
        if (picture == nullptr)
            return nullptr;
        PiGuiElementBasicAttributes* basic = picture->guiElementBasicAttributes();
        PlaceElement(basic, content);
        picture->setBorderThickness(0);
        // The picture takes only names the resource rule allows; a refused one shows nothing.
        picture->setPictureFile(content->value());
        basic->setElementId(content->id());
        picture->setRunMode(3);
        return basic;
    }
    default:
        return nullptr;
    }
}

// --- DoidList ---------------------------------------------------------------------------------

DoidList::Entry* DoidList::add(u64 doid)
{
    Entry* entry = new Entry{doid, count_, nullptr};
    if (head_ == nullptr) {
        head_ = tail_ = cursor_ = entry;
    } else {
        tail_->next = entry;
        tail_ = entry;
    }
    ++count_;
    return entry;
}

bool DoidList::contains(u64 doid) const
{
    for (Entry* e = head_; e != nullptr; e = e->next)
        if (e->doid == doid)
            return true;
    return false;
}

bool DoidList::remove(u64 doid)
{
    Entry* previous = nullptr;
    for (Entry* e = head_; e != nullptr; previous = e, e = e->next) {
        if (e->doid != doid)
            continue;
        (previous != nullptr ? previous->next : head_) = e->next;
        if (tail_ == e)
            tail_ = previous;
        // The cursor never points at a freed entry.
        if (cursor_ == e)
            cursor_ = e->next;
        delete e;
        return true;
    }
    return false;
}

u64 DoidList::nextDoid()
{
    if (cursor_ == nullptr)
        return 0;
    const u64 doid = cursor_->doid;
    cursor_ = cursor_->next;
    return doid;
}

u64 DoidList::nthDoid(int index)
{
    if (index < 0 || index >= count_)
        return 0;
    if (cursor_ == nullptr || cursor_->index != index) {
        cursor_ = head_;
        for (int i = 0; i < index && cursor_ != nullptr; ++i)
            cursor_ = cursor_->next;
    }
    return nextDoid();
}

std::u16string DoidList::toText() const
{
    const size_t room = static_cast<size_t>(count_) * 19;
    std::u16string text;
    for (Entry* e = head_; e != nullptr && text.size() < room; e = e->next) {
        const std::string digits = "," + std::to_string(static_cast<long long>(e->doid));
        for (char c : digits)
            if (text.size() < room)
                text.push_back(static_cast<WChar>(c));
    }
    return text;
}

void DoidList::clear()
{
    while (head_ != nullptr) {
        Entry* next = head_->next;
        delete head_;
        head_ = next;
    }
    tail_ = cursor_ = nullptr;
}

void DoidList::reset()
{
    clear();
    count_ = 0;
}
