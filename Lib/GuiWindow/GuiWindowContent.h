// One "Content" entry of a window's XML page read into a content object, the table of content
// types, the function that turns a content object into an element of the window, and the small
// list of doids the avatar-list pages keep.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PiGuiElementBasicAttributes;
class PiGuiElementConstructor;
class PoXmlElement;

enum GuiWindowContentType
{
    GuiWindowContentTypeNull = 0,
    GuiWindowContentTypeText = 1,
    GuiWindowContentTypeEditbox = 2,
    GuiWindowContentTypeTextWithBox = 3,
    GuiWindowContentTypeButton = 4,
    GuiWindowContentTypeImage = 5,
    GuiWindowContentTypeListBox = 6,
    GuiWindowContentTypeEndMarker = 7,
};

// The type whose name equals name without regard to case; an unknown name is logged and gives 0.
int WcharToAdaContentType(const WChar* name);
// The name of a type, or null outside 0 to 7.
const WChar* AdaContentTypeToWchar(int type);

class PixGuiWindowContent
{
public:
    virtual void setName(const WChar* name) = 0;
    virtual void setType(int type) = 0;
    // Keeps at most 15 units.
    virtual void setId(const WChar* id) = 0;
    virtual void setXmlElement(PoXmlElement* element) = 0;
    // Released with the content (deleted through the function given).
    virtual void setHeldObject(void* object, void (*release)(void*)) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setSize(int width, int height) = 0;
    virtual int setValue(const WChar* text) = 0;
    virtual const WChar* id() = 0;
    virtual bool visible() = 0;
    virtual int type() = 0;
    virtual void position(int& x, int& y) = 0;
    virtual void size(int& width, int& height) = 0;
    virtual const WChar* value() = 0;
    virtual const WChar* tooltip() = 0;
    virtual PoXmlElement* xmlElement() = 0;
    // Reads the content XML element's children.
    virtual void startOperating() = 0;
    virtual void destroy() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void* heldObject() = 0;

protected:
    ~PixGuiWindowContent() = default;
};

PixGuiWindowContent* NewGuiWindowContent();

// Makes the element the content describes through a window's constructor and answers its basic
// attributes, or null (type 0 logs; list boxes and the end marker add nothing).
PiGuiElementBasicAttributes* AddPageContent(PixGuiWindowContent* content, PiGuiElementConstructor* constructor);

// Doids in the order added. The count is of every entry ever added and gives each its index;
// removing an entry changes neither.
class DoidList
{
public:
    DoidList() = default;
    ~DoidList() { clear(); }
    DoidList(const DoidList&) = delete;
    DoidList& operator=(const DoidList&) = delete;

    struct Entry
    {
        u64 doid;
        int index;
        Entry* next;
    };

    Entry* add(u64 doid);
    bool contains(u64 doid) const;
    bool remove(u64 doid);
    // The cursor's doid, moving the cursor on; 0 at the end.
    u64 nextDoid();
    u64 nthDoid(int index);
    // "," and the doid for every entry, so the text starts with a comma; room for count x 19
    // units, what does not fit is cut.
    std::u16string toText() const;
    void clear();
    void reset();
    int count() const { return count_; }

private:
    int count_ = 0;
    Entry* head_ = nullptr;
    Entry* tail_ = nullptr;
    Entry* cursor_ = nullptr;
};
