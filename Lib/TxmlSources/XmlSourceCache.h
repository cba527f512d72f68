// An XML source that keeps a copy of every tree it fetched from its inner source, by key text, and
// fills later requests for that key from the copy while the copy is good (stored less than the
// lifetime ago, by the calling thread's event-queue clock).
#pragma once

#include "TxmlSources/PixXmlSource.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaCore/RunMode.h"

#include <map>
#include <string>

class ZAMTA_KERNEL_API XmlSourceCache final : public RunModeMixIn, public PixXmlSource
{
public:
    void stopOperating() override;
    void clearConfiguredState() override;

    // Lifetime of an entry in seconds; the source is released when this one stops operating.
    virtual void setXmlSource(int lifetime, PixXmlSource* source);
    virtual PixXmlSource* xmlSource();

    PixTaskRequest* configure(const StringId& key, PoXmlElement* destination) override;
    void invalidateXmlSource(const StringId& key) override;
    void releaseXmlSource() override { deleteMe(); }

    // Stores a copy of a fetched tree unless the key text already has an entry.
    void storeResult(const std::u16string& key, const PoXmlElement* tree);
    Lock& lock() { return lock_; }

private:
    friend ZAMTA_KERNEL_API XmlSourceCache* NewXmlSourceCache();
    XmlSourceCache() = default;
    ~XmlSourceCache() override;

    struct Entry
    {
        PoXmlElement* tree;
        s32 time;
    };

    void clearEntries();

    int lifetime_ = 0;
    PixXmlSource* source_ = nullptr;
    Lock lock_{u"XmlSourceCache"};
    std::map<std::u16string, Entry> entries_;
};

ZAMTA_KERNEL_API XmlSourceCache* NewXmlSourceCache();

// Whole seconds of the calling thread's event-queue clock (the platform clock without a queue).
ZAMTA_KERNEL_API s32 XmlSourceClockSeconds();
