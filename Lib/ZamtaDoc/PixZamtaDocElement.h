// One typed field of a document: a bounded number or a text of limited length, with a name, a
// prompt and flags. A definition holds the template elements; each document keeps clones.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;

class ZAMTA_NETCLIENT_API PixZamtaDocElement
{
public:
    virtual void setFurtherText(const WChar* text) = 0;
    virtual void setOwnerOnly(bool ownerOnly) = 0;
    virtual void setEditable(bool editable) = 0;
    virtual const WChar* furtherText() = 0;
    virtual bool ownerOnly() = 0;
    virtual bool editable() = 0;
    virtual int typeFlag() = 0;
    virtual const WChar* name() = 0;
    virtual const WChar* prompt() = 0;
    virtual bool isNumeric() = 0;
    // -1 when the element shows on no sign slot.
    virtual void setSignSlot(int slot) = 0;
    virtual int signSlot() = 0;
    virtual bool changed() = 0;
    virtual void clearChanged() = 0;
    // False (value kept) when v lies outside the limits.
    virtual bool setNumericValue(int v) = 0;
    // Stores the text cut to the maximum length (uncut when the maximum is 0).
    virtual bool setTextValue(const WChar* text) = 0;
    virtual int numericValue() = 0;
    // Null when no text was set.
    virtual const WChar* textValue() = 0;
    // A new element named after this one holding its value; the caller owns it.
    virtual PoXmlElement* toXml() = 0;
    // A new operating element with the same name, flags, limits, value and sign slot (the
    // further text is not copied).
    virtual PixZamtaDocElement* clone() = 0;
    virtual void release() = 0;

protected:
    ~PixZamtaDocElement() = default;
};

class ZAMTA_NETCLIENT_API PoxZamtaDocElement : public RunModeMixIn
{
public:
    virtual void setTypeFlag(int flag) = 0;
    virtual void setName(const WChar* name) = 0;
    virtual void setPrompt(const WChar* prompt) = 0;
    // Makes it a number element.
    virtual void setNumericLimits(int minimum, int maximum) = 0;
    // Makes it a text element.
    virtual void setMaxTextLength(int length) = 0;
    virtual PixZamtaDocElement* pixZamtaDocElement() = 0;
};

ZAMTA_NETCLIENT_API PoxZamtaDocElement* NewZamtaDocElement();
