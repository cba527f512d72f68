/*
 * Holds one document field as either a bounded number or a length-limited text, and notes when its
 * value changes. The creator's face sets name, kind and limits first; the users' face then reads
 * and sets the value within them. Strings are kept beside a flag that tells null from empty.
 * Through toXml and clone the value passes on to a content tree or to another element.
 */
#include "ZamtaDoc/PixZamtaDocElement.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"ZamtaDoc");

class ZamtaDocElement final : public PoxZamtaDocElement, public PixZamtaDocElement
{
public:
    // --- PoxZamtaDocElement ---
    void setTypeFlag(int flag) override { typeFlag_ = flag != 0 ? 1 : 0; }
    void setName(const WChar* name) override { assign(name_, hasName_, name); }
    void setPrompt(const WChar* prompt) override { assign(prompt_, hasPrompt_, prompt); }
    // Call this before setting a value: a new element is numeric with limits 0 to 0 and refuses
    // every other number.
    void setNumericLimits(int minimum, int maximum) override
    {
        numeric_ = true;
        minimum_ = minimum;
        maximum_ = maximum;
    }
    // A negative length becomes 0, which means no limit. Text already stored is not cut.
    void setMaxTextLength(int length) override
    {
        numeric_ = false;
        maxTextLength_ = length < 0 ? 0 : length;
    }
    PixZamtaDocElement* pixZamtaDocElement() override { return this; }
    void startOperating() override { changed_ = false; }
    void stopOperating() override
    {
        name_.clear();
        prompt_.clear();
        further_.clear();
        text_.clear();
        hasName_ = hasPrompt_ = hasFurther_ = hasText_ = false;
    }

    // --- PixZamtaDocElement ---
    void setFurtherText(const WChar* text) override { assign(further_, hasFurther_, text); }
    void setOwnerOnly(bool ownerOnly) override { ownerOnly_ = ownerOnly; }
    void setEditable(bool editable) override { editable_ = editable; }
    // The pointer leads into the element's own string, so it holds only until that text is set
    // again or the element stops operating or is released.
    const WChar* furtherText() override { return hasFurther_ ? further_.c_str() : nullptr; }
    bool ownerOnly() override { return ownerOnly_; }
    bool editable() override { return editable_; }
    int typeFlag() override { return typeFlag_; }
    const WChar* name() override { return hasName_ ? name_.c_str() : nullptr; }
    const WChar* prompt() override { return hasPrompt_ ? prompt_.c_str() : nullptr; }
    bool isNumeric() override { return numeric_; }
    void setSignSlot(int slot) override { signSlot_ = slot; }
    int signSlot() override { return signSlot_; }
    bool changed() override { return changed_; }
    void clearChanged() override { changed_ = false; }
    bool setNumericValue(int v) override
    {
        // Both limits are allowed values: with 1 to 10, 10 is stored and 11 is refused. Setting
        // the old number again does not lower a raised changed flag; that takes clearChanged or
        // startOperating.
        if (v < minimum_ || v > maximum_)
            return false;
        if (v != number_)
            changed_ = true;
        number_ = v;
        return true;
    }
    bool setTextValue(const WChar* text) override
    {
        // Null is stored as an empty text, so textValue no longer returns null afterwards.
        const std::u16string given = text != nullptr ? text : u"";
        std::u16string stored = given;
        // With a maximum of 5, "Bergen" is stored as "Berge"; the length counts UTF-16 units.
        if (maxTextLength_ > 0 && given.size() > static_cast<size_t>(maxTextLength_)) {
            ZLOG(sLog, 4, u"ZamtadocElement: Value too big - vill be truncated!");
            stored.resize(static_cast<size_t>(maxTextLength_));
        }
        if (!hasText_ || text_ != given)
            changed_ = true;
        text_ = stored;
        hasText_ = true;
        return true;
    }
    int numericValue() override { return number_; }
    const WChar* textValue() override { return hasText_ ? text_.c_str() : nullptr; }
    PoXmlElement* toXml() override
    {
        PoXmlElement* element = NewXmlElement();
        // The name becomes the tag by which ReadZamtaDocContent finds the value again.
        element->setTag(hasName_ ? name_.c_str() : u"");
        if (numeric_)
            element->setFormattedValue(u"%d", number_);
        else
            element->setStringValue(hasText_ ? text_.c_str() : u"");
        return element;
    }
    PixZamtaDocElement* clone() override
    {
        PoxZamtaDocElement* made = NewZamtaDocElement();
        made->setName(name());
        made->setTypeFlag(typeFlag_);
        made->setPrompt(prompt());
        // The limits must be in place before the value below, or the clone's initial 0 to 0 would
        // refuse a number such as 7.
        if (numeric_)
            made->setNumericLimits(minimum_, maximum_);
        else
            made->setMaxTextLength(maxTextLength_);
        PixZamtaDocElement* face = made->pixZamtaDocElement();
        if (numeric_)
            face->setNumericValue(number_);
        else if (hasText_)
            face->setTextValue(text_.c_str());
        face->setEditable(editable_);
        face->setOwnerOnly(ownerOnly_);
        face->setSignSlot(signSlot_);
        // Operating comes last because startOperating clears the changed flag that setting the
        // value may have raised.
        made->setRunMode(RunModeOperating);
        return face;
    }
    void release() override { deleteMe(); }

private:
    static void assign(std::u16string& field, bool& has, const WChar* text)
    {
        has = text != nullptr;
        field = text != nullptr ? text : u"";
    }

    int typeFlag_ = 0;
    bool ownerOnly_ = false;
    bool editable_ = false;
    bool numeric_ = true;
    bool changed_ = false;
    std::u16string name_, prompt_, further_, text_;
    bool hasName_ = false, hasPrompt_ = false, hasFurther_ = false, hasText_ = false;
    int number_ = 0;
    int minimum_ = 0;
    int maximum_ = 0;
    int maxTextLength_ = 0;
    int signSlot_ = -1;
};

}  // namespace

PoxZamtaDocElement* NewZamtaDocElement()
{
    return ZAMTA_NEW(ZamtaDocElement);
}
