// The story-event type table's XML loader over any document.
//
// Input: an XML document (bytes widened one to one) whose "Row" children are read into the table.
//
// The loader must keep: every descriptor it holds listed and read back gives the same fields.
#include "StoryKit/StoryEventTypeDescriptor.h"

#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

// Treats a null name and an empty one as equal, and avoids calling chars() on a null id.
bool SameText(const StringId& a, const StringId& b)
{
    const std::u16string x = a.isNull() ? u"" : a.chars();
    const std::u16string y = b.isNull() ? u"" : b.chars();
    return x == y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    // Zero bytes are dropped because appendString takes a terminated string and would stop at the
    // first one.
    for (size_t i = 0; i < size; ++i)
        if (data[i] != 0) text.push_back(static_cast<char16_t>(data[i]));
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(text.c_str());
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    // The length's low bit picks the loader's flag, so 10 bytes pass false and 11 pass true, and a
    // trailing space is enough to switch it.
    if (doc->readFromTbufChain(chain.getTbufChain()) && doc->rootElement() != nullptr)
        StoryEventTypeDescriptorsReadDocument(doc->rootElement(), (size & 1) != 0);
    // Released before the table is walked, so the descriptors have to stand without the document
    // they were read from.
    doc->release();

    PoXmlElement* list = NewXmlElement();
    list->setTag(u"RegisteredData");
    for (const auto& [id, d] : StoryEventTypeDescriptors().all()) {
        PoXmlElement* e = StoryEventTypeDescriptorToXml(d, list);
        StoryEventTypeDescriptor again;
        StoryEventTypeDescriptorFromXml(e, &again);
        Require(again.eventId == d.eventId && again.factId == d.factId && again.enabled == d.enabled &&
                again.authSourceAvatar == d.authSourceAvatar && again.clientAuthenticated == d.clientAuthenticated);
        Require(SameText(again.eventName, d.eventName) && SameText(again.filterKeyName, d.filterKeyName));
        for (u32 i = 0; i < StoryEventMaxParameters; ++i) {
            Require(SameText(again.parameterArray[i].parameterName, d.parameterArray[i].parameterName));
            // Type and required flag are compared only for a named parameter. For an unnamed slot
            // the check above asks just that it comes back unnamed, whatever else the slot holds.
            if (!d.parameterArray[i].parameterName.isNull())
                Require(again.parameterArray[i].parameterType == d.parameterArray[i].parameterType &&
                        again.parameterArray[i].required == d.parameterArray[i].required);
        }
    }
    list->deleteMe();
    // The table outlives this call. Without clearing it, rows from one input would be checked
    // again with the next, and a failure could not be repeated from its input alone.
    StoryEventTypeDescriptors().clearForTest();
    return 0;
}
