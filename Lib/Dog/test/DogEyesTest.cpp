/*
 * Checks the geometry of the dog's eyes without a graphics context. DogDrawEyes draws on a canvas
 * that records its triangles, and the tests compare the recorded points with positions worked out
 * from the eye centres and DogEyeCorner. Triangles are relative to the body, whose position goes
 * separately to placeModel.
 */
#include "Dog/DogEyes.h"
#include "DogTestGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// The calls list holds save, place and restore only. Colour and triangles go to their own fields,
// so the list shows the state handling even when nothing is drawn.
class RecordingCanvas final : public DogEyeCanvas
{
public:
    void saveState() override { calls.push_back("save"); }
    void restoreState() override { calls.push_back("restore"); }
    void placeModel(const Triple& p) override
    {
        calls.push_back("place");
        placed = p;
    }
    void setColour(u8 r, u8 g, u8 b) override { colour = {r, g, b}; }
    void triangle(const Triple& a, const Triple& b, const Triple& c) override { triangles.push_back({a, b, c}); }

    std::vector<const char*> calls;
    Triple placed{0, 0, 0};
    std::vector<int> colour;
    std::vector<std::vector<Triple>> triangles;
};

DogEyesToDraw eyes(int attitude)
{
    // The body sits away from the origin so that adding its position to the triangles by mistake
    // would be noticed.
    DogEyesToDraw e{{1, 2, 3}, FastOri::identity(), {0, 1, 0}, {-0.05, 0.1, -0.3}, {0.05, 0.1, -0.3},
                    true, true, attitude, 0.02, {0, 0, 0}};
    return e;
}

// The corners (0 to 5, in the right/up frame of the viewpoint) that the triangles about centre use.
std::set<int> cornersUsed(const std::vector<std::vector<Triple>>& triangles, const Triple& centre, double r)
{
    std::set<int> used;
    for (const auto& t : triangles) {
        // The first vertex of a triangle is the centre of its eye. Comparing it sorts out the
        // other eye's triangles.
        if (Triple::distance(t[0], centre) > 1e-12)
            continue;
        // The remaining two vertices are matched against the six possible corners, at radius r in
        // the x/y plane, since the viewpoint is unturned. A corner that no triangle touches stays
        // out of the set.
        for (int v = 1; v < 3; ++v)
            for (int k = 0; k < 6; ++k) {
                double c, s;
                DogEyeCorner(k, &c, &s);
                if (Triple::distance(t[v], Triple(centre.x() + r * c, centre.y() + r * s, centre.z())) < 1e-12)
                    used.insert(k);
            }
    }
    return used;
}

TEST(DogEyes, AttitudeCutsOppositeCorners)
{
    // Eye centres relative to the body: the body-frame points raised 0.05 along up.
    const Triple left(-0.05, 0.15, -0.3), right(0.05, 0.15, -0.3);
    struct Case
    {
        int attitude;
        std::set<int> left, right;
    };
    // Attitude 1 leaves out corner 4 on the left eye and 5 on the right; attitude 3 swaps them.
    // Five corners then give four fan triangles plus one across the gap.
    const Case cases[] = {
        {1, {0, 1, 2, 3, 5}, {0, 1, 2, 3, 4}},
        {3, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attitude);
        RecordingCanvas canvas;
        DogDrawEyes(&canvas, eyes(c.attitude));
        EXPECT_EQ(canvas.triangles.size(), 10u);  // four fan triangles and the chord, each eye
        EXPECT_EQ(cornersUsed(canvas.triangles, left, 0.02), c.left);
        EXPECT_EQ(cornersUsed(canvas.triangles, right, 0.02), c.right);
        EXPECT_TRUE(Triple::equal(canvas.placed, Triple(1, 2, 3)));
        EXPECT_EQ(canvas.colour, (std::vector<int>{0, 0, 0}));
    }
}

TEST(DogEyes, OtherAttitudesDrawFullHexagonsFacingTheViewpoint)
{
    for (int attitude : {2, 4, 8, 0}) {
        RecordingCanvas canvas;
        DogDrawEyes(&canvas, eyes(attitude));
        // Six triangles for each of the two eyes, as no corner is cut.
        ASSERT_EQ(canvas.triangles.size(), 12u);
        for (const auto& t : canvas.triangles) {
            EXPECT_NEAR(Triple::distance(t[1], t[0]), 0.02, 1e-12);
            EXPECT_NEAR(Triple::distance(t[2], t[0]), 0.02, 1e-12);
            EXPECT_NEAR(t[1].z(), t[0].z(), 1e-12);  // in the plane across the viewpoint's back axis
        }
    }
}

TEST(DogEyes, TurnedBodyCarriesTheEyesAndHiddenEyesDrawNothing)
{
    DogEyesToDraw e = eyes(2);
    e.bodyOrientation.setHpr(90, 0, 0);
    RecordingCanvas canvas;
    DogDrawEyes(&canvas, e);
    Triple want;
    // The eye point is turned with the body first and then raised by 0.05. The first triangle
    // belongs to the left eye, which is drawn first.
    FastOri::apply(Triple(-0.05, 0.1, -0.3), e.bodyOrientation, &want);
    want.addScaled(Triple(0, 1, 0), 0.05);
    expectNear(canvas.triangles[0][0], want, 1e-9);

    for (bool shown : {false, true}) {
        DogEyesToDraw hidden = eyes(1);
        hidden.shown = shown;
        // The two passes are bound but not shown, and shown but not bound. Either flag being false
        // is enough to suppress the triangles, while the canvas state is still saved and restored
        // as a pair.
        hidden.bound = !shown;
        RecordingCanvas quiet;
        DogDrawEyes(&quiet, hidden);
        EXPECT_TRUE(quiet.triangles.empty());
        EXPECT_EQ(quiet.calls, (std::vector<const char*>{"save", "place", "restore"}));
    }
}

}  // namespace
