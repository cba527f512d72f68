// Operations of the chat record's binding package that do more than forward to one member.
#pragma once

#include "AccCommon/WireText.h"
#include "AccMessage/AccMessage.h"

// The record's text becomes a copy of its own (null for nil); the text it held is released.
inline void ToluaAccMessageSetMessage(AccMessage* self, const WChar* text)
{
    WChar* copy = WireCopyText(text);
    delete[] self->message;
    self->message = copy;
}
