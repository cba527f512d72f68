// An XML source over the files of a file system: each configure makes a load task that reads and
// parses the file named by the key (atomic read) and, on success, swaps the parsed tag, children
// and value into the destination element (the destination keeps its own attributes). Errors reach
// the requester with the code 0xFFFFFFFF and the document's text.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "TxmlSources/PixXmlSource.h"
#include "ZamtaCore/RunMode.h"

class ZAMTA_KERNEL_API PoxXmlSourceFile final : public RunModeMixIn, public PixXmlSource
{
public:
    virtual void setFileSystem(PiTfsFileSystem* fileSystem);
    virtual PixXmlSource* xmlSource();

    PixTaskRequest* configure(const StringId& key, PoXmlElement* destination) override;
    // Holds nothing: ignored.
    void invalidateXmlSource(const StringId&) override {}
    void releaseXmlSource() override { deleteMe(); }

private:
    friend ZAMTA_KERNEL_API PoxXmlSourceFile* NewXmlSourceFile();
    PoxXmlSourceFile() = default;
    ~PoxXmlSourceFile() override = default;

    PiTfsFileSystem* fileSystem_ = nullptr;
};

ZAMTA_KERNEL_API PoxXmlSourceFile* NewXmlSourceFile();
