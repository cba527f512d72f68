// The Flash XML call and answer reader: any text.
//
// Must keep: a text over the size bound is refused; whatever is read, written again and read back,
// gives the same call or value.
#include "UiWin32/FlashInvoke.h"

#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1)
        return 0;
    // Byte 0 bit 0: a call or an answer; the rest is the text, one byte a unit.
    std::u16string xml;
    for (size_t i = 1; i < size; ++i)
        xml.push_back(static_cast<char16_t>(data[i]));
    if ((data[0] & 1) == 0) {
        FlashInvoke call;
        if (!FlashInvokeCodec::decodeInvoke(xml, &call))
            return 0;
        Require(xml.size() * 2 <= FlashInvokeCodec::MaxBytes);
        FlashInvoke back;
        Require(FlashInvokeCodec::decodeInvoke(FlashInvokeCodec::encodeInvoke(call), &back));
        Require(back.name == call.name && back.returnType == call.returnType && back.arguments == call.arguments);
    } else {
        FlashValue value;
        if (!FlashInvokeCodec::decodeValue(xml, &value))
            return 0;
        FlashValue back;
        Require(FlashInvokeCodec::decodeValue(FlashInvokeCodec::encodeValue(value), &back));
        Require(back == value);
    }
    return 0;
}
