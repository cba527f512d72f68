// Element filter over simple slash-separated tag paths: the path a/b accepts every element tagged
// b whose parent is tagged a, wherever it stands. No wildcards, attributes or predicates.
#pragma once

#include "TxmlSources/XmlFunctions.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class ZAMTA_KERNEL_API PoxXmlSimpleXPathFilter final : private PixXmlElementFilter
{
public:
    static constexpr size_t MaxSteps = 50;
    static constexpr size_t MaxStepLength = 99;

    PixXmlElementFilter* xmlElementFilter() { return this; }
    // Adds a path; empty steps are skipped. A path without steps, of more than 50 steps or with
    // a step longer than 99 characters is refused (false).
    bool addPath(const WChar* path);
    void deleteMe();

    PoxXmlSimpleXPathFilter() = default;
    ~PoxXmlSimpleXPathFilter();
    PoxXmlSimpleXPathFilter(const PoxXmlSimpleXPathFilter&) = delete;
    PoxXmlSimpleXPathFilter& operator=(const PoxXmlSimpleXPathFilter&) = delete;

private:
    struct Path
    {
        StringId* steps;
        size_t count;
    };

    bool matches(PoXmlElement* element, int depth, PoXmlElement** ancestors) override;

    std::vector<Path> paths_;
};

ZAMTA_KERNEL_API PoxXmlSimpleXPathFilter* NewXmlSimpleXPathFilter();
