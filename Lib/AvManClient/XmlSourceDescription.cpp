// The compact element descriptions of the service-backed XML source.
#include "AvManClient/XmlSourceAvMan.h"

#include "TxmlSources/PoXmlElement.h"

#include <string>
#include <vector>

namespace {

constexpr size_t TagMaxLength = 31;

bool Special(WChar c)
{
    return c == u'\'' || c == u'(' || c == u')';
}

}  // namespace

bool XmlSourceAvManParseDescription(const WChar* text, size_t length, PoXmlElement* parent)
{
    if (length == 0)
        return false;
    // Elements are built apart and joined to parent only when the whole description parses.
    PoXmlElement* holder = NewXmlElement_(__FILE__, __LINE__);
    std::vector<PoXmlElement*> stack{holder};
    size_t pos = 0;
    bool ok = true;
    while (pos < length) {
        if (text[pos] == u')') {
            if (stack.size() > 1)
                stack.pop_back();
            ++pos;
            continue;
        }
        std::u16string raw;
        std::u16string value;
        size_t i = pos;
        while (i < length && text[i] != u'(' && text[i] != u')') {
            if (text[i] == u'\'' && i + 1 < length && Special(text[i + 1])) {
                raw += text[i];
                raw += text[i + 1];
                value += text[i + 1];
                i += 2;
                continue;
            }
            raw += text[i];
            value += text[i];
            ++i;
        }
        if (i >= length) {
            ok = false;
            break;
        }
        if (text[i] == u'(') {
            PoXmlElement* element = NewXmlElement_(__FILE__, 275);
            element->setTag(raw.substr(0, TagMaxLength).c_str());
            stack.back()->appendChild(element);
            stack.push_back(element);
        } else {
            stack.back()->createValue()->setStringValue(value.c_str());
            if (stack.size() > 1)
                stack.pop_back();
        }
        pos = i + 1;
    }
    if (ok) {
        while (PoXmlElement* child = holder->firstChild()) {
            holder->removeChild(child, false);
            parent->appendChild(child);
        }
    }
    holder->deleteMe();
    return ok;
}

