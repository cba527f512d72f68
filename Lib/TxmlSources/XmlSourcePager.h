// An XML source that lets a key ask for part of the children of a tree: base!selector fetches base
// from the inner source and keeps only the children the selector names.
//   name:       every child tagged name
//   name:n      the child at index n (from 0) among those tagged name; n alone: among all children
//   name:a-b    the a-th to the b-th (from 1, both included) of those tagged name; a-b: of all
#pragma once

#include "TxmlSources/PixXmlSource.h"
#include "ZamtaCore/RunMode.h"

#include <string>

class ZAMTA_KERNEL_API XmlSourcePager final : public RunModeMixIn, public PixXmlSource
{
public:
    void stopOperating() override;

    // The source is released when this one stops operating or is released.
    virtual void setXmlSource(PixXmlSource* source);
    virtual PixXmlSource* xmlSource();

    PixTaskRequest* configure(const StringId& key, PoXmlElement* destination) override;
    void invalidateXmlSource(const StringId& key) override;
    void releaseXmlSource() override;

private:
    friend ZAMTA_KERNEL_API XmlSourcePager* NewXmlSourcePager();
    XmlSourcePager() = default;
    ~XmlSourcePager() override = default;

    PixXmlSource* source_ = nullptr;
};

ZAMTA_KERNEL_API XmlSourcePager* NewXmlSourcePager();

// Moves the children of fetched that the selector picks into destination, after its own children,
// and gives destination the tag of fetched.
ZAMTA_KERNEL_API void XmlPagerExtract(const std::u16string& selector, PoXmlElement* fetched, PoXmlElement* destination);
