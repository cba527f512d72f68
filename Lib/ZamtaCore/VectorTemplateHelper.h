// Non-template core of VectorTemplate: storage growth, insertion and removal over raw bytes.
//
// Element types are either plain (copied and moved as memory; new elements without a source are
// left uninitialised) or managed through an operations table (copy-constructed into new storage,
// assigned when moved inside the storage, destroyed when their storage is given up, default-
// constructed when new without a source).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct VectorTemplateElementOps
{
    void (*copyConstruct)(void* dst, const void* src, unsigned n);   // into raw storage
    void (*construct)(void* dst, unsigned n);                        // into raw storage
    void (*assignForward)(void* dst, const void* src, unsigned n);   // dst below src, or apart
    void (*assignBackward)(void* dst, const void* src, unsigned n);  // dst above src, may overlap
    void (*destroy)(void* p, unsigned n);
};

// What the core needs to know of one element type.
struct VectorTemplateLayout
{
    size_t elemSize;
    unsigned growthPercent;                // new capacity = n + count x growthPercent / 100 + 1
    const VectorTemplateElementOps* ops;   // null for plain elements
    const char* file;                      // allocation tags of the element storage
    int line;
};

class ZAMTA_KERNEL_API VectorTemplateHelper
{
public:
    struct Header
    {
        void* elements;
        unsigned count;
        unsigned capacity;
    };

    // Empty vector over its inline storage of one element.
    static void init(Header& h, void* inlineStorage)
    {
        h.elements = inlineStorage;
        h.count = 0;
        h.capacity = 1;
    }
    // Inserts n elements at index, copied from source (n elements), or new ones when source is null.
    static void insert(Header& h, void* inlineStorage, const VectorTemplateLayout& layout, unsigned index,
                       unsigned n, const void* source);
    // Removes the elements [index, index + n).
    static void remove(Header& h, const VectorTemplateLayout& layout, unsigned index, unsigned n);
    // Grows with new elements at the end, or shrinks; shrinking below half the capacity gives the
    // storage back down to m + 1 elements (the inline storage for 0).
    static void setSize(Header& h, void* inlineStorage, const VectorTemplateLayout& layout, unsigned m);
    // Destroys every element and gives the storage up; the vector is empty on its inline storage.
    static void cleanup(Header& h, void* inlineStorage, const VectorTemplateLayout& layout);

private:
    static void* allocateElements(const VectorTemplateLayout& layout, unsigned capacity);
    static void freeElements(void* elements);
    static void reallocate(Header& h, void* inlineStorage, const VectorTemplateLayout& layout, unsigned capacity,
                           unsigned index, unsigned n, const void* source);
};
