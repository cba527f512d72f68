/*
 * Keeps the registrants in a linked list headed by sHead and makes each one's factory lazily, so a
 * search by type name walks the list and creates factories until one matches.
 */
#include "Dira/DiraFactoryRegistrant.h"

namespace {
// Constant-initialised, so registrants constructed by any static initialiser find it ready.
constinit DiraFactoryRegistrant* sHead = nullptr;
}  // namespace

DiraFactoryRegistrant::DiraFactoryRegistrant(DiraFactoryCreator creator) : creator_(creator)
{
    next_ = sHead;
    if (next_)
        next_->backLink_ = &next_;
    backLink_ = &sHead;
    sHead = this;
}

DiraFactoryRegistrant* DiraFactoryRegistrant::firstFactory()
{
    return sHead;
}

PiDiraFactory* DiraFactoryRegistrant::factory()
{
    // A creator that returns null leaves factory_ unset, so the next call tries it again.
    if (!factory_ && creator_) {
        factory_ = creator_();
        if (factory_)
            typeName_ = factory_->typeName();
    }
    return factory_;
}

PiDiraFactory* GetOrMakeDiraFactory(const StringId& typeName)
{
    for (DiraFactoryRegistrant* r = DiraFactoryRegistrant::firstFactory(); r; r = r->nextFactory()) {
        // Must precede typeName(), which is filled in only here.
        PiDiraFactory* f = r->factory();
        if (f && r->typeName() == typeName)
            return f;
    }
    return nullptr;
}
