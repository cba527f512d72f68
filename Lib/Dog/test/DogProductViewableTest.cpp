// The dog's viewable and interactable as the framework makes them for a dog made by type name: on
// both copies the viewable binds its animator to the model and the model's skeleton takes the
// animator's pose through the framework's pose hook; the clone's pose follows the source of truth's,
// also when the dog sits; the menu, the owner's Pet and heard commands go through the dog's
// interactable to the brain; the sounds are the object's configured ones.
#include "AdaPages/test/DialogScene.h"
#include "GuiElement/GuiElementEditBox1.h"

#include "DogDrawnPair.h"
#include "NarrowText.h"
#include "RecordingAccExperienceControls.h"
#include "RecordingSoundManager3.h"
#include "RecordingTransitionManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr u64 kSpeaker = 0x1000700;
constexpr u64 kOwner = 0x1000300;

double Distance(const Triple& a, const Triple& b)
{
    Triple d;
    d.setToDifference(a, b);
    return std::sqrt(d.lengthSquared());
}

// The largest distance between the joints of two poses, and between their orientations' parts.
double PoseGap(const SkeletonPoseResult& a, const SkeletonPoseResult& b)
{
    double gap = 0;
    for (u32 j = 0; j < a.count && j < b.count; ++j) {
        gap = std::max(gap, Distance(a.positions[j], b.positions[j]));
        const FastOri& p = a.orientations[j];
        const FastOri& q = b.orientations[j];
        // q and -q are one turn.
        const double dot = std::fabs(double(p.x) * q.x + double(p.y) * q.y + double(p.z) * q.z + double(p.w) * q.w);
        gap = std::max(gap, 1.0 - std::min(1.0, dot));
    }
    return gap;
}

TEST(DogProductViewable, BothCopiesBindTheAnimatorAndTheModelTakesItsPose)
{
    DrawnDogs d;
    d.steps(20);
    for (AnimobProductCopy<DogAnimob>* c : {&d.dogs.sob, &d.dogs.clone}) {
        DogViewableT* part = DrawnDogs::part(*c);
        ASSERT_NE(part, nullptr);
        ASSERT_NE(part->viewable(), nullptr);
        DogPetAnimator* animator = part->viewable()->animator();
        ASSERT_NE(animator, nullptr);
        EXPECT_TRUE(animator->bound());
        // The configuration's breed ("lab") and the model's measured body length (chest to pelvis).
        EXPECT_EQ(animator->breed(), 1);
        EXPECT_NEAR(animator->body().bodyLength, 0.4, 1e-6);
        EXPECT_GT(animator->frame(), 10);

        const SkeletonPoseResult* pose = d.pose(*c);
        ASSERT_NE(pose, nullptr);
        ASSERT_EQ(pose->count, DogStandingModel().size());
        // The model's joints are where the animator's pose output puts them: its orientations
        // relative to their parents, and the chest's offset from the body.
        std::vector<FastOri> orientations(pose->count, FastOri::identity());
        std::vector<FastTriple> positions(pose->count);
        for (u32 j = 0; j < pose->count; ++j) {
            const Triple& rest = pose->templates[j].localPosition;
            positions[j] = FastTriple(float(rest.x()), float(rest.y()), float(rest.z()));
        }
        animator->poseOutput(orientations.data(), positions.data());
        const int chest = d.joint(*c, u"Chest");
        ASSERT_EQ(chest, 0);
        EXPECT_NEAR(pose->positions[chest].x(), positions[chest].x, 1e-3);
        EXPECT_NEAR(pose->positions[chest].y(), positions[chest].y, 1e-3);
        EXPECT_NEAR(pose->positions[chest].z(), positions[chest].z, 1e-3);
        // A joint the animator turns is no longer at its rest place: the forearm hangs from the
        // animator's elbow, not from the model's.
        const int forearm = d.joint(*c, u"LeftForearm");
        const Triple modelRest(-0.12, 0.27, -0.2);
        EXPECT_GT(Distance(pose->positions[forearm], modelRest), 1e-3);
    }
}

TEST(DogProductViewable, TheClonesPoseFollowsTheSourceOfTruthsAlsoWhenTheDogSits)
{
    DrawnDogs d;
    d.steps(20);
    const SkeletonPoseResult* sob = d.pose(d.dogs.sob);
    const SkeletonPoseResult* clone = d.pose(d.dogs.clone);
    ASSERT_NE(sob, nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_LT(PoseGap(*sob, *clone), 1e-4);
    const std::vector<Triple> standing(sob->positions, sob->positions + sob->count);

    DogChatCommandRecord sit;
    sit.command = ChatSit;
    sit.chatterDoid = kSpeaker;
    sit.decided = true;
    sit.intensity = 1.0;
    ASSERT_NE(d.dogs.request(DogMessageChatCommand, &sit, kSpeaker), 0);
    d.steps(40);
    DogSimState a, b;
    ASSERT_TRUE(d.dogs.sob.state(d.dogs.now() - 3, &a));
    ASSERT_TRUE(d.dogs.clone.state(d.dogs.now() - 3, &b));
    EXPECT_EQ(a.mode, DogModeSit);
    EXPECT_EQ(b.mode, DogModeSit);

    sob = d.pose(d.dogs.sob);
    clone = d.pose(d.dogs.clone);
    EXPECT_LT(PoseGap(*sob, *clone), 1e-4);
    // The sitting pose is another: the head (relative to the chest) has moved.
    const int head = d.joint(d.dogs.sob, u"Head");
    Triple before, after;
    before.setToDifference(standing[head], standing[0]);
    after.setToDifference(sob->positions[head], sob->positions[0]);
    EXPECT_GT(Distance(before, after), 0.1);
}

TEST(DogProductViewable, AModelWithoutAnEyeIsNotBoundAndKeepsItsRestPose)
{
    DrawnDogs d(kDrawnDogAconf, u"LeftEye");
    d.steps(10);
    for (AnimobProductCopy<DogAnimob>* c : {&d.dogs.sob, &d.dogs.clone}) {
        DogViewableT* part = DrawnDogs::part(*c);
        ASSERT_NE(part, nullptr);
        ASSERT_NE(part->viewable(), nullptr);
        EXPECT_FALSE(part->viewable()->animator()->bound());
        const SkeletonPoseResult* pose = d.pose(*c);
        ASSERT_NE(pose, nullptr);
        ASSERT_EQ(pose->count, DogStandingModel().size() - 1);
        // Every joint where the model puts it.
        for (const DogModelJoint& j : DogStandingModel()) {
            const int at = d.joint(*c, j.name);
            if (std::u16string(j.name) == u"LeftEye") {
                EXPECT_EQ(at, -1);
                continue;
            }
            ASSERT_GE(at, 0);
            EXPECT_LT(Distance(pose->positions[at], j.at), 1e-5);
        }
    }
}

// Both copies agree on the dog's state three steps back, in which the dog is in that mode.
void ExpectBothDogsIn(DrawnDogs& d, u32 mode)
{
    DogSimState a, b;
    ASSERT_TRUE(d.dogs.sob.state(d.dogs.now() - 3, &a));
    ASSERT_TRUE(d.dogs.clone.state(d.dogs.now() - 3, &b));
    EXPECT_EQ(a.mode, mode);
    EXPECT_TRUE(a == b);
}

// A visitor of the clone's host: its avatar and its experience controls, found there by its doid.
struct Visitor final : DirectDoidDiraMap
{
    Visitor(PixEnvironment* e, u64 doid) : environment(e), avatar(doid, 1)
    {
        environment->setIntegerVariable(GetStringId(u"pilotDoid"), doid, true);
        environment->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(this), true);
    }
    ~Visitor()
    {
        environment->setVariable(DoidDiraMapEnvName, nullptr, true);
        environment->setIntegerVariable(GetStringId(u"pilotDoid"), 0, true);
    }
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (doid != avatar.id)
            return nullptr;
        if (name == InterfaceStringId<PiWobPresence>())
            return static_cast<PiWobPresence*>(&avatar);
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixAccExperienceControls)))
            return static_cast<PixAccExperienceControls*>(&controls);
        return nullptr;
    }
    PixEnvironment* environment;
    RidingAvatar avatar;
    RecordingAccExperienceControls controls;
};

TEST(DogProductViewable, AVisitorsMenuOffersPetAlone)
{
    DrawnDogs d(kDrawnDogAconf, nullptr, nullptr, nullptr, kOwner);
    Visitor visitor(d.dogs.envs.clone(), 0x1000500);
    d.steps(2);
    const std::vector<std::u16string> menu = AnimobMenu(d.dogs.clone.copy.object, &visitor.avatar);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front(), u"Pet");
    for (const std::u16string& entry : menu) {
        EXPECT_NE(entry, u"Send...");
        EXPECT_NE(entry, u"Rename");
    }
    EXPECT_EQ(AnimobMenuTitle(d.dogs.clone.copy.object, &visitor.avatar), u"In world");
}

// The owner's menu; the owner's Pet, picked on the clone, goes to the source of truth in the
// owner's name, the brain accepts the owner's invitation and both dogs set out to be petted; the
// owner is asked to look at the dog.
TEST(DogProductViewable, TheOwnersPetOnTheCloneSendsBothDogsToBePetted)
{
    DrawnDogs d(kDrawnDogAconf, nullptr, nullptr, nullptr, kOwner);
    Visitor owner(d.dogs.envs.clone(), kOwner);
    d.steps(2);
    // The owner's menu leads with Pet and Send... (Rename is offered in the other menu kind).
    const std::vector<std::u16string> menu = AnimobMenu(d.dogs.clone.copy.object, &owner.avatar);
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[0], u"Pet");
    EXPECT_EQ(menu[1], u"Send...");
    const size_t requests = d.dogs.clone.entry.deves.size();
    ASSERT_TRUE(d.dogs.pick(&owner.avatar, u"Pet", kOwner));
    EXPECT_EQ(d.dogs.clone.entry.deves.size(), requests + 1);
    EXPECT_EQ(owner.controls.lookAtRequests, std::vector<u64>{0x42});
    ExpectBothDogsIn(d, DogModeGoToGetPetted);
}

// The visitor types "sit" beside the clone's dog: the clone's chat sender hands the line to the
// dog, which listens to each client's sender from its initialisation.
TEST(DogProductViewable, ALineHeardByTheClonesDogBecomesACommandBothDogsObey)
{
    DrawnDogs d;
    Visitor visitor(d.dogs.envs.clone(), 0x1000500);
    d.steps(2);
    ASSERT_EQ(d.sobChat.listeners.size(), 1u);
    ASSERT_EQ(d.cloneChat.listeners.size(), 1u);
    visitor.avatar.position = d.dogs.clone.copy.object->mass()->bodyState(d.dogs.now()).position;
    const size_t requests = d.dogs.clone.entry.deves.size();
    d.cloneChat.say(visitor.avatar.id, u"sit");
    d.dogs.host.step();
    ASSERT_EQ(d.dogs.clone.entry.deves.size(), requests + 1);
    d.dogs.relay.requests.push_back({visitor.avatar.id, d.dogs.clone.entry.deves.back()});
    d.steps(30);
    DogSimState a, b;
    ASSERT_TRUE(d.dogs.sob.state(d.dogs.now() - 3, &a));
    ASSERT_TRUE(d.dogs.clone.state(d.dogs.now() - 3, &b));
    EXPECT_TRUE(a.mode == DogModeSit || a.resumeMode == DogModeSit) << a.mode;
    EXPECT_TRUE(a == b);
}

// The dog's sounds are the object's configured 3-D sounds: a lab built from breed 0 at start plays
// its breed-change sound at its first frame on every copy, with its volume times the master scalar
// and its range 15 times the radius scalar.
TEST(DogProductViewable, TheBreedChangeSoundPlaysOnceOnEveryCopyWithItsVolumeAndRange)
{
    const char* aconf = "return { object = { productName = 'Dog', appearance = { modelName = 'dog.som' } },"
                        " balls = { root = { mass = 10.0, radius = 0.3 } },"
                        " Sounds3d = { breedChangeSound = { soundName = 'change.ogg', volume = 1, radius = 40 } },"
                        " appKeys = { breed = 'lab', breedChangeSoundVolume = 0.5, dogSoundMasterScalar = 0.8,"
                        " soundRadiusScalar = 2 } }";
    RecordingSoundManager3 sobSounds, cloneSounds;
    DrawnDogs d(aconf, nullptr, &sobSounds, &cloneSounds);
    d.steps(20);
    for (RecordingSoundManager3* sounds : {&sobSounds, &cloneSounds}) {
        ASSERT_EQ(sounds->sources.size(), 1u);
        ASSERT_EQ(sounds->played.size(), 1u);
        EXPECT_EQ(sounds->sources[0]->plays, 1);
        EXPECT_NEAR(sounds->played[0].volume, 0.4, 1e-9);
        EXPECT_NEAR(sounds->played[0].range, 30.0, 1e-9);
    }
}

// Picks the entry of the object's other menu kind with that text; false when none.
bool PickFromOtherMenu(AnimalRootObject* object, PiWobAvatar* avatar, const std::u16string& text)
{
    AnimobInteractable1* list = object->interactable();
    const int n = list->numInteractions(avatar);
    for (int i = 0; i < n; ++i) {
        bool offered = false;
        u8 extra = 0;
        const StringId name = list->nthInteraction(1, i, avatar, &offered, &extra);
        if (offered && name.chars() != nullptr && text == name.chars())
            return list->executeNthInteraction(i, avatar);
    }
    return false;
}

// The owner's Rename on the clone opens the rename dialog with the data-driven title and text and
// the focus; the name accepted there goes to the source of truth, whose brain names the dog.
TEST(DogProductViewable, TheOwnersRenameDialogNamesTheDog)
{
    DrawnDogs d(kDrawnDogAconf, nullptr, nullptr, nullptr, kOwner);
    Visitor owner(d.dogs.envs.clone(), kOwner);
    DialogScene scene;
    RecordingTransitionManager transitions;
    PixEnvironment* env = d.dogs.envs.clone();
    SetGuiWindowManager(env, scene.manager());
    env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions), true);
    d.steps(2);
    ASSERT_TRUE(PickFromOtherMenu(d.dogs.clone.copy.object, &owner.avatar, u"Rename"));
    d.steps(1);
    PiGuiWindow* dialog = scene.last();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(NarrowText(DialogScene::basic(dialog)->titleBarText()).find("Dialog Title: Rename dog"),
              std::string::npos);
    EXPECT_NE(NarrowText(DialogScene::text(dialog, u"Text")).find("Please enter the new name:"), std::string::npos);
    EXPECT_EQ(transitions.focused, dialog);
    EXPECT_EQ(transitions.states, std::vector<u32>{1});
    // While it is open the owner is not offered Rename again.
    d.steps(1);
    EXPECT_FALSE(PickFromOtherMenu(d.dogs.clone.copy.object, &owner.avatar, u"Rename"));

    const size_t requests = d.dogs.clone.entry.deves.size();
    dialog->guiElementContainer()->getEditBoxElement(u"Editbox0")->setTextValue(u"Rex");
    DialogScene::user(dialog)->onLeftClick(u"Ok", dialog);
    d.steps(1);
    ASSERT_EQ(d.dogs.clone.entry.deves.size(), requests + 1);
    d.dogs.relay.requests.push_back({kOwner, d.dogs.clone.entry.deves.back()});
    d.dogs.sob.entry.keepDasps = true;
    d.steps(5);
    EXPECT_EQ(d.dogs.sob.copy.object->root()->displayName(), u"Rex");
    // The name travels in the source of truth's state records, which the host hands the clone.
    EXPECT_NE(d.dogs.clone.copy.object->root()->displayName(), u"Rex");
    size_t delivered = 0;
    AnimobDeliverDasps(d.dogs.clone.copy.object, d.dogs.sob.entry.dasps, &delivered);
    EXPECT_GT(delivered, 0u);
    EXPECT_EQ(d.dogs.clone.copy.object->root()->displayName(), u"Rex");
    SetGuiWindowManager(env, nullptr);
    env->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
}

}  // namespace

namespace {

// An avatar that may carry objects, known to both hosts from the start, as the local user of the
// clone's host; its menu of the clone's dog, in both menu kinds.
struct DoghouseUser
{
    explicit DoghouseUser(u64 doid, u64 owner = kOwner)
        : avatar(doid), d(kDrawnDogAconf, nullptr, nullptr, nullptr, owner, &avatar)
    {
        d.dogs.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), doid, true);
        d.steps(2);
    }
    std::vector<std::u16string> menu()
    {
        std::vector<std::u16string> texts;
        AnimobInteractable1* list = d.dogs.clone.copy.object->interactable();
        const int n = list->numInteractions(&avatar);
        for (int kind = 0; kind < 2; ++kind)
            for (int i = 0; i < n; ++i) {
                bool offered = false;
                u8 extra = 0;
                const StringId name = list->nthInteraction(kind, i, &avatar, &offered, &extra);
                if (offered && name.chars() != nullptr)
                    texts.push_back(name.chars());
            }
        return texts;
    }
    bool offers(const std::u16string& text)
    {
        const std::vector<std::u16string> m = menu();
        return std::find(m.begin(), m.end(), text) != m.end();
    }
    std::u16string title() { return AnimobMenuTitle(d.dogs.clone.copy.object, &avatar); }
    AnimobCarryingAvatar avatar;
    DrawnDogs d;
};

// The owner puts the dog into the doghouse from the clone's menu, where the framework's pick-up
// entry reads "To doghouse": both copies are then kept in the owner's possessions, the menu's title
// reads "In dog house" and its take-out entry "From doghouse", which brings the dog back into the
// world on both copies, where it sets out to greet the owner.
TEST(DogProductViewable, TheOwnerPutsTheDogIntoTheDoghouseAndTakesItOut)
{
    DoghouseUser owner(kOwner);
    DrawnDogs& d = owner.d;
    EXPECT_TRUE(owner.offers(u"To doghouse"));
    EXPECT_FALSE(owner.offers(u"From doghouse"));
    for (const std::u16string& entry : owner.menu())
        EXPECT_EQ(entry.find(u"Pick Up"), std::u16string::npos);
    EXPECT_EQ(owner.title(), u"In world");

    ASSERT_TRUE(d.dogs.pick(&owner.avatar, u"To doghouse", kOwner));
    for (AnimobProductCopy<DogAnimob>* c : {&d.dogs.sob, &d.dogs.clone})
        EXPECT_EQ(AnimobCarryOf(c->copy.object), (AnimobCarry{kOwner, 2}));
    EXPECT_EQ(owner.title(), u"In dog house");
    EXPECT_TRUE(owner.offers(u"From doghouse"));
    EXPECT_FALSE(owner.offers(u"To doghouse"));
    EXPECT_FALSE(owner.offers(u"Pet"));

    ASSERT_TRUE(d.dogs.pick(&owner.avatar, u"From doghouse", kOwner));
    for (AnimobProductCopy<DogAnimob>* c : {&d.dogs.sob, &d.dogs.clone})
        EXPECT_EQ(AnimobCarryOf(c->copy.object), (AnimobCarry{0, 1}));
    EXPECT_EQ(owner.title(), u"In world");
    ExpectBothDogsIn(d, DogModeGreet);
}

// Anyone else who may carry objects is offered neither the doghouse nor the framework's pick-up,
// and a put-in request sent in that avatar's name leaves the dog in the world.
TEST(DogProductViewable, NobodyButTheOwnerPutsTheDogIntoTheDoghouse)
{
    DoghouseUser stranger(0x1000500);
    DrawnDogs& d = stranger.d;
    const std::vector<std::u16string> menu = stranger.menu();
    ASSERT_FALSE(menu.empty());
    for (const std::u16string& entry : menu) {
        EXPECT_NE(entry, u"To doghouse");
        EXPECT_EQ(entry.find(u"Pick Up"), std::u16string::npos);
    }
    d.dogs.request(DogMessagePutInDoghouse, nullptr, stranger.avatar.id);
    for (AnimobProductCopy<DogAnimob>* c : {&d.dogs.sob, &d.dogs.clone})
        EXPECT_EQ(AnimobCarryOf(c->copy.object), (AnimobCarry{0, 1}));
}

}  // namespace
