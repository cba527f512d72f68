#include "TxmlSources/PoxXmlSimpleXPathFilter.h"

#include "ZamtaCore/Heap.h"

PoxXmlSimpleXPathFilter::~PoxXmlSimpleXPathFilter()
{
    for (Path& p : paths_)
        delete[] p.steps;
}

bool PoxXmlSimpleXPathFilter::addPath(const WChar* path)
{
    if (!path)
        return false;
    struct Span
    {
        const WChar* begin;
        size_t length;
    };
    Span spans[MaxSteps];
    size_t count = 0;
    for (const WChar* p = path; *p;) {
        const WChar* e = p;
        while (*e && *e != u'/')
            ++e;
        size_t length = static_cast<size_t>(e - p);
        if (length > 0) {
            if (length > MaxStepLength || count == MaxSteps)
                return false;
            spans[count++] = {p, length};
        }
        p = *e ? e + 1 : e;
    }
    if (count == 0)
        return false;
    StringId* steps = new (AllocTag{__FILE__, __LINE__, "StringId[ numComponents ]", SystemNew, false}) StringId[count];
    for (size_t i = 0; i < count; ++i)
        steps[i] = GetStringId(spans[i].begin, static_cast<int>(spans[i].length));
    paths_.push_back({steps, count});
    return true;
}

bool PoxXmlSimpleXPathFilter::matches(PoXmlElement*, int depth, PoXmlElement** ancestors)
{
    for (const Path& path : paths_) {
        if (depth < 0 || static_cast<size_t>(depth) < path.count)
            continue;
        bool all = true;
        for (size_t i = 0; i < path.count && all; ++i) {
            PoXmlElement* a = ancestors[depth - 1 - static_cast<int>(i)];
            all = a && a->stringIdTag() == path.steps[path.count - 1 - i];
        }
        if (all)
            return true;
    }
    return false;
}

void PoxXmlSimpleXPathFilter::deleteMe() { delete this; }

PoxXmlSimpleXPathFilter* NewXmlSimpleXPathFilter()
{
    return new (AllocTag{__FILE__, __LINE__, "SimpleXPathFilter", SystemNew, false}) PoxXmlSimpleXPathFilter;
}
