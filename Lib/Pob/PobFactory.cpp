// The list of live-pob factory registrations.
#include "Pob/PobFactory.h"

namespace {

// Static initialisers of other units may register before this unit's statics run: a constant-
// initialised pointer is safe at any time.
PobFactoryRegistration* sHead = nullptr;

} // namespace

PobFactoryRegistration::PobFactoryRegistration(Maker maker) : maker_(maker), next_(sHead) { sHead = this; }

PobFactoryRegistration::~PobFactoryRegistration()
{
    for (PobFactoryRegistration** at = &sHead; *at; at = &(*at)->next_) {
        if (*at == this) {
            *at = next_;
            break;
        }
    }
}

PixLivePobFactory* PobFactoryRegistration::factory()
{
    if (!factory_ && maker_) {
        factory_ = maker_();
        if (factory_)
            type_ = factory_->pobType();
    }
    return factory_;
}

u64 PobFactoryRegistration::pobType()
{
    factory();
    return type_;
}

PobFactoryRegistration* PobFactoryRegistration::head() { return sHead; }

PixLivePobFactory* GetOrMakePobFactory(u64 type)
{
    for (PobFactoryRegistration* node = PobFactoryRegistration::head(); node; node = node->next()) {
        PixLivePobFactory* factory = node->factory();
        if (factory && node->pobType() == type)
            return factory;
    }
    return nullptr;
}
