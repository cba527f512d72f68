// Growable array with inline storage for one element.
//
// Trivially copyable element types are plain: copied and moved as memory, and new elements
// without a source are left uninitialised. Other types (StringId) are copy-constructed into new
// storage, assigned when moved inside it, destroyed when their storage is given up, and
// default-constructed when new without a source. Growth: n + count x factor + 1 elements, with
// the factor 1.5, or 1.3 for elements of 64 bytes or more.
#pragma once

#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/VectorTemplateHelper.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <type_traits>

template <class Elem>
inline constexpr unsigned VectorTemplateDefaultGrowth = sizeof(Elem) >= 64 ? 130 : 150;

template <class Elem>
struct VectorTemplateOpsFor
{
    static void copyConstruct(void* dst, const void* src, unsigned n)
    {
        std::uninitialized_copy_n(static_cast<const Elem*>(src), n, static_cast<Elem*>(dst));
    }
    static void construct(void* dst, unsigned n)
    {
        std::uninitialized_value_construct_n(static_cast<Elem*>(dst), n);
    }
    static void assignForward(void* dst, const void* src, unsigned n)
    {
        Elem* d = static_cast<Elem*>(dst);
        const Elem* s = static_cast<const Elem*>(src);
        for (unsigned i = 0; i < n; ++i)
            d[i] = s[i];
    }
    static void assignBackward(void* dst, const void* src, unsigned n)
    {
        Elem* d = static_cast<Elem*>(dst);
        const Elem* s = static_cast<const Elem*>(src);
        for (unsigned i = n; i-- > 0;)
            d[i] = s[i];
    }
    static void destroy(void* p, unsigned n) { std::destroy_n(static_cast<Elem*>(p), n); }

    static constexpr VectorTemplateElementOps ops{copyConstruct, construct, assignForward, assignBackward, destroy};
};

template <class Elem, unsigned GrowthPercent = VectorTemplateDefaultGrowth<Elem>>
class VectorTemplate
{
    static_assert(alignof(Elem) <= 16, "vector elements must be at most 16-byte aligned");

public:
    static constexpr bool plain = std::is_trivially_copyable_v<Elem>;

    VectorTemplate() { VectorTemplateHelper::init(header_, inline_); }
    VectorTemplate(const VectorTemplate& other) : VectorTemplate() { insert(0, other.count(), other.data()); }
    VectorTemplate& operator=(const VectorTemplate& other)
    {
        if (this != &other) {
            cleanup();
            insert(0, other.count(), other.data());
        }
        return *this;
    }
    ~VectorTemplate() { cleanup(); }

    unsigned count() const { return header_.count; }
    unsigned capacity() const { return header_.capacity; }
    bool empty() const { return header_.count == 0; }
    Elem* data() { return static_cast<Elem*>(header_.elements); }
    const Elem* data() const { return static_cast<const Elem*>(header_.elements); }
    Elem& operator[](unsigned i) { return data()[i]; }
    const Elem& operator[](unsigned i) const { return data()[i]; }
    Elem* begin() { return data(); }
    Elem* end() { return data() + count(); }
    const Elem* begin() const { return data(); }
    const Elem* end() const { return data() + count(); }
    // True while the elements live in the inline storage.
    bool usesInlineStorage() const { return header_.elements == static_cast<const void*>(inline_); }

    void setSize(unsigned m) { VectorTemplateHelper::setSize(header_, inline_, layout, m); }
    // Inserts n elements at index, copied from source, or new ones when source is null.
    void insert(unsigned index, unsigned n, const Elem* source)
    {
        VectorTemplateHelper::insert(header_, inline_, layout, index, n, source);
    }
    void append(const Elem& e) { insert(header_.count, 1, &e); }
    void remove(unsigned index, unsigned n = 1) { VectorTemplateHelper::remove(header_, layout, index, n); }
    void cleanup() { VectorTemplateHelper::cleanup(header_, inline_, layout); }

private:
    static constexpr const VectorTemplateElementOps* elementOps()
    {
        if constexpr (plain)
            return nullptr;
        else
            return &VectorTemplateOpsFor<Elem>::ops;
    }
    static constexpr VectorTemplateLayout layout{sizeof(Elem), GrowthPercent, elementOps(), __FILE__, __LINE__};

    VectorTemplateHelper::Header header_;
    alignas(Elem) unsigned char inline_[sizeof(Elem)];
};
