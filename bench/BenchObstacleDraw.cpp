// A group of 128 obstacles of one quad model drawn per frame on llvmpipe (surfaceless EGL): the
// obstacle's viewable through its art helper and the immediate renderer, beside a bare
// glDrawElementsInstanced of the same quad at the same instance positions on the same context.
// Each frame ends with glFinish, so both sides include the rasterising.
#include "Env/EnvAccessors.h"
#include "Obstacle/Obstacle.h"
#include "Som/SomAssetManager.h"

#include "ObstacleQuadScene.h"
#include "ObstacleRig.h"
#include "PlainGlPicture.h"
#include "RenReferenceRig.h"
#include "SavePng.h"
#include "SomLoadRig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Width = 320;
constexpr int Height = 240;
// The vertex shader in BareInstancedQuads declares its offsets array with the literal size 128.
// Raising this count means raising that size as well.
constexpr u32 Instances = 128;
// Quads of 2 m in a group 40 m across, seen from 50 m in front of its centre and 8 m above it.
constexpr double Side = 2.0;
const Triple Eye(ObstacleQuadPlace.x(), ObstacleQuadPlace.y() + 8.0, ObstacleQuadPlace.z() + 50.0);

// Looks up a GL function by name on the rig's platform and casts it to the pointer type F. The
// type must match the named function, as nothing checks the cast.
template <typename F>
F Entry(RenReferenceRig& gl, const char* name)
{
    return reinterpret_cast<F>(gl.platform()->getProcAddress(name));
}

// The obstacle group operating with its quad model loaded, and its frames.
struct ObstacleGroupScene
{
    // Gives the models and the environment what drawing needs, connects the rig, sets the obstacle
    // operating and feeds it a config, the art and a place. It then steps and draws until the
    // model has had three rounds to load. Success is not reported here; the caller has to ask
    // ready().
    explicit ObstacleGroupScene(RenReferenceRig& gl) : gl(gl), system(gl.system())
    {
        scene = system->newImmediateRenderer();
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        models.files.putFile(u"/Resources/quad.model", PlainGlQuadModel(Side));
        viewer.scene = scene;
        PixEnvironment* env = rig.env->environment();
        // The environment's entries are set before rig.connect(), so that they are in place once
        // the obstacle is connected and operating.
        SetSomAssetManager(models.manager->somFactory(), env);
        SetViewer(env, &viewer);
        env->setVariable(GetStringId(u"renVbufFactory"), system->vbufFactory());
        rig.connect();
        // The callback captures this and follows rig.obstacle, so the host must not step after the
        // destructor has deleted the obstacle and cleared that pointer.
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp config = ObstacleQuadGroup(Instances);
        ObstacleDaspGroupCustom& c = config.config.groupCustom;
        // Overrides the shared group's size and spacing to match the 40 m view described above.
        c.stockGroup.groupWidthX = c.stockGroup.groupWidthZ = 40;
        c.minSpace = 2;
        rig.receive(config);
        rig.receive(ObstacleQuadArt());
        rig.obstacle->setPositionAndCarrier(ObstacleQuadPlace, 0);
        host.step();
        host.step();
        // Drawing, settling the load and stepping the host follow each other in this order because
        // a load starts only when a draw has asked for it, and the step then lets the obstacle
        // take up the result.
        for (int i = 0; i < 3; ++i) {
            frame();  // the draws ask for the model's detail
            models.settle();
            host.step();
        }
    }
    // The body runs before the members are destroyed, so the host, the viewer and the models still
    // exist while the obstacle is shut down and deleted. The scene context goes after the obstacle
    // that draws into it.
    ~ObstacleGroupScene()
    {
        rig.obstacle->setRunMode(RunModeReboot);
        rig.obstacle->deleteMe();
        rig.obstacle = nullptr;
        scene->deleteMe();
    }

    // Both conditions are needed for a fair comparison: a model on show and the full 128 instances
    // laid out.
    bool ready() const { return rig.obstacle->modelTypeShown(0) && rig.obstacle->layout().count == Instances; }

    // One frame from the eye, unturned, as the viewer draws it, finished.
    void frame()
    {
        ObstacleSceneFrame(system, scene, viewer, Eye);
        RenGl.glFinish();
    }

    RenReferenceRig& gl;
    RenderSystem* system;
    PixRenSceneContext* scene = nullptr;
    SomLoadRig models;
    SceneViewer viewer;
    TwoCopyHost host;
    // Declared after host, whose address it takes, so it is built later and destroyed earlier.
    ObstacleRig rig{&host, 77, ObstacleSob};
};

// The quad's four corners and two triangles in buffers, drawn once per instance by one
// glDrawElementsInstanced with the instances' eye-relative positions in a uniform array.
struct BareInstancedQuads
{
    // Looks up the GL functions, builds the program, sets its uniforms and fills the two buffers.
    // A failure is reported through error and returns early; buffers then still holds zeros, and
    // the destructor skips what was not created. positions may hold at most 128 entries, the size
    // of the shader's array.
    BareInstancedQuads(RenReferenceRig& gl, const std::vector<Triple>& positions) : gl(gl)
    {
        auto createShader = Entry<PFNGLCREATESHADERPROC>(gl, "glCreateShader");
        auto shaderSource = Entry<PFNGLSHADERSOURCEPROC>(gl, "glShaderSource");
        auto compileShader = Entry<PFNGLCOMPILESHADERPROC>(gl, "glCompileShader");
        auto getShaderiv = Entry<PFNGLGETSHADERIVPROC>(gl, "glGetShaderiv");
        auto getShaderInfoLog = Entry<PFNGLGETSHADERINFOLOGPROC>(gl, "glGetShaderInfoLog");
        auto createProgram = Entry<PFNGLCREATEPROGRAMPROC>(gl, "glCreateProgram");
        auto attachShader = Entry<PFNGLATTACHSHADERPROC>(gl, "glAttachShader");
        auto bindAttribLocation = Entry<PFNGLBINDATTRIBLOCATIONPROC>(gl, "glBindAttribLocation");
        auto linkProgram = Entry<PFNGLLINKPROGRAMPROC>(gl, "glLinkProgram");
        auto getProgramiv = Entry<PFNGLGETPROGRAMIVPROC>(gl, "glGetProgramiv");
        auto getUniformLocation = Entry<PFNGLGETUNIFORMLOCATIONPROC>(gl, "glGetUniformLocation");
        auto uniformMatrix4fv = Entry<PFNGLUNIFORMMATRIX4FVPROC>(gl, "glUniformMatrix4fv");
        auto uniform3fv = Entry<PFNGLUNIFORM3FVPROC>(gl, "glUniform3fv");
        auto genBuffers = Entry<PFNGLGENBUFFERSPROC>(gl, "glGenBuffers");
        auto bufferData = Entry<PFNGLBUFFERDATAPROC>(gl, "glBufferData");
        // The pointers from here on are kept as members because frame() or the destructor needs
        // them; the ones above serve only during construction.
        useProgram = Entry<PFNGLUSEPROGRAMPROC>(gl, "glUseProgram");
        bindBuffer = Entry<PFNGLBINDBUFFERPROC>(gl, "glBindBuffer");
        vertexAttribPointer = Entry<PFNGLVERTEXATTRIBPOINTERPROC>(gl, "glVertexAttribPointer");
        enableVertexAttribArray = Entry<PFNGLENABLEVERTEXATTRIBARRAYPROC>(gl, "glEnableVertexAttribArray");
        disableVertexAttribArray = Entry<PFNGLDISABLEVERTEXATTRIBARRAYPROC>(gl, "glDisableVertexAttribArray");
        drawElementsInstanced = Entry<PFNGLDRAWELEMENTSINSTANCEDPROC>(gl, "glDrawElementsInstanced");
        deleteBuffers = Entry<PFNGLDELETEBUFFERSPROC>(gl, "glDeleteBuffers");
        deleteProgram = Entry<PFNGLDELETEPROGRAMPROC>(gl, "glDeleteProgram");
        if (drawElementsInstanced == nullptr || createShader == nullptr) {
            error = "no glDrawElementsInstanced or shaders";
            return;
        }
        // The context must be current before the first GL call below.
        gl.platform()->makeCurrent();
        const char* vertex = "#version 140\n"
                             "in vec3 corner;\n"
                             "uniform mat4 projection;\n"
                             "uniform vec3 offsets[128];\n"
                             "void main() { gl_Position = projection * vec4(corner + offsets[gl_InstanceID], 1.0); }\n";
        const char* fragment = "#version 140\n"
                               "out vec4 colour;\n"
                               "void main() { colour = vec4(1.0); }\n";
        program = createProgram();
        for (auto [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertex}, {GLenum(GL_FRAGMENT_SHADER), fragment}}) {
            const GLuint shader = createShader(type);
            shaderSource(shader, 1, &text, nullptr);
            compileShader(shader);
            GLint ok = 0;
            getShaderiv(shader, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                char log[512] = {};
                getShaderInfoLog(shader, sizeof log, nullptr, log);
                error = std::string("shader: ") + log;
                return;
            }
            attachShader(program, shader);
        }
        // A binding takes effect only at the next link, so it has to come before linkProgram.
        // frame() relies on the corner attribute being number 0.
        bindAttribLocation(program, 0, "corner");
        linkProgram(program);
        GLint linked = 0;
        getProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            error = "program did not link";
            return;
        }
        // glFrustum of the plain pictures: 60 degrees across, 0.5 to 200 m, column by column.
        const double n = 0.5, f = 200.0, tanX = std::tan(30.0 * 3.14159265358979 / 180.0);
        // r is tan 30° x 0.5, about 0.2887, and t is three quarters of it, about 0.2165. The
        // matrix therefore scales x by about 1.732 and y by about 2.309, which keeps squares
        // square in the 320 x 240 window.
        const double r = tanX * n, t = r * Height / Width;
        const float projection[16] = {float(n / r), 0, 0, 0, 0, float(n / t), 0, 0,
                                      0, 0, float(-(f + n) / (f - n)), -1, 0, 0, float(-2 * f * n / (f - n)), 0};
        // The eye is subtracted before the narrowing to float, so the shader gets small numbers
        // even if the world positions are large. The group's centre comes out at (0, -8, -50), in
        // front of an eye that looks along negative z.
        std::vector<float> offsets;
        for (const Triple& p : positions) {
            offsets.push_back(float(p.x() - Eye.x()));
            offsets.push_back(float(p.y() - Eye.y()));
            offsets.push_back(float(p.z() - Eye.z()));
        }
        // Counts instances, not floats. It serves both as the number of vec3 entries in the
        // uniform upload and as the instance count of the draw.
        count = GLsizei(positions.size());
        // Uniforms are written to the program in use and stay with it, so they are set once here
        // and frame() need not send them again.
        useProgram(program);
        uniformMatrix4fv(getUniformLocation(program, "projection"), 1, GL_FALSE, projection);
        uniform3fv(getUniformLocation(program, "offsets"), count, offsets.data());
        useProgram(0);
        float corners[12];
        for (int k = 0; k < 4; ++k) {
            // The corners are scaled by the same Side that PlainGlQuadModel gets for the
            // obstacle's model, which makes the quads equal in size.
            corners[k * 3] = float(PlainGlQuad[k].x() * Side);
            corners[k * 3 + 1] = float(PlainGlQuad[k].y() * Side);
            corners[k * 3 + 2] = float(PlainGlQuad[k].z());
        }
        // The two triangles share the diagonal from corner 0 to corner 2.
        const GLushort triangles[6] = {0, 1, 2, 0, 2, 3};
        genBuffers(2, buffers);
        bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        bufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof triangles, triangles, GL_STATIC_DRAW);
        bindBuffer(GL_ARRAY_BUFFER, 0);
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    ~BareInstancedQuads()
    {
        if (buffers[0] != 0)
            deleteBuffers(2, buffers);
        if (program != 0)
            deleteProgram(program);
    }

    // One frame: the plain pictures' clear and state, the instanced draw, finished.
    void frame()
    {
        BeginPlainGlPicture(gl, Width, Height);
        useProgram(program);
        // The buffer must be bound before vertexAttribPointer, which records the one bound at that
        // moment. With both buffers bound, the null pointers passed below mean offset 0 into them.
        bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        enableVertexAttribArray(0);
        vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        drawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, count);
        // The state is put back because the obstacle's renderer draws on the same context.
        disableVertexAttribArray(0);
        bindBuffer(GL_ARRAY_BUFFER, 0);
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        useProgram(0);
        RenGl.glFinish();
    }

    RenReferenceRig& gl;
    // Empty means that construction succeeded; main tests this before it draws.
    std::string error;
    GLuint program = 0;
    GLuint buffers[2] = {};
    GLsizei count = 0;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray = nullptr;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC disableVertexAttribArray = nullptr;
    PFNGLDRAWELEMENTSINSTANCEDPROC drawElementsInstanced = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
};

// Benchmark functions receive only their state, so main hands them the two scenes through these
// pointers. They own nothing and are set only while the benchmarks run.
ObstacleGroupScene* Ours = nullptr;
BareInstancedQuads* Bare = nullptr;

void BM_ObstacleGroup128(benchmark::State& state)
{
    for (auto _ : state)
        Ours->frame();
    // Counts instances as items, so the report's rate is in instances per second and not in
    // frames.
    state.SetItemsProcessed(state.iterations() * Instances);
}
BENCHMARK(BM_ObstacleGroup128)->Unit(benchmark::kMicrosecond);

void BM_BareInstanced128(benchmark::State& state)
{
    for (auto _ : state)
        Bare->frame();
    state.SetItemsProcessed(state.iterations() * Instances);
}
BENCHMARK(BM_BareInstanced128)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    {
        // The inner block ends the rig's life before the benchmark library shuts down. Both scenes
        // are declared after gl, so on an early return too they are destroyed while it still
        // exists.
        RenReferenceRig gl;
        const std::string why = gl.open(Width, Height);
        if (!why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        auto ours = std::make_unique<ObstacleGroupScene>(gl);
        if (!ours->ready()) {
            std::fprintf(stderr, "the group did not lay out its %u instances or load its model\n", Instances);
            return 1;
        }
        // The bare side takes its positions from the layout that the obstacle really made, not
        // from a second calculation, so both sides draw at the same places.
        std::vector<Triple> positions;
        const ObstacleLayout& layout = ours->rig.obstacle->layout();
        for (u32 i = 0; i < layout.count; ++i)
            positions.push_back(layout.poses[i].position);
        auto bare = std::make_unique<BareInstancedQuads>(gl, positions);
        if (!bare->error.empty()) {
            std::fprintf(stderr, "%s\n", bare->error.c_str());
            return 1;
        }
        // Both sides draw the same picture: the covered pixels agree within 2 %.
        ours->frame();
        const std::vector<u8> ourPicture = gl.readWindow();
        bare->frame();
        const std::vector<u8> barePicture = gl.readWindow();
        const int ourCovered = PlainGlCoveredCount(ourPicture, Width, Height);
        const int bareCovered = PlainGlCoveredCount(barePicture, Width, Height);
        const int differing = PlainGlDiffering(ourPicture, barePicture, Width, Height);
        std::printf("covered pixels: obstacle group %d, bare instanced %d, differing %d\n", ourCovered, bareCovered,
                    differing);
        // The variable's presence alone decides; its value is not looked at.
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
            SavePng(ourPicture, Width, Height, "/tmp/bench-obstacle-group.png");
            SavePng(barePicture, Width, Height, "/tmp/bench-obstacle-bare.png");
        }
        // The lower bound of 1,000 pixels stops two blank pictures from passing as equal. The
        // limit on differences uses whole-number division: with 5,000 covered pixels, 200
        // differing ones pass and 201 fail.
        if (bareCovered < 1000 || differing > bareCovered / 25) {
            std::fprintf(stderr, "the two sides drew different pictures\n");
            return 1;
        }
        Ours = ours.get();
        Bare = bare.get();
        benchmark::RunSpecifiedBenchmarks();
        // The pointers are cleared before the scenes they refer to are destroyed.
        Bare = nullptr;
        Ours = nullptr;
        bare.reset();
        ours.reset();
    }
    benchmark::Shutdown();
    return 0;
}
