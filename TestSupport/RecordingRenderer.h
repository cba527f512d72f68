// A renderer that draws nothing and records the calls a material makes to configure it; the
// bundles it is asked to draw, with their materials and the current matrix, go to draws.
#pragma once

#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Ren/PixRenderer.h"

#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <vector>

// Calls are spread over several logs: configuration in calls, saves, restores and changes in
// state, scaled placements and spheres in shapes, lines, quads and discs in primitives, and
// bundles in draws. Setters of colour, alpha, line width and texture also update current values,
// which are copied into each new primitive, so a setter must run before the draw it should affect.
// Bundles copy the current matrix in the same way. Many getters return fixed values instead of
// what was last set.
class RecordingRenderer final : public PixRenderer
{
public:
    struct Draw
    {
        PixRenBbuf* bundle;
        PixMaterial* material;  // null when drawn without one
        Mat4Float matrix;
        // False again after setMatrix brings back a state that was saved before any matrix was
        // set.
        bool transformed;  // a matrix was multiplied in
    };
    std::vector<std::string> calls;
    std::vector<Draw> draws;
    std::vector<std::string> state;  // colour, alpha, lighting and matrix saves and restores
    std::vector<std::string> shapes;  // placed spheres: "transform", "color", "alpha", "sphere" lines
    Mat4Float current;
    bool transformed = false;
    std::vector<std::pair<Triple, double>> asked;
    std::function<bool(const Triple&, double)> viewSphere;
    PixRenTexture* watched = nullptr;
    PixRenTexture* lastTexture = nullptr;
    void log(const std::string& line) { calls.push_back(line); }

    // The camera it reports once placed, and the lines, quads and discs drawn with the colour,
    // alpha, line width and texture of the moment.
    struct Primitive
    {
        char kind;  // 'l' line, 'q' quad, 'd' disc
        Triple points[4];
        double radius;
        int segments;
        u8 red, green, blue, alpha;
        float lineWidth;
        PixRenTexture* texture;
    };
    // While false, camera and cameraOri are ignored: the queries leave their outputs untouched and
    // setTransform works from the origin with no rotation.
    bool cameraPlaced = false;
    Triple camera{0, 0, 0};
    FastOri cameraOri = FastOri::identity();
    std::vector<Primitive> primitives;
    u8 red = 255, green = 255, blue = 255, currentAlpha = 255;
    float width = 1.0f;
    Primitive primitive(char kind) const
    {
        // Captures the drawing state of the moment by value. The points, radius and segments start
        // at zero, and the caller fills in those its kind uses.
        return Primitive{kind, {}, 0.0, 0, red, green, blue, currentAlpha, width, lastTexture};
    }

    void cameraPosition(Triple* out) override
    {
        if (cameraPlaced)
            *out = camera;
    }
    void cameraOrientation(FastOri* out) override
    {
        if (cameraPlaced)
            *out = cameraOri;
    }
    void clipDistances(double*, double*) override {}
    double horizontalFov() override { return 0; }
    int viewportWidth() override { return viewportSize[0]; }
    int viewportHeight() override { return viewportSize[1]; }
    // The viewport reported, width and height; none by default.
    int viewportSize[2] = {0, 0};
    double distanceFromCamera(const Triple&) override { return 0; }
    double distanceSquaredFromCamera(const Triple&) override { return 0; }
    RenStateSlot* pushState(int) override { return nullptr; }
    void popState(RenStateSlot*) override {}
    void resetState() override {}
    void setDrawMode(int mode) override { log("setDrawMode " + std::to_string(mode)); }
    int drawMode() override { return 0; }
    void setDepthMode(int) override {}
    int depthMode() override { return 0; }
    void setCullBackFaces(bool cull) override { log("setCullBackFaces " + std::to_string(cull ? 1 : 0)); }
    bool cullBackFaces() override { return false; }
    void setLineWidth(float w) override { width = w; }
    float lineWidth() override { return 0; }
    u32 tintColor() override { return 0; }
    void setColorRgb(u8 r, u8 g, u8 b) override
    {
        red = r;
        green = g;
        blue = b;
        state.push_back("colour " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    }
    // Goes to shapes alone and leaves red, green and blue as they are, so primitives keep the
    // colour of the last setColorRgb. The value 0xFF00 reads "color 0000FF00".
    void setColor(u32 rgb) override
    {
        char text[24];
        std::snprintf(text, sizeof text, "color %08X", rgb);
        shapes.push_back(text);
    }
    u32 color() override { return 0; }
    void setAlpha(u8 alpha) override
    {
        // One call feeds later primitives and leaves a line in three logs, so a test of any one of
        // them sees it.
        currentAlpha = alpha;
        log("setAlpha " + std::to_string(alpha));
        state.push_back("alpha " + std::to_string(alpha));
        shapes.push_back("alpha " + std::to_string(alpha));
    }
    u8 alpha() override { return 0; }
    void setPackedColor(u32) override {}
    u32 packedColor() override { return 0; }
    void setStageTexture(int, PixRenTexture*) override {}
    // Textures are compared by address. Null is tested first, so a null texture reads "null" even
    // while watched is unset.
    void setTexture(PixRenTexture* texture) override { log("setTexture " + std::string(texture == nullptr ? "null" : texture == watched ? "watched" : "other")); lastTexture = texture; }
    PixRenTexture* texture() override { return nullptr; }
    void setTextureTransform(const float* transform) override { log(std::string("setTextureTransform ") + (transform == nullptr ? "null" : "set")); }
    bool textureTransform(float*) override { return false; }
    void setLightingMode(int mode) override
    {
        log("setLightingMode " + std::to_string(mode));
        state.push_back("lighting " + std::to_string(mode));
    }
    int lightingMode() override { return 0; }
    void* nativeDevice() override { return nullptr; }
    void drawTriangle(const Triple&, const Triple&, const Triple&) override {}
    void drawLine(const Triple& a, const Triple& b) override
    {
        Primitive p = primitive('l');
        p.points[0] = a;
        p.points[1] = b;
        primitives.push_back(p);
    }
    void drawQuad(const Triple& a, const Triple& b, const Triple& c, const Triple& d) override
    {
        Primitive p = primitive('q');
        p.points[0] = a;
        p.points[1] = b;
        p.points[2] = c;
        p.points[3] = d;
        primitives.push_back(p);
    }
    void drawBbuf(PixRenBbuf* bundle, PixMaterial* material) override
    {
        // The matrix is copied, so later transforms do not alter this record; the bundle and
        // material remain borrowed pointers.
        draws.push_back({bundle, material, current, transformed});
    }
    void drawBbuf(PixRenBbuf* bundle) override { draws.push_back({bundle, nullptr, current, transformed}); }
    void drawSphere(const Triple& centre, double radius, int a, int b) override
    {
        char text[96];
        std::snprintf(text, sizeof text, "sphere %g,%g,%g r%g %d %d", centre.x(), centre.y(), centre.z(), radius, a, b);
        shapes.push_back(text);
    }
    void drawDisk(const Triple& centre, const Triple& normal, double radius, int segments) override
    {
        Primitive p = primitive('d');
        p.points[0] = centre;
        // For a disc the second point is the normal, a direction and not a place.
        p.points[1] = normal;
        p.radius = radius;
        p.segments = segments;
        primitives.push_back(p);
    }
    void drawAxes(double) override {}
    bool sphereVisible(double x, double y, double z, double radius) override
    {
        // Forwards to the other overload, so both forms are recorded and both consult viewSphere.
        return sphereVisible(Triple(x, y, z), radius);
    }
    // Every sphere asked about is recorded; none is in view unless viewSphere says so.
    bool sphereVisible(const Triple& centre, double radius) override
    {
        asked.emplace_back(centre, radius);
        // Calling an empty std::function would throw, hence the test before the call.
        return viewSphere ? viewSphere(centre, radius) : false;
    }
    void setTransform(const RenTransform&) override {}
    // The placement relative to the camera (as reported), in double before the matrix's floats.
    void setTransform(const Triple& position, const FastOri& orientation, double sx, double sy, double sz) override
    {
        FastOri view;
        // The inverse of the camera's orientation takes world directions into the camera's frame;
        // it is applied below to both the offset and the object's own orientation, which keeps the
        // two consistent.
        FastOri::invert(cameraPlaced ? cameraOri : FastOri::identity(), &view);
        Triple relative = position;
        // Subtracting in double keeps small offsets at large coordinates. Floats near 6000000 are
        // 0.5 apart, so 6000000.25 would lose its quarter if converted first, while here
        // 6000000.25 less 6000000 leaves 0.25.
        if (cameraPlaced)
            relative.subtract(camera);
        Triple t;
        FastOri::apply(relative, view, &t);
        FastOri turned;
        FastOri::apply(orientation, view, &turned);
        turned.mat4Float(&current, t, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz));
        transformed = true;
    }
    // This uniform-scale form only writes text, such as "transform 1,2,3 identity s2". It leaves
    // current and transformed alone, so a bundle drawn next still carries the earlier matrix.
    void setTransform(const Triple& position, const FastOri& orientation, double scale) override
    {
        char text[96];
        std::snprintf(text, sizeof text, "transform %g,%g,%g %s s%g", position.x(), position.y(), position.z(),
                      orientation.x == 0 && orientation.y == 0 && orientation.z == 0 && orientation.w == 1 ? "identity" : "turned", scale);
        shapes.push_back(text);
    }
    void getMatrix(RenMatrixHolder* holder) override
    {
        // The first word carries the transformed flag through the save, and setMatrix reads it
        // back from there, so a holder should be filled here before it is restored.
        holder->words[0] = transformed ? 1 : 0;
        holder->matrix = current;
        state.push_back("save");
    }
    void setMatrix(const RenMatrixHolder* holder) override
    {
        current = holder->matrix;
        transformed = holder->words[0] != 0;
        state.push_back("restore");
    }
    void translate(const Triple&) override {}
    void translate(double, double, double) override {}
    void rotate(const FastOri&) override {}
    void rotateHpr(double, double, double) override {}
    void scale(double, double, double) override {}
    void scale(double) override {}
    void multiplyMatrix(const Mat4Float& m) override
    {
        // Replaces the matrix instead of combining with it, so after two calls in a row only the
        // second remains.
        current = m;  // from the identity the tests start with
        transformed = true;
        state.push_back("multiply");
    }
    void translateRotate(const Triple&, const FastOri&) override {}
};
