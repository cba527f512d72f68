#include "ZamtaCore/VectorTemplateHelper.h"

#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <new>

namespace {

inline char* At(void* base, const VectorTemplateLayout& layout, unsigned index)
{
    return static_cast<char*>(base) + static_cast<size_t>(index) * layout.elemSize;
}

inline void CopyConstruct(const VectorTemplateLayout& layout, void* dst, const void* src, unsigned n)
{
    if (n == 0)
        return;
    if (layout.ops)
        layout.ops->copyConstruct(dst, src, n);
    else
        std::memcpy(dst, src, n * layout.elemSize);
}

// New elements in raw storage: from source when given, else default ones (plain: untouched).
inline void ConstructNew(const VectorTemplateLayout& layout, void* dst, const void* source, unsigned n)
{
    if (n == 0)
        return;
    if (source)
        CopyConstruct(layout, dst, source, n);
    else if (layout.ops)
        layout.ops->construct(dst, n);
}

inline void Destroy(const VectorTemplateLayout& layout, void* p, unsigned n)
{
    if (n != 0 && layout.ops)
        layout.ops->destroy(p, n);
}

bool Overlaps(const void* p, size_t bytes, const void* base, size_t baseBytes)
{
    const char* a = static_cast<const char*>(p);
    const char* b = static_cast<const char*>(base);
    return a < b + baseBytes && b < a + bytes;
}

}  // namespace

void* VectorTemplateHelper::allocateElements(const VectorTemplateLayout& layout, unsigned capacity)
{
    return zamta_malloc(static_cast<size_t>(capacity) * layout.elemSize, layout.file, layout.line,
                        "sizeof(Elem)*n malloc", 0);
}

void VectorTemplateHelper::freeElements(void* elements)
{
    zamta_free(elements);
}

// Moves the elements to new storage of the given capacity, opening n new elements at index.
void VectorTemplateHelper::reallocate(Header& h, void* inlineStorage, const VectorTemplateLayout& layout,
                                      unsigned capacity, unsigned index, unsigned n, const void* source)
{
    void* old = h.elements;
    void* fresh = capacity == 1 ? inlineStorage : allocateElements(layout, capacity);
    const unsigned tail = h.count - index;
    CopyConstruct(layout, fresh, old, index);
    CopyConstruct(layout, At(fresh, layout, index + n), At(old, layout, index), tail);
    ConstructNew(layout, At(fresh, layout, index), source, n);
    Destroy(layout, old, h.count);
    if (old != inlineStorage)
        freeElements(old);
    h.elements = fresh;
    h.capacity = capacity;
    h.count += n;
}

void VectorTemplateHelper::insert(Header& h, void* inlineStorage, const VectorTemplateLayout& layout, unsigned index,
                                  unsigned n, const void* source)
{
    if (index > h.count)
        ZAMTA_FATAL("VectorTemplate insert beyond the end");
    if (n == 0)
        return;
    if (static_cast<u64>(h.count) + n > 0xFFFFFFFFull)
        ZAMTA_FATAL("VectorTemplate too large");

    // A source inside our own storage would move under the copy: copy it out first.
    if (source && Overlaps(source, static_cast<size_t>(n) * layout.elemSize, h.elements,
                           static_cast<size_t>(h.count) * layout.elemSize)) {
        void* copy = allocateElements(layout, n);
        CopyConstruct(layout, copy, source, n);
        insert(h, inlineStorage, layout, index, n, copy);
        Destroy(layout, copy, n);
        freeElements(copy);
        return;
    }

    if (h.count + n > h.capacity) {
        const u64 grown = n + static_cast<u64>(h.count) * layout.growthPercent / 100 + 1;
        if (grown > 0xFFFFFFFFull)
            ZAMTA_FATAL("VectorTemplate too large");
        reallocate(h, inlineStorage, layout, static_cast<unsigned>(grown), index, n, source);
        return;
    }

    const unsigned oldCount = h.count;
    const unsigned tail = oldCount - index;
    if (!layout.ops) {
        if (tail)
            std::memmove(At(h.elements, layout, index + n), At(h.elements, layout, index), tail * layout.elemSize);
        if (source)
            std::memcpy(At(h.elements, layout, index), source, n * layout.elemSize);
        h.count += n;
        return;
    }

    // Elements that land beyond the old end are constructed there; the others are assigned from
    // the top down.
    const unsigned rawFrom = index + n > oldCount ? index + n : oldCount;  // first destination in raw storage
    CopyConstruct(layout, At(h.elements, layout, rawFrom), At(h.elements, layout, rawFrom - n),
                  oldCount + n - rawFrom);
    if (rawFrom > index + n)
        layout.ops->assignBackward(At(h.elements, layout, index + n), At(h.elements, layout, index),
                                   rawFrom - (index + n));
    // The new elements: those below the old end replace live ones, the rest are constructed.
    const unsigned live = oldCount - index < n ? oldCount - index : n;
    if (live) {
        if (source) {
            layout.ops->assignForward(At(h.elements, layout, index), source, live);
        } else {
            layout.ops->destroy(At(h.elements, layout, index), live);
            layout.ops->construct(At(h.elements, layout, index), live);
        }
    }
    ConstructNew(layout, At(h.elements, layout, index + live),
                 source ? static_cast<const char*>(source) + static_cast<size_t>(live) * layout.elemSize : nullptr,
                 n - live);
    h.count += n;
}

void VectorTemplateHelper::remove(Header& h, const VectorTemplateLayout& layout, unsigned index, unsigned n)
{
    if (index > h.count || n > h.count - index)
        ZAMTA_FATAL("VectorTemplate remove beyond the end");
    if (n == 0)
        return;
    const unsigned after = h.count - index - n;
    if (layout.ops) {
        if (after)
            layout.ops->assignForward(At(h.elements, layout, index), At(h.elements, layout, index + n), after);
        layout.ops->destroy(At(h.elements, layout, h.count - n), n);
    } else if (after) {
        std::memmove(At(h.elements, layout, index), At(h.elements, layout, index + n), after * layout.elemSize);
    }
    h.count -= n;
}

void VectorTemplateHelper::setSize(Header& h, void* inlineStorage, const VectorTemplateLayout& layout, unsigned m)
{
    if (m > h.count) {
        insert(h, inlineStorage, layout, h.count, m - h.count, nullptr);
        return;
    }
    if (m == h.count)
        return;
    if (static_cast<u64>(m) * 2 < h.capacity && h.elements != inlineStorage) {
        void* old = h.elements;
        void* fresh = m == 0 ? inlineStorage : allocateElements(layout, m + 1);
        CopyConstruct(layout, fresh, old, m);
        Destroy(layout, old, h.count);
        freeElements(old);
        h.elements = fresh;
        h.capacity = m + 1;
        h.count = m;
        return;
    }
    Destroy(layout, At(h.elements, layout, m), h.count - m);
    h.count = m;
}

void VectorTemplateHelper::cleanup(Header& h, void* inlineStorage, const VectorTemplateLayout& layout)
{
    Destroy(layout, h.elements, h.count);
    if (h.elements != inlineStorage)
        freeElements(h.elements);
    init(h, inlineStorage);
}
