// The world's factory of one animated-object product: its class name, its default configuration
// file and the size of the fault-isolation domain each object gets. Products register a creator
// of their factory with a static DiraFactoryRegistrant:
//
//     using NightOrbAnimobF = TAnimobFactory<TAnimob<NightOrbSimulator, ...>>;
//     static DiraFactoryRegistrant sRegistrant(
//         [] { return NewAnimobFactory<NightOrbAnimobF>(u"NightOrb", u"NightOrb/NightOrb.aconf", 0x40000); });
#pragma once

#include "Animob/AnimobRootObject.h"
#include "Dira/DiraFactoryRegistrant.h"

#include <new>

// The fewest free domains of the factory's size that must remain for an object to be made.
constexpr unsigned kAnimobLowWaterFids = 100;

template <class MyAnimob>
class TAnimobFactory final : public PiDiraFactory
{
public:
    TAnimobFactory(const char16_t* typeName, const char16_t* aconf, unsigned domainSize)
        : typeName_(typeName), aconf_(aconf), domainSize_(domainSize)
    {
    }
    StringId typeName() override { return typeName_; }
    unsigned diraHeapSize() override { return domainSize_; }
    unsigned diraLowWaterFids() override { return kAnimobLowWaterFids; }
    const char16_t* defaultAconfName() const { return aconf_; }
    // Made inside the new object's domain: the part maker, the root and its parts.
    PiDira* createDira() override
    {
        MyAnimob* animob = new (std::nothrow) MyAnimob();
        if (animob == nullptr) return nullptr;
        AnimalRootObject* root = animob->root();
        if (root == nullptr) {
            animob->release();
            return nullptr;
        }
        root->setTypeName(typeName_);
        root->setDefaultAconfName(aconf_);
        return root->dira();
    }

private:
    StringId typeName_;
    const char16_t* aconf_;
    unsigned domainSize_;
};

// A product's registrant creator: the factory, made once and kept for the program's life.
template <class Factory>
PiDiraFactory* NewAnimobFactory(const char16_t* typeName, const char16_t* aconf, unsigned domainSize)
{
    return new (std::nothrow) Factory(typeName, aconf, domainSize);
}
