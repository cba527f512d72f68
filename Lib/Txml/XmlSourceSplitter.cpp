/*
 * Routes each key to one of several named sources by the text before its first colon. The chosen
 * source sees only the rest: "web:a:b" goes to the source "web" as "a:b". A key without a colon or
 * with an unknown name gets no request.
 */
#include "TxmlSources/XmlSourceSplitter.h"

#include "ZamtaCore/Heap.h"

XmlSourceSplitter* NewXmlSourceSplitter()
{
    return new (AllocTag{__FILE__, __LINE__, "RunModeImpl< XmlSourceSplitter >", SystemNew, false}) XmlSourceSplitter;
}

void XmlSourceSplitter::stopOperating()
{
    std::map<std::u16string, PixXmlSource*> sources;
    // The map is emptied before the sources are released, so a lookup made during a release finds
    // none of them.
    sources.swap(sources_);
    for (auto& [name, source] : sources)
        source->releaseXmlSource();
}

void XmlSourceSplitter::addXmlSource(const WChar* name, PixXmlSource* source)
{
    // emplace() keeps an existing entry, so the first source added under a name stays.
    if (source != nullptr)
        sources_.emplace(name != nullptr ? name : u"", source);
}

PixXmlSource* XmlSourceSplitter::xmlSource() { return this; }

PixTaskRequest* XmlSourceSplitter::configure(const StringId& key, PoXmlElement* destination)
{
    const std::u16string text = key.chars() != nullptr ? std::u16string(key.chars()) : std::u16string();
    const size_t colon = text.find(u':');
    if (colon == std::u16string::npos)
        return nullptr;
    auto found = sources_.find(text.substr(0, colon));
    if (found == sources_.end())
        return nullptr;
    return found->second->configure(GetStringId(text.c_str() + colon + 1), destination);
}

void XmlSourceSplitter::invalidateXmlSource(const StringId& key)
{
    if (key == StringIdNull || key == StringIdEmpty) {
        for (auto& [name, source] : sources_)
            source->invalidateXmlSource(key);
        return;
    }
    const std::u16string text(key.chars());
    const size_t colon = text.find(u':');
    auto found = sources_.find(colon == std::u16string::npos ? text : text.substr(0, colon));
    if (found == sources_.end())
        return;
    // A bare name such as "web" invalidates that whole source by passing a null key, while "web:a"
    // passes just "a".
    if (colon == std::u16string::npos)
        found->second->invalidateXmlSource(StringIdNull);
    else
        found->second->invalidateXmlSource(GetStringId(text.c_str() + colon + 1));
}
