/*
 * Serves part of an XML document when the key ends in "!" and a selector. configure() splits the
 * key, has the inner source fill a temporary element, and hooks the inner request. On completion
 * the selected children move to the caller's destination before the caller is told. Keys without a
 * selector go to the inner source unchanged.
 */
#include "TxmlSources/XmlSourcePager.h"

#include "TxmlSources/HookRequester.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"

#include <vector>

namespace {

// A base-10 number with an optional sign; reading stops at the first non-digit; no digits is 0.
long long ReadNumber(const std::u16string& text, size_t from)
{
    size_t i = from;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Further digits are skipped once the value reaches 1000000000000, so it stays below ten
        // times that and cannot overflow, however long the text is.
        if (value < 1000000000000LL)
            value = value * 10 + (text[i] - u'0');
    }
    return negative ? -value : value;
}

// An element without a tag matches no name, not even an empty one.
bool TagIs(const PoXmlElement* e, const std::u16string& name)
{
    const WChar* tag = e->tag();
    return tag != nullptr && name == tag;
}

// The payload owns temporary until the request ends. Completion extracts from it before deleting
// it, and deletes it before the report. cancelled() tests for null because the other two endings
// leave it null.
struct PagerPayload
{
    std::u16string selector;
    PoXmlElement* temporary;
    PoXmlElement* destination;

    template <class Report>
    void completed(XmlSourcePager*, Report report)
    {
        XmlPagerExtract(selector, temporary, destination);
        temporary->deleteMe();
        temporary = nullptr;
        report();
    }
    void failed(XmlSourcePager*)
    {
        temporary->deleteMe();
        temporary = nullptr;
    }
    void cancelled(XmlSourcePager*)
    {
        if (temporary != nullptr)
            temporary->deleteMe();
        temporary = nullptr;
    }
};

using PagerTaskHook = HookRequester<XmlSourcePager, PagerPayload>;

} // namespace

void XmlPagerExtract(const std::u16string& selector, PoXmlElement* fetched, PoXmlElement* destination)
{
    // Only the tag and the picked children reach the destination. The fetched root's attributes
    // are not carried over, and children already in the destination stay.
    destination->setTag(fetched->tag());
    const size_t colon = selector.find(u':');
    const std::u16string name = colon == std::u16string::npos ? std::u16string() : selector.substr(0, colon);
    const size_t numbers = colon == std::u16string::npos ? 0 : colon + 1;
    const auto matches = [&](const PoXmlElement* child) { return name.empty() || TagIs(child, name); };

    std::vector<PoXmlElement*> picked;
    // A name with nothing after the colon, as in "item:", picks every child with that tag.
    if (numbers == selector.size() && colon != std::u16string::npos) {
        for (PoXmlElement* c = fetched->firstChild(); c != nullptr; c = c->nextSibling())
            if (TagIs(c, name))
                picked.push_back(c);
    } else {
        const size_t dash = selector.find(u'-', numbers);
        if (dash == std::u16string::npos) {
            // A single number counts from 0: "item:2" picks the third item, and "2" the third
            // child of whatever tag. Text without digits reads as 0 and picks the first match.
            const long long index = ReadNumber(selector, numbers);
            long long seen = 0;
            for (PoXmlElement* c = fetched->firstChild(); c != nullptr && index >= 0; c = c->nextSibling()) {
                if (!matches(c))
                    continue;
                if (seen++ == index) {
                    picked.push_back(c);
                    break;
                }
            }
        } else {
            // A range counts from 1 and includes both ends: "item:2-3" picks the second and third
            // items. An empty end, as in "2-", reads as 0 and picks nothing.
            const long long first = ReadNumber(selector, numbers);
            const long long last = ReadNumber(selector, dash + 1);
            long long count = 0;
            for (PoXmlElement* c = fetched->firstChild(); c != nullptr; c = c->nextSibling()) {
                if (!matches(c))
                    continue;
                ++count;
                if (count > last)
                    break;
                if (count >= first)
                    picked.push_back(c);
            }
        }
    }
    for (PoXmlElement* child : picked) {
        PoXmlElement* moved = NewXmlElement_(__FILE__, __LINE__);
        // The contents move into a new element, and the emptied child stays in fetched. Since
        // picking is finished by now, the walk over the siblings never meets a swapped element.
        moved->swap(child);
        destination->appendChild(moved);
    }
}

XmlSourcePager* NewXmlSourcePager()
{
    return new (AllocTag{__FILE__, __LINE__, "RunModeImpl< XmlSourcePager >", SystemNew, false}) XmlSourcePager;
}

void XmlSourcePager::stopOperating()
{
    PixXmlSource* source = source_;
    source_ = nullptr;
    if (source != nullptr)
        source->releaseXmlSource();
}

void XmlSourcePager::setXmlSource(PixXmlSource* source) { source_ = source; }

PixXmlSource* XmlSourcePager::xmlSource() { return this; }

// Unlike stopOperating(), this ends the pager itself after releasing the inner source.
void XmlSourcePager::releaseXmlSource()
{
    PixXmlSource* source = source_;
    source_ = nullptr;
    if (source != nullptr)
        source->releaseXmlSource();
    deleteMe();
}

void XmlSourcePager::invalidateXmlSource(const StringId& key)
{
    if (source_ != nullptr)
        source_->invalidateXmlSource(key);
}

PixTaskRequest* XmlSourcePager::configure(const StringId& key, PoXmlElement* destination)
{
    if (source_ == nullptr)
        return nullptr;
    const std::u16string text = key.chars() != nullptr ? std::u16string(key.chars()) : std::u16string();
    // The last "!" divides the key, so "a!b!2" asks the inner source for "a!b" with selector "2".
    // A key that ends in "!" is passed on whole.
    const size_t bang = text.rfind(u'!');
    if (bang == std::u16string::npos || bang + 1 == text.size())
        return source_->configure(key, destination);
    const StringId base = GetStringId(text.c_str(), static_cast<int>(bang));
    PoXmlElement* temporary = NewXmlElement_(__FILE__, __LINE__);
    auto* hook = new (AllocTag{__FILE__, __LINE__, "PagerTaskHook ( hp, *this )", SystemNew, false})
        PagerTaskHook(this, PagerPayload{text.substr(bang + 1), temporary, destination});
    PixTaskRequest* inner = source_->configure(base, temporary);
    if (inner == nullptr) {
        // With no inner request, nothing would ever end the hook, so it is discarded here.
        hook->discard();
        return nullptr;
    }
    return hook->attach(inner);
}
