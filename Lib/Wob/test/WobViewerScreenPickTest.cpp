// The interactable manager pointing through the viewer's own pick at objects placed in a real
// presence directory.
#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "ScriptedScreenPick.h"
#include "Wob/PixWobScreenPick.h"
#include "Wob/WobInteractableManager.h"
#include "Wob/WobViewerScreenPick.h"
#include "WobTestObjects.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Wires a real interactable manager, viewer pick and presence directory together around one object
// with doid 11, so projection, line query and click test are checked as one chain.
class WobViewerScreenPickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        env = store->environment();
        db = NewWorldPresenceDatabase();
        SetWobPresenceDirectory(env, db->wobPresenceDirectory());

        object.centre = Triple(2, 1, -10);
        object.radius = 0.5;
        // The click test reports this point as the hit, which makes the expected distance
        // independent of the exact ray.
        click.centre = object.centre;
        object.clickable = &click;
        PixWobPresenceDirectory* directory = db->wobPresenceDirectory();
        // Adding only creates the node; updatePresence() gives it the position and radius that a
        // line query can find.
        directory->updatePresence(directory->addPresence(&object), object.centre, object.radius);

        manager = NewWobInteractableManager();
        manager->setEnvironment(env);
        manager->setView(&view);
        manager->setScreenPick(WobViewerScreenPick());
        manager->setRunMode(RunModeOperating);
        // At the origin looking along -z, 90 degrees across 100 pixels: a focal length of 50.
        CameraView camera{};
        camera.position = Triple(0, 0, 0);
        camera.orientation = FastOri::identity();
        camera.projectionType = 0;
        camera.fieldOfView = 90.0;
        manager->setCameraView(camera);
    }
    void TearDown() override
    {
        manager->deleteMe();
        // The node has to leave the directory while the database still exists, and after the
        // manager that queries it is gone.
        db->wobPresenceDirectory()->removePresence(object.directoryNode);
        db->deleteMe();
        store->deleteMe();
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    PoxWorldPresenceDatabase* db = nullptr;
    TestObject object{11};
    CentreClick click;
    CountingViewSize view{100, 100};
    WobInteractableManager* manager = nullptr;
};

TEST_F(WobViewerScreenPickTest, ThePixelOfAPlacedObjectHoversIt)
{
    // (2, 1, -10) projects to (50 + 50 * 2 / 10, 50 - 50 * 1 / 10) = (60, 45): pixel (59.5, 44.5).
    double distance = -1.0;
    // The centre of pixel (60, 44) is (60.5, 44.5), half a pixel off the projection on each axis.
    // At depth 10 that is 0.1 each way, about 0.14 in all and well within the radius of 0.5.
    EXPECT_NE(manager->interactableAt(60, 44, &distance), nullptr);
    EXPECT_EQ(manager->hoveredInteractable(), &object);
    // The length of (2, 1, -10): 4 + 1 + 100 = 105.
    EXPECT_NEAR(distance, std::sqrt(105.0), 1e-9);
}

TEST_F(WobViewerScreenPickTest, APixelBesideItHoversNothing)
{
    // Pixel (70, 44) passes 2.1 beside the centre at its depth; the radius is 0.5.
    double distance = -1.0;
    EXPECT_EQ(manager->interactableAt(70, 44, &distance), nullptr);
    EXPECT_EQ(manager->hoveredInteractable(), nullptr);
    // A miss still writes the distance, replacing the -1 with a value beyond the pick range.
    EXPECT_DOUBLE_EQ(distance, WobPickMaxDistance * 10.0);
}

}  // namespace
