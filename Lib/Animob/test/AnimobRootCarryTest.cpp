// A carriable object of the real root over two copies: its viewable sees the root's carry status
// as the attachment status (1 free, 3 in an avatar's hand), by which it leaves the shadow and the
// attachments out while the object is held.
#include "Animob/AnimobRootObject.h"
#include "Animob/AnimobViewable1.h"
#include "Env/EnvAccessors.h"

#include "AnimobCarryingAvatar.h"
#include "AnimobCountingProduct.h"
#include "AnimobProductRig.h"
#include "RecordingViewer.h"

#include <gtest/gtest.h>

namespace {

class CarriableAnimob final : public PixAnimobPartMaker
{
public:
    CarriableAnimob()
    {
        root_ = NewAnimalRoot();
        root_->createParts(this);
    }
    AnimalRootObject* root() const { return root_; }
    PixAnimobProductSimulator* newSimulator() override
    {
        auto* product = new AnimobOwnedCountingProduct;
        product->steppingMode = 1;  // carriable
        return product;
    }
    PixAnimobProductBrain* newBrain() override { return nullptr; }
    PixAnimobProductViewable* newViewable() override { return nullptr; }
    PixAnimobProductInteractable* newInteractable() override { return nullptr; }
    void release() override { delete this; }

private:
    ~CarriableAnimob() = default;
    AnimalRootObject* root_ = nullptr;
};

// The root's carry status as the viewable's product facade reports it.
int StatusSeenByTheViewable(AnimalRootObject* object)
{
    AnimobViewable1* viewable = object->viewable();
    if (viewable == nullptr || viewable->productHelper() == nullptr)
        return -1;
    return viewable->productHelper()->attachmentStatus();
}

}  // namespace

TEST(AnimobRootCarryTest, TheViewableSeesStatusThreeWhileTheObjectIsInTheCarriersHand)
{
    AnimobCarryingAvatar carrier(7);
    RecordingViewer sobViewer, cloneViewer;
    AnimobProductPair<CarriableAnimob> pair(u"Counting", "return { object = { productName = 'Counting' },"
                                                         " balls = { root = { mass = 0.3, radius = 0.1 } } }");
    carrier.offerIn(pair.envs.sob());
    carrier.offerIn(pair.envs.clone());
    SetViewer(pair.envs.sob(), &sobViewer);
    SetViewer(pair.envs.clone(), &cloneViewer);
    pair.start();
    const auto copies = {&pair.sob, &pair.clone};
    for (auto* c : copies) {
        EXPECT_EQ(AnimobCarryOf(c->copy.object), (AnimobCarry{0, 1}));
        EXPECT_EQ(StatusSeenByTheViewable(c->copy.object), 1);
    }
    AnimobCarryRequest(pair, 7, true);
    for (auto* c : copies) {
        ASSERT_EQ(AnimobCarryOf(c->copy.object), (AnimobCarry{7, 3}));
        EXPECT_EQ(StatusSeenByTheViewable(c->copy.object), 3);
    }
    AnimobCarryRequest(pair, 7, false);
    for (auto* c : copies) {
        ASSERT_EQ(AnimobCarryOf(c->copy.object), (AnimobCarry{0, 1}));
        EXPECT_EQ(StatusSeenByTheViewable(c->copy.object), 1);
    }
}
