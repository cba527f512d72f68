// The entry-point table: its groups and order, binding the core and GLU groups from the installed
// libraries, and the extension group with its compiled-vertex-array and draw-range fallbacks.
#include "Os/OsLibrary.h"
#include "Ren/RenGlEntryPoints.h"

#include "PeerSkip.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Checks the table of OpenGL entry points and the two functions that fill the global RenGl from
// it. Each table entry carries a name, a group and the address of its field in RenGl, so a test
// can bind and then look either at the table or at the field itself. Core and GLU come from loaded
// libraries, while extensions are asked of a lookup callback, played here by a fake driver that
// records the names it is asked for. RenGl is shared by the whole process, so the fixture clears
// it before and after each test.
class RenGlEntryPointsTest : public ::testing::Test
{
protected:
    void SetUp() override { RenClearEntryPoints(); }
    void TearDown() override { RenClearEntryPoints(); }
};

// Keeps table order, so positions in the result can be compared with the order of binding.
std::vector<const RenGlEntry*> Group(RenGlGroup group)
{
    std::vector<const RenGlEntry*> out;
    for (int i = 0; i < RenGlEntryCount; ++i)
        if (RenGlEntries()[i].group == group) out.push_back(&RenGlEntries()[i]);
    return out;
}

TEST_F(RenGlEntryPointsTest, GroupsInBindingOrder)
{
    const std::vector<const RenGlEntry*> core = Group(RenGlGroup::Core);
    const std::vector<const RenGlEntry*> glu = Group(RenGlGroup::Glu);
    const std::vector<const RenGlEntry*> ext = Group(RenGlGroup::Extension);
    ASSERT_EQ(core.size(), 336u);
    ASSERT_EQ(glu.size(), 10u);
    ASSERT_EQ(ext.size(), 41u);
    // Core first, then GLU, then extensions.
    EXPECT_EQ(&RenGlEntries()[0], core.front());
    // The first GLU entry sits right after the 336 core ones, and the first extension at 336 + 10
    // = 346.
    EXPECT_EQ(&RenGlEntries()[336], glu.front());
    EXPECT_EQ(&RenGlEntries()[346], ext.front());
    EXPECT_STREQ(core.front()->name, "glAccum");
    EXPECT_STREQ(core.back()->name, "glViewport");
    // A strict comparison of neighbours proves alphabetical order and rules out a name listed
    // twice.
    for (size_t i = 1; i < core.size(); ++i)
        EXPECT_LT(std::strcmp(core[i - 1]->name, core[i]->name), 0) << core[i]->name;
    EXPECT_STREQ(glu.front()->name, "gluPerspective");
    EXPECT_STREQ(glu.back()->name, "gluQuadricDrawStyle");
    EXPECT_STREQ(ext[0]->name, "glLockArraysEXT");
    EXPECT_STREQ(ext[16]->name, "wglAllocateMemoryNV");
    EXPECT_STREQ(ext[29]->name, "glBindBufferARB");
    EXPECT_STREQ(ext.back()->name, "glDrawRangeElements");
    EXPECT_EQ(RenGlFindEntry("glBegin")->slot, static_cast<void*>(&RenGl.glBegin));
    EXPECT_EQ(RenGlFindEntry("glBeginQuery"), nullptr);  // not an OpenGL 1.1 command
}

// Every core command and every GLU function is exported by the system's libraries.
TEST_F(RenGlEntryPointsTest, BindsCoreAndGluFromTheInstalledLibraries)
{
    std::string why;
    void* gl = OsLoadLibrary("libGL.so.1", &why);
    void* glu = OsLoadLibrary("libGLU.so.1", &why);
    // Machines without these libraries skip the test; the reason left by the loader goes into the
    // message.
    if (!gl || !glu) ZAMTA_SKIP_WITHOUT_PEER("libGL.so.1 or libGLU.so.1 missing: " + why);
    RenBindCoreEntryPoints(gl, glu);
    for (int i = 0; i < RenGlEntryCount; ++i) {
        const RenGlEntry& entry = RenGlEntries()[i];
        // Extension slots were cleared by the fixture and must still be null, since binding the
        // core groups leaves them alone.
        if (entry.group == RenGlGroup::Extension)
            EXPECT_EQ(RenGlEntryAddress(entry), nullptr) << entry.name;
        else
            EXPECT_NE(RenGlEntryAddress(entry), nullptr) << entry.name;
    }
    // A non-null slot could still hold the wrong function, so one field of each library is
    // compared with the symbol looked up directly.
    EXPECT_EQ(reinterpret_cast<void*>(RenGl.glBegin), OsLibrarySymbol(gl, "glBegin"));
    EXPECT_EQ(reinterpret_cast<void*>(RenGl.gluPerspective), OsLibrarySymbol(glu, "gluPerspective"));

    // A library that cannot be loaded leaves its group empty.
    RenBindCoreEntryPoints(nullptr, glu);
    EXPECT_EQ(RenGl.glBegin, nullptr);
    EXPECT_NE(RenGl.gluDisk, nullptr);
    EXPECT_EQ(OsLoadLibrary("libNoSuchDriver.so.7", &why), nullptr);
    EXPECT_NE(why.find("libNoSuchDriver"), std::string::npos) << why;
}

// A fake driver's exports, each a distinct address.
struct FakeDriver
{
    std::map<std::string, void*> exports;
    std::vector<std::string> asked;
    // The binder takes a plain function and a context pointer, so the driver passes itself as the
    // context. A name is recorded before the search, so requests that fail are counted too.
    static void* lookup(void* context, const char* name)
    {
        FakeDriver* self = static_cast<FakeDriver*>(context);
        self->asked.push_back(name);
        auto it = self->exports.find(name);
        return it == self->exports.end() ? nullptr : it->second;
    }
};

// Bytes of this array stand for functions. Their addresses are stored and compared but not called,
// and 64 of them cover the 41 extensions.
char gFakeCode[64];

struct DrawCall
{
    GLenum mode;
    GLsizei count;
    GLenum type;
    const void* indices;
};
// An OpenGL function has no context argument, so the recorder writes to a global. The test clears
// it before drawing.
std::vector<DrawCall> gDraws;
void GLAPIENTRY RecordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    gDraws.push_back({mode, count, type, indices});
}

TEST_F(RenGlEntryPointsTest, ExtensionsAskedInOrderAndStored)
{
    FakeDriver driver;
    std::vector<std::string> names;
    int i = 0;
    for (const RenGlEntry* entry : Group(RenGlGroup::Extension)) {
        names.push_back(entry->name);
        // Each name gets the byte at its position in the group, so the numbers 0, 2, 16 and 40
        // below are table positions.
        driver.exports[entry->name] = &gFakeCode[i++];
    }
    TestLogCapture log(u"Graphics");
    RenBindExtensionEntryPoints(&FakeDriver::lookup, &driver);
    // Equal lists mean that each name was asked once, in table order, with no extra queries for
    // the fallbacks.
    EXPECT_EQ(driver.asked, names);
    EXPECT_EQ(reinterpret_cast<void*>(RenGl.glLockArraysEXT), &gFakeCode[0]);
    EXPECT_EQ(reinterpret_cast<void*>(RenGl.glLockArraysSGI), &gFakeCode[2]);
    EXPECT_EQ(reinterpret_cast<void*>(RenGl.wglAllocateMemoryNV), &gFakeCode[16]);
    EXPECT_EQ(reinterpret_cast<void*>(RenGl.glDrawRangeElements), &gFakeCode[40]);
    EXPECT_FALSE(log.has(u"glDrawRangeElements() is not supported; emulating...\n"));
    EXPECT_EQ(RenGl.glBegin, nullptr);  // the core group is not touched
}

TEST_F(RenGlEntryPointsTest, SgiCompiledVertexArraysServeTheExtNames)
{
    FakeDriver driver;
    // The SGI names are exported without their EXT counterparts. glDrawRangeElements is supplied
    // so that its emulation does not come into play.
    driver.exports = {{"glLockArraysSGI", &gFakeCode[1]},
                      {"glUnlockArraysSGI", &gFakeCode[2]},
                      {"glDrawRangeElements", &gFakeCode[3]}};
    RenBindExtensionEntryPoints(&FakeDriver::lookup, &driver);
    EXPECT_EQ(reinterpret_cast<void*>(RenGl.glLockArraysEXT), &gFakeCode[1]);
    EXPECT_EQ(reinterpret_cast<void*>(RenGl.glUnlockArraysEXT), &gFakeCode[2]);

    // EXT functions of their own are kept.
    driver.exports["glLockArraysEXT"] = &gFakeCode[4];
    RenBindExtensionEntryPoints(&FakeDriver::lookup, &driver);
    EXPECT_EQ(reinterpret_cast<void*>(RenGl.glLockArraysEXT), &gFakeCode[4]);
    EXPECT_EQ(reinterpret_cast<void*>(RenGl.glUnlockArraysEXT), &gFakeCode[2]);
}

TEST_F(RenGlEntryPointsTest, MissingDrawRangeElementsIsEmulatedAndLogged)
{
    FakeDriver driver;
    TestLogCapture log(u"Graphics");
    RenBindExtensionEntryPoints(&FakeDriver::lookup, &driver);
    EXPECT_TRUE(log.has(u"glDrawRangeElements() is not supported; emulating...\n"));
    // With neither the EXT nor the SGI name exported the slot stays null, so a caller has to test
    // it. glDrawRangeElements alone gets a substitute.
    EXPECT_EQ(RenGl.glLockArraysEXT, nullptr);
    ASSERT_NE(RenGl.glDrawRangeElements, nullptr);

    gDraws.clear();
    // Set after binding, when the slot was still null. The emulation therefore has to read
    // glDrawElements at the moment of the call, not keep a copy from binding.
    RenGl.glDrawElements = &RecordDrawElements;
    const GLushort indexes[] = {0, 1, 2, 2, 1, 3};
    // The range 0 to 3 has no place in glDrawElements and is dropped; mode, count, type and the
    // index pointer pass through unchanged.
    RenGl.glDrawRangeElements(GL_TRIANGLES, 0, 3, 6, GL_UNSIGNED_SHORT, indexes);
    ASSERT_EQ(gDraws.size(), 1u);
    EXPECT_EQ(gDraws[0].mode, static_cast<GLenum>(GL_TRIANGLES));
    EXPECT_EQ(gDraws[0].count, 6);
    EXPECT_EQ(gDraws[0].type, static_cast<GLenum>(GL_UNSIGNED_SHORT));
    EXPECT_EQ(gDraws[0].indices, indexes);
}

}  // namespace
