// One animated object of a product: makes the root and is its part maker, making one object of
// each of the product's four part classes on request.
#pragma once

#include "Animob/AnimobRootObject.h"

#include <new>

template <class SimulatorT, class BrainT, class ViewableT, class InteractableT>
class TAnimob final : public PixAnimobPartMaker
{
public:
    TAnimob()
    {
        root_ = NewAnimalRoot();
        if (root_ != nullptr) root_->createParts(this);
    }
    AnimalRootObject* root() const { return root_; }

    PixAnimobProductSimulator* newSimulator() override { return new (std::nothrow) SimulatorT(); }
    PixAnimobProductBrain* newBrain() override { return new (std::nothrow) BrainT(); }
    PixAnimobProductViewable* newViewable() override { return new (std::nothrow) ViewableT(); }
    PixAnimobProductInteractable* newInteractable() override { return new (std::nothrow) InteractableT(); }
    // The root owns its part maker and deletes it with itself.
    void release() override { delete this; }

private:
    ~TAnimob() = default;
    AnimalRootObject* root_ = nullptr;
};
