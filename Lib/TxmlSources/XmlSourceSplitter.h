// An XML source that routes a key name:rest to the source registered under name, with the key rest.
#pragma once

#include "TxmlSources/PixXmlSource.h"
#include "ZamtaCore/RunMode.h"

#include <map>
#include <string>

class ZAMTA_KERNEL_API XmlSourceSplitter final : public RunModeMixIn, public PixXmlSource
{
public:
    void stopOperating() override;

    // A name already registered keeps its first source. Registered sources are released when
    // this one stops operating.
    virtual void addXmlSource(const WChar* name, PixXmlSource* source);
    virtual PixXmlSource* xmlSource();

    // No request for a key without ":" or with an unregistered name.
    PixTaskRequest* configure(const StringId& key, PoXmlElement* destination) override;
    void invalidateXmlSource(const StringId& key) override;
    void releaseXmlSource() override { deleteMe(); }

private:
    friend ZAMTA_KERNEL_API XmlSourceSplitter* NewXmlSourceSplitter();
    XmlSourceSplitter() = default;
    ~XmlSourceSplitter() override = default;

    std::map<std::u16string, PixXmlSource*> sources_;
};

ZAMTA_KERNEL_API XmlSourceSplitter* NewXmlSourceSplitter();
