// XML sources: given a key and an element to fill, a source makes a task request that, when it
// completes, has put the tree named by the key into that element.
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;

class PixXmlSource
{
public:
    // The request that fills destination with the tree named by key.
    virtual PixTaskRequest* configure(const StringId& key, PoXmlElement* destination) = 0;
    // Forget what the source holds for key (StringIdNull or StringIdEmpty: everything).
    virtual void invalidateXmlSource(const StringId& key) = 0;
    // Releases the source object.
    virtual void releaseXmlSource() = 0;

protected:
    ~PixXmlSource() = default;
};

// Whether a key may name a file below a file system's root: not empty, no NUL, no ".."
// component (with either separator) and no drive prefix ("X:").
ZAMTA_KERNEL_API bool XmlSourceKeyStaysBelowRoot(const WChar* key);
